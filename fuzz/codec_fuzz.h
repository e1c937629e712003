// The body of the codec fuzz targets: a codec's decoder on arbitrary bytes, read in
// pieces whose sizes the input chooses, must end with data or an error and never crash;
// one decoder reused through Reset must end the same way, with the same bytes up to
// where the shorter of the two outputs stops; and the bytes themselves
// must come back unchanged through the codec's encoder and decoder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "base/io.h"
#include "felsward/encoding/encoding.h"

namespace fuzzcodec {

inline void Check(bool ok) {
  if (!ok) std::abort();
}

// Hands out the input in pieces of 1 to 64 bytes, or all at once, cycling sizes taken
// from the seed.
class PieceReader : public base::Reader {
 public:
  PieceReader(std::string_view s, std::uint8_t seed) : s_(s), seed_(seed) {}
  base::Result<std::size_t> Read(char* p, std::size_t n) override {
    if (s_.empty()) return {0, base::ErrEOF()};
    seed_ = static_cast<std::uint8_t>(seed_ * 33 + 7);
    std::size_t piece = seed_ < 32 ? s_.size() : 1 + seed_ % 64;
    std::size_t k = std::min({n, s_.size(), piece});
    s_.copy(p, k);
    s_.remove_prefix(k);
    return k;
  }

 private:
  std::string_view s_;
  std::uint8_t seed_;
};

// Reads d to its end (at most `limit` bytes): what it gave and the error it ended with.
inline std::pair<std::string, std::string> Drain(felsward::encoding::Decoder& d, std::size_t limit) {
  std::string out;
  char buf[4096];
  for (std::size_t i = 0; out.size() < limit; i++) {
    std::size_t want = 1 + (i * 977) % sizeof buf;
    auto [n, err] = d.Read(buf, want);
    Check(n <= want);
    out.append(buf, n);
    if (err) return {out, err == base::ErrEOF() ? "" : err.Text()};
  }
  return {out, "limit"};
}

inline void Run(const felsward::encoding::Encoding& codec, const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  constexpr std::size_t kLimit = 1 << 20;  // a small input may claim far more output
  const std::uint8_t seed = size > 0 ? data[size - 1] : 0;

  // Decoders and the encoder live across inputs, as reused ones do: Reset must leave
  // nothing of the last stream behind.
  struct Reused {
    felsward::encoding::Code code;
    std::unique_ptr<felsward::encoding::Decoder> dec, fresh;
    std::unique_ptr<felsward::encoding::Encoder> enc;
  };
  static Reused reused;
  if (!reused.dec || reused.code != codec.Code()) {
    reused = {codec.Code(), codec.NewDecoder(nullptr), codec.NewDecoder(nullptr), codec.NewEncoder(nullptr)};
  }
  auto& dec = reused.dec;
  auto& fresh = reused.fresh;
  auto& enc = reused.enc;
  PieceReader whole(in, 0);
  dec->Reset(&whole);
  auto first = Drain(*dec, kLimit);
  Check(!dec->Close());
  PieceReader pieces(in, seed);
  dec->Reset(&pieces);
  auto again = Drain(*dec, kLimit);
  if (first.second != "limit" && again.second != "limit") {
    // How much comes out before an error depends on the pieces; what comes out and
    // the error do not.
    Check(first.second == again.second);
    const std::string& shorter = first.first.size() < again.first.size() ? first.first : again.first;
    const std::string& longer = first.first.size() < again.first.size() ? again.first : first.first;
    Check(longer.compare(0, shorter.size(), shorter) == 0);
    Check(!first.second.empty() || first.first == again.first);
  }

  base::StringStreamWriter packed;
  enc->Reset(&packed);
  Check(!base::WriteFull(*enc, in.substr(0, size / 2)));
  Check(!enc->Flush());
  Check(!base::WriteFull(*enc, in.substr(size / 2)));
  Check(!enc->Close());
  PieceReader back(packed.str(), seed);
  fresh->Reset(&back);
  auto round = Drain(*fresh, kLimit);
  Check(round.second.empty() && round.first == in);
}

}  // namespace fuzzcodec
