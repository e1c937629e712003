/*
 * Implements the wire helpers that need more than a line. Skip measures one field, walking into
 * groups until the matching end, and the Err functions build the decoder's failure messages.
 * Varint failures map to the package's own overflow error or to the platform's unexpected-EOF
 * value, so callers can compare errors by identity.
 */
#include "encoding/proto/wire.h"

#include "base/io.h"

namespace encoding::proto {

base::Error VarintError(VarintStatus s, const PackageErrors& errs) {
  return s == VarintStatus::kOverflow ? errs.intOverflow : base::ErrUnexpectedEOF();
}

base::Result<std::int64_t> Skip(std::span<const std::uint8_t> data, const PackageErrors& errs) {
  const std::uint8_t* const begin = data.data();
  const std::uint8_t* const end = begin + data.size();
  const auto l = static_cast<std::int64_t>(data.size());
  // p is the byte offset reached so far, and depth counts groups opened and not yet closed; the
  // loop keeps reading fields only while depth is above zero.
  std::int64_t p = 0;
  int depth = 0;
  while (p < l) {
    const std::uint8_t* q = begin + p;
    std::uint64_t key;
    if (VarintStatus s = ReadVarint(q, end, key); s != VarintStatus::kOk) return VarintError(s, errs);
    p = q - begin;
    int wireType = static_cast<int>(key & 7);
    std::int64_t step = 0;
    switch (wireType) {
      case kWireVarint: {
        std::uint64_t ignored;
        if (VarintStatus s = ReadVarint(q, end, ignored); s != VarintStatus::kOk) return VarintError(s, errs);
        p = q - begin;
        break;
      }
      case kWireFixed64:
        step = 8;
        break;
      case kWireBytes: {
        std::uint64_t length;
        if (VarintStatus s = ReadVarint(q, end, length); s != VarintStatus::kOk) return VarintError(s, errs);
        p = q - begin;
        // A length of 2^63 or more turns negative in the cast and is refused here.
        step = static_cast<std::int64_t>(length);
        if (step < 0) return errs.invalidLength;
        break;
      }
      case kWireStartGroup:
        // Only the count of open groups is kept; an end group's field number is not matched
        // against its start.
        depth++;
        break;
      case kWireEndGroup:
        if (depth == 0) return errs.unexpectedEndOfGroup;
        depth--;
        break;
      case kWireFixed32:
        step = 4;
        break;
      default:
        return base::Errorf("proto: illegal wireType {}", wireType);
    }
    // An end that overflows counts as a negative one.
    if (__builtin_add_overflow(p, step, &p) || p < 0) return errs.invalidLength;
    if (depth == 0) return p;
  }
  // Leaving the loop means the data ran out inside a group, or was empty.
  return base::ErrUnexpectedEOF();
}

base::Error ErrEndGroupForNonGroup(std::string_view record) {
  return base::Errorf("proto: {}: wiretype end group for non-group", record);
}

base::Error ErrIllegalTag(std::string_view record, std::int32_t number, int wireType) {
  return base::Errorf("proto: {}: illegal tag {} (wire type {})", record, number, wireType);
}

base::Error ErrWrongWireType(int wireType, std::string_view member) {
  return base::Errorf("proto: wrong wireType = {} for field {}", wireType, member);
}

base::Error ErrTooDeep(std::string_view record) {
  return base::Errorf("proto: {}: nested deeper than {} levels", record, kMaxDepth);
}

}  // namespace encoding::proto
