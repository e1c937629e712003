// The stream decoder on arbitrary bytes handed out in pieces of every size: it yields
// the values, in order, that parsing the whole text at once yields, and ends the same
// way (end of input, input cut short, or a malformed or unfitting value). The text is
// also read behind a long string, so that where a large value ends is found while the
// bytes arrive rather than by parsing at every read. Either is also read with an announced
// length (exact, short or long), as a reply's is.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/io.h"
#include "encoding/json/json.h"

using namespace encoding::json;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Hands out its text `piece` bytes per read.
class PieceReader : public base::Reader {
 public:
  PieceReader(std::string_view s, std::size_t piece) : s_(s), piece_(piece) {}
  base::Result<std::size_t> Read(char* buf, std::size_t n) override {
    if (s_.empty()) return {0, base::ErrEOF()};
    std::size_t k = std::min({n, piece_, s_.size()});
    std::memcpy(buf, s_.data(), k);
    s_.remove_prefix(k);
    return k;
  }

 private:
  std::string_view s_;
  std::size_t piece_;
};

enum End { kValue, kEOF, kCutShort, kFailed };

struct Step {
  End end;
  Value v;
};

constexpr int kMaxValues = 32;

// What parsing the whole text gives, value after value.
std::vector<Step> Whole(std::string_view text) {
  std::vector<Step> steps;
  std::string_view rest = text;
  while (steps.size() < kMaxValues) {
    std::string_view at = rest;
    while (!at.empty() && (at[0] == ' ' || at[0] == '\t' || at[0] == '\n' || at[0] == '\r')) at.remove_prefix(1);
    if (at.empty()) {
      steps.push_back({kEOF, {}});
      break;
    }
    Step s{kValue, {}};
    auto [r, err] = Parse(at, &s.v, 0);
    if (err && !base::As<UnmarshalTypeError>(err)) {
      steps.push_back({r.empty() ? kCutShort : kFailed, {}});
      break;
    }
    if (err) s = {kFailed, {}};  // a value that does not fit is consumed, as by the decoder
    steps.push_back(std::move(s));
    rest = r;
  }
  return steps;
}

std::vector<Step> Streamed(std::string_view text, std::size_t piece, std::size_t announced) {
  std::vector<Step> steps;
  PieceReader r(text, piece);
  Decoder dec(&r);
  if (announced > 0) dec.Reserve(announced);
  while (steps.size() < kMaxValues) {
    Step s{kValue, {}};
    base::Error err = dec.Decode(&s.v);
    if (err.Is(base::ErrEOF())) s.end = kEOF;
    else if (err.Is(base::ErrUnexpectedEOF())) s.end = kCutShort;
    else if (err) s = {kFailed, {}};
    steps.push_back(std::move(s));
    if (err && !base::As<UnmarshalTypeError>(err)) break;
  }
  return steps;
}

void Compare(const std::vector<Step>& want, const std::vector<Step>& got) {
  Check(want.size() == got.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    Check(want[i].end == got[i].end);
    Check(want[i].v == got[i].v);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t pieces[] = {1, 2, 3, 7, 64, 4096, 1 << 20};
  std::size_t piece = pieces[data[0] % std::size(pieces)];
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto announced = [&](std::size_t n) {
    const std::size_t lengths[] = {0, n, n / 3, n + 5};
    return lengths[(data[0] / 7) % std::size(lengths)];
  };
  Compare(Whole(text), Streamed(text, piece, announced(text.size())));
  std::string behind = "[\"" + std::string(70000, 'a') + "\"," + std::string(text);
  Compare(Whole(behind), Streamed(behind, piece * 61, announced(behind.size())));
  return 0;
}
