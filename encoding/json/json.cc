#include "encoding/json/json.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "encoding/json/internal/token.h"

namespace encoding::json {

using internal::decoder;
using internal::SkipSpaces;
using internal::Token;

namespace internal {

base::Error FinishUnmarshal(std::string_view rest, base::Error err) {
  if (rest.empty() || base::Exactly<SyntaxError>(err)) return err;
  return afterTopLevelError(rest);
}

base::Result<std::string_view> InvalidTarget(std::string_view in, std::uint32_t flags, std::string type) {
  decoder d;
  d.flags = flags;
  Token t = d.parseValue(in);
  if (t.err) return {t.rest, t.err};
  return {SkipSpaces(t.rest), base::Make<InvalidUnmarshalError>(std::move(type))};
}

}  // namespace internal

base::Error Unmarshal(std::string_view data, std::nullptr_t) {
  auto [rest, err] = internal::InvalidTarget(SkipSpaces(data), 0, "");
  return internal::FinishUnmarshal(rest, std::move(err));
}

bool Valid(std::string_view data) {
  decoder d;
  Token t = d.parseValue(SkipSpaces(data));
  return !t.err && SkipSpaces(t.rest).empty();
}

void Indent(std::string* dst, std::string_view src, std::string_view prefix, std::string_view indent) {
  int depth = 0;
  bool needIndent = false;  // an opening bracket waits for its first element
  auto newline = [&] {
    dst->push_back('\n');
    dst->append(prefix);
    for (int i = 0; i < depth; ++i) dst->append(indent);
  };
  for (std::size_t i = 0; i < src.size(); ++i) {
    char c = src[i];
    if (internal::IsSpace(c)) continue;
    if (needIndent && c != ']' && c != '}') {
      needIndent = false;
      ++depth;
      newline();
    }
    switch (c) {
      case '"': {
        std::size_t j = i + 1;
        while (j < src.size() && src[j] != '"') j += src[j] == '\\' ? 2 : 1;
        j = std::min(j + 1, src.size());
        dst->append(src, i, j - i);
        i = j - 1;
        break;
      }
      case '[':
      case '{':
        dst->push_back(c);
        needIndent = true;
        break;
      case ',':
        dst->push_back(c);
        newline();
        break;
      case ':':
        dst->append(": ");
        break;
      case ']':
      case '}':
        if (needIndent) {
          needIndent = false;  // empty: stays [] or {}
        } else {
          --depth;
          newline();
        }
        dst->push_back(c);
        break;
      default:
        dst->push_back(c);
        break;
    }
  }
}

Decoder::Decoder(base::Reader* r) : r_(r) {}

void Decoder::Reserve(std::size_t n) {
  constexpr std::size_t kMaxReserve = std::size_t{1} << 26;  // an announced size is not trusted further
  if (buf_ || n == 0) return;
  cap_ = std::min(n, kMaxReserve) + 4096;  // the end of input is seen without growing
  buf_ = std::make_unique_for_overwrite<char[]>(cap_);
}

base::Result<std::string_view> Decoder::readValue() {
  while (true) {
    if (start_ < len_) {
      std::string_view rem(buf_.get() + start_, len_ - start_);
      decoder d;
      d.flags = scanFlags_;
      Token t = d.parseValue(rem);
      if (!t.err) {
        // A number that ends with the bytes held may go on in the stream: read first.
        bool mayContinue = internal::ClassOf(t.kind) == internal::NumberClass && t.rest.empty() && !readErr_;
        if (!mayContinue) {
          std::string_view after = SkipSpaces(t.rest);
          std::size_t used = rem.size() - after.size();
          start_ += used;
          offset_ += static_cast<std::int64_t>(used);
          return t.value;
        }
      } else if (!t.rest.empty()) {
        return t.err;  // malformed: the same error on every later call
      }
    }
    if (readErr_) {
      if (readErr_.Is(base::ErrEOF()) && start_ < len_) return base::ErrUnexpectedEOF();
      return readErr_;
    }
    // Room: the remainder to the front, then at least 4096 bytes free.
    std::size_t held = len_ - start_;
    if (!buf_) {
      cap_ = 32768;
      buf_ = std::make_unique_for_overwrite<char[]>(cap_);
    } else if (start_ > 0) {
      std::memmove(buf_.get(), buf_.get() + start_, held);
    }
    len_ = held;
    start_ = 0;
    if (cap_ - len_ < 4096) {
      auto bigger = std::make_unique_for_overwrite<char[]>(cap_ * 2);
      std::memcpy(bigger.get(), buf_.get(), len_);
      buf_ = std::move(bigger);
      cap_ *= 2;
    }
    auto [n, err] = base::ReadAtLeast(*r_, buf_.get() + len_, cap_ - len_, cap_ - len_);
    if (n > 0) {
      len_ += n;
    } else {
      readErr_ = err.Is(base::ErrUnexpectedEOF()) ? base::ErrEOF() : err;
      if (!readErr_) readErr_ = base::ErrEOF();
    }
    std::string_view rem(buf_.get() + start_, len_ - start_);
    std::string_view after = SkipSpaces(rem);
    start_ += rem.size() - after.size();
    offset_ += static_cast<std::int64_t>(rem.size() - after.size());
    scanFlags_ = flags_ | internal::internalParseFlags(after);
  }
}

}  // namespace encoding::json
