// The storage library's compression codecs as one registry: the one-byte codec codes
// and their names, the compression level, the interfaces that every codec, stream
// decoder, stream encoder and option implements, and the process-wide registry that
// holds the codecs under both keys.
//
//   encoding::Code code = encoding::FromName("zstd");
//   auto enc = code.NewEncoder(&out, {encoding::CompressionOption(encoding::kBest)});
//   base::Error err = base::WriteFull(*enc, data);
//   ... err = enc->Close();
//
// The registry is filled at start-up (felsward/encoding/codecs) and read after that;
// Register and the lookups are safe from any thread. A decoder or an encoder serves one
// task at a time and borrows its stream until the next Reset or its own end.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/io.h"
#include "base/result.h"

namespace felsward::encoding {

class Encoding;
class Decoder;
class Encoder;
class DecoderOption;
class EncoderOption;

// One option of a NewDecoder or NewEncoder call, borrowed for the call: temporaries
// written in the call's list live long enough.
//   NewEncoder(&w, {CompressionOption(kBest), ConcurrencyOption(4)})
template <class Option>
class OptionRef {
 public:
  OptionRef(const Option& o) : o_(&o) {}  // NOLINT(google-explicit-constructor): implicit on purpose
  const Option& operator*() const { return *o_; }
  const Option* operator->() const { return o_; }

 private:
  const Option* o_;
};
using DecoderOptions = std::initializer_list<OptionRef<DecoderOption>>;
using EncoderOptions = std::initializer_list<OptionRef<EncoderOption>>;

// A codec's one-byte code, as stored beside compressed data. Registered codes: 0 plain,
// 1 gzip, 2 snappy, 3 zstd, 4 s2, 5 lz4; -1 stands for a name that is not registered.
// A Code works as its codec: its operations are those of the codec registered under it,
// or of the invalid codec for the code when there is none, and it converts to that
// codec as an Encoding. (The codec's own Code() is the code itself, here value().)
class Code {
 public:
  constexpr Code() = default;
  constexpr explicit Code(std::int8_t v) : v_(v) {}

  constexpr std::int8_t value() const { return v_; }
  friend constexpr bool operator==(Code, Code) = default;

  // The codec's name; "invalid" for a code with no codec.
  std::string String() const;
  std::unique_ptr<Decoder> NewDecoder(base::Reader* r, DecoderOptions opts = {}) const;
  std::unique_ptr<Encoder> NewEncoder(base::StreamWriter* w, EncoderOptions opts = {}) const;
  // The String() text; never fails.
  base::Error MarshalText(std::string* out) const;
  // Sets the code to FromName(text); never fails (an unknown name gives -1).
  base::Error UnmarshalText(std::string_view text);

  // The codec registered under the code, or the invalid codec for it.
  operator const Encoding&() const;  // NOLINT(google-explicit-constructor): a Code is usable wherever a codec is

 private:
  std::int8_t v_ = 0;
};

inline constexpr Code kUnregistered{-1};

// The compression level shared by all codecs; each codec maps it onto its library's
// levels (felsward/encoding/<codec>). Values other than the four are kept as they are.
class Compression {
 public:
  constexpr Compression() = default;
  constexpr explicit Compression(int v) : v_(v) {}

  constexpr int value() const { return v_; }
  friend constexpr bool operator==(Compression, Compression) = default;

  // "default", "faster", "better", "best"; "compression(N)" for any other value.
  std::string String() const;
  // The String() text; never fails.
  base::Error MarshalText(std::string* out) const;
  // Sets the level from CompressionFromString; on its error the value stays as it was.
  base::Error UnmarshalText(std::string_view text);

