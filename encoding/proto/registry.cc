/*
 * Keeps one process-wide set of name-keyed maps behind a single mutex. All() builds it on first
 * use, so registrations made from other files' start-up code find it ready whatever the order of
 * static initialisation. Each Register and Lookup function holds the lock for its whole body. The
 * maps use std::less<> so a string_view name is looked up without building a string key.
 */
#include "encoding/proto/registry.h"

#include <map>
#include <mutex>

#include "base/log.h"

namespace encoding::proto {
namespace {

struct Registries {
  std::mutex mu;
  std::map<std::string, const EnumTables*, std::less<>> enums;
  std::map<std::string, MessageType, std::less<>> messages;
  std::map<std::string, MapType, std::less<>> maps;
  std::map<std::string, std::string_view, std::less<>> files;
};

Registries& All() {
  static Registries r;
  return r;
}

// Gives a pointer to the mapped value, or nullptr when the name is absent; std::map nodes do not
// move on later inserts, so the pointer stays valid.
template <class Map>
auto Find(Map& m, std::string_view name) -> decltype(&m.begin()->second) {
  auto it = m.find(name);
  return it == m.end() ? nullptr : &it->second;
}

}  // namespace

void RegisterEnum(std::string_view name, const EnumTables* tables) {
  Registries& r = All();
  std::lock_guard lock(r.mu);
  if (!r.enums.emplace(std::string(name), tables).second) {
    base::Fatal(std::string("proto: duplicate enum registered: ").append(name));
  }
}

void RegisterMessage(const MessageType& type) {
  Registries& r = All();
  std::lock_guard lock(r.mu);
  // emplace leaves an existing entry untouched, so a second registration of a name is silently
  // ignored.
  r.messages.emplace(std::string(type.name), type);
}

void RegisterMapType(MapType type) {
  Registries& r = All();
  std::lock_guard lock(r.mu);
  std::string name = type.name;
  r.maps.emplace(std::move(name), std::move(type));
}

void RegisterFile(std::string_view name, std::string_view compressedDescriptor) {
  Registries& r = All();
  std::lock_guard lock(r.mu);
  // Unlike the other maps, this one lets a later file of the same name replace the earlier view.
  r.files.insert_or_assign(std::string(name), compressedDescriptor);
}

const EnumTables* LookupEnum(std::string_view name) {
  Registries& r = All();
  std::lock_guard lock(r.mu);
  auto* p = Find(r.enums, name);
  return p ? *p : nullptr;
}

const MessageType* LookupMessage(std::string_view name) {
  Registries& r = All();
  std::lock_guard lock(r.mu);
  return Find(r.messages, name);
}

const MapType* LookupMapType(std::string_view name) {
  Registries& r = All();
  std::lock_guard lock(r.mu);
  return Find(r.maps, name);
}

std::string_view LookupFile(std::string_view name) {
  Registries& r = All();
  std::lock_guard lock(r.mu);
  auto* p = Find(r.files, name);
  return p ? *p : std::string_view();
}

}  // namespace encoding::proto
