#include "tolvane/errors/errors.h"

#include <unordered_map>
#include <utility>

#include "base/context.h"
#include "base/io.h"
#include "base/startup.h"
#include "felsward/felsward.h"

namespace tolvane::errors {

Class::Class(std::string name) : name_(std::move(name)), full_(name_) {}

Class::Class(std::shared_ptr<const Class> parent, std::string name)
    : parent_(std::move(parent)), name_(std::move(name)) {
  full_ = parent_ ? name_ + " " + parent_->name_ : name_;
}

bool Class::Is(const base::Error& err) const {
  for (base::Error e = err; e; e = e.Unwrap()) {
    auto* ce = dynamic_cast<const ClassError*>(e.get());
    if (ce && ce->Of(this)) return true;
  }
  return false;
}

base::Error Class::Wrap(base::Error err) const {
  if (!err) return err;
  return base::Make<ClassError>(*this, std::move(err));
}

ClassError::ClassError(const Class& cls, base::Error cause) : full_(cls.full()), cause_(std::move(cause)) {
  for (const Class* c = &cls; c; c = c->parent()) lineage_.push_back(c);
}

bool ClassError::Of(const Class* cls) const {
  for (const Class* c : lineage_) {
    if (c == cls) return true;
  }
  return false;
}

Family NewFamily(std::string rootName) {
  Family f;
  f.root = std::make_shared<const Class>(std::move(rootName));
  f.marshal = std::make_shared<const Class>(f.root, "marshal");
  f.unmarshal = std::make_shared<const Class>(f.root, "unmarshal");
  f.validate = std::make_shared<const Class>(f.root, "validate");
  return f;
}

namespace {

struct Known {
  // Holds the errors so the keys stay the addresses of live objects.
  std::unordered_map<const base::ErrorBase*, std::pair<base::Error, std::string_view>> byIdentity;
};
Known* known;
base::Error errNotFound;
base::Error errCorrupted;

void Fill(Known& table) {
  auto add = [&table](const base::Error& e, std::string_view name) {
    table.byIdentity.emplace(e.get(), std::pair(e, name));
  };
  add(base::ErrCanceled(), "cancel");
  add(base::ErrEOF(), "EOF");
  add(base::ErrClosedPipe(), "closed-pipe");
  add(base::ErrNoProgress(), "no-progress");
  add(base::ErrShortBuffer(), "short-buffer");
  add(base::ErrShortWrite(), "short-write");
  add(base::ErrUnexpectedEOF(), "unexpected-EOF");
}

}  // namespace

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    felsward::Init();
    errNotFound = felsward::ErrNotFound();
    errCorrupted = felsward::ErrCorrupted();
    static Known table;
    Fill(table);
    known = &table;
  });
}

std::optional<std::string_view> ShortName(const base::Error& err) {
  Init();
  if (!err) return std::nullopt;
  auto it = known->byIdentity.find(err.get());
  if (it == known->byIdentity.end()) return std::nullopt;
  return it->second.second;
}

const base::Error& ErrNotFound() {
  Init();
  return errNotFound;
}

const base::Error& ErrCorrupted() {
  Init();
  return errCorrupted;
}

}  // namespace tolvane::errors
