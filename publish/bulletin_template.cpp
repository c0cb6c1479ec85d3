/*
 * Fills a text template by recursive descent over its tags. The renderer copies plain text,
 * replaces value tags and calls itself for sections, looking names up in a stack of value sets
 * that grows by one for each list entry being rendered. A section's body is first read without
 * output to find its end, then rendered from the same start as often as its list requires.
 * Malformed tags, unmatched sections and missing names throw a PublishError that gives the line.
 */
#include "publish/bulletin_template.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "core/text.h"
#include "publish/snapshot.h"

namespace vinylorn::publish {
namespace {

struct Tag {
  std::size_t start;  // of "{{"
  std::size_t end;    // after "}}"
  char kind;          // '#', '^', '/' or 0 for a value
  std::string name;
  // 0 means no width was asked for; nextTag refuses a 0 written in the template.
  std::size_t width = 0;
  bool right = false;
};

class Renderer {
 public:
  Renderer(std::string_view text, const ValueWriter& write, std::string_view source)
      : text_(text), write_(write), source_(source) {}

  // Renders from position to the closing tag of section (or the end when
  // section is empty); returns the position after that tag.
  std::size_t render(std::size_t position, const std::string& section, std::vector<const TemplateValues*>& scope,
                     std::string* out);

 private:
  [[noreturn]] void fail(std::size_t at, const std::string& what) const {
    const auto line = 1 + std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    throw PublishError(std::string(source_) + " line " + std::to_string(line) + ": " + what);
  }
  std::optional<Tag> nextTag(std::size_t from) const;
  std::size_t afterStandalone(const Tag& tag) const;
  const std::string* field(const std::vector<const TemplateValues*>& scope, const std::string& name) const;
  const std::vector<TemplateValues>* list(const std::vector<const TemplateValues*>& scope,
                                          const std::string& name) const;
  std::string valueText(const Tag& tag, const std::string& value) const;

