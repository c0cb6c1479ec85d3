#include "door/colour_codes.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/pc_colours.h"

namespace vinylorn {

namespace {

constexpr std::string_view markers = "~`@^|{}";
// Colours of the markers, in the order above.
constexpr std::array<int, 7> markerColours{9, 10, 11, 12, 13, 14, 15};
constexpr std::size_t sequenceLength = 10;

// The coloured copy with, for each character, whether the caller sees it.
struct MarkedText {
  std::string text;
  std::vector<bool> visible;

  void appendHidden(std::string_view part) {
    text.append(part);
    visible.insert(visible.end(), part.size(), false);
  }
  void appendFrom(const MarkedText& source, std::size_t from, std::size_t to) {
    text.append(source.text, from, to - from);
    visible.insert(visible.end(), source.visible.begin() + static_cast<std::ptrdiff_t>(from),
                   source.visible.begin() + static_cast<std::ptrdiff_t>(to));
  }
};

struct Pair {
  std::size_t open = std::string::npos;
  std::size_t close = std::string::npos;
  std::size_t marker = 0;
};

// The first marker from scan on that occurs again later. A marker without a
// partner has none for any later occurrence either, so it is skipped from then on.
Pair findPair(const std::string& text, std::size_t scan, std::array<bool, 7>& unpaired) {
  for (std::size_t i = scan; i < text.size(); ++i) {
    std::size_t marker = markers.find(text[i]);
    if (marker == std::string_view::npos || unpaired[marker]) continue;
    std::size_t partner = text.find(text[i], i + 1);
    if (partner == std::string::npos) {
      unpaired[marker] = true;
      continue;
    }
    return {i, partner, marker};
  }
  return {};
}

// A stretch's colour: its marker's, darkened by a "*" before the opening
// marker, blinking with a "%" (both may stand there, in either order);
// dropped: how many of those signs go.
struct StretchLook {
  int colour;
  bool blinks = false;
  std::size_t dropped = 0;
};

StretchLook lookOf(const std::string& text, const Pair& pair) {
  const std::size_t p = pair.open;
  const int colour = markerColours[pair.marker];
  if (p >= 2 && ((text[p - 2] == '%' && text[p - 1] == '*') || (text[p - 2] == '*' && text[p - 1] == '%')))
    return {colour - 8, true, 2};
  if (p >= 1 && text[p - 1] == '*') return {colour - 8, false, 1};
  if (p >= 1 && text[p - 1] == '%') return {colour, true, 1};
  return {colour};
}

// The text with one pair's markers (and signs) replaced by the stretch's
// colour before it and the colour after it.
MarkedText colourStretch(const MarkedText& current, const Pair& pair, const StretchLook& look,
                         std::string_view stretchColour, std::string_view afterColour, std::string_view reset) {
  MarkedText next;
  next.appendFrom(current, 0, pair.open - look.dropped);
  next.appendHidden(reset);
  next.appendHidden(stretchColour);
  next.appendFrom(current, pair.open + 1, pair.close);
  next.appendHidden(reset);
  next.appendHidden(afterColour);
  next.appendFrom(current, pair.close + 1, current.text.size());
  return next;
}

std::string visibleText(const MarkedText& marked) {
  std::string plain;
  plain.reserve(marked.text.size());
  for (std::size_t i = 0; i < marked.text.size(); ++i)
    if (marked.visible[i]) plain.push_back(marked.text[i]);
  return plain;
}

}  // namespace

AnsiColourPieces AnsiColour(int foreground, int background, bool colourMode, std::string_view escapeChar) {
  std::string esc(escapeChar);
  if (!colourMode) return {esc + "[1;37;", "40m"};
  if (foreground < 0 || foreground > 15) foreground = 15;
  if (background < 0 || background > 7) background = 0;
  const auto digit = [](int colour) { return static_cast<char>('0' + ansiColourOfPc(colour)); };
  std::string fore = esc + (foreground > 7 ? "[1;3" : "[0;3") + digit(foreground) + ";";
  std::string back = std::string("4") + digit(background) + "m";
  return {fore, back};
}

std::string putBlink(std::string coloured, int foreground) {
  if (coloured.size() < sequenceLength) return coloured;
  if (foreground <= 7) {
    coloured[2] = '5';
  } else {
    coloured.insert(0, coloured, 0, sequenceLength);
    coloured[sequenceLength + 2] = '5';
  }
  return coloured;
}

ColourCopies baseCopies(std::string_view text, int foreground, int background, bool blink, bool colourMode,
                        std::string_view escapeChar) {
  std::string coloured = AnsiColour(foreground, background, colourMode, escapeChar).sequence();
  coloured.append(text);
  if (blink) coloured = putBlink(std::move(coloured), foreground);
  return {std::move(coloured), std::string(text)};
}

ColourCopies transformColourCodes(ColourCopies copies, int foreground, int background, bool blink, bool colourMode,
                                  std::string_view escapeChar) {
  const std::string reset = std::string(escapeChar) + "[0m";
  std::string afterColour = AnsiColour(foreground, background, colourMode, escapeChar).sequence();
  if (blink) afterColour = putBlink(std::move(afterColour), foreground);

  MarkedText current;
  current.text = std::move(copies.coloured);
  current.visible.assign(current.text.size(), true);
  std::size_t hidden = current.text.size() - std::min(current.text.size(), copies.plain.size());
  std::fill_n(current.visible.begin(), hidden, false);

  std::array<bool, 7> unpaired{};
  std::size_t scan = 0;
  for (;;) {
    const Pair pair = findPair(current.text, scan, unpaired);
    if (pair.open == std::string::npos) break;
    const StretchLook look = lookOf(current.text, pair);
    std::string stretchColour = AnsiColour(look.colour, background, colourMode, escapeChar).sequence();
    if (look.blinks) stretchColour = putBlink(std::move(stretchColour), look.colour);
    current = colourStretch(current, pair, look, stretchColour, afterColour, reset);
    // What now stands between the opening marker's place and the stretch is
    // colour sequences, free of markers.
    scan = pair.open + 1;
  }
  std::string plain = visibleText(current);
  return {std::move(current.text), std::move(plain)};
}

}  // namespace vinylorn
