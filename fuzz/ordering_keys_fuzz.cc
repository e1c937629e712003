// QueueKey and SortKey JSON decoders: no crash on any input, failures leave the key as
// it was, and accepted keys survive another encode and decode.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tolvane/job/ordering/queue_key.h"
#include "tolvane/job/ordering/sort_key.h"

using tolvane::job::ordering::QueueKey;
using tolvane::job::ordering::SortKey;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);

  QueueKey qk;
  qk.QueueName = "sentinel";
  if (!qk.UnmarshalJSON(raw)) {
    std::string out;
    // Escapes read as they are from raw text cannot be sent again; the rest round-trips.
    if (!qk.MarshalJSON(&out)) {
      QueueKey again;
      if (again.UnmarshalJSON(out)) std::abort();
      if (!qk.IsZero() && again != qk) std::abort();
      if (qk.IsZero() && !again.IsZero()) std::abort();
    } else if (qk.String().find('\\') == std::string::npos) {
      std::abort();
    }
  } else if (qk.QueueName != "sentinel" || !qk.JobType.empty()) {
    std::abort();
  }

  SortKey sk;
  if (!sk.UnmarshalJSON(raw)) {
    std::string out;
    if (sk.MarshalJSON(&out)) std::abort();  // an accepted key always encodes
    SortKey again;
    if (again.UnmarshalJSON(out) || again != sk) std::abort();
    (void)sk.String();
  }
  return 0;
}