  // The text, the writer and the source name are borrowed, so they must outlive the renderer.
  std::string_view text_;
  const ValueWriter& write_;
  std::string_view source_;
};

std::optional<Tag> Renderer::nextTag(std::size_t from) const {
  const std::size_t open = text_.find("{{", from);
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = text_.find("}}", open + 2);
  if (close == std::string_view::npos) fail(open, "a \"{{\" without its \"}}\"");
  // For "{{ total:>8 }}" the name starts out as "total:>8"; the code below leaves the name
  // "total", width 8 and right set.
  Tag tag{open, close + 2, 0, std::string(trim(text_.substr(open + 2, close - open - 2)))};
  if (!tag.name.empty() && (tag.name[0] == '#' || tag.name[0] == '^' || tag.name[0] == '/')) {
    tag.kind = tag.name[0];
    tag.name = trim(tag.name.substr(1));
  }
  const std::size_t colon = tag.name.find(':');
  if (colon != std::string::npos) {
    std::string_view width = std::string_view(tag.name).substr(colon + 1);
    tag.right = !width.empty() && width[0] == '>';
    if (tag.right) width.remove_prefix(1);
    // from_chars stops quietly at the first character that is no digit, so "8x" would pass as 8
    // without the test of end. A section tag may not have a width at all.
    const auto [end, error] = std::from_chars(width.data(), width.data() + width.size(), tag.width);
    if (tag.kind || error != std::errc() || end != width.data() + width.size() || tag.width == 0 || tag.width > 1000)
      fail(open, "\"" + tag.name + "\" has no width from 1 to 1000 after its \":\"");
    tag.name.resize(colon);
  }
  if (tag.name.empty()) fail(open, "a placeholder without a name");
  return tag;
}

// After a section tag that begins its line, the line end goes with it.
std::size_t Renderer::afterStandalone(const Tag& tag) const {
  // Only a line end directly behind the tag is taken, so "{{#rows}}" on a line of its own leaves
  // no blank line, while a space before or after the tag keeps the line end.
  if (tag.start != 0 && text_[tag.start - 1] != '\n') return tag.end;
  if (text_.substr(tag.end, 2) == "\r\n") return tag.end + 2;
  if (text_.substr(tag.end, 1) == "\n") return tag.end + 1;
  return tag.end;
}

const std::string* Renderer::field(const std::vector<const TemplateValues*>& scope, const std::string& name) const {
  // Innermost first: an entry's field hides one of the same name further out.
  for (auto values = scope.rbegin(); values != scope.rend(); ++values) {
    const auto found = (*values)->fields.find(name);
    if (found != (*values)->fields.end()) return &found->second;
  }
  return nullptr;
}

const std::vector<TemplateValues>* Renderer::list(const std::vector<const TemplateValues*>& scope,
                                                  const std::string& name) const {
  // The nearest list of that name wins even when it is empty; the search does not go on outward.
  for (auto values = scope.rbegin(); values != scope.rend(); ++values) {
    const auto found = (*values)->lists.find(name);
    if (found != (*values)->lists.end()) return &found->second;
  }
  return nullptr;
}

std::string Renderer::valueText(const Tag& tag, const std::string& value) const {
  // The width is applied before write_, so whatever the writer adds does not count toward it.
  if (tag.width == 0) return write_(value);
  if (!tag.right) return write_(fixedField(value, tag.width));
  const std::string cut(leftPart(value, tag.width));
  // The value is cut first so that the subtraction cannot wrap below zero: "42" in width 5 gets
  // three spaces.
  return write_(std::string(tag.width - cut.size(), ' ') + cut);
}

std::size_t Renderer::render(std::size_t position, const std::string& section,
                             std::vector<const TemplateValues*>& scope, std::string* out) {
  for (;;) {
    const std::optional<Tag> tag = nextTag(position);
    const std::size_t upTo = tag ? tag->start : text_.size();
    if (out) out->append(text_.substr(position, upTo - position));
    if (!tag) {
      if (!section.empty()) fail(text_.size(), "the section \"" + section + "\" is never closed");
      return text_.size();
    }
    if (tag->kind == '/') {
      // nextTag never returns an empty name, so a closing tag at the outermost level, where
      // section is empty, always fails here.
      if (tag->name != section) fail(tag->start, "\"{{/" + tag->name + "}}\" closes no open section of that name");
      return afterStandalone(*tag);
    }
    // Without output the part is only read through to its end: the values
    // of a list's entries are known only where an entry is rendered.
    if (!tag->kind) {
      if (out) {
        const std::string* value = field(scope, tag->name);
        if (!value) fail(tag->start, "no value \"" + tag->name + "\"");
        out->append(valueText(*tag, *value));
      }
      position = tag->end;
      continue;
    }
    const std::size_t body = afterStandalone(*tag);
    // The end must be known before the list is looked at, since an empty list renders nothing that
    // would find it. This pass also reports broken tags in a body that is never rendered.
    const std::size_t after = render(body, tag->name, scope, nullptr);
    if (!out) {
      position = after;
      continue;
    }
    const std::vector<TemplateValues>* entries = list(scope, tag->name);
    if (!entries) fail(tag->start, "no list \"" + tag->name + "\"");
    if (tag->kind == '^') {
      // There is no entry to push, so names in the body resolve in the surrounding scope.
      if (entries->empty()) render(body, tag->name, scope, out);
    } else {
      for (const TemplateValues& entry : *entries) {
        // The entry is in scope for its own body only; without the pop its fields would leak into
        // later entries and the text after the section.
        scope.push_back(&entry);
        render(body, tag->name, scope, out);
        scope.pop_back();
      }
    }
    position = after;
  }
}

}  // namespace

std::string renderTemplate(std::string_view text, const TemplateValues& values, const ValueWriter& write,
                           std::string_view source) {
  Renderer renderer(text, write, source);
  std::vector<const TemplateValues*> scope{&values};
  std::string out;
  renderer.render(0, "", scope, &out);
  return out;
}

}  // namespace vinylorn::publish
