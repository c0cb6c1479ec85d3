// The server side of the telnet protocol on a caller's connection, as pure
// byte handling: bytes in, the caller's data and our replies out. The port
// does the I/O.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/telnet_escape.h"

struct telnet_t;
union telnet_event_t;

namespace vinylorn {

class TelnetCodec {
 public:
  TelnetCodec();
  ~TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  // Queues what a server offers when a caller connects: it echoes and
  // suppresses go-ahead, both directions binary, and asks for the window size.
  void start();
  // Appends the caller's data bytes to data. Commands and sub-negotiations
  // are taken out, the parser state carries over to the next call, and the
  // answers to option requests are queued.
  void receive(std::string_view bytes, std::string& data);
  // The same for the caller's side of a file transfer, where the data are
  // bytes, not keys: CR LF stays, and CR NUL is CR only while the caller
  // does not send binary.
  void receiveTransfer(std::string_view bytes, std::string& data);
  // Queues text for the caller with IAC doubled and, outside binary mode, a
  // bare CR as CR NUL.
  void send(std::string_view text);
  // The same escaping appended to out, for text that goes on in the next
  // call: a CR at the end waits for the next byte to tell CR LF from CR NUL,
  // and endText completes it.
  void sendTo(std::string_view text, std::string& out);
  void endText(std::string& out);
  // The same into room of roomFor(text.size()) bytes; returns the end of
  // what it wrote.
  static constexpr std::size_t roomFor(std::size_t size) { return escapedRoom(size) + 1; }
  char* sendInto(std::string_view text, char* out);
  char* endTextInto(char* out);
  // True when sendTo would append the text as it is: nothing to double, no
  // bare CR, none waiting. Such text can go to the caller uncopied.
  bool passesUnchanged(std::string_view text) const;
  // Everything queued for the caller since the last call.
  std::string takeOutput();
  // Columns and rows the caller's terminal reported, when it did.
  std::optional<std::pair<int, int>> windowSize() const { return windowSize_; }

 private:
  static void onEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void handle(const telnet_event_t& event);
  void receiveInto(std::string_view bytes, std::string& data, bool transfer);
  void appendData(std::string_view bytes);
  void readWindowSize(std::string_view payload);

  telnet_t* telnet_;
  std::string output_;
  std::string* data_ = nullptr;
  bool transfer_ = false;
  bool afterCarriageReturn_ = false;
  bool sentCarriageReturn_ = false;  // the last byte sent was a CR outside binary mode
  bool binaryOutput_ = false;
  bool binaryInput_ = false;
  // The processor's widest, looked up once rather than at every text.
  EscapeStep escapeStep_ = widestEscapeStep();
  std::optional<std::pair<int, int>> windowSize_;
};

}  // namespace vinylorn
