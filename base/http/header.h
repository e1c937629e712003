// HTTP header fields: a map from canonical field name to its values in order.
//
//   base::http::Header h;
//   h.Add("content-type", "application/json");   // stored as "Content-Type"
//   std::string_view ct = h.Get("Content-Type");
//
// A Header is a plain value, not synchronised: one thread changes it at a time, and a
// const one may be read from many.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base::http {

// "content-type" -> "Content-Type": the first letter and every letter after "-" upper
// case, the other letters lower case. A name holding a byte that is not allowed in a
// field name (a blank, a control byte, a separator, a non-ASCII byte) is returned as
// it is.
std::string CanonicalHeaderKey(std::string_view key);

// s without the blanks and tabs at its ends: the optional white space around a field
// value and its list elements (RFC 9110 section 5.6.3).
std::string_view TrimOWS(std::string_view s);

// Whether every byte of name may appear in a field name (an RFC 9110 token).
bool ValidHeaderFieldName(std::string_view name);
// Whether value may be sent as a field value (no CR, LF, NUL or other control byte
// except horizontal tab).
bool ValidHeaderFieldValue(std::string_view value);

class Header {
 public:
  using Map = std::map<std::string, std::vector<std::string>>;

  Header() = default;
  // Entries are stored under the names as written, like a literal map; Add, Set, Get,
  // Values and Del canonicalise the name they are given.
  Header(std::initializer_list<Map::value_type> entries) : m_(entries) {}

  // Appends value to the field's values.
  void Add(std::string_view key, std::string_view value);
  // Replaces the field's values with the one value.
  void Set(std::string_view key, std::string_view value);
  // The field's first value; empty when absent. The view lives as long as the entry.
  std::string_view Get(std::string_view key) const;
  // The field's values; nullptr when absent.
  const std::vector<std::string>* Values(std::string_view key) const;
  bool Has(std::string_view key) const { return Values(key) != nullptr; }
  void Del(std::string_view key);

  Map& map() { return m_; }
  const Map& map() const { return m_; }
  Map::const_iterator begin() const { return m_.begin(); }
  Map::const_iterator end() const { return m_.end(); }
  bool empty() const { return m_.empty(); }
  std::size_t size() const { return m_.size(); }

  bool operator==(const Header& o) const = default;

 private:
  Map m_;
};

}  // namespace base::http
