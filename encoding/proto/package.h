// What every schema package type shares: its own three decode errors and its start-up
// registration.
//
//   struct Package : encoding::proto::PackageErrorsOf<Package> {
//     static constexpr std::string_view kName = "op";
//     static constexpr std::string_view kFile = "op/protobuf/op.proto";
//     static std::string_view FileDescriptor() { return CompressedFileDescriptor(); }
//   };
//   using PackageTypes = encoding::proto::TypeList<Code, Status, Header>;
//   void Init() { BASE_STARTUP_ONCE({ ...; encoding::proto::RegisterPackage<Package>(PackageTypes{}); }); }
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

// The enums and records of a package, in the runtime's order of registration.
template <class... Types>
struct TypeList {};

// The package's values: the tables of its enums, then its three decode errors.
template <class Package, class... Types>
void MakePackageValues(TypeList<Types...> = {}) {
  (
      []<class T>(refl::tag<T>) {
        if constexpr (Enum<T>) TablesOf<T>();
      }(refl::tag<Types>{}),
      ...);
  Package::Errors();
}

// The start-up registration of a package, in the runtime's order: first the package's
// values, then each of Types as given (enums first, then records in file order, each
// record's map entry types right after it), then the compressed descriptor under the
// file's name.
template <class Package, class... Types>
void RegisterPackage(TypeList<Types...> types = {}) {
  MakePackageValues<Package>(types);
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
