// The framing of S2 and snappy streams: a sequence of chunks, each a type byte, a 3-byte
// little-endian length and that many bytes.
//
//   0xff        stream identifier: 6 bytes, "S2sTwO" (S2) or "sNaPpY" (snappy); first in
//               every stream, and again where streams are joined
//   0x00        compressed data: the masked CRC-32C of the uncompressed bytes (4 bytes,
//               little-endian), then one block
//   0x01        uncompressed data: the masked CRC-32C, then the bytes
//   0x02-0x7f   reserved, not skippable: an error
//   0x80-0xfe   skippable (0xfe is padding): skipped
//
// Reader and Writer work for either format; the Format record supplies the block codec,
// the identifier and the name that starts error texts. They are the codecs' decoders
// and encoders. A Reader or a Writer serves one task at a time and borrows its stream
// until the next Reset or its own end.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/io.h"
#include "base/result.h"
#include "felsward/encoding/encoding.h"
#include "felsward/encoding/s2/block.h"

namespace felsward::encoding::s2 {

inline constexpr unsigned char kChunkCompressed = 0x00;
inline constexpr unsigned char kChunkUncompressed = 0x01;
inline constexpr unsigned char kChunkPadding = 0xfe;
inline constexpr unsigned char kChunkStreamIdentifier = 0xff;
inline constexpr std::size_t kChunkHeaderLen = 4;
inline constexpr std::size_t kChecksumLen = 4;
inline constexpr std::string_view kS2Magic = "S2sTwO";
inline constexpr std::string_view kSnappyMagic = "sNaPpY";

// One stream format: its identifier, its block codec and how errors name it.
struct Format {
  std::string_view name;   // starts error texts: "s2", "snappy"
  std::string_view magic;  // the identifier the writer writes
  bool readsSnappy;        // the reader also takes snappy's identifier
  const base::Error& (*corrupt)();
  base::Result<BlockHeader> (*header)(std::string_view block);
  base::Error (*decode)(std::string_view block, char* dst, std::size_t n);
  std::size_t (*maxEncodedLen)(std::size_t n);
  std::size_t (*encode)(char* dst, std::string_view src, Level level);
  // A block is stored compressed only when it saves more than 1/2^savingShift of the
  // bytes.
  int savingShift;
};

// S2: blocks of this package, snappy streams read too.
const Format& S2Format();

// A buffer that grows to the largest size asked of it, without zero-filling.
class Buffer {
 public:
  // Room for n bytes; what the buffer held is lost when it grows.
  char* Get(std::size_t n);
  // Room for n bytes, keeping the first `keep` bytes; grows to at least twice its size,
  // up to most (n <= most), so that a stream of small writes costs few copies.
  char* Grow(std::size_t n, std::size_t keep, std::size_t most);

 private:
  std::unique_ptr<char[]> p_;
  std::size_t cap_ = 0;
};

// Reads the uncompressed bytes of a stream. An empty stream reads as the end at once. A
// block that decodes to more than maxBlock bytes, a bad checksum, a first chunk that is
// not a stream identifier, a reserved chunk type and a chunk cut short (an error whose
// cause is base::ErrUnexpectedEOF()) are errors, kept for every later Read until Reset.
// Close does nothing.
class Reader final : public Decoder {
 public:
  Reader(const Format& f, base::Reader* r, std::size_t maxBlock);

  base::Result<std::size_t> Read(char* buf, std::size_t n) override;
  base::Error Close() override { return {}; }
  // Starts over on another stream, keeping the buffers and a Fail error.
  void Reset(base::Reader* r) override;
  // Makes every Read fail with err (a setting out of range), also after Reset.
  void Fail(base::Error err);

 private:
  // Reads chunks until one has data: decoded into buf when it fits in its n bytes (the
  // count is returned), else into out_.
  base::Result<std::size_t> NextChunk(char* buf, std::size_t n);
  base::Error ReadBody(char* dst, std::size_t len, std::size_t chunkLen);
  base::Error Skip(std::size_t len);
  base::Error Check(std::string_view data, std::uint32_t want);
  template <class... A>
  base::Error Corrupt(fmt::format_string<A...> f, A&&... args) const;

  const Format* f_;
  base::Reader* r_;
  std::size_t maxBlock_;
  Buffer in_, out_;
  std::size_t pos_ = 0, end_ = 0;  // what out_ holds for the caller
  bool started_ = false;           // a stream identifier was read
  base::Error err_, failed_;
};

// Writes a stream: bytes are gathered into blocks of blockSize bytes, each written as a
// chunk when it is full, on Flush and on Close. The stream identifier goes out with the
// first chunk, so a stream that was given nothing is empty. With a concurrency above 1,
// the full blocks of one Write are compressed that many at a time on threads of the
// writer's own, which Close (or the writer's end) ends; the chunks go out in order, and
// the same bytes as with one task. After Close, Write fails and Close succeeds; a failed
// stream write is kept and returned by every later call until Reset.
class Writer final : public Encoder {
 public:
  Writer(const Format& f, base::StreamWriter* w, std::size_t blockSize, Level level, int concurrency = 1);
  ~Writer() override;

  base::Result<std::size_t> Write(const char* p, std::size_t n) override;
  base::Error Flush() override;
  base::Error Close() override;
  // Starts a new stream on w; what was not flushed is dropped. A Fail error stays.
  void Reset(base::StreamWriter* w) override;
  // Makes every call fail with err (a setting out of range), also after Reset.
  void Fail(base::Error err);

 private:
  class Pool;

  // A chunk as written: what was encoded into a buffer, then the bytes of an
  // uncompressed chunk as they are (empty for a compressed one).
  struct Chunk {
    std::string_view head, data;
  };
  // The chunk of data, its head encoded into out after room for a stream identifier.
  Chunk EncodeChunk(std::string_view data, Buffer& out) const;
  // Writes chunk, after the stream identifier if it is the stream's first.
  base::Error Emit(Chunk chunk);
  // Encodes and writes the blocks of batch_, in parallel when there are several.
  base::Error WriteBatch();

  const Format* f_;
  base::StreamWriter* w_;
  std::size_t blockSize_;
  Level level_;
  std::size_t concurrency_;
  Buffer in_;
  std::vector<Buffer> outs_;             // one per task
  std::vector<std::string_view> batch_;  // full blocks to write, at most concurrency_
  std::unique_ptr<Pool> pool_;           // made for the first batch of several blocks
  std::size_t filled_ = 0;
  bool started_ = false, closed_ = false;
  base::Error err_, failed_;
};

}  // namespace felsward::encoding::s2
