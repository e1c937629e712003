// The reference schema compiler as a test oracle: encode a text form, decode bytes to
// the text form, and build a schema file's descriptor, all through protoc run as a
// process. For tests only; the programs never run protoc.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace encoding::proto::prototest {

// The repository's root: $TV_SOURCE_DIR, as the test runner sets it, else the folder
// the build was configured from.
std::string SourceDir();

// protoc from $TV_PROTOC, else from PATH; empty when there is none.
std::string ProtocPath();

// A schema file and the directories its imports are found in.
struct Schema {
  std::vector<std::string> paths;  // -I directories, in order
  std::string file;                // its name within them: "tracing.proto"
};

// The text form protoc prints for bytes of the message type ("tracing.Span").
base::Result<std::string> Decode(const Schema& schema, std::string_view type, std::string_view bytes);
// The bytes protoc writes for a text form.
base::Result<std::string> Encode(const Schema& schema, std::string_view type, std::string_view text);
// The serialized descriptor record of the schema file alone.
base::Result<std::string> FileDescriptor(const Schema& schema);
// The descriptor set of the file and, with imports, of everything it imports.
base::Result<std::string> DescriptorSet(const Schema& schema, bool withImports);

// protoc's multi-line text form on one line, as the records' String() writes it: each
// line's content, single blanks between.
std::string OneLine(std::string_view text);

}  // namespace encoding::proto::prototest
