/*
 * Checks the telnet codec in both directions. Bytes from the caller go through receive or
 * receiveTransfer, which append the data left once the protocol is taken out, while replies to
 * negotiation gather in the codec until takeOutput collects and empties them. Text for the caller
 * goes through send, which finishes its text at once, or through sendTo, which writes to the
 * test's own string and leaves a final CR open until the next block or endText. The codec keeps
 * state between calls, so the table loops build a new one for each case.
 */
#include "platform/telnet_codec.h"
#include "platform/telnet_escape.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>

namespace vinylorn {
namespace {

using namespace std::string_literals;

constexpr char IAC = '\xFF', DONT = '\xFE', DO = '\xFD', WONT = '\xFC', WILL = '\xFB', SB = '\xFA', SE = '\xF0';
constexpr char BINARY = 0, ECHO_ = 1, SGA = 3, TTYPE = 24, NAWS = 31;

// The braces build the string from three chars, so an option of 0, as BINARY is, stays in it as a
// byte instead of ending it.
std::string cmd(char verb, char option) { return {IAC, verb, option}; }

struct DecodeCase {
  const char* name;
  std::string received;
  std::string data;
};

class TelnetDecode : public ::testing::TestWithParam<DecodeCase> {};

// The same bytes must give the same data however the network cuts them.
TEST_P(TelnetDecode, GivesTheCallersDataHoweverTheBytesAreSplit) {
  const auto& c = GetParam();
  {
    TelnetCodec codec;
    std::string data;
    codec.receive(c.received, data);
    EXPECT_EQ(data, c.data) << "in one piece";
  }
  // Each cut must leave the codec able to go on in the middle of a sequence. "a\r\nb" cut after
  // byte 2 ends one call on the CR and starts the next on the LF, and the LF must still be
  // dropped.
  for (std::size_t cut = 1; cut < c.received.size(); ++cut) {
    TelnetCodec codec;
    std::string data;
    codec.receive(c.received.substr(0, cut), data);
    codec.receive(c.received.substr(cut), data);
    EXPECT_EQ(data, c.data) << "cut after byte " << cut;
  }
  TelnetCodec codec;
  std::string data;
  for (char byte : c.received) codec.receive(std::string(1, byte), data);
  EXPECT_EQ(data, c.data) << "one byte at a time";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TelnetDecode,
    ::testing::Values(DecodeCase{"plain", "hello", "hello"},
                      DecodeCase{"doubled IAC is one 255", "a"s + IAC + IAC + "b",
                                 "a\xFF"
                                 "b"},
                      DecodeCase{"commands dropped", "a"s + IAC + '\xF1' + "b" + IAC + '\xF6' + "c", "abc"},
                      DecodeCase{"negotiation dropped", "a" + cmd(DO, SGA) + "b" + cmd(WILL, TTYPE) + "c", "abc"},
                      DecodeCase{"sub-negotiation dropped", "a"s + IAC + SB + TTYPE + '\0' + "xterm" + IAC + SE + "b",
                                 "ab"},
                      DecodeCase{"escaped IAC inside a sub-negotiation",
                                 "x"s + IAC + SB + NAWS + '\0' + IAC + IAC + '\0' + '\x19' + IAC + SE + "y", "xy"},
                      DecodeCase{"CR NUL is CR", "a\r\0b"s, "a\rb"}, DecodeCase{"CR LF is CR", "a\r\nb", "a\rb"},
                      DecodeCase{"CR CR LF", "\r\r\n", "\r\r"},
                      DecodeCase{"CR, a command, then LF", "\r"s + IAC + '\xF1' + "\n", "\r"},
                      DecodeCase{"LF alone and LF CR stay", "a\nb\n\r", "a\nb\n\r"},
                      DecodeCase{"NUL not after CR stays", "a\0b"s, "a\0b"s},
                      DecodeCase{"high bytes pass", "\xB0\xDB\xFE", "\xB0\xDB\xFE"}),
    [](const ::testing::TestParamInfo<DecodeCase>& caseInfo) {
      // GoogleTest does not take spaces or punctuation in a parameter name, and names within a
      // suite must differ: "CR CR LF" becomes "CR_CR_LF". The cast is needed because isalnum is
      // undefined for a negative char.
      std::string name;
      for (char c : std::string(caseInfo.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// A transfer's bytes from the caller: commands out and IAC undoubled as for
// keys, but CR LF stays, and CR NUL is CR only while the caller is not binary.
TEST(TelnetTransferDecode, KeepsTheBytesOfTheProtocolHoweverTheyAreSplit) {
  struct Case {
    const char* name;
    // True when the caller has announced WILL BINARY before the transfer, which decides whether CR
    // NUL stays two bytes or becomes CR.
    bool binary;
    std::string received;
    std::string data;
  };
  const Case cases[] = {
      {"doubled IAC", true,
       "\x18"
       "B"s +
           IAC + IAC + "z",
       "\x18"
       "B\xFF"
       "z"},
      {"commands dropped", true, "a"s + IAC + '\xF1' + "b" + IAC + SB + NAWS + "\0\x50\0\x18"s + IAC + SE + "c", "abc"},
      {"CR LF stays", false, "**\r\n\x11", "**\r\n\x11"},
      {"NVT CR NUL is CR", false, "a\r\0b\r\0"s, "a\rb\r"},
      {"binary CR NUL stays", true, "a\r\0b"s, "a\r\0b"s},
      {"NUL not after CR stays", false, "\0a\0"s, "\0a\0"s},
      {"CR NUL NUL keeps one NUL", false, "\r\0\0"s, "\r\0"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting at 0 makes the first piece empty, so a call without bytes is covered too and must
    // change nothing.
    for (std::size_t cut = 0; cut < c.received.size(); ++cut) {
      TelnetCodec codec;
      std::string data;
      // Negotiation puts nothing into data, so the same string can be used here and still be
      // compared whole below.
      if (c.binary) codec.receive(cmd(WILL, BINARY), data);
      codec.receiveTransfer(c.received.substr(0, cut), data);
      codec.receiveTransfer(c.received.substr(cut), data);
      EXPECT_EQ(data, c.data) << "cut after byte " << cut;
    }
  }
}

TEST(TelnetTransferDecode, TheCallerLeavingBinaryBringsBackNvt) {
  TelnetCodec codec;
  std::string data;
  codec.receive(cmd(WILL, BINARY), data);
  EXPECT_EQ(codec.takeOutput(), cmd(DO, BINARY));
  // One call crosses the change of mode. The first CR NUL arrives in binary and stays two bytes;
  // WONT BINARY takes effect at its place in the stream, so the second CR NUL comes out as CR
  // alone.
  codec.receiveTransfer("\r\0"s + IAC + WONT + BINARY + "\r\0"s, data);
  EXPECT_EQ(data, "\r\0\r"s);
}

// An empty reply means that nothing may be sent: DONT ECHO and WONT SGA reach a new codec where
// those options are not on, so there is no change to confirm.
struct NegotiationCase {
  std::string request;
  std::string reply;
};

TEST(TelnetNegotiation, AnswersRequestsForWhatWeSupportAndRefusesTheRest) {
  const NegotiationCase cases[] = {
      {cmd(DO, ECHO_), cmd(WILL, ECHO_)},   {cmd(DO, SGA), cmd(WILL, SGA)},   {cmd(DO, BINARY), cmd(WILL, BINARY)},
      {cmd(WILL, BINARY), cmd(DO, BINARY)}, {cmd(WILL, SGA), cmd(DO, SGA)},   {cmd(WILL, NAWS), cmd(DO, NAWS)},
      {cmd(WILL, ECHO_), cmd(DONT, ECHO_)}, {cmd(DO, NAWS), cmd(WONT, NAWS)}, {cmd(DO, TTYPE), cmd(WONT, TTYPE)},
      {cmd(WILL, TTYPE), cmd(DONT, TTYPE)}, {cmd(DONT, ECHO_), ""},           {cmd(WONT, SGA), ""},
  };
  for (const auto& c : cases) {
    // A codec shared between cases would remember options agreed earlier and stay silent where a
    // reply is expected.
    TelnetCodec codec;
    std::string data;
    codec.receive(c.request, data);
    EXPECT_EQ(codec.takeOutput(), c.reply) << testing::PrintToString(c.request);
    EXPECT_EQ(data, "");
  }
}

TEST(TelnetNegotiation, AnAgreedOptionIsNotAnsweredAgain) {
  TelnetCodec codec;
  std::string data;
  codec.receive(cmd(DO, SGA), data);
  EXPECT_EQ(codec.takeOutput(), cmd(WILL, SGA));
  // The option is already on, so this request changes nothing. Answering requests that change
  // nothing could keep two ends replying to each other without end.
  codec.receive(cmd(DO, SGA), data);
  EXPECT_EQ(codec.takeOutput(), "");
}

TEST(TelnetNegotiation, OpeningOffersAndTheCallersAgreementNeedsNoReply) {
  TelnetCodec codec;
  codec.start();
  // Taking the offers here also empties the output, so the check after the caller's agreement sees
  // only what that agreement produced.
  EXPECT_EQ(codec.takeOutput(),
            cmd(WILL, ECHO_) + cmd(WILL, SGA) + cmd(WILL, BINARY) + cmd(DO, BINARY) + cmd(DO, NAWS));
  std::string data;
  codec.receive(cmd(DO, ECHO_) + cmd(DO, SGA) + cmd(DO, BINARY) + cmd(WILL, BINARY) + cmd(WILL, NAWS) + "ok", data);
  EXPECT_EQ(codec.takeOutput(), "");
  EXPECT_EQ(data, "ok");
}

TEST(TelnetNegotiation, RecordsTheWindowSizeEvenWhenSplit) {
  struct Case {
    std::string payload;
    // Width, then height, each sent as two bytes with the high one first: 01 00 00 32 is 1 * 256 +
    // 0 = 256 columns and 0x32 = 50 rows. A doubled IAC in the payload counts as one byte of 255.
    std::optional<std::pair<int, int>> size;
  };
  const Case cases[] = {
      {"\0\x50\0\x18"s, std::pair{80, 24}},
      {"\x01\x00\0\x32"s, std::pair{256, 50}},
      {"\0"s + IAC + IAC + "\0\x19"s, std::pair{255, 25}},
      {"\0\0\0\0"s, std::nullopt},  // the client does not know
      {"\0\x50"s, std::nullopt},    // malformed
  };
  for (const auto& c : cases) {
    std::string received = cmd(WILL, NAWS) + IAC + SB + NAWS + c.payload + IAC + SE;
    TelnetCodec codec;
    std::string data;
    // Five bytes are the three of WILL NAWS and then IAC SB, so the cut falls inside the
    // sub-negotiation, just before its option byte.
    codec.receive(received.substr(0, 5), data);
    codec.receive(received.substr(5), data);
    EXPECT_EQ(codec.windowSize(), c.size) << testing::PrintToString(c.payload);
  }
}

TEST(TelnetEncode, DoublesIacAndMarksBareCarriageReturnsUntilBinary) {
  TelnetCodec codec;
  codec.send(
      "a\xFF"
      "b");
  EXPECT_EQ(codec.takeOutput(),
            "a\xFF\xFF"
            "b");
  // send treats its argument as a whole text: the CR after "three" gets its NUL in this call, with
  // no endText needed. The CR before "\n" is already a proper line end and gets none.
  codec.send("one\r\ntwo\rthree\r");
  EXPECT_EQ(codec.takeOutput(), "one\r\ntwo\r\0three\r\0"s);

  std::string data;
  // DO BINARY is the caller's request about what the door sends, so it is this option, not the
  // caller's own WILL BINARY, that stops the NUL after a bare CR. IAC is doubled in either mode.
  codec.receive(cmd(DO, BINARY), data);
  EXPECT_EQ(codec.takeOutput(), cmd(WILL, BINARY));
  codec.send("two\rx\xFF");
  EXPECT_EQ(codec.takeOutput(), "two\rx\xFF\xFF");

  codec.receive(cmd(DONT, BINARY), data);
  EXPECT_EQ(codec.takeOutput(), cmd(WONT, BINARY));
  codec.send("\r");
  EXPECT_EQ(codec.takeOutput(), "\r\0"s);
}

// Output escaping depends on the bytes only, not on where the door's blocks
// end: a CR that ends one block waits for the next to tell CR LF from a bare CR.
TEST(TelnetEncode, EscapesTheSameHoweverTheTextIsSplitIntoBlocks) {
  struct Case {
    const char* name;
    bool binary;
    std::string text;
    std::string sent;
  };
  const Case cases[] = {
      {"plain", false, "hello", "hello"},
      {"IAC doubled", false,
       "a\xFF"
       "b",
       "a\xFF\xFF"
       "b"},
      {"IAC run", true, "\xFF\xFF\xFF", "\xFF\xFF\xFF\xFF\xFF\xFF"},
      {"CR LF stays", false, "one\r\ntwo", "one\r\ntwo"},
      {"bare CR is CR NUL", false, "a\rb", "a\r\0b"s},
      {"CR at the end", false, "a\r", "a\r\0"s},
      {"CR CR LF", false, "\r\r\n", "\r\0\r\n"s},
      {"CR then IAC", false, "\r\xFF\r", "\r\0\xFF\xFF\r\0"s},
      {"IAC then CR LF", false, "\xFF\r\n", "\xFF\xFF\r\n"},
      {"binary CR stays", true, "a\rb\r", "a\rb\r"},
      {"binary CR and IAC", true, "\r\xFF\n", "\r\xFF\xFF\n"},
      {"high bytes pass", false, "\xB0\xDB\xFE", "\xB0\xDB\xFE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto codecFor = [&] {
      auto codec = std::make_unique<TelnetCodec>();
      std::string data;
      if (c.binary) codec->receive(cmd(DO, BINARY), data);
      // Throws away the WILL BINARY reply, which would otherwise stand in front of the text in the
      // takeOutput check below.
      codec->takeOutput();
      return codec;
    };
    auto whole = codecFor();
    whole->send(c.text);
    EXPECT_EQ(whole->takeOutput(), c.sent) << "in one piece";
    // Both ends are included, so either piece can be empty. With "a\r" cut after byte 2, the empty
    // second piece meets a waiting CR, and the NUL must still come out exactly once.
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      auto codec = codecFor();
      std::string out;
      codec->sendTo(c.text.substr(0, cut), out);
      codec->sendTo(c.text.substr(cut), out);
      // Without this a text that ends in a bare CR would lack its last NUL, since sendTo cannot
      // know that no LF follows.
      codec->endText(out);
      EXPECT_EQ(out, c.sent) << "cut after byte " << cut;
    }
    auto byteByByte = codecFor();
    std::string out;
    for (char byte : c.text) byteByByte->sendTo(std::string(1, byte), out);
    byteByByte->endText(out);
    EXPECT_EQ(out, c.sent) << "one byte at a time";
  }
}

// Long texts go through the escape many bytes at a time: what it adds must
// not depend on where in the text, or in which group of bytes, it falls,
// nor on how many bytes the processor takes a step.
TEST(TelnetEncode, EscapesTheSameAnywhereInALongText) {
  struct Case {
    const char* name;
    bool binary;
    std::string inserted;
    std::string sent;
  };
  const Case cases[] = {
      {"IAC", false, "\xFF", "\xFF\xFF"},
      {"two IACs", false, "\xFF\xFF", "\xFF\xFF\xFF\xFF"},
      {"bare CR", false, "\r", "\r\0"s},
      {"CR LF", false, "\r\n", "\r\n"},
      {"CR CR LF", false, "\r\r\n", "\r\0\r\n"s},
      {"IAC CR", false, "\xFF\r", "\xFF\xFF\r\0"s},
      {"binary CR", true, "\r", "\r"},
      {"binary IAC CR", true, "\xFF\r", "\xFF\xFF\r"},
  };
  constexpr std::size_t length = 100;  // three steps of the widest and what is left
  for (const auto& c : cases) {
    // Slides the insert over each place where it fits whole. The text stays 100 bytes long: a
    // two-byte insert goes from 0 to 98, with 98 bytes of filler shared between the two sides.
    for (std::size_t at = 0; at + c.inserted.size() <= length; ++at) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(at));
      TelnetCodec codec;
      std::string data;
      if (c.binary) codec.receive(cmd(DO, BINARY), data);
      codec.takeOutput();
      const std::string before(at, 'x');
      const std::string after(length - at - c.inserted.size(), 'y');
      const std::string text = before + c.inserted + after;
      codec.send(text);
      EXPECT_EQ(codec.takeOutput(), before + c.sent + after);
      // Calls the escape directly with each step width, because the codec's own output above
      // cannot show which width produced it. Widths the processor lacks are skipped.
      for (EscapeStep step : {EscapeStep::oneByte, EscapeStep::sixteenBytes, EscapeStep::thirtyTwoBytes}) {
        if (!processorHas(step)) continue;
        // escapeTelnet writes through a bare pointer and returns where it stopped, so the buffer
        // has to be sized beforehand for the escaped text and the NUL added below. Only the bytes
        // up to end are compared.
        std::string out(escapedRoom(text.size()), '?');
        // Starts false because no earlier block left a CR open; the call sets it when the text
        // ends in a bare CR outside binary mode.
        bool waitingCr = false;
        char* end = escapeTelnet(step, text.data(), text.data() + text.size(), out.data(), c.binary, waitingCr);
        if (waitingCr) *end++ = '\0';  // a CR that ends the text, as endText completes it
        EXPECT_EQ(std::string(out.data(), end), before + c.sent + after) << "step " << static_cast<int>(step);
      }
    }
  }
}

// Text that needs nothing added may go to the caller as it is.
TEST(TelnetEncode, TextPassesUnchangedOnlyWhenEscapingWouldAddNothing) {
  struct Case {
    bool binary;
    std::string text;
  };
  const Case cases[] = {{false, "plain"},  {false, "one\r\ntwo\r\n"}, {false, "a\xFF"}, {false, "a\rb"},
                        {false, "end\r"},  {true, "a\rb\r"},          {true, "\xFF"},   {false, ""},
                        {true, "\r\n\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    TelnetCodec codec;
    std::string data;
    if (c.binary) codec.receive(cmd(DO, BINARY), data);
    std::string out;
    // Asked before sendTo, because the answer depends on whether a CR is waiting as well as on the
    // text.
    const bool unchanged = codec.passesUnchanged(c.text);
    codec.sendTo(c.text, out);
    codec.endText(out);
    // Checks both directions: a yes where a byte is added would corrupt the stream, and a no where
    // nothing is added is also wrong. "end\r" must give no, since endText adds a NUL; the empty
    // text must give yes.
    EXPECT_EQ(unchanged, out == c.text);
  }
  TelnetCodec waiting;
  std::string out;
  waiting.sendTo("x\r", out);
  // "y" needs no escaping of its own, but the CR held from "x\r" must get its NUL first, so "y"
  // cannot go out by itself.
  EXPECT_FALSE(waiting.passesUnchanged("y"));
}

TEST(TelnetEncode, AWaitingCarriageReturnIsCompletedOnlyOnce) {
  TelnetCodec codec;
  std::string out;
  codec.sendTo("x\r", out);
  // The CR itself goes out at once; only the choice about a NUL after it waits.
  EXPECT_EQ(out, "x\r");
  codec.endText(out);
  codec.endText(out);
  // The CR was settled by the first endText, so this LF is a new character and does not join it
  // into CR LF.
  codec.sendTo("\n", out);
  EXPECT_EQ(out, "x\r\0\n"s);
}

}  // namespace
}  // namespace vinylorn
