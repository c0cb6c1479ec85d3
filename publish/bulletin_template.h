// The placeholder syntax of the bulletin templates, small enough to learn
// from the shipped ones:
//
//   {{name}}          the value
//   {{name:30}}       the value cut or filled with blanks to 30 columns
//   {{name:>5}}       the same, the blanks in front (numbers)
//   {{#list}}...{{/list}}   the part once for each entry of the list, which
//                     sees the entry's values and those outside
//   {{^list}}...{{/list}}   the part once when the list is empty
//
// A section tag alone at the start of a line takes its line end with it.
// Everything else is copied byte for byte: an .ans template is code page 437
// with the sysop's own colour sequences.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vinylorn::publish {

struct TemplateValues {
  std::map<std::string, std::string> fields;  // CP437
  std::map<std::string, std::vector<TemplateValues>> lists;
};

// How a value (CP437, fitted to its width) is written into the output.
using ValueWriter = std::function<std::string(std::string_view)>;

// The template filled in; an unknown name, a section never closed or
// closed by another name is a PublishError naming source and its line.
std::string renderTemplate(std::string_view text, const TemplateValues& values, const ValueWriter& write,
                           std::string_view source);

}  // namespace vinylorn::publish
