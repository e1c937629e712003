#include "felsward/encoding/snappy/snappy.h"

#include <snappy.h>

#include "felsward/encoding/adapter.h"
#include "felsward/encoding/s2/framing.h"

namespace felsward::encoding::snappy {

const base::Error& ErrCorrupt() {
  static const base::Error e = base::New("snappy: corrupt input");
  return e;
}

namespace {

base::Result<s2::BlockHeader> Header(std::string_view block) {
  std::size_t n;
  if (!::snappy::GetUncompressedLength(block.data(), block.size(), &n)) {
    return base::Errorf("{}: block of {} bytes has no readable length", base::Wrap(ErrCorrupt()), block.size());
  }
  return s2::BlockHeader{n, 0};
}

base::Error Decode(std::string_view block, char* dst, std::size_t n) {
  if (::snappy::RawUncompress(block.data(), block.size(), dst)) return {};
  return base::Errorf("{}: block of {} bytes does not decode to the {} it announces", base::Wrap(ErrCorrupt()),
                      block.size(), n);
}

std::size_t Encode(char* dst, std::string_view src, s2::Level) {
  std::size_t n;
  ::snappy::RawCompress(src.data(), src.size(), dst, &n);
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
      .maxEncodedLen = ::snappy::MaxCompressedLength,
      .encode = Encode,
      .savingShift = 3,
  };
  return f;
}

}  // namespace

std::unique_ptr<Decoder> Encoding::NewDecoder(base::Reader* r, DecoderOptions) const {
  return std::make_unique<s2::Reader>(Format(), r, kBlockSize);
}

std::unique_ptr<Encoder> Encoding::NewEncoder(base::StreamWriter* w, EncoderOptions) const {
  return std::make_unique<s2::Writer>(Format(), w, kBlockSize, s2::Level::kDefault);
}

void Init() { RegisterOnce<Encoding>(); }

}  // namespace felsward::encoding::snappy
