/*
 * Starts the fake_tolvane program as a child process and reports its address and what it received.
 * Start makes a private temporary directory and writes any script there. It then forks and execs
 * the program with its standard output on a pipe, and parses the first line the program prints as
 * the URL and port. Requests reads the JSON-lines record file that the program writes. Stop ends
 * the child, and the destructor also removes the files; Stop resets the pid and pipe, so it may
 * run more than once.
 */
#include "testing/fake_service.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "encoding/json/json.h"

namespace tvtesting {
namespace {

// Reads errno at the moment it is called, so it must follow the failing call directly.
base::Error Errno(std::string_view what) { return base::Errorf("{}: {}", what, std::strerror(errno)); }

// Reads the child's first output line, waiting at most `limit`.
base::Result<std::string> ReadLine(int fd, std::chrono::milliseconds limit) {
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (line.find('\n') == std::string::npos) {
    // The wait left is worked out again on each pass, so retries after EINTR or an empty poll
    // still end at the one deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return base::New("fake_tolvane did not report its address in time");
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return Errno("poll");
    if (r == 0) continue;
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes means the child closed its output, which happens when it exits, before a full
    // line arrived.
    if (n <= 0) return base::New("fake_tolvane ended before it listened");
    line.append(buf, static_cast<std::size_t>(n));
  }
  // Bytes after the first newline are dropped; only the text before it is returned.
  return line.substr(0, line.find('\n'));
}

}  // namespace

std::string FakeProgramPath() {
  // A set but empty TV_FAKE_TOLVANE counts as unset.
  if (const char* p = std::getenv("TV_FAKE_TOLVANE"); p != nullptr && *p != 0) return p;
  return TV_FAKE_TOLVANE_PATH;
}

base::Result<std::unique_ptr<FakeService>> FakeService::Start(FakeOptions opts) {
  std::unique_ptr<FakeService> fs(new FakeService());
  std::string tmpl = (std::getenv("TMPDIR") != nullptr ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                     "/fake_tolvane.XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) return Errno("mkdtemp");
  fs->dir_ = tmpl;
  fs->recordPath_ = fs->dir_ + "/received.jsonl";

  std::vector<std::string> args = {FakeProgramPath(), "--port", "0", "--record", fs->recordPath_};
  if (!opts.domain.empty()) {
    args.push_back("--domain");
    args.push_back(opts.domain);
  }
  if (!opts.script.empty()) {
    std::string scriptPath = fs->dir_ + "/script.jsonl";
    std::ofstream out(scriptPath, std::ios::binary);
    for (const auto& line : opts.script) out << line << '\n';
    if (!out) return base::New("cannot write the fake's script");
    args.push_back("--script");
    args.push_back(scriptPath);
  }
  for (const auto& a : opts.args) args.push_back(a);

  int pipeFds[2];
  // O_CLOEXEC keeps both pipe ends out of the exec'd program. Only the dup2 copy on its standard
  // output survives exec, so the parent sees end of file once the child exits.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return Errno("pipe");
  std::vector<char*> argv;
  // argv is built before fork so the child allocates nothing; its pointers stay valid while args
  // lives.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return Errno("fork");
  }
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, the death signal would never come, so the child
    // gives up.
    if (getppid() != parent) _exit(127);
    dup2(pipeFds[1], STDOUT_FILENO);
    execv(argv[0], argv.data());
    // Reached only when execv fails; with no output printed, ReadLine reports that the program
    // ended before it listened.
    _exit(127);
  }
  close(pipeFds[1]);
  fs->pid_ = pid;
  fs->stdout_ = pipeFds[0];

  auto [line, err] = ReadLine(fs->stdout_, std::chrono::seconds(10));
  if (err) return base::Errorf("starting {}: {}", args[0], base::Wrap(err));
  auto colon = line.rfind(':');
  auto slash = line.find('/', colon == std::string::npos ? 0 : colon);
  if (line.rfind("http://127.0.0.1:", 0) != 0 || colon == std::string::npos || slash == std::string::npos) {
    return base::Errorf("fake_tolvane printed {} instead of its address", line);
  }
  fs->url_ = line;
  fs->port_ = std::atoi(line.substr(colon + 1, slash - colon - 1).c_str());
  return fs;
}

FakeService::~FakeService() {
  // A test that cares how the service ended calls Stop itself and checks it.
  base::Ignore(Stop());
  // Stop has already run, so the child no longer writes the record. rmdir succeeds only if these
  // two files were the directory's only entries.
  if (!recordPath_.empty()) std::remove(recordPath_.c_str());
  if (!dir_.empty()) {
    std::remove((dir_ + "/script.jsonl").c_str());
    rmdir(dir_.c_str());
  }
}

base::Error FakeService::Stop() {
  // After a first Stop pid_ is -1, so later calls, including the destructor's, return no error.
  if (pid_ <= 0) return {};
  kill(pid_, SIGTERM);
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  pid_t r = 0;
  while ((r = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) usleep(2000);
  // SIGTERM gets five seconds, polled every 2 ms. After that comes SIGKILL and a blocking wait so
  // no zombie is left, and the result is still reported as an error.
  if (r == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  if (stdout_ >= 0) close(stdout_);
  stdout_ = -1;
  if (r == 0) return base::New("fake_tolvane did not stop on SIGTERM");
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status)) return base::Errorf("fake_tolvane exited with status {}", WEXITSTATUS(status));
  return base::Errorf("fake_tolvane ended by signal {}", WTERMSIG(status));
}

base::Result<std::vector<Received>> FakeService::Requests() const {
  std::ifstream in(recordPath_, std::ios::binary);
  std::vector<Received> out;
  if (!in) return out;  // nothing received yet
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines are skipped; the first line that does not decode fails the whole call and
    // discards what was read.
    if (line.empty()) continue;
    Received r;
    if (base::Error err = encoding::json::Unmarshal(line, &r))
      return base::Errorf("reading the fake's record: {}", base::Wrap(err));
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace tvtesting
