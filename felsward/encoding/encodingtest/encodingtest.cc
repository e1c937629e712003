/*
 * Drives codecs through varied read and write sizes for the codec tests. Compress writes through a
 * codec's encoder into a string; Decompress feeds a PieceReader to the codec's decoder and drains
 * it with ReadInPieces. ExpectRoundTrips and ExpectRejectsDamage call those two across piece
 * patterns, levels and corrupted inputs, and RunTool runs an external program on given input.
 */
#include "felsward/encoding/encodingtest/encodingtest.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace felsward::encoding::encodingtest {

base::Result<std::size_t> PieceReader::Read(char* p, std::size_t n) {
  if (s_.empty()) return {0, base::ErrEOF()};
  // Each call hands out at most the next piece size, cycling through the list: pieces {1,3} over
  // abcdef, starting at 1, give a, bcd, e, f, then EOF.
  std::size_t k = std::min({n, s_.size(), pieces_[next_++ % pieces_.size()]});
  std::memcpy(p, s_.data(), k);
  s_.remove_prefix(k);
  return k;
}

base::Error WriteInPieces(base::StreamWriter& w, std::string_view data, const Pieces& pieces) {
  for (std::size_t i = 0; !data.empty(); i++) {
    // The last piece is cut to what is left: 10 bytes with pieces {4} go as 4, 4, 2.
    std::size_t k = std::min(data.size(), pieces[i % pieces.size()]);
    if (base::Error err = base::WriteFull(w, data.substr(0, k))) return err;
    data.remove_prefix(k);
  }
  return {};
}

base::Result<std::string> ReadInPieces(base::Reader& r, const Pieces& pieces) {
  std::string out;
  // One buffer for every call: fresh large buffers per decoder cost a sanitizer build
  // more than the decoding.
  static thread_local std::string buf(1 << 20, '\0');
  for (std::size_t i = 0;; i++) {
    // Capped at the shared 1 MiB buffer however large the piece.
    std::size_t want = std::min<std::size_t>(pieces[i % pieces.size()], buf.size());
    auto [n, err] = r.Read(buf.data(), want);
    // A reader that claims more bytes than it had room for is reported as an error before its
    // count is used.
    if (n > want) return {std::move(out), base::Errorf("read reported {} bytes for a buffer of {}", n, want)};
    out.append(buf.data(), n);
    // Bytes that arrive together with EOF are kept, since they were appended first.
    if (err == base::ErrEOF()) return out;
    if (err) return {std::move(out), err};
  }
}

base::Result<std::string> Compress(const Encoding& codec, std::string_view data, EncoderOptions opts,
                                   const Pieces& writes) {
  base::StringStreamWriter out;
  auto enc = codec.NewEncoder(&out, opts);
  if (base::Error err = WriteInPieces(*enc, data, writes)) return err;
  // The output is complete only after Close finishes the stream; a failed write returns before it.
  if (base::Error err = enc->Close()) return err;
  return std::move(out.str());
}

base::Result<std::string> Decompress(const Encoding& codec, std::string_view data, const Pieces& reads,
                                     const Pieces& input) {
  PieceReader in(data, input);
  auto dec = codec.NewDecoder(&in);
  auto res = ReadInPieces(*dec, reads);
  // A Close error is reported only when reading succeeded, so the first failure wins.
  if (base::Error err = dec->Close(); err && !res.err) res.err = err;
  return res;
}

