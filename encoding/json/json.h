// The system's JSON codec: entry points.
//
//   auto [text, err] = json::Marshal(request);          // AppendEscapeHTML | AppendSortMapKeys
//   base::Error err = json::Unmarshal(bytes, &reply);   // no flags
//   json::Decoder dec(&reader); err = dec.Decode(&reply);
//
// Values of any supported kind: bool, integers, floats, std::string, byte lists
// (std::vector<std::uint8_t>, base64), std::vector (always a list; a nullable list is
// std::optional<std::vector<T>>), std::array, std::map / std::unordered_map (keys sorted
// with AppendSortMapKeys), pointers (std::unique_ptr, std::shared_ptr, std::optional;
// raw pointers are written through but never allocated), records described with
// REFL_DESCRIBE, std::chrono::nanoseconds, base::Time, Number, RawMessage, Value (any JSON
// value), and types with the hooks of base/hooks.h.
//
// Marshal, Unmarshal and the other entry points may run on any number of threads at once
// (the per-type tables are built once, in function-local statics, and buffers are kept
// per thread); a Decoder serves one thread at a time.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "base/bytebuffer.h"
#include "base/error.h"
#include "base/io.h"
#include "base/result.h"
#include "encoding/json/codec_errors.h"
#include "encoding/json/errors.h"
#include "encoding/json/internal/codec.h"
#include "encoding/json/types.h"
#include "encoding/json/value.h"

namespace encoding::json {

namespace internal {
// Unmarshal's verdict on what follows the value: a syntax error for anything but white
// space, unless decoding already failed with one.
base::Error FinishUnmarshal(std::string_view rest, base::Error err);
// Parse into no target: the value's syntax error, or InvalidUnmarshalError for type.
base::Result<std::string_view> InvalidTarget(std::string_view in, std::uint32_t flags, std::string type);
// "json: decoding a value of <size> bytes: out of memory", or base::ErrOutOfMemory()
// alone when there is no memory for that text. Never throws.
base::Error OutOfMemory(std::size_t size) noexcept;
}  // namespace internal

// Appends the JSON text of v to *out. On failure *out holds no more than it held before.
template <class T>
base::Error Append(std::string* out, const T& v, std::uint32_t flags) {
  internal::Enc e(flags);
  if (!internal::codec<T>::encode(e, v)) return e.err;
  out->append(e.out.text());
  return {};
}

// The JSON text of v, with AppendEscapeHTML | AppendSortMapKeys.
template <class T>
base::Result<std::string> Marshal(const T& v) {
  internal::Enc e(AppendEscapeHTML | AppendSortMapKeys);
  if (!internal::codec<T>::encode(e, v)) return e.err;
  return std::string(e.out.text());
}

// Appends src laid out with one element per line: each line begins with prefix and one
// indent per level; empty arrays and objects stay [] and {}. src must be valid JSON.
void Indent(std::string* dst, std::string_view src, std::string_view prefix, std::string_view indent);

// Marshal, then Indent.
template <class T>
base::Result<std::string> MarshalIndent(const T& v, std::string_view prefix, std::string_view indent) {
  internal::Enc e(AppendEscapeHTML | AppendSortMapKeys);
  if (!internal::codec<T>::encode(e, v)) return e.err;
  std::string out;
  out.reserve(e.out.Len() * 2);
  Indent(&out, e.out.text(), prefix, indent);
  return out;
}

// Whether data holds exactly one JSON value (white space around it allowed).
bool Valid(std::string_view data);

namespace internal {
// Parse, told whether data is exactly one value that the caller has already found well
// formed (so that a decoder that would only scan it again can skip that).
template <class T>
base::Result<std::string_view> ParseValue(std::string_view data, T* v, std::uint32_t flags, bool scanned) {
  std::string_view in = SkipSpaces(data);
  if (v == nullptr) return InvalidTarget(in, flags, "*" + TypeText<T>());
  Dec d;
  d.flags = flags | DecodeHints(in);
  if (scanned) d.scanned = in;
  const std::string_view whole = in;
  try {
    codec<T>::decode(d, in, *v);
  } catch (const std::bad_alloc&) {
    // *v keeps what was decoded before the memory ran out. Where the value would have
    // ended is not known: the rest is taken as empty, so that no caller reads on.
    return {whole.substr(whole.size()), OutOfMemory(whole.size())};
  }
  return {SkipSpaces(in), d.err};
}
}  // namespace internal

// Decodes the JSON value at the front of data into *v and returns the rest after it,
// white space skipped.
template <class T>
base::Result<std::string_view> Parse(std::string_view data, T* v, std::uint32_t flags) {
  return internal::ParseValue(data, v, flags, false);
}

// Parse with no flags, requiring that nothing but white space follows the value.
template <class T>
base::Error Unmarshal(std::string_view data, T* v) {
  auto [rest, err] = Parse(data, v, 0);
  return internal::FinishUnmarshal(rest, std::move(err));
}

// "json: Unmarshal(nil)".
base::Error Unmarshal(std::string_view data, std::nullptr_t);

// Reads one JSON value after another from a byte stream. The stream's bytes are looked
// at once as they arrive, to find where a value ends, and a value is parsed once it is
// complete: a read that fails (a reply whose call has ended, say) is reported at once,
// however much of a value has been read. The reader is borrowed: it must outlive the
// decoder, and nothing else reads from it meanwhile. Not safe for use from more than
// one thread at a time.
class Decoder {
 public:
  explicit Decoder(base::Reader* r);
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Decodes the next value into *v; at end of input returns base::ErrEOF(), inside a
  // value base::ErrUnexpectedEOF(). A value too large for the memory to be had gives an
  // error naming the bytes read, whose cause is base::ErrOutOfMemory().
  template <class T>
  base::Error Decode(T* v) {
    auto [value, err] = readValue();
    if (err) return err;
    return internal::ParseValue(value, v, flags_, true).err;
  }

