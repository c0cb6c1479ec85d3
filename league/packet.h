// A league packet: a fixed header of 160 bytes, read before anything else,
// then the events, one a line.
//
//   offset  width  field
//        0      4  "VLNP"
//        4      1  format, 1
//        5      1  hops: how often the coordinator has forwarded it
//        6      2  zero
//        8     32  league name, zero-filled
//       40     24  origin board's address, zero-filled
//       64      8  sequence number of the origin's packets, from 1 (little-endian)
//       72      4  length of the events in bytes
//       76      4  number of events
//       80     64  Ed25519 signature of the origin board over the header with
//                  hops and signature zero, followed by the events
//      144      8  every packet of the origin up to this sequence is
//                  superseded: this one and those after it hold all the
//                  origin's events (0 for an ordinary packet)
//      152      8  zero
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "league/events.h"

namespace vinylorn::league {

inline constexpr std::size_t packetHeaderSize = 160;
inline constexpr std::uint32_t maxPacketBody = 16u << 20;
inline constexpr const char* packetExtension = ".vlp";

struct PacketHeader {
  int hops = 0;
  std::string league;
  std::string origin;  // address text
  std::uint64_t sequence = 0;
  std::uint32_t bodyLength = 0;
  std::uint32_t eventCount = 0;
  std::string signature;
  std::uint64_t supersedes = 0;
};

// Why a packet is refused; nothing of it is applied.
struct PacketRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Packet {
  PacketHeader header;
  std::string body;
};

// The packet's bytes, signed with the origin's secret key.
std::string buildPacket(std::string_view league, std::string_view origin, std::uint64_t sequence,
                        const std::vector<std::string>& eventLines, std::string_view secretKey,
                        std::uint64_t supersedes = 0);
// A PacketRefused for a header that is none: too short, another magic or
// format, fields that are not zero-filled text, a body over the limit.
PacketHeader decodePacketHeader(std::string_view bytes);
// The header first, then (only when the file's length is what the header
// says) the events: at most the header and maxPacketBody in memory.
Packet readPacketFile(const std::filesystem::path& path);
Packet parsePacket(std::string_view bytes);
bool packetSignedBy(const Packet& packet, std::string_view publicKey);
// Every event of the body; a PacketRefused names the first line that is
// none, and a count that is not the header's.
std::vector<Event> packetEvents(const Packet& packet);
// The packet file's bytes with one more hop, as the coordinator forwards it.
std::string forwardedPacket(const Packet& packet);
// "zzzznnnnoooo" + 8 hex digits of the sequence + ".vlp": one name per
// origin and packet, so no two packets meet under one name in an inbound.
std::string packetFileName(const FtnAddress& origin, std::uint64_t sequence);

}  // namespace vinylorn::league
