// The league's packet reader on whatever arrives in an inbound: a header
// and events are taken or refused with a reason, never read past their end,
// and every event taken is written back as the very line it came as.
#include <cstdlib>
#include <string>

#include "league/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const vinylorn::league::Packet packet = vinylorn::league::parsePacket(bytes);
    vinylorn::league::packetSignedBy(packet, std::string(32, '\0'));
    for (const vinylorn::league::Event& event : vinylorn::league::packetEvents(packet))
      if (packet.body.find(vinylorn::league::encodeEvent(event) + "\n") == std::string::npos) std::abort();
  } catch (const vinylorn::league::PacketRefused&) {
  }
  // Each line on its own, as the body's lines are read.
  for (std::size_t start = 0; start <= bytes.size();) {
    const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
    const std::string_view line = bytes.substr(start, end - start);
    if (const std::optional<vinylorn::league::Event> event = vinylorn::league::decodeEvent(line))
      if (vinylorn::league::encodeEvent(*event) != line) std::abort();
    start = end + 1;
  }
  return 0;
}
