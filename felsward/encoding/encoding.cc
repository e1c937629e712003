/*
 * Implements the process-wide codec registry and the Code and Compression value types around it.
 * Register fills two tables, by code and by name, under one exclusive lock; FromName and Find read
 * them under a shared lock. Every Code operation resolves through Find, which falls back to a
 * prebuilt invalid codec whose decoder and encoder fail each Read or Write with the code in the
 * message. Options reach a codec's configuration record through ApplyEncoderOptions or
 * ApplyDecoderOptions, and each option acts only when the record implements its setter.
 */
#include "felsward/encoding/encoding.h"

#include <array>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "base/log.h"
#include "base/quote.h"

namespace felsward::encoding {
namespace {

class invalidDecoder final : public Decoder {
 public:
  explicit invalidDecoder(encoding::Code code) : code_(code) {}
  base::Result<std::size_t> Read(char*, std::size_t) override {
    // Returns no bytes and an error naming the numeric code, e.g. "invalid decoder: 7"; Close and
    // Reset do nothing and report no error.
    return {0, base::Errorf("invalid decoder: {}", code_.value())};
  }
  base::Error Close() override { return {}; }
  void Reset(base::Reader*) override {}

 private:
  encoding::Code code_;
};

class invalidEncoder final : public Encoder {
 public:
  explicit invalidEncoder(encoding::Code code) : code_(code) {}
  base::Result<std::size_t> Write(const char*, std::size_t) override {
    return {0, base::Errorf("invalid encoding: {}", code_.value())};
  }
  base::Error Close() override { return {}; }
  base::Error Flush() override { return {}; }
  void Reset(base::StreamWriter*) override {}

 private:
  encoding::Code code_;
};

// Stands in for a code with no codec registered under it.
class invalidEncoding final : public Encoding {
 public:
  invalidEncoding() = default;
  explicit invalidEncoding(encoding::Code code) : code_(code) {}
  encoding::Code Code() const override { return code_; }
  std::string String() const override { return "invalid"; }
  std::unique_ptr<Decoder> NewDecoder(base::Reader*, DecoderOptions) const override {
    return std::make_unique<invalidDecoder>(code_);
  }
  std::unique_ptr<Encoder> NewEncoder(base::StreamWriter*, EncoderOptions) const override {
    return std::make_unique<invalidEncoder>(code_);
  }

 private:
  encoding::Code code_;
};

// Both maps under one lock, so that no lookup sees a codec under one key and not yet
// under the other. Never destroyed: codecs may be looked up while the process exits.
struct Registry {
  std::shared_mutex mu;
  // Indexed by Registry::Slot; a null entry means no codec holds that code.
  std::array<const Encoding*, 256> byCode{};
  // std::less<> lets FromName search with a string_view without building a string.
  std::map<std::string, const Encoding*, std::less<>> byName;
  // One invalid codec per possible code, so Find can return a reference that outlives the call.
  std::array<invalidEncoding, 256> invalid;