 private:
  int v_ = 0;
};

inline constexpr Compression kDefault{0};
inline constexpr Compression kFaster{1};
inline constexpr Compression kBetter{2};
inline constexpr Compression kBest{3};

// "default", "faster", "better" or "best", exactly; any other text gives -1 and the
// error "unsupported compression level: %q".
base::Result<Compression> CompressionFromString(std::string_view text);

// A codec's configuration record as its options see it. An option finds the setter it
// needs with dynamic_cast; a record without that setter is left as it is.
class Config {
 public:
  virtual ~Config() = default;
};
using EncoderConfig = Config*;
using DecoderConfig = Config*;

class CompressionSetter {
 public:
  virtual ~CompressionSetter() = default;
  virtual void SetCompression(Compression c) = 0;
};
class BlockSizeSetter {
 public:
  virtual ~BlockSizeSetter() = default;
  virtual void SetBlockSize(int size) = 0;
};
class ConcurrencySetter {
 public:
  virtual ~ConcurrencySetter() = default;
  virtual void SetConcurrency(int n) = 0;
};

class EncoderOption {
 public:
  virtual ~EncoderOption() = default;
  virtual void ConfigureEncoder(EncoderConfig cfg) const = 0;
};
class DecoderOption {
 public:
  virtual ~DecoderOption() = default;
  virtual void ConfigureDecoder(DecoderConfig cfg) const = 0;
};

// Applies the options in the order given.
void ApplyEncoderOptions(EncoderOptions opts, Config& cfg);
void ApplyDecoderOptions(DecoderOptions opts, Config& cfg);

// The options the codecs understand; a codec without the setting ignores it.
class CompressionOption final : public EncoderOption {
 public:
  explicit CompressionOption(Compression c) : c_(c) {}
  void ConfigureEncoder(EncoderConfig cfg) const override;

 private:
  Compression c_;
};
class BlockSizeOption final : public EncoderOption, public DecoderOption {
 public:
  explicit BlockSizeOption(int size) : size_(size) {}
  void ConfigureEncoder(EncoderConfig cfg) const override;
  void ConfigureDecoder(DecoderConfig cfg) const override;

 private:
  int size_;
};
class ConcurrencyOption final : public EncoderOption, public DecoderOption {
 public:
  explicit ConcurrencyOption(int n) : n_(n) {}
  void ConfigureEncoder(EncoderConfig cfg) const override;
  void ConfigureDecoder(DecoderConfig cfg) const override;

 private:
  int n_;
};

// A compression codec: one stream format.
class Encoding {
 public:
  virtual ~Encoding() = default;
  virtual encoding::Code Code() const = 0;
  // The codec's name.
  virtual std::string String() const = 0;
  // A decoder of the compressed stream r; a null r reads as an empty stream.
  virtual std::unique_ptr<Decoder> NewDecoder(base::Reader* r, DecoderOptions opts = {}) const = 0;
  // An encoder that writes the compressed stream to w; a null w discards it.
  virtual std::unique_ptr<Encoder> NewEncoder(base::StreamWriter* w, EncoderOptions opts = {}) const = 0;
};

// Reads decompressed bytes; the end of the stream is base::ErrEOF().
class Decoder : public base::Reader {
 public:
  virtual base::Error Close() = 0;
  // Starts over on another compressed stream.
  virtual void Reset(base::Reader* r) = 0;
};

// Takes bytes to compress. Flush pushes what it holds to the stream as far as the
// format allows; Close finishes the stream (after it, Write fails and a second Close
// succeeds; Reset opens the encoder again).
class Encoder : public base::StreamWriter {
 public:
  virtual base::Error Close() = 0;
  virtual base::Error Flush() = 0;
  // Starts a new compressed stream on w; what was not flushed to the old one is dropped.
  virtual void Reset(base::StreamWriter* w) = 0;
};

// Adds a codec under its code and its name. A code or a name that is already taken is
// a fault in the program: the process stops with "encoding with code %d already
// registered" or "encoding with name %q already registered" (exit status 2).
void Register(std::unique_ptr<const Encoding> e);

// The code of a codec name: "" and "none" give 0 (plain), a registered name its code
// (exactly, case included), any other name -1.
Code FromName(std::string_view name);

// A stream with nothing to read and that discards what is written (reported as
// written). It stands in for a missing stream.
class NullStream final : public base::Reader, public base::StreamWriter {
 public:
  base::Result<std::size_t> Read(char*, std::size_t) override { return {0, base::ErrEOF()}; }
  base::Result<std::size_t> Write(const char*, std::size_t n) override { return n; }
};
NullStream& DevNull();

}  // namespace felsward::encoding

template <>
struct fmt::formatter<felsward::encoding::Code> : fmt::formatter<std::string_view> {
  auto format(felsward::encoding::Code c, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(c.String(), ctx);
  }
};

template <>
struct fmt::formatter<felsward::encoding::Compression> : fmt::formatter<std::string_view> {
  auto format(felsward::encoding::Compression c, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(c.String(), ctx);
  }
};
