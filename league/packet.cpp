/*
 * Builds, reads and checks league packets: a header of fixed size, then one event per line.
 * Outgoing events go through buildPacket, which signs them. Incoming bytes go through parsePacket
 * or readPacketFile, which check only the form; packetSignedBy and packetEvents are separate steps
 * for the caller. Bad input throws PacketRefused, while values that cannot be put into a packet
 * throw std::invalid_argument. The signature is checked against a header rebuilt from the decoded
 * fields, so decoding must refuse whatever headerBytes would not write back byte for byte.
 */
#include "league/packet.h"

#include <cstdio>
#include <fstream>

#include "core/little_endian.h"
#include "league/signing.h"

namespace vinylorn::league {
namespace {

constexpr std::string_view magic = "VLNP";
constexpr char format = 1;
// Fields follow one another without gaps: league 8 + 32 = 40, origin 40 + 24 = 64, sequence 64 + 8
// = 72, length 72 + 4 = 76, count 76 + 4 = 80. Byte 4 is the format; bytes 6 and 7 and those from
// tailOffset on stay zero.
constexpr std::size_t hopsOffset = 5, leagueOffset = 8, leagueWidth = 32, originOffset = 40, originWidth = 24;
constexpr std::size_t sequenceOffset = 64, lengthOffset = 72, countOffset = 76, signatureOffset = 80;
constexpr std::size_t supersedesOffset = 144, tailOffset = 152;

// Overwrites in place, so the header keeps its size and the zeros already there fill the rest of
// the field. Text of exactly the field's width has no zero after it.
void putText(std::string& header, std::size_t offset, std::size_t width, std::string_view text) {
  if (text.size() > width) throw std::invalid_argument("packet header text too long: " + std::string(text));
  header.replace(offset, text.size(), text);
}

// Printable text, then zero bytes to the field's end.
std::string zeroFilledText(std::string_view header, std::size_t offset, std::size_t width, const char* field) {
  const std::string_view bytes = header.substr(offset, width);
  // For a text that fills the field there is no zero: end is npos, and the substr below takes the
  // whole field.
  const std::size_t end = bytes.find('\0');
  const std::string_view text = bytes.substr(0, end);
  if (text.empty()) throw PacketRefused(std::string("no ") + field + " in the header");
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127)
      throw PacketRefused(std::string(field) + " in the header is no text");
  if (end != std::string_view::npos && bytes.find_first_not_of('\0', end) != std::string_view::npos)
    throw PacketRefused(std::string(field) + " in the header is not zero-filled");
  return std::string(text);
}

// The message that is signed and checked: header and body with the hop count and the signature
// blanked. The hop count grows on the way, and a signature cannot cover itself; a change to any
// other byte breaks it.
std::string signedBytes(std::string_view header, std::string_view body) {
  std::string message(header.substr(0, packetHeaderSize));
  message[hopsOffset] = '\0';
  message.replace(signatureOffset, signatureSize, signatureSize, '\0');
  message += body;
  return message;
}

// Leaves the signature field zero, so both callers that send the bytes on must put the signature
// in afterwards.
std::string headerBytes(const PacketHeader& header) {
  std::string bytes(packetHeaderSize, '\0');
  bytes.replace(0, magic.size(), magic);
  if (header.hops > 255) throw std::invalid_argument("too many hops");
  bytes[4] = format;
  bytes[hopsOffset] = static_cast<char>(header.hops);
  putText(bytes, leagueOffset, leagueWidth, header.league);
  putText(bytes, originOffset, originWidth, header.origin);
  le::putBytes(bytes, sequenceOffset, header.sequence, 8);
  le::putBytes(bytes, lengthOffset, header.bodyLength, 4);
  le::putBytes(bytes, countOffset, header.eventCount, 4);
  le::putBytes(bytes, supersedesOffset, header.supersedes, 8);
  return bytes;
}

}  // namespace

std::string buildPacket(std::string_view league, std::string_view origin, std::uint64_t sequence,
                        const std::vector<std::string>& eventLines, std::string_view secretKey,
                        std::uint64_t supersedes) {
  std::string body;
  // A line must not contain a line end itself: the receiver would split it in two, and the events
  // would no longer match the header's count.
  for (const std::string& line : eventLines) body += line + "\n";
  if (body.size() > maxPacketBody) throw std::invalid_argument("packet body over the limit");
  // The sequence must be at least 1 and supersedes below it. Neither is checked here, but
  // decodePacketHeader refuses such a packet at the other end.
  PacketHeader header{0,
                      std::string(league),
                      std::string(origin),
                      sequence,
                      static_cast<std::uint32_t>(body.size()),
                      static_cast<std::uint32_t>(eventLines.size()),
                      {},
                      supersedes};
  std::string bytes = headerBytes(header);
  // The header needs its final length, count and sequence before this point, since the signature
  // covers them.
  bytes.replace(signatureOffset, signatureSize, signBytes(signedBytes(bytes, body), secretKey));
  return bytes + body;
}

