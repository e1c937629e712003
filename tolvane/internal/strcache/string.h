// String: an immutable schema text whose decoded values are interned through the shared
// cache (cache.h), so that equal decoded texts share one copy. A String holds a counted
// reference to its bytes (one pointer; the empty text holds none): copies share the bytes
// and cost one atomic increment; the bytes are freed with the last String that holds
// them. A decoded String never refers to the buffer it was decoded from.
//
// Thread-safety: a String is a plain value; distinct Strings that share bytes may be
// copied and destroyed from any threads at once.
#pragma once

#include <atomic>
#include <climits>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "base/debug_form.h"
#include "base/error.h"
#include "base/result.h"

namespace tolvane::internal::strcache {

class String {
 public:
  static constexpr std::string_view kTypeText = "strcache.String";

  String() = default;
  // A private copy of s; not interned. A text converts to a String.
  String(std::string_view s) : rep_(Rep::Make(s)) {}             // NOLINT(google-explicit-constructor)
  String(const char* s) : String(std::string_view(s)) {}         // NOLINT(google-explicit-constructor)
  String(const std::string& s) : String(std::string_view(s)) {}  // NOLINT(google-explicit-constructor)
  String(const String& o) noexcept : rep_(o.rep_) { Rep::Ref(rep_); }
  String(String&& o) noexcept : rep_(std::exchange(o.rep_, nullptr)) {}
  String& operator=(const String& o) noexcept {
    Rep::Ref(o.rep_);
    Rep::Unref(std::exchange(rep_, o.rep_));
    return *this;
  }
  String& operator=(String&& o) noexcept {
    if (this != &o) Rep::Unref(std::exchange(rep_, std::exchange(o.rep_, nullptr)));
    return *this;
  }
  ~String() { Rep::Unref(rep_); }

  std::string_view view() const { return rep_ ? std::string_view(rep_->data(), rep_->size) : std::string_view(); }
  operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor): reads as the text it is
  std::string str() const { return std::string(view()); }
  const char* data() const { return rep_ ? rep_->data() : ""; }
  std::size_t size() const { return rep_ ? rep_->size : 0; }
  bool empty() const { return rep_ == nullptr; }
  // Whether both hold the very same bytes (one interned copy), not only equal texts.
  bool SharesBytesWith(const String& o) const { return rep_ == o.rep_; }

  // Wire form: the text's bytes. The wire engine counts in int: a text too long for it
  // has the size -1, which no encoder accepts.
  int Size() const { return size() > static_cast<std::size_t>(INT_MAX) ? -1 : static_cast<int>(size()); }
  std::string Marshal() const { return str(); }
  // Copies as many bytes as fit to the front of buf and gives that count; never fails.
  base::Result<int> MarshalTo(std::span<std::uint8_t> buf) const {
    std::size_t n = buf.size() < size() ? buf.size() : size();
    if (n > 0) std::memcpy(buf.data(), data(), n);
    return static_cast<int>(n);
  }
  base::Result<int> MarshalTo(std::span<char> buf) const {
    return MarshalTo(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(buf.data()), buf.size()));
  }
  // Sets the value to the shared cache's Load of data; never fails.
  base::Error Unmarshal(std::string_view data);
  base::Error Unmarshal(std::span<const std::uint8_t> data) {
    return Unmarshal(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  }

  // The text as a JSON string (escaping <, > and &; invalid UTF-8 as \ufffd).
  base::Error MarshalJSON(std::string* out) const;
  // A JSON string (or null, which gives the empty text), interned like a decoded text.
  // Other JSON values fail with the JSON decoder's error and leave the value unchanged.
  base::Error UnmarshalJSON(std::string_view json);

  // The debug form: String("...") with the text quoted and escaped.
  std::string GoString() const;

  // By content, with Strings and with any text.
  friend bool operator==(const String& a, const String& b) { return a.rep_ == b.rep_ || a.view() == b.view(); }
  friend std::strong_ordering operator<=>(const String& a, const String& b) { return a.view() <=> b.view(); }
  template <class T>
    requires(!std::is_same_v<T, String> && std::is_convertible_v<const T&, std::string_view>)
  friend bool operator==(const String& a, const T& b) {
    return a.view() == std::string_view(b);
  }
  template <class T>
    requires(!std::is_same_v<T, String> && std::is_convertible_v<const T&, std::string_view>)
  friend std::strong_ordering operator<=>(const String& a, const T& b) {
    return a.view() <=> std::string_view(b);
  }

 private:
  // The counted bytes: this header, then the text. Never empty.
  struct Rep {
    std::atomic<std::size_t> refs;
    std::size_t size;
    char* data() { return reinterpret_cast<char*>(this + 1); }

    static Rep* Make(std::string_view s);
    static void Ref(Rep* r) {
      if (r) r->refs.fetch_add(1, std::memory_order_relaxed);
    }
    static void Unref(Rep* r) {
      if (r && r->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) Free(r);
    }
    static void Free(Rep* r);
  };

  Rep* rep_ = nullptr;
};

}  // namespace tolvane::internal::strcache

template <>
struct std::hash<tolvane::internal::strcache::String> {
  std::size_t operator()(const tolvane::internal::strcache::String& s) const noexcept {
    return std::hash<std::string_view>()(s.view());
  }
};

// {} prints the text, {:#} the debug form.
template <>
struct fmt::formatter<tolvane::internal::strcache::String>
    : base::DebugFormFormatter<tolvane::internal::strcache::String> {};