void ExpectRoundTrips(const Encoding& codec, std::size_t block) {
  struct Level {
    std::string name;
    bool given;
    Compression c;
  };
  // The no-option entry covers the codec's own default path, separately from an explicit kDefault.
  const Level levels[] = {{"no option", false, kDefault},
                          {"default", true, kDefault},
                          {"faster", true, kFaster},
                          {"better", true, kBetter},
                          {"best", true, kBest}};
  for (const Sample& s : Samples(block)) {
    for (const Level& level : levels) {
      const CompressionOption opt(level.c);
      for (const Pieces* writes : {&kWhole, &kMixed}) {
        SCOPED_TRACE(
            fmt::format("{} {} at {}, writes of {}", codec.String(), s.name, level.name, fmt::join(*writes, ",")));
        auto [packed, err] = level.given ? Compress(codec, s.data, {opt}, *writes)
                                         : Compress(codec, s.data, {}, *writes);
        ASSERT_FALSE(err) << err.Text();
        for (const Pieces* reads : {&kWhole, &kMixed, &kTiny}) {
          if (reads == &kTiny && s.data.size() > 70000) continue;  // a byte at a time is for small inputs
          for (const Pieces* input : {&kWhole, &kMixed}) {
            auto [back, derr] = Decompress(codec, packed, *reads, *input);
            EXPECT_FALSE(derr) << derr.Text() << " reads of " << fmt::format("{}", fmt::join(*reads, ","));
            EXPECT_TRUE(back == s.data) << "got " << back.size() << " bytes, want " << s.data.size();
          }
        }
      }
    }
  }
}

void ExpectRejectsDamage(const Encoding& codec, std::string_view compressed, std::string_view original,
                         bool checksummed, std::size_t probes) {
  const std::size_t n = compressed.size();
  // Probes step evenly through the stream after the first 64 bytes: n = 1000 with 100 probes gives
  // step 10, so cuts 1..63 and then 64, 74, and so on.
  const std::size_t step = std::max<std::size_t>(1, n / probes);
  for (std::size_t cut = 1; cut < n; cut += cut < 64 ? 1 : step) {
    auto [out, err] = Decompress(codec, compressed.substr(0, cut));
    EXPECT_TRUE(err) << codec.String() << ": a stream cut to " << cut << " of " << n << " bytes read cleanly";
  }
  std::string damaged(compressed);
  for (std::size_t at = 0; at < n; at += at < 64 ? 1 : step) {
    for (unsigned char flip : {0x01, 0x80, 0xff}) {
      damaged[at] = static_cast<char>(damaged[at] ^ flip);
      auto [out, err] = Decompress(codec, damaged);
      // Without a checksum the damaged stream is still decoded, but its output is not judged.
      if (checksummed) {
        EXPECT_TRUE(err || out == original)
            << codec.String() << ": byte " << at << " ^ " << int(flip) << " gave other data without an error";
      }
      // Restored before the next flip, so exactly one byte differs at a time.
      damaged[at] = compressed[at];
    }
  }
}

namespace {

// A temporary file removed when it goes out of scope.
struct TempFile {
  std::string path;
  int fd = -1;
  TempFile() {
    std::string tmpl = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : std::string("/tmp")) + "/codec-XXXXXX";
    // mkstemp fills in the XXXXXX in place, so the path is copied only afterwards; on failure fd
    // is -1.
    fd = mkstemp(tmpl.data());
    path = tmpl;
  }
  ~TempFile() {
    if (fd >= 0) close(fd);
    unlink(path.c_str());
  }
  std::string Contents() const {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

}  // namespace

ToolRun RunTool(const std::vector<std::string>& argv, std::string_view input) {
  ToolRun run;
  TempFile in, out, err;
  if (in.fd < 0 || out.fd < 0 || err.fd < 0) return run;
  // A short write returns the run as default-constructed, like every setup failure here.
  if (write(in.fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) return run;
  lseek(in.fd, 0, SEEK_SET);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    dup2(in.fd, 0);
    dup2(out.fd, 1);
    dup2(err.fd, 2);
    execvp(args[0], args.data());
    // Reached only when execvp fails; _exit keeps the test process's exit handlers from running in
    // the child.
    _exit(127);
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls every 2 ms for up to 60 seconds; on timeout or a wait failure the child is killed and
  // reaped.
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 || std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A child ended by a signal reports -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = out.Contents();
  run.err = err.Contents();
  return run;
}

}  // namespace felsward::encoding::encodingtest
