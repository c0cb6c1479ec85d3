// Environment variables of the board (PCBDRIVE, PCBNODE, PCBDAT, IRQ, ...).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vinylorn {

// Lookups go through get, which tells an unset variable (nullopt) from one set to an empty string;
// value gives an empty string for both.
class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> get(std::string_view name) const = 0;
  // The value, or empty when unset.
  std::string value(std::string_view name) const { return get(name).value_or(std::string{}); }
};

class SystemEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override;
};

class MapEnvironment final : public Environment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::string, std::string, std::less<>> values) : values_(std::move(values)) {}
  // A repeated name replaces the earlier value: after "1" and then "2" for PCBNODE, get returns
  // "2".
  void set(std::string name, std::string value) { values_[std::move(name)] = std::move(value); }
  std::optional<std::string> get(std::string_view name) const override {
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

 private:
  // The transparent std::less<> lets find compare a string_view with the keys directly, without
  // building a std::string for the lookup.
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace vinylorn
