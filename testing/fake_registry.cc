/*
 * Reads the fake's extra command-line settings, keeps the RPC methods by name and lays out the
 * settings for --help.
 */
#include "testing/fake_registry.h"

#include <algorithm>

#include "base/quote.h"
#include "base/strconv.h"

namespace tvtesting {

std::string Config::String(std::string_view name, std::string_view def) const {
  auto it = values_.find(std::string(name));
  return it == values_.end() ? std::string(def) : it->second;
}

base::Result<std::int64_t> Config::Int(std::string_view name, std::int64_t def) const {
  auto it = values_.find(std::string(name));
  if (it == values_.end()) return def;
  // Any value that is not a base-10 integer fitting in 64 bits is an error naming the flag.
  auto [n, err] = base::ParseInt(it->second, 10, 64);
  if (err) return base::Errorf("invalid value {} for flag --{}: {}", base::Quote(it->second), name, base::Wrap(err));
  return n;
}

base::Error Config::NonNegativeInts(std::initializer_list<std::pair<std::string_view, std::int64_t*>> settings) const {
  for (auto [name, value] : settings) {
    // The current *value serves as the default, so an absent setting keeps it; on an error,
    // settings listed earlier have already been written.
    auto [n, err] = Int(name, *value);
    if (err) return err;
    if (n < 0) return base::Errorf("invalid value \"{}\" for flag --{}: must not be negative", n, name);
    *value = n;
  }
  return {};
}

void Registry::Add(std::string name, Method fn) { methods_[std::move(name)] = std::move(fn); }

const Method* Registry::Find(std::string_view name) const {
  auto it = methods_.find(name);
  // std::map does not move its elements, so the pointer stays valid while the registry lives.
  return it == methods_.end() ? nullptr : &it->second;
}

std::vector<std::string> Registry::Names() const {
  std::vector<std::string> names;
  // Names come out sorted, as the map keeps them.
  for (const auto& [name, fn] : methods_) names.push_back(name);
  return names;
}

std::string FormatSettings(std::span<const Setting> settings) {
  auto left = [](const Setting& s) { return "--" + std::string(s.name) + "=" + std::string(s.value); };
  std::size_t width = 0;
  for (const Setting& s : settings) width = std::max(width, left(s).size());
  std::string out;
  for (const Setting& s : settings) {
    std::string l = left(s);
    out += "  " + l + std::string(width - l.size() + 2, ' ') + std::string(s.help);
    if (!s.def.empty()) out += " (default: " + std::string(s.def) + ")";
    out += '\n';
  }
  return out;
}

}  // namespace tvtesting
