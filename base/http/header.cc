/*
 * Validates HTTP header field names and values and keeps a header map keyed by canonical name.
 * Every Header method passes its key through CanonicalHeaderKey first. For keys made only of token
 * bytes, this makes lookups case-insensitive, so "content-type" and "CONTENT-TYPE" reach the same
 * entry.
 */
#include "base/http/header.h"

#include <array>

#include "base/ascii.h"

namespace base::http {
namespace {

constexpr std::array<bool, 256> MakeTokenTable() {
  std::array<bool, 256> t{};
  for (int c = '0'; c <= '9'; c++) t[c] = true;
  for (int c = 'a'; c <= 'z'; c++) t[c] = true;
  for (int c = 'A'; c <= 'Z'; c++) t[c] = true;
  for (char c : std::string_view("!#$%&'*+-.^_`|~")) t[static_cast<unsigned char>(c)] = true;
  return t;
}
// Built at compile time; a byte is true when it may appear in a token: a digit, a letter or one of
// the listed symbols.
constexpr std::array<bool, 256> kToken = MakeTokenTable();

}  // namespace

std::string_view TrimOWS(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// An empty name is refused, while an empty value is accepted.
bool ValidHeaderFieldName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!kToken[c]) return false;
  }
  return true;
}

bool ValidHeaderFieldValue(std::string_view value) {
  for (unsigned char c : value) {
    // Control bytes other than tab, and DEL, are refused; bytes at 0x80 and above pass.
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

std::string CanonicalHeaderKey(std::string_view key) {
  std::string out(key);
  for (unsigned char c : key) {
    // A key with any non-token byte is returned as given, so it matches only its exact spelling.
    if (!kToken[c]) return out;
  }
  bool upper = true;
  for (char& c : out) {
    c = upper ? ascii::ToUpper(c) : ascii::ToLower(c);
    // The byte after each hyphen is upper-cased, so "x-forwarded-FOR" becomes "X-Forwarded-For".
    upper = c == '-';
  }
  return out;
}

void Header::Add(std::string_view key, std::string_view value) { m_[CanonicalHeaderKey(key)].emplace_back(value); }

// Replaces every stored value for the key with this one value, where Add would append.
void Header::Set(std::string_view key, std::string_view value) {
  auto& values = m_[CanonicalHeaderKey(key)];
  values.clear();
  values.emplace_back(value);
}

const std::vector<std::string>* Header::Values(std::string_view key) const {
  auto it = m_.find(CanonicalHeaderKey(key));
  return it == m_.end() ? nullptr : &it->second;
}

std::string_view Header::Get(std::string_view key) const {
  const auto* values = Values(key);
  // Gives an empty view both for an absent key and for a key with no values.
  if (values == nullptr || values->empty()) return {};
  return values->front();
}

void Header::Del(std::string_view key) { m_.erase(CanonicalHeaderKey(key)); }

}  // namespace base::http
