// What every schema package type shares: its own three decode errors and its start-up
// registration.
//
//   struct Package : encoding::proto::PackageErrorsOf<Package> {
//     static constexpr std::string_view kName = "op";
//     static constexpr std::string_view kFile = "op/protobuf/op.proto";
//     static std::string_view FileDescriptor() { return CompressedFileDescriptor(); }
//   };
//   void Init() { BASE_STARTUP_ONCE({ ...; encoding::proto::RegisterPackage<Package, Code, Status, Header>(); }); }
#pragma once

#include <cstddef>
#include <string_view>

#include "encoding/proto/message.h"

namespace encoding::proto {

// Errors(): the package's own three values, one set per package type.
template <class Package>
struct PackageErrorsOf {
  static const PackageErrors& Errors() {
    static const PackageErrors errors;
    return errors;
  }
};

// The start-up registration of a package, in the runtime's order: first the package's
// values (the tables of its enums, its three decode errors), then each of Types as
// given (enums first, then records in file order, each record's map entry types right
// after it), then the compressed descriptor under the file's name.
template <class Package, class... Types>
void RegisterPackage() {
  (
      []<class T>(refl::tag<T>) {
        if constexpr (Enum<T>) TablesOf<T>();
      }(refl::tag<Types>{}),
      ...);
  Package::Errors();
  (
      []<class T>(refl::tag<T>) {
        if constexpr (Enum<T>) {
          RegisterEnum<T>();
        } else {
          RegisterType<T>();
        }
      }(refl::tag<Types>{}),
      ...);
  RegisterFileOf<Package>();
}

}  // namespace encoding::proto
