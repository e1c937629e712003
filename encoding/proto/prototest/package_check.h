// The checks every schema package passes, for its tests, and protoc as the oracle of a
// record's wire form. The checks: the compressed descriptor it
// registers is what protoc makes of its schema file; the table of each of its records
// and enums agrees with that descriptor; and once the package's Init() has run, every
// one of them and the file are registered. Given the package's list of types, it also
// checks that the list names every enum and record of the file, in the runtime's order.
//
//   auto problems = pt::CheckPackage<op::protobuf::Package>(op::protobuf::PackageTypes{}, schema);
//   EXPECT_THAT(problems, testing::IsEmpty());
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "encoding/proto/message.h"
#include "encoding/proto/package.h"
#include "encoding/proto/prototest/descriptor.h"
#include "encoding/proto/prototest/protoc.h"
#include "encoding/proto/registry.h"

namespace encoding::proto::prototest {

// The schema file's paths in the source tree: the service schemas are named from
// tolvane/ ("op/protobuf/op.proto"), the span records from tracing/, the options file
// from the root.
inline Schema SourceSchema(std::string file) {
  std::string root = SourceDir();
  return Schema{{root + "/tolvane", root + "/tracing", root}, std::move(file)};
}

// protoc as the oracle of one record: protoc reads m's encoding as the message type
// ("job.Graph") and prints m's own text form, and what protoc writes from that text
// decodes to a record that encodes as m does. Gives protoc's text and that record.
template <Record T>
struct OracleResult {
  std::string text;
  T back;
};
template <Record T>
OracleResult<T> ExpectProtocAgrees(const Schema& schema, std::string_view type, const T& m) {
  OracleResult<T> r;
  auto [ours, err] = proto::Marshal(m);
  EXPECT_FALSE(err) << err.Text();
  auto [text, err2] = Decode(schema, type, ours);
  EXPECT_FALSE(err2) << err2.Text();
  EXPECT_EQ(OneLine(text), proto::String(m));
  auto [theirs, err3] = Encode(schema, type, text);
  EXPECT_FALSE(err3) << err3.Text();
  EXPECT_FALSE(proto::Unmarshal(theirs, r.back));
  EXPECT_EQ(proto::Marshal(r.back).value, ours);
  r.text = std::move(text);
  return r;
}

template <class Package, class... Types>
std::vector<std::string> CheckPackage(const Schema& schema) {
  std::vector<std::string> problems;
  auto [compiled, err] = FileDescriptor(schema);
  if (err) return {"protoc: " + err.Text()};
  auto [registered, err2] = Gunzip(Package::FileDescriptor());
  if (err2) return {"the package's descriptor: " + err2.Text()};
  if (registered != compiled)
    problems.push_back(std::string(Package::kFile) + ": the descriptor differs from protoc's");
  auto [file, err3] = ParseCompressed(Package::FileDescriptor());
  if (err3) return {"the package's descriptor: " + err3.Text()};
  if (LookupFile(Package::kFile) != Package::FileDescriptor()) {
    problems.push_back(std::string(Package::kFile) + ": not registered");
  }
  auto check = [&]<class T>(refl::tag<T>) {
    std::vector<std::string> found;
    if constexpr (Record<T>) {
      found = CheckRecord<T>(file);
      const MessageType* m = LookupMessage(kDesc<T>.fullName);
      if (m == nullptr || m->type != &typeid(T)) found.push_back(std::string(kDesc<T>.fullName) + ": not registered");
    } else {
      found = CheckEnum<T>(file);
      if (LookupEnum(kEnumDesc<T>.fullName) != &TablesOf<T>()) {
        found.push_back(std::string(kEnumDesc<T>.fullName) + ": not registered");
      }
    }
    problems.insert(problems.end(), found.begin(), found.end());
  };
  (check(refl::tag<Types>{}), ...);
  return problems;
}

// The registered names of the file's enums and records in the runtime's order: its own
// enums, those nested in its records ("tracing.Measure_Type"), then its records.
inline std::vector<std::string> RegistrationOrder(const pb::FileDescriptorProto& file) {
  std::string prefix = file.Package.empty() ? "" : file.Package + ".";
  std::vector<std::string> names;
  for (const auto& e : file.EnumType) names.push_back(prefix + e.Name);
  for (const auto& m : file.MessageType) {
    for (const auto& e : m.EnumType) names.push_back(prefix + m.Name + "_" + e.Name);
  }
  for (const auto& m : file.MessageType) names.push_back(prefix + m.Name);
  return names;
}

template <class Package, class... Types>
std::vector<std::string> CheckPackage(TypeList<Types...>, const Schema& schema) {
  std::vector<std::string> problems = CheckPackage<Package, Types...>(schema);
  auto [file, err] = ParseCompressed(Package::FileDescriptor());
  if (err) return problems;
  std::vector<std::string> listed;
  auto name = []<class T>(refl::tag<T>) -> std::string {
    if constexpr (Record<T>) {
      return std::string(kDesc<T>.fullName);
    } else {
      return std::string(kEnumDesc<T>.fullName);
    }
  };
  (listed.push_back(name(refl::tag<Types>{})), ...);
  std::vector<std::string> want = RegistrationOrder(file);
  if (listed != want) {
    auto join = [](const std::vector<std::string>& v) {
      std::string out;
      for (const auto& s : v) out += (out.empty() ? "" : " ") + s;
      return out;
    };
    problems.push_back(std::string(Package::kFile) + ": the package lists " + join(listed) + ", the file holds " +
                       join(want));
  }
  return problems;
}

}  // namespace encoding::proto::prototest
