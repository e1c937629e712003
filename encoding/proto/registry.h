// The runtime's registries: enumerations by registered name (a name registered twice
// stops the process), message types (the first registration of a name is kept), map
// entry types, and gzip-compressed file descriptors (a later file of the same name
// replaces the earlier one). Filled during start-up by the packages' Init() functions;
// nothing in the programs looks anything up. Safe for use from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>

#include "base/error.h"
#include "base/result.h"
#include "encoding/proto/enums.h"
#include "encoding/proto/wire.h"

namespace encoding::proto {

// A registered message type, with type-erased forms of its operations.
struct MessageType {
  std::string_view name;  // "tracing.Span"
  const std::type_info* type = nullptr;
  void* (*make)() = nullptr;
  void (*destroy)(void*) = nullptr;
  base::Result<std::string> (*marshal)(const void*) = nullptr;
  base::Error (*unmarshal)(void*, std::string_view) = nullptr;
  std::string (*text)(const void*) = nullptr;
};

// A map field's entry type: "packet.RangeByOffset.RangesEntry", its key's schema type and
// its value record's registered name.
struct MapType {
  std::string name;
  Type key = Type::kAuto;
  std::string_view value;
};

// Stops the process with "proto: duplicate enum registered: <name>" when the name is
// already registered.
void RegisterEnum(std::string_view name, const EnumTables* tables);
void RegisterMessage(const MessageType& type);
void RegisterMapType(MapType type);
void RegisterFile(std::string_view name, std::string_view compressedDescriptor);

const EnumTables* LookupEnum(std::string_view name);
const MessageType* LookupMessage(std::string_view name);
const MapType* LookupMapType(std::string_view name);
// The compressed descriptor registered under name, or empty.
std::string_view LookupFile(std::string_view name);

}  // namespace encoding::proto