  // The text of the next complete value, valid until the next call.
  base::Result<std::string_view> readValue();

  // Makes room for about n bytes of input before the first read (a reply's announced
  // length, say), so that a large value is read without growing the buffer on the way.
  // Only a hint: the room is capped, and input beyond it is read as usual. When the room
  // holds all n bytes, they are read before the first value is parsed, without looking
  // at each piece for its end: a value that ends early is then returned once the n bytes
  // are in (or the stream ends or fails), not as soon as its last byte arrives.
  void Reserve(std::size_t n);

  // Stream bytes consumed: the values returned and the white space around them.
  std::int64_t InputOffset() const { return offset_; }
  void SetFlags(std::uint32_t flags) { flags_ = flags; }

 private:
  // How far the value at the front of the unread bytes has been looked at: enough to
  // tell where it may end, without parsing it.
  struct ValueEnd {
    std::size_t seen = 0;   // bytes looked at, from the value's first byte
    std::size_t depth = 0;  // brackets open
    bool started = false, inString = false, escaped = false, scalar = false;
    bool complete = false;  // the value's last byte has been seen
    void Look(const char* p, std::size_t n);
    std::size_t LookBytes(const char* p, std::size_t i, std::size_t n);
    std::size_t LookBlock(const char* p);
  };

  void SkipLeadingSpaces();
  void LookAtNewBytes();
  void Refill();

  base::Reader* r_;
  base::ByteBuffer buf_;
  std::size_t len_ = 0;    // bytes held
  std::size_t start_ = 0;  // first byte not yet returned
  std::int64_t offset_ = 0;
  base::Error readErr_;
  std::uint32_t flags_ = 0;
  std::uint32_t scanFlags_ = 0;
  bool scanFlagsStale_ = true;  // bytes came since scanFlags_ was computed
  ValueEnd end_;
  bool endTrusted_ = true;  // else every refill parses the value again
  // The announced length when the buffer was made to hold all of it (Reserve), and the
  // bytes read in all: until they are all in, nothing ends before them but a reply that
  // has more after its value, so they are read without being looked at, and the value
  // is parsed once they are in (wholeTried_ then, until a value is returned).
  std::size_t announced_ = 0;
  std::size_t read_ = 0;
  bool wholeTried_ = false;
};

}  // namespace encoding::json