  Registry() {
    // Entry i holds code i-128, matching Slot: Code(7) lands at slot 135, and invalid[135] reports
    // code 7.
    for (int i = 0; i < 256; i++) invalid[i] = invalidEncoding(encoding::Code(static_cast<std::int8_t>(i - 128)));
  }
  // Maps the int8 codes -128..127 onto 0..255; e.g. Code(-1) goes to slot 127.
  static std::size_t Slot(encoding::Code c) { return static_cast<std::size_t>(c.value() + 128); }
};

Registry& registry() {
  // Created on first use, so registrations made by start-up code in other files find it ready.
  static Registry* r = new Registry();
  return *r;
}

const Encoding& Find(encoding::Code code) {
  Registry& r = registry();
  std::shared_lock lock(r.mu);
  const Encoding* e = r.byCode[Registry::Slot(code)];
  // The reference stays valid after the lock is released because entries are never removed or
  // freed.
  return e ? *e : r.invalid[Registry::Slot(code)];
}

}  // namespace

void Register(std::unique_ptr<const Encoding> e) {
  if (!e) base::Fatal("encoding: Register of no codec");
  const encoding::Code code = e->Code();
  const std::string name = e->String();
  Registry& r = registry();
  std::string stop;
  {
    std::unique_lock lock(r.mu);
    // The code is checked before the name, so a codec that clashes on both is reported by its
    // code.
    if (r.byCode[Registry::Slot(code)]) {
      stop = fmt::format("encoding with code {} already registered", code.value());
    } else if (r.byName.contains(name)) {
      stop = fmt::format("encoding with name {} already registered", base::Quote(name));
    } else {
      const Encoding* p = e.release();  // the registry keeps its codecs for good
      r.byCode[Registry::Slot(code)] = p;
      r.byName.emplace(name, p);
    }
  }
  // Stopped outside the lock: exit handlers may still look codecs up.
  if (!stop.empty()) base::Fatal(stop);
}

Code FromName(std::string_view name) {
  // These two names give code 0 without consulting the registry.
  if (name.empty() || name == "none") return Code(0);
  Registry& r = registry();
  std::shared_lock lock(r.mu);
  auto it = r.byName.find(name);
  return it == r.byName.end() ? kUnregistered : it->second->Code();
}

std::string Code::String() const { return Find(*this).String(); }

std::unique_ptr<Decoder> Code::NewDecoder(base::Reader* r, DecoderOptions opts) const {
  return Find(*this).NewDecoder(r, opts);
}

std::unique_ptr<Encoder> Code::NewEncoder(base::StreamWriter* w, EncoderOptions opts) const {
  return Find(*this).NewEncoder(w, opts);
}

base::Error Code::MarshalText(std::string* out) const {
  *out = String();
  return {};
}

base::Error Code::UnmarshalText(std::string_view text) {
  *this = FromName(text);
  return {};
}

Code::operator const Encoding&() const { return Find(*this); }

namespace {
constexpr std::string_view kCompressionNames[] = {"default", "faster", "better", "best"};
}

std::string Compression::String() const {
  // Only 0..3 have names; e.g. Compression(4) prints compression(4).
  if (v_ >= 0 && v_ < static_cast<int>(std::size(kCompressionNames))) return std::string(kCompressionNames[v_]);
  return fmt::format("compression({})", v_);
}

base::Error Compression::MarshalText(std::string* out) const {
  *out = String();
  return {};
}

base::Error Compression::UnmarshalText(std::string_view text) {
  auto [c, err] = CompressionFromString(text);
  if (err) return err;
  *this = c;
  return {};
}

base::Result<Compression> CompressionFromString(std::string_view text) {
  for (std::size_t i = 0; i < std::size(kCompressionNames); i++) {
    if (text == kCompressionNames[i]) return Compression(static_cast<int>(i));
  }
  // The -1 value comes with the error; UnmarshalText discards both and keeps its old level.
  return {Compression(-1), base::Errorf("unsupported compression level: {}", base::Quote(text))};
}

void ApplyEncoderOptions(EncoderOptions opts, Config& cfg) {
  // Options run in list order, so a later option for the same setting overwrites an earlier one.
  for (const auto& o : opts) o->ConfigureEncoder(&cfg);
}

void ApplyDecoderOptions(DecoderOptions opts, Config& cfg) {
  for (const auto& o : opts) o->ConfigureDecoder(&cfg);
}

namespace {
template <class Setter, class Value>
void Set(Config* cfg, Value v, void (Setter::*set)(Value)) {
  // A record without the setter is skipped: no error and no change.
  if (auto* s = dynamic_cast<Setter*>(cfg)) (s->*set)(v);
}
}  // namespace

void CompressionOption::ConfigureEncoder(EncoderConfig cfg) const { Set(cfg, c_, &CompressionSetter::SetCompression); }
void BlockSizeOption::ConfigureEncoder(EncoderConfig cfg) const { Set(cfg, size_, &BlockSizeSetter::SetBlockSize); }
void BlockSizeOption::ConfigureDecoder(DecoderConfig cfg) const { Set(cfg, size_, &BlockSizeSetter::SetBlockSize); }
void ConcurrencyOption::ConfigureEncoder(EncoderConfig cfg) const { Set(cfg, n_, &ConcurrencySetter::SetConcurrency); }
void ConcurrencyOption::ConfigureDecoder(DecoderConfig cfg) const { Set(cfg, n_, &ConcurrencySetter::SetConcurrency); }

NullStream& DevNull() {
  // Allocated once and never destroyed, like the registry.
  static NullStream* s = new NullStream();
  return *s;
}

}  // namespace felsward::encoding
