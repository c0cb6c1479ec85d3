#include "platform/utf8_port.h"

#include <gtest/gtest.h>

#include "tests/support/fakes.h"

namespace vinylorn {
namespace {

struct Utf8PortTest : ::testing::Test {
  Utf8PortTest() {
    auto fake = std::make_unique<testing::FakePort>();
    inner = fake.get();
    port = std::make_unique<Utf8Port>(std::move(fake));
  }
  testing::FakePort* inner;
  std::unique_ptr<Utf8Port> port;

  std::string readAll() {
    std::string out;
    while (port->dataWaiting()) out += static_cast<char>(port->readChar());
    return out;
  }
};

TEST_F(Utf8PortTest, SendsGlyphsButKeepsTerminalControls) {
  port->sendText("\x1b[1;37;40m\xDC\xDB\xDF\x18\x1B\r\n\x07\x01");
  EXPECT_EQ(inner->take(), "\x1b[1;37;40m\u2584\u2588\u2580\u2191\x1b\r\n\x07\u263A");
}

TEST_F(Utf8PortTest, ReadsTypedUtf8BackAsCp437) {
  inner->type("a\u00E9\u2591\r");  // é is 0x82, ░ is 0xB0
  EXPECT_EQ(readAll(), "a\x82\xB0\r");
}

TEST_F(Utf8PortTest, CharacterSplitAcrossReadsAndCharactersWithoutCp437Form) {
  std::string euro = "\u20AC";  // no CP437 form: dropped
  std::string block = "\u2588";
  inner->type(block.substr(0, 1));
  EXPECT_FALSE(port->dataWaiting());
  inner->type(block.substr(1) + euro + "\xBF" + "x");  // a stray continuation byte is dropped
  EXPECT_EQ(readAll(), "\xDBx");
}

}  // namespace
}  // namespace vinylorn
