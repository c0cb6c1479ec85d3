#include <memory>
#include <string>

#include "platform/sysop_console.h"

namespace vinylorn {
namespace {

// No terminal and no keyboard: the screen lives in memory only.
class HeadlessConsole final : public SysopConsole {
 public:
  bool hasTerminal() const override { return false; }
  void update(const LocalScreen&, bool) override {}
  int pollDescriptor() const override { return -1; }
  std::string readKey() override { return {}; }
  void flushKeys() override {}
  void suspend() override {}
  void resume() override {}
  int terminalDescriptor() const override { return -1; }
};

}  // namespace

std::unique_ptr<SysopConsole> makeHeadlessConsole() { return std::make_unique<HeadlessConsole>(); }

}  // namespace vinylorn
