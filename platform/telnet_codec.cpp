#include "platform/telnet_codec.h"

#include <libtelnet.h>
#include <cstddef>
#include <cstring>
#include <new>

#include "platform/telnet_escape.h"

namespace vinylorn {

namespace {

// What we agree to: us = what we do when asked (DO x -> WILL x), him = what we
// let the caller do (WILL x -> DO x). Everything else is refused.
const telnet_telopt_t supportedOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

TelnetCodec::TelnetCodec() : telnet_(telnet_init(supportedOptions, &TelnetCodec::onEvent, 0, this)) {
  if (!telnet_) throw std::bad_alloc();
}

TelnetCodec::~TelnetCodec() { telnet_free(telnet_); }

void TelnetCodec::start() {
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NAWS);
}

void TelnetCodec::receive(std::string_view bytes, std::string& data) { receiveInto(bytes, data, false); }

void TelnetCodec::receiveTransfer(std::string_view bytes, std::string& data) { receiveInto(bytes, data, true); }

void TelnetCodec::receiveInto(std::string_view bytes, std::string& data, bool transfer) {
  data_ = &data;
  transfer_ = transfer;
  telnet_recv(telnet_, bytes.data(), bytes.size());
  data_ = nullptr;
}

void TelnetCodec::send(std::string_view text) {
  sendTo(text, output_);
  endText(output_);
}

namespace {

// The first CR in [from, end) that does not start a CR LF (one that ends the
// text counts: what follows is not known yet), or null.
const char* bareCarriageReturn(const char* from, const char* end) {
  for (const char* cr = from;
       (cr = static_cast<const char*>(std::memchr(cr, '\r', static_cast<std::size_t>(end - cr)))); ++cr) {
    if (cr + 1 == end || cr[1] != '\n') return cr;
  }
  return nullptr;
}

}  // namespace

// One pass into room sized for the worst case (every byte doubled), cut to
// what was written: no append per stretch between two bytes that need
// something added. libtelnet's telnet_send walks byte by byte and raises an
// event per stretch, and data needs none of its state.
void TelnetCodec::sendTo(std::string_view text, std::string& out) {
  if (text.empty()) return;
  const std::size_t before = out.size();
  out.resize(before + roomFor(text.size()));
  char* const written = sendInto(text, out.data() + before);
  out.resize(static_cast<std::size_t>(written - out.data()));
}

char* TelnetCodec::sendInto(std::string_view text, char* out) {
  if (text.empty()) return out;
  if (sentCarriageReturn_) {
    sentCarriageReturn_ = false;
    if (text.front() != '\n') *out++ = '\0';
  }
  return escapeTelnet(escapeStep_, text.data(), text.data() + text.size(), out, binaryOutput_, sentCarriageReturn_);
}

bool TelnetCodec::passesUnchanged(std::string_view text) const {
  if (sentCarriageReturn_ || std::memchr(text.data(), 0xFF, text.size())) return false;
  return binaryOutput_ || bareCarriageReturn(text.data(), text.data() + text.size()) == nullptr;
}

void TelnetCodec::endText(std::string& out) {
  if (!sentCarriageReturn_) return;
  sentCarriageReturn_ = false;
  out += '\0';
}

char* TelnetCodec::endTextInto(char* out) {
  if (!sentCarriageReturn_) return out;
  sentCarriageReturn_ = false;
  *out++ = '\0';
  return out;
}

std::string TelnetCodec::takeOutput() {
  std::string out;
  out.swap(output_);
  return out;
}

void TelnetCodec::onEvent(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetCodec*>(self)->handle(*event);
}

void TelnetCodec::handle(const telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA:
      appendData({event.data.buffer, event.data.size});
      break;
    case TELNET_EV_SEND:
      output_.append(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_DO:
      if (event.neg.telopt == TELNET_TELOPT_BINARY) binaryOutput_ = true;
      break;
    case TELNET_EV_DONT:
      if (event.neg.telopt == TELNET_TELOPT_BINARY) binaryOutput_ = false;
      break;
    case TELNET_EV_WILL:
      if (event.neg.telopt == TELNET_TELOPT_BINARY) binaryInput_ = true;
      break;
    case TELNET_EV_WONT:
      if (event.neg.telopt == TELNET_TELOPT_BINARY) binaryInput_ = false;
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (event.sub.telopt == TELNET_TELOPT_NAWS) readWindowSize({event.sub.buffer, event.sub.size});
      break;
    default:
      // Other commands, warnings about malformed sequences: nothing for the door.
      break;
  }
}

void TelnetCodec::appendData(std::string_view bytes) {
  if (!data_) return;
  // Clients send Enter as CR LF or CR NUL (binary mode or not); the door
  // expects one CR. A transfer's bytes lose only the NUL that NVT puts
  // after a bare CR.
  for (char c : bytes) {
    const bool lineEndFiller = transfer_ ? c == '\0' && !binaryInput_ : c == '\n' || c == '\0';
    if (afterCarriageReturn_ && lineEndFiller) {
      afterCarriageReturn_ = false;
      continue;
    }
    afterCarriageReturn_ = c == '\r';
    *data_ += c;
  }
}

void TelnetCodec::readWindowSize(std::string_view payload) {
  if (payload.size() != 4) return;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(payload[i]); };
  int columns = byte(0) << 8 | byte(1);
  int rows = byte(2) << 8 | byte(3);
  if (columns > 0 && rows > 0) windowSize_ = {columns, rows};
}

}  // namespace vinylorn
