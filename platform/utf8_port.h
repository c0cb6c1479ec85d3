// A caller whose terminal speaks UTF-8 instead of code page 437: everything
// sent is translated to UTF-8 (PC glyphs for the control-code cells, except
// the controls a terminal acts on). Typed UTF-8 is decoded strictly; ASCII
// comes back as it is, controls included, and every other character as the
// CP437 letter or sign whose glyph it is. A character without one, or bytes
// that are no UTF-8, come back as keyWithoutCp437Form. The door itself stays
// CP437 throughout.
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
  bool inputHeld() override { return !decoded_.empty() || inner_->inputHeld(); }
  int readChar() override;
  bool carrierLost() override { return inner_->carrierLost(); }
  void sendText(std::string_view text) override;
  void flush() override { inner_->flush(); }
  std::size_t outputBlock() const override { return inner_->outputBlock(); }
  int pollDescriptor() const override { return inner_->pollDescriptor(); }
  void refresh() override { inner_->refresh(); }
  // A transfer's bytes are not text: they pass untranslated.
  std::unique_ptr<TransferLine> transferLine() override { return inner_->transferLine(); }
  bool telnet() const override { return inner_->telnet(); }
  std::optional<std::pair<int, int>> windowSize() const override { return inner_->windowSize(); }
  void setStallWatch(std::function<bool()> giveUp) override { inner_->setStallWatch(std::move(giveUp)); }

 private:
  // Decodes what the inner port has until decoded_ holds a key.
  void decodeWaiting();

  std::unique_ptr<Port> inner_;
  std::string pending_;  // bytes of an unfinished UTF-8 character
  std::deque<int> decoded_;
};

// CP437 text as a UTF-8 terminal should receive it.
std::string cp437ForUtf8Terminal(std::string_view text);

}  // namespace vinylorn
