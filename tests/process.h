// Runs a program as a child process for end-to-end tests: its own environment, standard
// output and standard error captured, signals on demand, and a time limit after which it
// is killed, so that no test leaves a process behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.h"

namespace tvtests {

struct Exit {
  int status = -1;      // the exit status, or -1 when ended by a signal
  int signal = 0;       // the signal that ended it
  bool killed = false;  // it overran its time limit and was killed
  std::string out, err;
};

class Child {
 public:
  // Starts argv[0] with exactly the environment entries env ("NAME=value").
  static base::Result<std::unique_ptr<Child>> Start(std::vector<std::string> argv, std::vector<std::string> env);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void Signal(int sig) const;
  pid_t Pid() const { return pid_; }
  // Waits until standard output holds `needle` count times (true), or the child has
  // ended or the limit passed (false).
  bool WaitForOutput(std::string_view needle, std::size_t count, std::chrono::milliseconds limit);
  // The same for standard error: a logged failure shows there before the process has
  // finished ending.
  bool WaitForErrorOutput(std::string_view needle, std::chrono::milliseconds limit);
  // Waits for the end, killing the child once the limit has passed.
  Exit Wait(std::chrono::milliseconds limit);
  // What standard output holds so far.
  std::string Out();

 private:
  Child() = default;
  void Drain(int outFd, int errFd);
  bool WaitFor(const std::string& text, std::string_view needle, std::size_t count, std::chrono::milliseconds limit);

  pid_t pid_ = -1;
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::string out_, err_;
  bool drained_ = false;
};

// The environment of this process without the entries whose names start with any of
// the prefixes, plus extra.
std::vector<std::string> Environment(const std::vector<std::string>& dropPrefixes,
                                     const std::vector<std::string>& extra = {});

// Runs a program to its end.
Exit Run(std::vector<std::string> argv, std::vector<std::string> env,
         std::chrono::milliseconds limit = std::chrono::seconds(8));

}  // namespace tvtests