PacketHeader decodePacketHeader(std::string_view bytes) {
  // Has to be first: the checks below index into the header without looking at the size again.
  if (bytes.size() < packetHeaderSize) throw PacketRefused("truncated: shorter than a packet header");
  if (bytes.substr(0, magic.size()) != magic) throw PacketRefused("not a league packet");
  if (bytes[4] != format)
    throw PacketRefused("packet format " + std::to_string(static_cast<unsigned char>(bytes[4])) + " unknown");
  // Non-zero bytes here have no field to be kept in, so the rebuilt header would lose them and the
  // signature check would never see them.
  if (bytes[6] || bytes[7] ||
      bytes.substr(tailOffset, packetHeaderSize - tailOffset).find_first_not_of('\0') != std::string_view::npos)
    throw PacketRefused("reserved header bytes not zero");
  PacketHeader header;
  // Where char is signed, a byte of 128 or more would turn negative without the cast.
  header.hops = static_cast<unsigned char>(bytes[hopsOffset]);
  header.league = zeroFilledText(bytes, leagueOffset, leagueWidth, "league");
  header.origin = zeroFilledText(bytes, originOffset, originWidth, "origin");
  header.sequence = le::getBytes(bytes, sequenceOffset, 8);
  header.bodyLength = static_cast<std::uint32_t>(le::getBytes(bytes, lengthOffset, 4));
  header.eventCount = static_cast<std::uint32_t>(le::getBytes(bytes, countOffset, 4));
  header.signature = std::string(bytes.substr(signatureOffset, signatureSize));
  header.supersedes = le::getBytes(bytes, supersedesOffset, 8);
  if (header.sequence == 0) throw PacketRefused("sequence number 0");
  // Packet 7 may carry 0 to 6 here, but not 7. As sequence 0 is already refused, a supersedes of 0
  // passes in every packet.
  if (header.supersedes >= header.sequence) throw PacketRefused("supersedes packets after its own");
  // readPacketFile relies on this limit when it reserves memory for the length the header claims.
  if (header.bodyLength > maxPacketBody)
    throw PacketRefused("too large: " + std::to_string(header.bodyLength) + " bytes of events, at most " +
                        std::to_string(maxPacketBody));
  return header;
}

Packet parsePacket(std::string_view bytes) {
  Packet packet{decodePacketHeader(bytes), {}};
  // The subtraction cannot wrap, because decodePacketHeader has refused anything shorter than a
  // header.
  if (bytes.size() - packetHeaderSize != packet.header.bodyLength)
    throw PacketRefused(bytes.size() - packetHeaderSize < packet.header.bodyLength ? "truncated: the events end early"
                                                                                   : "bytes after the events");
  packet.body = std::string(bytes.substr(packetHeaderSize));
  return packet;
}

Packet readPacketFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PacketRefused("cannot be read");
  std::string header(packetHeaderSize, '\0');
  in.read(header.data(), static_cast<std::streamsize>(header.size()));
  // Cut to what was really read, so that a short file is refused as truncated instead of being
  // decoded with zeros at its end.
  header.resize(static_cast<std::size_t>(in.gcount()));
  Packet packet{decodePacketHeader(header), {}};
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) throw PacketRefused("cannot be read");
  // Compared before the body is read, so a file of the wrong size is refused without loading its
  // events.
  if (size - packetHeaderSize != packet.header.bodyLength)
    throw PacketRefused(size - packetHeaderSize < packet.header.bodyLength ? "truncated: the events end early"
                                                                           : "bytes after the events");
  packet.body.resize(packet.header.bodyLength);
  in.read(packet.body.data(), static_cast<std::streamsize>(packet.body.size()));
  // Catches a file that became shorter after its size was taken, or a read that failed.
  if (static_cast<std::size_t>(in.gcount()) != packet.body.size())
    throw PacketRefused("truncated: the events end early");
  return packet;
}

bool packetSignedBy(const Packet& packet, std::string_view publicKey) {
  return signatureHolds(signedBytes(headerBytes(packet.header), packet.body), packet.header.signature, publicKey);
}

std::vector<Event> packetEvents(const Packet& packet) {
  std::vector<Event> events;
  const std::string_view body = packet.body;
  // The loop below depends on this: without a final line end, find would give npos, end + 1 would
  // wrap to 0, and the loop would start again from the first event.
  if (!body.empty() && body.back() != '\n') throw PacketRefused("the last event has no line end");
  std::size_t number = 0;
  for (std::size_t start = 0; start < body.size();) {
    const std::size_t end = body.find('\n', start);
    ++number;
    std::optional<Event> event = decodeEvent(body.substr(start, end - start));
    if (!event) throw PacketRefused("event " + std::to_string(number) + " is no event");
    events.push_back(std::move(*event));
    start = end + 1;
  }
  // An empty body passes only when the header says 0 events.
  if (events.size() != packet.header.eventCount)
    throw PacketRefused(std::to_string(events.size()) + " events, the header says " +
                        std::to_string(packet.header.eventCount));
  return events;
}

// Needs no key: signedBytes blanks the hop count, so the origin's signature still holds after it
// goes up by one.
std::string forwardedPacket(const Packet& packet) {
  PacketHeader header = packet.header;
  ++header.hops;
  std::string bytes = headerBytes(header);
  bytes.replace(signatureOffset, signatureSize, header.signature);
  return bytes + packet.body;
}

// Origin 21:1/200 with sequence 7 gives 0015, 0001, 00c8 and 00000007 in a row, then the
// extension. Only the low 32 bits of the sequence are used, so the name for 4294967303 is the same
// as for 7.
std::string packetFileName(const FtnAddress& origin, std::uint64_t sequence) {
  char name[40];
  std::snprintf(name, sizeof name, "%04x%04x%04x%08llx", static_cast<unsigned>(origin.zone),
                static_cast<unsigned>(origin.net), static_cast<unsigned>(origin.node),
                static_cast<unsigned long long>(sequence & 0xffffffffu));
  return std::string(name) + packetExtension;
}

}  // namespace vinylorn::league
