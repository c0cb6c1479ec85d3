// Stored texts on their way to the web and into bulletins, any bytes: the
// HTML text holds no sign that could open markup, end an attribute or act
// on a terminal; a comment's colours show exactly the door's plain copy;
// a template of any bytes renders or is refused, never anything else.
#include <cstdlib>
#include <string>

#include "door/colour_codes.h"
#include "publish/bulletin_template.h"
#include "publish/comment_colours.h"
#include "publish/site_pages.h"
#include "publish/snapshot.h"
#include "publish/web_text.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

bool safeForHtml(std::string_view html) {
  for (const char c : html)
    if (c == '<' || c == '>' || c == '"' || c == '\'' || (static_cast<unsigned char>(c) < 0x20)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vinylorn;
  fuzzing::FuzzInput input(data, size);
  const std::uint8_t pick = input.byte();
  const std::string_view text = input.rest();

  if (!safeForHtml(publish::htmlText(text))) std::abort();
  const std::string json = publish::jsonText(text);
  if (json.find('<') != std::string::npos || json.find('\x1b') != std::string::npos) std::abort();

  const std::string clean = publish::withoutTerminalCodes(text);
  std::string shown;
  for (const publish::ColourRun& run : publish::colourRuns(clean, 15)) shown += run.text;
  if (shown != transformColourCodes(baseCopies(clean, 15, 0, false, true), 15, 0, false, true).plain) std::abort();
  (void)publish::colourHtml(text, pick % 16);

  const publish::TemplateValues values{{{"a", std::string(text.substr(0, 8))}},
                                       {{"l", {publish::TemplateValues{{{"b", "x"}}, {}}}}, {"e", {}}}};
  try {
    (void)publish::renderTemplate(text, values, publish::htmlText, "fuzz.tpl");
  } catch (const publish::PublishError&) {
  }
  return 0;
}
