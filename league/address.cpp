/*
 * Parses addresses of the form zone:net/node.point and writes them in full, short and hexadecimal
 * form. parseAddress takes the text apart from the left with addressPart, which removes what it
 * has read, so the parts must be asked for in order.
 */
#include "league/address.h"

#include <charconv>
#include <cstdio>

namespace vinylorn::league {
namespace {

// A part of an address up to the next of the given ends (or the text's end).
std::optional<int> addressPart(std::string_view& text, char end) {
  // An end of 0 takes the rest of the text.
  const std::size_t stop = end ? text.find(end) : text.size();
  if (stop == std::string_view::npos || stop == 0) return std::nullopt;
  int value = 0;
  const auto [last, error] = std::from_chars(text.data(), text.data() + stop, value);
  // Comparing last with the stop refuses a part such as "12x", which from_chars would read as 12.
  if (error != std::errc() || last != text.data() + stop || value < 0 || value > 65535) return std::nullopt;
  text.remove_prefix(end ? stop + 1 : stop);
  return value;
}

}  // namespace

std::optional<FtnAddress> parseAddress(std::string_view text) {
  const std::optional<int> zone = addressPart(text, ':');
  const std::optional<int> net = zone ? addressPart(text, '/') : std::nullopt;
  if (!net || *zone < 1) return std::nullopt;
  const bool hasPoint = text.find('.') != std::string_view::npos;
  const std::optional<int> node = addressPart(text, hasPoint ? '.' : 0);
  // For "2:250/12.3" the text left here is "3"; for "2:250/12." it is empty, and the address is
  // refused.
  const std::optional<int> point = hasPoint && node ? addressPart(text, 0) : std::optional<int>(0);
  if (!node || !point || !text.empty()) return std::nullopt;
  return FtnAddress{*zone, *net, *node, *point};
}

std::string addressText(const FtnAddress& address) {
  std::string text = std::to_string(address.zone) + ":" + shortAddressText(address);
  if (address.point) text += "." + std::to_string(address.point);
  return text;
}

std::string shortAddressText(const FtnAddress& address) {
  return std::to_string(address.net) + "/" + std::to_string(address.node);
}

std::string outboundBaseName(const FtnAddress& address) {
  // Eight hex digits and the terminator, enough while both numbers are at most 65535.
  char name[9];
  std::snprintf(name, sizeof name, "%04x%04x", static_cast<unsigned>(address.net), static_cast<unsigned>(address.node));
  return name;
}

}  // namespace vinylorn::league
