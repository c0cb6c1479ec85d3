/*
 * Feeds stored texts through htmlText and jsonText and compares the UTF-8 that comes out. Both
 * drop terminal sequences and trailing blanks and turn other control codes into blanks. They
 * differ in escaping: markup signs become entities in HTML and backslash-u escapes in JSON.
 */
#include <gtest/gtest.h>

#include <string>

#include "publish/web_text.h"

namespace vinylorn::publish {
namespace {

struct TextCase {
  const char* name;
  std::string stored;  // CP437
  std::string html;
  std::string json;
};

TEST(WebText, StoredTextsBecomeEscapedUtf8WithoutTerminalCodes) {
  // The control-code case states its length, 7, because the NUL inside would otherwise end the
  // text after its first letter. Its literal is split before d, a hex digit that would otherwise
  // join the 7f escape.
  const TextCase cases[] = {
      {"plain, fill blanks dropped", "Kind of Blue   ", "Kind of Blue", "Kind of Blue"},
      {"markup signs", "<script>a&b</script>", "&lt;script&gt;a&amp;b&lt;/script&gt;",
       "\\u003cscript\\u003ea\\u0026b\\u003c/script\\u003e"},
      {"quotes end no attribute", "\"'><img src=x>", "&quot;&#39;&gt;&lt;img src=x&gt;",
       "\\\"'\\u003e\\u003cimg src=x\\u003e"},
      {"code page 437 letters", "Caf\x82 \xFE", "Caf\xC3\xA9 \xE2\x96\xA0", "Caf\xC3\xA9 \xE2\x96\xA0"},
      {"a colour sequence goes whole", "\x1b[1;31mRED\x1b[0m", "RED", "RED"},
      {"an OSC title ended by BEL", "a\x1b]0;owned\x07z", "az", "az"},
      {"an OSC ended by ESC backslash", "a\x1b]2;owned\x1b\\z", "az", "az"},
      {"a cut-off sequence at the end", "end\x1b[12", "end", "end"},
      {"other control codes as blanks",
       std::string("a\0b\rc\x7f"
                   "d",
                   7),
       "a b c d", "a b c d"},
      {"backslash in JSON", "AC\\DC", "AC\\DC", "AC\\\\DC"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(htmlText(c.stored), c.html) << c.name;
    EXPECT_EQ(jsonText(c.stored), c.json) << c.name;
  }
}

}  // namespace
}  // namespace vinylorn::publish
