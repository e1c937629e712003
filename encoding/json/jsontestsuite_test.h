// Where the tests find the JSONTestSuite parsing cases: JSONTestSuite/test_parsing in
// $TV_TESTDATA, or else in ../shared/testdata beside the source tree (CI always has it).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/error.h"
#include "base/result.h"

namespace encoding::json::testsuite {

// The folder of the y_, n_ and i_ cases, or an error that names the folder looked for and
// says how to get it.
inline base::Result<std::filesystem::path> CasesDir() {
  namespace fs = std::filesystem;
  const char* data = std::getenv("TV_TESTDATA");
  const char* src = std::getenv("TV_SOURCE_DIR");
  fs::path root = data != nullptr && *data != 0 ? fs::path(data)
                                                : fs::path(src ? src : ".") / ".." / "shared" / "testdata";
  fs::path dir = (fs::absolute(root) / "JSONTestSuite" / "test_parsing").lexically_normal();
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return dir;
  return base::Errorf(
      "the JSONTestSuite cases are missing: {} is not a folder. Put the JSONTestSuite collection's "
      "test_parsing folder there (git clone <its repository> {}), or set TV_TESTDATA to a folder that holds "
      "JSONTestSuite/test_parsing",
      dir.string(), dir.parent_path().string());
}

inline std::string ReadCase(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace encoding::json::testsuite
