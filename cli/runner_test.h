// Runs commands as a program does, with what they write to the error output caught, for
// the tests of the framework and of the programs' command lines.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/io.h"
#include "cli/cli.h"

namespace cli::runner {

// The page a usage error shows: the command's help page, then the error.
inline std::string usagePage(const std::string& helpPage, const std::string& err) {
  return helpPage + "\nError:\n  " + err + "\n\n\n";
}

// One logged line: local date and time, a blank, the message.
inline bool isLogLine(const std::string& out, const std::string& msg) {
  static const std::regex prefix(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  return std::regex_search(out, prefix) && out.size() == 20 + msg.size() + 1 && out.substr(20) == msg + "\n";
}

class Runner : public ::testing::Test {
 protected:
  void SetUp() override { SetErrorWriter(&out_); }
  void TearDown() override { SetErrorWriter(nullptr); }

  // Runs fn as the program `name` with an explicit environment.
  int run(FunctionPtr fn, std::vector<std::string> args, std::vector<std::string> env = {},
          std::string name = "tallyscope") {
    out_.str().clear();
    auto named = std::make_shared<namedCommand>(std::move(name), fn.get());
    return CallContext(base::Context::TODO(), named, std::move(args), env);
  }
  // What the last run wrote to the error output.
  const std::string& out() const { return out_.str(); }

 private:
  base::StringWriter out_;
};

}  // namespace cli::runner
