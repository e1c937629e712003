// The head of a reply on arbitrary lines: no crash; a head that ends gives a length of
// -1 or more, 0 for the statuses without a body, and the same length its fields give.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/http/reply_head.h"

using namespace base::http;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  ReplyHead head;
  base::Error err;
  while (!in.empty() && !err) {
    std::size_t end = in.find('\n');
    end = end == std::string_view::npos ? in.size() : end + 1;
    err = head.Line(in.substr(0, end));
    in.remove_prefix(end);
  }
  if (err || !head.Done()) return 0;
  Response r = head.Take();
  Check(r.StatusCode >= 100 && r.StatusCode <= 999 && r.ContentLength >= -1);
  auto [n, lerr] = ContentLengthOf(r.Header);
  Check(!lerr);
  Check(r.ContentLength == ((r.StatusCode == 204 || r.StatusCode == 304) ? 0 : n));
  return 0;
}
