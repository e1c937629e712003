/*
 * Runs a program as a child process with both output streams piped back to a reader thread. The
 * thread appends them to buffers guarded by one mutex and one condition variable. Start forks and
 * execs, then hands the read ends to Drain on that thread. The output waits block on the condition
 * variable until enough text arrives or both streams end. Wait reaps the child, killing it once
 * the deadline passes, and joins the reader before copying the output; the destructor kills and
 * reaps any child not yet waited for.
 */
#include "tests/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace tvtests {

base::Result<std::unique_ptr<Child>> Child::Start(std::vector<std::string> argv, std::vector<std::string> env) {
  int out[2], err[2];
  // O_CLOEXEC stops these pipes leaking into programs exec'd later; dup2 clears the flag on the
  // copies that become the child's stdout and stderr.
  if (pipe2(out, O_CLOEXEC) != 0) return base::Errorf("pipe: {}", std::strerror(errno));
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return base::Errorf("pipe: {}", std::strerror(errno));
  }
  // The pointer arrays are built before fork, so the child only has to pass them to execve.
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The child starts with default signal dispositions and no blocked signals, whatever
  // this process has set up.
  sigset_t none;
  sigemptyset(&none);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) return base::Errorf("fork: {}", std::strerror(errno));
  if (pid == 0) {
    // Asks the kernel to send SIGKILL when the parent goes; the getppid check covers a parent that
    // ended before prctl ran.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    // When /dev/null opens, stdin reads from it instead of the test's own input.
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    execve(args[0], args.data(), envp.data());
    // _exit rather than exit, so the copied parent state runs no atexit handlers or stdio flushes;
    // status 127 marks a failed exec.
    _exit(127);
  }
  // The parent must drop the write ends, or the reader would never see end-of-file.
  close(out[1]);
  close(err[1]);
  std::unique_ptr<Child> c(new Child());
  c->pid_ = pid;
  // The thread holds a raw pointer to the Child; Wait and the destructor join it before the Child
  // is destroyed.
  c->reader_ = std::thread([p = c.get(), o = out[0], e = err[0]] { p->Drain(o, e); });
  return c;
}

void Child::Drain(int outFd, int errFd) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    // Blocks without a timeout; only end-of-file on both pipes, or a poll error other than EINTR,
    // ends the loop.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      // End-of-file or a read error closes that pipe, and the negative fd makes poll skip its
      // slot.
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        open--;
        continue;
      }
      std::lock_guard<std::mutex> lock(mu_);
      (i == 0 ? out_ : err_).append(buf, static_cast<std::size_t>(n));
      // Wakes every waiter after each chunk so that they recount.
      changed_.notify_all();
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  std::lock_guard<std::mutex> lock(mu_);
  // Marks the end, so waiters stop waiting for text that can no longer arrive.
  drained_ = true;
  changed_.notify_all();
}

Child::~Child() {
  if (pid_ > 0) {
    // Kills and reaps a child not yet waited for; Wait sets pid_ to -1, so a reaped pid is not
    // signalled.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (reader_.joinable()) reader_.join();
}

void Child::Signal(int sig) const {
  if (pid_ > 0) kill(pid_, sig);
}

static std::size_t occurrences(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  // Counts non-overlapping matches: "aa" occurs once in "aaa".
  for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) n++;
  return n;
}

bool Child::WaitFor(const std::string& text, std::string_view needle, std::size_t count,
                    std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mu_);
  // wait_for also returns true once the output is drained, so the count is checked again. False
  // means too few matches by the time the streams ended or the limit passed.
  return changed_.wait_for(lock, limit, [&] { return occurrences(text, needle) >= count || drained_; }) &&
         occurrences(text, needle) >= count;
}

bool Child::WaitForOutput(std::string_view needle, std::size_t count, std::chrono::milliseconds limit) {
  return WaitFor(out_, needle, count, limit);
}

bool Child::WaitForErrorOutput(std::string_view needle, std::chrono::milliseconds limit) {
  return WaitFor(err_, needle, 1, limit);
}

std::string Child::Out() {
  std::lock_guard<std::mutex> lock(mu_);
  return out_;
}

Exit Child::Wait(std::chrono::milliseconds limit) {
  Exit e;
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  pid_t r = 0;
  while ((r = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) usleep(2000);
  if (r == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    e.killed = true;
  }
  pid_ = -1;
  // Joined before copying, so out and err hold everything the pipes delivered.
  if (reader_.joinable()) reader_.join();
  if (WIFEXITED(status)) e.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
  std::lock_guard<std::mutex> lock(mu_);
  e.out = out_;
  e.err = err_;
  return e;
}

std::vector<std::string> Environment(const std::vector<std::string>& dropPrefixes,
                                     const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** p = environ; *p != nullptr; p++) {
    std::string_view entry(*p);
    bool drop = false;
    // The prefix is matched against the whole NAME=value entry.
    for (const auto& prefix : dropPrefixes) drop = drop || entry.substr(0, prefix.size()) == prefix;
    if (!drop) env.emplace_back(entry);
  }
  // The extra entries are appended after the kept ones.
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

Exit Run(std::vector<std::string> argv, std::vector<std::string> env, std::chrono::milliseconds limit) {
  auto [child, err] = Child::Start(std::move(argv), std::move(env));
  if (err) {
    Exit e;
    // A failed start comes back as an Exit with status -1 and the error text in err.
    e.err = err.Text();
    return e;
  }
  return child->Wait(limit);
}

}  // namespace tvtests
