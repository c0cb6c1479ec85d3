// FidoNet-technology addresses (zone:net/node.point) and the names a
// BinkleyTerm-style outbound gives them.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace vinylorn::league {

struct FtnAddress {
  int zone = 0;
  int net = 0;
  int node = 0;
  int point = 0;
  auto operator<=>(const FtnAddress&) const = default;
};

// "2:250/12" or "2:250/12.3"; each part a whole number from 0 to 65535,
// the zone from 1.
std::optional<FtnAddress> parseAddress(std::string_view text);
// The point only when it is not 0.
std::string addressText(const FtnAddress& address);
// "250/12": how the board is named beside its callers' names.
std::string shortAddressText(const FtnAddress& address);

// "00fa000c": net and node as four hex digits each, the base of the flow
// and busy files of that node.
std::string outboundBaseName(const FtnAddress& address);

}  // namespace vinylorn::league
