#include "publish/comment_colours.h"

#include <array>
#include <optional>

namespace vinylorn::publish {
namespace {

constexpr std::string_view markers = "~`@^|{}";
constexpr std::array<int, 7> markerColours{9, 10, 11, 12, 13, 14, 15};

// A character shown, or a change of colour at its place.
struct Item {
  char character = 0;
  std::optional<int> colour;
  bool blinks = false;
};

bool isCharacter(const Item& item, char c) { return !item.colour && item.character == c; }

struct Pair {
  std::size_t open;
  std::size_t close;
  std::size_t marker;
};

// The first marker from scan on that occurs again later; a marker with no
// partner has none later either, so it is passed over from then on.
std::optional<Pair> findPair(const std::vector<Item>& items, std::size_t scan, std::array<bool, 7>& unpaired) {
  for (std::size_t i = scan; i < items.size(); ++i) {
    if (items[i].colour) continue;
    const std::size_t marker = markers.find(items[i].character);
    if (marker == std::string_view::npos || unpaired[marker]) continue;
    for (std::size_t j = i + 1; j < items.size(); ++j)
      if (isCharacter(items[j], items[i].character)) return Pair{i, j, marker};
    unpaired[marker] = true;
  }
  return std::nullopt;
}

// The stretch's colour and how many signs before the opening marker go.
struct Look {
  int colour;
  bool blinks;
  std::size_t dropped;
};

Look lookOf(const std::vector<Item>& items, const Pair& pair) {
  const std::size_t p = pair.open;
  const int colour = markerColours[pair.marker];
  const auto sign = [&](std::size_t back, char c) { return p >= back && isCharacter(items[p - back], c); };
  if ((sign(2, '%') && sign(1, '*')) || (sign(2, '*') && sign(1, '%'))) return {colour - 8, true, 2};
  if (sign(1, '*')) return {colour - 8, false, 1};
  if (sign(1, '%')) return {colour, true, 1};
  return {colour, false, 0};
}

}  // namespace

std::vector<ColourRun> colourRuns(std::string_view text, int base) {
  std::vector<Item> items;
  items.reserve(text.size());
  for (const char c : text) items.push_back({c, std::nullopt, false});

  std::array<bool, 7> unpaired{};
  std::size_t scan = 0;
  while (const std::optional<Pair> pair = findPair(items, scan, unpaired)) {
    const Look look = lookOf(items, *pair);
    std::vector<Item> next(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(pair->open - look.dropped));
    next.push_back({0, look.colour, look.blinks});
    next.insert(next.end(), items.begin() + static_cast<std::ptrdiff_t>(pair->open + 1),
                items.begin() + static_cast<std::ptrdiff_t>(pair->close));
    next.push_back({0, base, false});
    next.insert(next.end(), items.begin() + static_cast<std::ptrdiff_t>(pair->close + 1), items.end());
    // The stretch begins where its opening marker stood, signs gone.
    scan = pair->open - look.dropped + 1;
    items = std::move(next);
  }

  std::vector<ColourRun> runs;
  ColourRun current{"", base, false};
  for (const Item& item : items) {
    if (item.colour) {
      if (!current.text.empty()) runs.push_back(current);
      current = {"", *item.colour, item.blinks};
    } else {
      current.text.push_back(item.character);
    }
  }
  if (!current.text.empty()) runs.push_back(current);
  return runs;
}

}  // namespace vinylorn::publish
