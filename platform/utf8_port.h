// A caller whose terminal speaks UTF-8 instead of code page 437: everything
// sent is translated to UTF-8 (PC glyphs for the control-code cells, except
// the controls a terminal acts on), and typed UTF-8 comes back as CP437
// where it has a CP437 form. The door itself stays CP437 throughout.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "platform/port.h"

namespace vinylorn {

class Utf8Port final : public Port {
 public:
  explicit Utf8Port(std::unique_ptr<Port> inner) : inner_(std::move(inner)) {}

  void open() override { inner_->open(); }
  void close() override { inner_->close(); }
  void purgeInput() override;
  bool dataWaiting() override;
  int readChar() override;
  bool carrierLost() override { return inner_->carrierLost(); }
  void sendText(std::string_view text) override;
  int pollDescriptor() const override { return inner_->pollDescriptor(); }
  void refresh() override { inner_->refresh(); }
  TransferStreams transferStreams() const override { return inner_->transferStreams(); }
  bool telnet() const override { return inner_->telnet(); }
  std::optional<std::pair<int, int>> windowSize() const override { return inner_->windowSize(); }
  void setStallWatch(std::function<bool()> giveUp) override { inner_->setStallWatch(std::move(giveUp)); }

 private:
  // Moves whole UTF-8 characters from the inner port into decoded_.
  void decodeWaiting();

  std::unique_ptr<Port> inner_;
  std::string pending_;  // bytes of an unfinished UTF-8 character
  std::deque<unsigned char> decoded_;
};

// CP437 text as a UTF-8 terminal should receive it.
std::string cp437ForUtf8Terminal(std::string_view text);

}  // namespace vinylorn
