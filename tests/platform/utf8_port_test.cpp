/*
 * Checks Utf8Port, which wraps another port and translates both ways: CP437 text sent through it
 * reaches the inner port as UTF-8, and typed UTF-8 comes back as CP437 keys. A fake inner port
 * supplies the typed bytes and records what is sent.
 */
#include "platform/utf8_port.h"

#include <gtest/gtest.h>

#include "tests/support/fakes.h"

namespace vinylorn {
namespace {

struct Utf8PortTest : ::testing::Test {
  Utf8PortTest() {
    auto fake = std::make_unique<testing::FakePort>();
    // The raw pointer must be taken before the move, since port owns the fake from then on; inner
    // stays usable for as long as port lives.
    inner = fake.get();
    port = std::make_unique<Utf8Port>(std::move(fake));
  }
  testing::FakePort* inner;
  std::unique_ptr<Utf8Port> port;

  // What the door reads, a key without a CP437 form shown as '?'.
  std::string readAll() {
    std::string out;
    while (port->dataWaiting()) {
      const int key = port->readChar();
      out += key == keyWithoutCp437Form ? '?' : static_cast<char>(key);
    }
    return out;
  }
};

TEST_F(Utf8PortTest, SendsGlyphsButKeepsTerminalControls) {
  // The same byte range holds glyphs and controls: 0x18 becomes an arrow and 0x01 a face, while
  // ESC, CR, LF and BEL must pass unchanged for the terminal.
  port->sendText("\x1b[1;37;40m\xDC\xDB\xDF\x18\x1B\r\n\x07\x01");
  EXPECT_EQ(inner->take(), "\x1b[1;37;40m\u2584\u2588\u2580\u2191\x1b\r\n\x07\u263A");
}

TEST_F(Utf8PortTest, TypedCharactersBecomeCp437LettersAndSigns) {
  const struct {
    const char* name;
    std::string typed;
    // The count of '?' matters: a cut-off E2 96 gives one, but the overlong C0 AF gives one for
    // each byte.
    std::string read;
  } cases[] = {
      {"letters", "Caf\u00E9 \u00DCber Mot\u00F6rhead \u00F1",
       "Caf\x82 \x9A"
       "ber Mot\x94rhead \xA4"},
      {"signs and blocks", "\u2591\u2588\u00B1\u03C0", "\xB0\xDB\xF1\xE3"},
      {"keys stay keys", "a\r\b\x7f\x1b[D", "a\r\b\x7f\x1b[D"},
      {"glyphs of control codes are refused", "\u266A\u25D8\u263A\u2302x", "????x"},
      {"no CP437 form", "\u20AC\U0001F600\u0152\u0080x", "????x"},
      {"a capital without a CP437 form is its small letter", "\u00C2\u00C8x", "\x83\x8Ax"},
      {"overlong forms", "\xC0\xAF\xE0\x80\xAFx", "?????x"},
      {"surrogates and past U+10FFFF", "\xED\xA0\x80\xF4\x90\x80\x80x", "???????x"},
      {"cut off",
       "\xE2\x96"
       "a\xC3\r",
       "?a?\r"},
      {"stray continuation bytes", "\xBF\x80x", "??x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    inner->type(c.typed);
    EXPECT_EQ(readAll(), c.read);
  }
}

TEST_F(Utf8PortTest, ACharacterSplitAcrossReadsWaitsForItsRest) {
  const std::string block = "\u2588";
  inner->type(block.substr(0, 1));
  EXPECT_FALSE(port->dataWaiting());
  // With only part of a character there, readChar returns 0 and keeps the part for later.
  EXPECT_EQ(port->readChar(), 0);
  inner->type(block.substr(1, 1));
  EXPECT_FALSE(port->dataWaiting());
  inner->type(block.substr(2) + "x");
  EXPECT_EQ(readAll(), "\xDBx");

  // Purged input takes the unfinished character with it.
  inner->type(block.substr(0, 2));
  EXPECT_FALSE(port->dataWaiting());
  port->purgeInput();
  inner->type("y");
  EXPECT_EQ(readAll(), "y");
}

TEST_F(Utf8PortTest, DecodesOnlyAsFarAsTheNextKey) {
  inner->type("ab\u00E9");
  EXPECT_EQ(port->readChar(), 'a');
  // Three bytes remain: "b" and the two of the accented letter.
  EXPECT_EQ(inner->input.size(), 3u);
}

}  // namespace
}  // namespace vinylorn
