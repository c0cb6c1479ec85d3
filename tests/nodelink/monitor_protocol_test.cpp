/*
 * Takes the messages between a node and its monitor through encoding, a byte stream and decoding,
 * with no connection involved. encodeMessage frames a payload, MessageReader rebuilds messages
 * from the pieces it is fed, and encodeScreen and decodeScreen carry a LocalScreen as a payload.
 * The reader keeps state between feeds, so a partial message waits for its rest and a bad header
 * stops it for good.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodelink/monitor_protocol.h"
#include "platform/local_screen.h"

namespace vinylorn {
namespace {

using namespace std::string_literals;

TEST(MonitorProtocol, MessagesComeWholeHoweverTheStreamIsCut) {
  LocalScreen screen;
  screen.write("\x1b[1;33;44mNode 7\x1b[5;10H");
  // The Key payload needs its s suffix: as a plain literal, "\0H" would end at the NUL and become
  // an empty string.
  const std::vector<wire::Message> sent = {
      {wire::MessageType::Key, "\0H"s},
      {wire::MessageType::Screen, wire::encodeScreen(screen)},
      {wire::MessageType::Shell, "/bbs/doors/vinylorn"},
      {wire::MessageType::ShellEnded, ""},
  };
  std::string stream;
  for (const auto& message : sent) stream += wire::encodeMessage(message.type, message.payload);
  // A type byte and a four-byte length make a five-byte header. Pieces of 1 and 3 split it, and
  // the whole stream brings four messages in one feed, which is why next() is called until it
  // returns nothing.
  for (std::size_t cut : {std::size_t{1}, std::size_t{3}, std::size_t{5}, std::size_t{4001}, stream.size()}) {
    SCOPED_TRACE(cut);
    wire::MessageReader reader;
    std::vector<wire::Message> got;
    for (std::size_t at = 0; at < stream.size(); at += cut) {
      reader.feed(std::string_view(stream).substr(at, cut));
      while (auto message = reader.next()) got.push_back(*message);
    }
    ASSERT_EQ(got.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(got[i].type, sent[i].type);
      EXPECT_EQ(got[i].payload, sent[i].payload);
    }
    EXPECT_FALSE(reader.broken());
  }
}

TEST(MonitorProtocol, AStreamOfNoMessagesIsBrokenForGood) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Lengths are stored low byte first, so 01 20 00 00 announces 0x2001 = 8193 bytes. The last two
  // cases carry no payload and must be refused on the header alone.
  const Case cases[] = {
      {"unknown type", "X\x01\0\0\0a"s},
      {"payload over the limit", "K\x01\x20\0\0"s},
      {"four gigabytes announced", "S\xFF\xFF\xFF\xFF"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wire::MessageReader reader;
    reader.feed(c.bytes);
    EXPECT_FALSE(reader.next());
    EXPECT_TRUE(reader.broken());
    reader.feed(wire::encodeMessage(wire::MessageType::Key, "a"));
    EXPECT_FALSE(reader.next());
  }
}

TEST(MonitorProtocol, AScreenArrivesCellForCellWithItsCursor) {
  LocalScreen door;
  // Neighbouring cells differ, so a shifted cell shows. Row 25, column 75 gets character 250 and
  // attribute 850, which the cast wraps to 82.
  for (int row = 1; row <= LocalScreen::rows; ++row)
    for (int column = 1; column <= LocalScreen::columns; ++column)
      door.putCell(row, column, static_cast<unsigned char>(row * 7 + column),
                   static_cast<std::uint8_t>(row * 31 + column));
  door.setCursor(23, 79);
  door.setCursorVisible(false);

  LocalScreen monitor;
  ASSERT_TRUE(wire::decodeScreen(wire::encodeScreen(door), monitor));
  EXPECT_EQ(monitor.cells(), door.cells());
  EXPECT_EQ(monitor.cursorRow(), 23);
  EXPECT_EQ(monitor.cursorColumn(), 79);
  EXPECT_FALSE(monitor.cursorVisible());

  LocalScreen untouched;
  const LocalScreen::Cells before = untouched.cells();
  // Without its first byte the payload must be refused and the target left as it was.
  EXPECT_FALSE(wire::decodeScreen(wire::encodeScreen(door).substr(1), untouched));
  EXPECT_EQ(untouched.cells(), before);
}

TEST(MonitorProtocol, AKeyIsOneCharacterOrAnExtendedKey) {
  struct Case {
    std::string payload;
    bool key;
  };
  const Case cases[] = {{"a", true},      {"\r", true},  {"\x1b", true}, {"\0H"s, true},  {"\0"s, false},
                        {"\0\0"s, false}, {"ab", false}, {"", false},    {"\0Hx"s, false}};
  for (const Case& c : cases) EXPECT_EQ(wire::isKeyPayload(c.payload), c.key) << testing::PrintToString(c.payload);
}

}  // namespace
}  // namespace vinylorn
