// The JSONTestSuite parsing cases of the shared test data, for the codec's tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace encoding::json::testsuite {

// The folder of the y_, n_ and i_ cases.
inline std::filesystem::path Dir() {
  const char* src = std::getenv("TV_SOURCE_DIR");
  return std::filesystem::path(src ? src : ".") / ".." / "shared" / "testdata" / "JSONTestSuite" / "test_parsing";
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace encoding::json::testsuite
