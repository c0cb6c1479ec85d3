/*
 * Renders small templates against one fixed set of values, covering plain values, widths, repeated
 * and inverted sections, the writer applied to values, and the exact message for each mistake.
 */
#include <gtest/gtest.h>

#include <string>

#include "publish/bulletin_template.h"
#include "publish/snapshot.h"

namespace vinylorn::publish {
namespace {

std::string asIs(std::string_view value) { return std::string(value); }

// Two single values and two lists. Rows of "top" have no "champion", so a section that prints it
// shows the lookup going on to the outer values; "none" is empty for the inverted section.
TemplateValues sample() {
  return {{{"albums", "2"}, {"champion", "ANN"}},
          {{"top", {{{{"rank", "1"}, {"title", "Blue"}}, {}}, {{{"rank", "2"}, {"title", "A Very Long Title"}}, {}}}},
           {"none", {}}}};
}

// In the test of mistakes, rendered holds the expected error message instead of output.
struct RenderCase {
  const char* text;
  const char* rendered;
};

TEST(BulletinTemplate, FillsValuesWidthsAndSections) {
  const RenderCase cases[] = {
      {"{{albums}} albums", "2 albums"},
      {"[{{champion:6}}][{{albums:>3}}]", "[ANN   ][  2]"},
      {"{{#top}}{{rank}}.{{title:6}}|{{/top}}", "1.Blue  |2.A Very|"},
      {"{{#top}}{{champion}}{{/top}}", "ANNANN"},
      {"{{^none}}nobody{{/none}}{{^top}}hidden{{/top}}", "nobody"},
      {"head\r\n{{#top}}\r\n{{rank}}\r\n{{/top}}\r\nfoot\r\n", "head\r\n1\r\n2\r\nfoot\r\n"},
      {"\x1b[1;33m{{ albums }}\x1b[0m", "\x1b[1;33m2\x1b[0m"},
  };
  for (const RenderCase& c : cases) EXPECT_EQ(renderTemplate(c.text, sample(), asIs, "t.tpl"), c.rendered) << c.text;
}

TEST(BulletinTemplate, ValuesPassThroughTheOutputsWriter) {
  const auto shout = [](std::string_view value) { return "<" + std::string(value) + ">"; };
  // The width is applied before the writer runs: ANN is padded to four characters and then
  // wrapped, so the space lands inside the brackets. The "!" is template text and does not pass
  // through the writer.
  EXPECT_EQ(renderTemplate("{{champion:4}}!", sample(), shout, "t.tpl"), "<ANN >!");
}

TEST(BulletinTemplate, MistakesNameTheTemplateAndLine) {
  const RenderCase cases[] = {
      {"a\n{{nothing}}", "t.tpl line 2: no value \"nothing\""},
      {"{{#top}}x", "t.tpl line 1: the section \"top\" is never closed"},
      {"{{#top}}\n{{/none}}", "t.tpl line 2: \"{{/none}}\" closes no open section of that name"},
      {"{{#missing}}{{/missing}}", "t.tpl line 1: no list \"missing\""},
      {"{{albums:x}}", "t.tpl line 1: \"albums:x\" has no width from 1 to 1000 after its \":\""},
      {"{{albums", "t.tpl line 1: a \"{{\" without its \"}}\""},
  };
  for (const RenderCase& c : cases) {
    try {
      renderTemplate(c.text, sample(), asIs, "t.tpl");
      ADD_FAILURE() << c.text << " rendered";
    } catch (const PublishError& error) {
      EXPECT_STREQ(error.what(), c.rendered);
    }
  }
}

}  // namespace
}  // namespace vinylorn::publish
