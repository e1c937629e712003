/*
 * Runs protoc through the shell for the test oracle. Each call writes its input to a fresh
 * temporary file and builds a command line with every argument single-quoted. protoc's standard
 * input, output and error go through temporary files that a scope guard removes on every return.
 * Decode and Encode pass the message type to --decode or --encode; DescriptorSet has protoc write
 * a set to its own temporary file, and FileDescriptor strips that set's wrapper to leave the one
 * file's record. OneLine folds protoc's printed text onto one line.
 */
#include "encoding/proto/prototest/protoc.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/coding.h"
#include "base/scope.h"

namespace encoding::proto::prototest {
namespace {

// Wraps s in single quotes so the shell passes it as one word; a quote inside becomes '\'' (close,
// escaped quote, reopen), so it's becomes 'it'\''s'.
std::string ShellQuote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

// mkstemp fills in the Xs and creates the file, so the name stays unique while the file exists;
// the descriptor is closed at once because the file is used only by its path. An unset or empty
// TMPDIR falls back to /tmp.
std::string TempPath() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/prototest-XXXXXX";
  int fd = mkstemp(path.data());
  if (fd >= 0) close(fd);
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteFile(const std::string& path, std::string_view data) {
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

// Runs protoc with the schema's paths and file and the given arguments, input on its
// standard input; gives its standard output.
base::Result<std::string> Run(const Schema& schema, const std::vector<std::string>& args, std::string_view input) {
  std::string protoc = ProtocPath();
  if (protoc.empty()) return base::New("protoc not found");
  std::string in = TempPath(), out = TempPath(), err = TempPath();
  // All three files exist before protoc runs, and the guard removes them on every return below,
  // the early write failure included.
  base::ScopeGuard cleanup([&] {
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(err.c_str());
  });
  if (!WriteFile(in, input)) return base::Errorf("cannot write {}", in);
  std::string cmd = ShellQuote(protoc);
  for (const std::string& p : schema.paths) cmd += " " + ShellQuote("-I" + p);
  for (const std::string& a : args) cmd += " " + ShellQuote(a);
  cmd += " " + ShellQuote(schema.file) + " <" + ShellQuote(in) + " >" + ShellQuote(out) + " 2>" + ShellQuote(err);
  // A nonzero status from system means the command failed, and protoc's standard error becomes the
  // error text.
  int status = std::system(cmd.c_str());
  if (status != 0) return base::Errorf("protoc failed ({}): {}", status, ReadFile(err));
  return ReadFile(out);
}

}  // namespace

std::string SourceDir() {
  const char* dir = std::getenv("TV_SOURCE_DIR");
  return dir && *dir ? dir : TV_CONFIGURED_SOURCE_DIR;
}

std::string ProtocPath() {
  if (const char* p = std::getenv("TV_PROTOC"); p && *p) return p;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  // The first PATH entry that holds an executable protoc wins.
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = dir + "/protoc";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

base::Result<std::string> Decode(const Schema& schema, std::string_view type, std::string_view bytes) {
  return Run(schema, {"--decode=" + std::string(type)}, bytes);
}

base::Result<std::string> Encode(const Schema& schema, std::string_view type, std::string_view text) {
  return Run(schema, {"--encode=" + std::string(type)}, text);
}

base::Result<std::string> DescriptorSet(const Schema& schema, bool withImports) {
  std::string set = TempPath();
  base::ScopeGuard cleanup([&] { std::remove(set.c_str()); });
  // protoc writes the set to this file rather than to its standard output, so Run's output is
  // dropped.
  std::vector<std::string> args = {"--descriptor_set_out=" + set};
  if (withImports) args.push_back("--include_imports");
  if (auto r = Run(schema, args, ""); r.err) return r.err;
  return ReadFile(set);
}

base::Result<std::string> FileDescriptor(const Schema& schema) {
  auto [set, err] = DescriptorSet(schema, false);
  if (err) return err;
  // The set holds one file record: field 1, its length, its bytes.
  const auto* p = reinterpret_cast<const std::uint8_t*>(set.data());
  const auto* end = p + set.size();
  std::uint64_t length = 0;
  // The length must reach exactly to the end, so a set holding a second file or trailing bytes is
  // rejected; for example 0a 05 followed by five bytes yields those five bytes.
  if (set.empty() || *p++ != 0x0a || base::coding::GetVarint64(&p, end, &length) != base::coding::Status::kOk ||
      length != static_cast<std::uint64_t>(end - p)) {
    return base::New("protoc wrote an unexpected descriptor set");
  }
  return std::string(reinterpret_cast<const char*>(p), length);
}

std::string OneLine(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Only leading blanks go, so indentation is dropped and a line of blanks alone becomes empty
    // and is skipped; the lines "a {", "  b: 1" and "}" give "a { b: 1 }".
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    if (!line.empty()) {
      if (!out.empty()) out.push_back(' ');
      out.append(line);
    }
    start = end + 1;
  }
  return out;
}

}  // namespace encoding::proto::prototest
