// Test helpers for the stream codecs: readers and writers that move bytes in pieces of
// a chosen size or fail on purpose, and whole-stream compress and decompress helpers
// over the registry's interfaces.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "base/hex.h"
#include "base/io.h"
#include "felsward/encoding/encoding.h"

namespace felsward::encoding::s2::testing {

// Gives at most piece bytes per Read; the end of the input comes with the last bytes
// when eofWithData is set.
class PieceReader final : public base::Reader {
 public:
  PieceReader(std::string_view s, std::size_t piece, bool eofWithData = false)
      : s_(s), piece_(piece), eofWithData_(eofWithData) {}
  base::Result<std::size_t> Read(char* buf, std::size_t n) override {
    if (pos_ == s_.size()) return {0, base::ErrEOF()};
    std::size_t k = std::min({n, piece_, s_.size() - pos_});
    s_.copy(buf, k, pos_);
    pos_ += k;
    if (eofWithData_ && pos_ == s_.size()) return {k, base::ErrEOF()};
    return k;
  }

 private:
  std::string s_;
  std::size_t piece_, pos_ = 0;
  bool eofWithData_;
};

// Keeps the first room bytes written, then fails with err.
class FailingWriter final : public base::StreamWriter {
 public:
  FailingWriter(std::size_t room, base::Error err) : room_(room), err_(std::move(err)) {}
  base::Result<std::size_t> Write(const char* p, std::size_t n) override {
    std::size_t k = std::min(n, room_ - got.size());
    got.append(p, k);
    if (k < n) return {k, err_};
    return n;
  }
  std::string got;

 private:
  std::size_t room_;
  base::Error err_;
};

// Writes data to e in pieces of the given size, then closes it.
inline void WriteAll(Encoder& e, std::string_view data, std::size_t piece) {
  for (std::size_t i = 0; i < data.size(); i += piece) {
    std::size_t k = std::min(piece, data.size() - i);
    auto [n, err] = e.Write(data.data() + i, k);
    ASSERT_FALSE(err) << err.Text();
    ASSERT_EQ(n, k);
  }
  base::Error err = e.Close();
  ASSERT_FALSE(err) << err.Text();
}

// Reads d to its end in reads of the given size; the error other than the end, if any.
inline base::Result<std::string> ReadAll(Decoder& d, std::size_t piece) {
  std::string out, buf(piece, '\0');
  for (int empty = 0; empty < 100;) {
    auto [n, err] = d.Read(buf.data(), buf.size());
    out.append(buf.data(), n);
    if (err == base::ErrEOF()) return out;
    if (err) return {out, err};
    empty = n == 0 ? empty + 1 : 0;
  }
  return {out, base::New("no progress")};
}

inline std::string Unhex(std::string_view h) {
  std::string clean;
  for (char c : h) {
    if (c != ' ') clean.push_back(c);
  }
  std::string out(clean.size() / 2, '\0');
  auto [n, err] = base::hex::Decode(reinterpret_cast<std::uint8_t*>(out.data()), clean);
  EXPECT_FALSE(err) << err.Text();
  out.resize(n);
  return out;
}

inline std::string Hex(std::string_view s) {
  std::string out;
  base::hex::Append(out, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  return out;
}

}  // namespace felsward::encoding::s2::testing
