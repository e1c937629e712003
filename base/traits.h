// Type traits shared by the reflection layer, the JSON codec and the printers: which
// standard container or pointer a type is, and what a pointer points to.
//
// Compile-time traits only: nothing here runs, so nothing is shared between threads.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace base {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
struct IsStdArray : std::false_type {};
template <class T, std::size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};

// std::map and std::unordered_map.
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// std::unique_ptr and std::shared_ptr.
template <class T>
struct IsSmartPointer : std::false_type {};
template <class T, class D>
struct IsSmartPointer<std::unique_ptr<T, D>> : std::true_type {};
template <class T>
struct IsSmartPointer<std::shared_ptr<T>> : std::true_type {};

// The types that may hold nothing: raw and smart pointers, and std::optional.
template <class T>
concept PointerLike = std::is_pointer_v<T> || IsSmartPointer<T>::value || IsOptional<T>::value;

// What a raw or smart pointer points to; void for every other type (std::optional too).
template <class T>
struct PointeeOf {
  using type = void;
};
template <class T>
struct PointeeOf<T*> {
  using type = T;
};
template <class T, class D>
struct PointeeOf<std::unique_ptr<T, D>> {
  using type = T;
};
template <class T>
struct PointeeOf<std::shared_ptr<T>> {
  using type = T;
};

}  // namespace base
