#include "felsward/encoding/snappy/snappy.h"

#include <dlfcn.h>
#include <snappy-c.h>

#include "felsward/encoding/adapter.h"
#include "felsward/encoding/s2/framing.h"

namespace felsward::encoding::snappy {

const base::Error& ErrCorrupt() {
  static const base::Error e = base::New("snappy: corrupt input");
  return e;
}

namespace {

constexpr const char* kLibrary = "libsnappy.so.1";

// libsnappy's block functions, loaded at the first decoder or encoder (as base/http
// loads libcurl): the programs, which only register the codec, load nothing for it, and
// the shared library compresses three times as fast as Debian's archive of it.
struct Library {
  decltype(&snappy_compress) compress = nullptr;
  decltype(&snappy_uncompress) uncompress = nullptr;
  decltype(&snappy_uncompressed_length) uncompressedLength = nullptr;
  decltype(&snappy_max_compressed_length) maxCompressedLength = nullptr;
  base::Error err;  // why the library could not be used
};

Library Load() {
  Library l;
  void* handle = dlopen(kLibrary, RTLD_LAZY | RTLD_LOCAL);  // kept for the whole process
  if (handle == nullptr) {
    const char* why = dlerror();
    l.err = base::Errorf("snappy: loading {}: {}", kLibrary, why != nullptr ? why : "unknown reason");
    return l;
  }
  const char* missing = nullptr;
  auto get = [&](auto& fn, const char* name) {
    if (void* sym = dlsym(handle, name)) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(sym);
    } else if (missing == nullptr) {
      missing = name;
    }
  };
  get(l.compress, "snappy_compress");
  get(l.uncompress, "snappy_uncompress");
  get(l.uncompressedLength, "snappy_uncompressed_length");
  get(l.maxCompressedLength, "snappy_max_compressed_length");
  if (missing != nullptr) l.err = base::Errorf("snappy: loading {}: no symbol {}", kLibrary, missing);
  return l;
}

// Loaded once for the whole process; the functions are only called when err is empty.
const Library& Lib() {
  static const Library l = Load();
  return l;
}

base::Result<s2::BlockHeader> Header(std::string_view block) {
  std::size_t n;
  if (Lib().uncompressedLength(block.data(), block.size(), &n) != SNAPPY_OK) {
    return base::Errorf("{}: block of {} bytes has no readable length", base::Wrap(ErrCorrupt()), block.size());
  }
  return s2::BlockHeader{n, 0};
}

base::Error Decode(std::string_view block, char* dst, std::size_t n) {
  std::size_t got = n;
  if (Lib().uncompress(block.data(), block.size(), dst, &got) == SNAPPY_OK && got == n) return {};
  return base::Errorf("{}: block of {} bytes does not decode to the {} it announces", base::Wrap(ErrCorrupt()),
                      block.size(), n);
}

std::size_t MaxEncodedLen(std::size_t n) { return Lib().maxCompressedLength(n); }

std::size_t Encode(char* dst, std::string_view src, s2::Level) {
  std::size_t n = MaxEncodedLen(src.size());
  // Only a destination shorter than that fails; the writer's is not.
  base::Ignore(Lib().compress(src.data(), src.size(), dst, &n));
  return n;
}

const s2::Format& Format() {
  static const s2::Format f{
      .name = "snappy",
      .magic = s2::kSnappyMagic,
      .readsSnappy = false,
      .corrupt = ErrCorrupt,
      .header = Header,
      .decode = Decode,
      .maxEncodedLen = MaxEncodedLen,
      .encode = Encode,
      .savingShift = 3,
  };
  return f;
}

}  // namespace

std::unique_ptr<Decoder> Encoding::NewDecoder(base::Reader* r, DecoderOptions) const {
  auto d = std::make_unique<s2::Reader>(Format(), r, kBlockSize);
  if (Lib().err) d->Fail(Lib().err);
  return d;
}

std::unique_ptr<Encoder> Encoding::NewEncoder(base::StreamWriter* w, EncoderOptions) const {
  auto e = std::make_unique<s2::Writer>(Format(), w, kBlockSize, s2::Level::kDefault);
  if (Lib().err) e->Fail(Lib().err);
  return e;
}

void Init() { RegisterOnce<Encoding>(); }

}  // namespace felsward::encoding::snappy
