// Name conversions of the command framework: option and variable names, argument type
// names on help pages, the environment prefix, and the edit distance behind suggestions.
//
// The conversions keep no state: safe from any thread.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/refl.h"

namespace cli {

// A list type: std::vector<E> or a type deriving from one (such as a job path with its
// own text hook).
template <class T>
concept ListType = requires {
  typename T::value_type;
  typename T::allocator_type;
} && std::is_base_of_v<std::vector<typename T::value_type, typename T::allocator_type>, T>;

// Snake case by byte classes, read from the end: "IOError" -> "IO_Error",
// "userID" -> "user_ID", "list-keys" -> "list_keys". Case is never changed.
std::string snakecase(std::string_view s);

// Upper case of every character (invalid UTF-8 bytes kept as they are).
std::string upper(std::string_view s);

// "--timeout" -> "timeout", "-t" -> "t".
std::string_view flagNameOf(std::string_view name);
// "--list-keys" -> "LIST_KEYS".
std::string envNameOf(std::string_view name);

// Edit distance over the characters of a and b (an invalid byte is one character).
std::size_t levenshtein(std::string_view a, std::string_view b);

namespace detail {
std::string typeNameFromText(std::string_view typeText);
}

// The argument type name shown on help pages: "" for booleans, "elem..." for lists,
// otherwise the type text after its last ".", snake-cased, lower-cased, with "_" as "-"
// ("duration", "time", "url", "int64", "queue-key").
template <class T>
std::string typeNameOf() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    return "";
  } else if constexpr (ListType<U>) {
    return typeNameOf<typename U::value_type>() + "...";
  } else if constexpr (std::is_pointer_v<U>) {
    return typeNameOf<std::remove_pointer_t<U>>();
  } else {
    return detail::typeNameFromText(refl::TypeTextOf<U>());
  }
}

// The keys of a map in ascending byte order of their text. Keys that are not texts all
// compare as one placeholder, so they keep the map's own order.
template <class Map>
std::vector<typename Map::key_type> sortedMapKeys(const Map& m) {
  std::vector<typename Map::key_type> keys;
  keys.reserve(m.size());
  for (const auto& kv : m) keys.push_back(kv.first);
  if constexpr (std::is_convertible_v<const typename Map::key_type&, std::string_view>) {
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return std::string_view(a) < std::string_view(b); });
  }
  return keys;
}

}  // namespace cli
