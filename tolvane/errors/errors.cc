/*
 * Error classes are linked to their parents by shared pointers. Wrap builds a ClassError that
 * copies the class's full name and the addresses of the class and each ancestor. Is walks an
 * error's Unwrap chain and asks each ClassError whether that lineage holds the class. ShortName
 * maps well-known platform errors to short names through a table built on first use and keyed by
 * object address. Init runs the base and storage start-ups once, and the two storage errors are
 * returned as the storage library's own values.
 */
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
  // Only the parent's own name is used: "x" under "marshal" under "job" becomes "x marshal", not
  // "x marshal job".
  full_ = parent_ ? name_ + " " + parent_->name_ : name_;
}

bool Class::Is(const base::Error& err) const {
  // Every link of the cause chain is checked, so a ClassError buried under other wrappers still
  // matches; the loop ends at the first empty error.
  for (base::Error e = err; e; e = e.Unwrap()) {
    auto* ce = dynamic_cast<const ClassError*>(e.get());
    if (ce && ce->Of(this)) return true;
  }
  return false;
}

base::Error Class::Wrap(base::Error err) const {
  // An empty error stays empty, so wrapping a success produces no error.
  if (!err) return err;
  return base::Make<ClassError>(*this, std::move(err));
}

ClassError::ClassError(const Class& cls, base::Error cause) : full_(cls.full()), cause_(std::move(cause)) {
  // Pointers are only compared later, never dereferenced, which lets the error outlive a
  // short-lived class.
  for (const Class* c = &cls; c; c = c->parent()) lineage_.push_back(c);
}

bool ClassError::Of(const Class* cls) const {
  for (const Class* c : lineage_) {
    // Matching is by identity, so two distinct classes with the same names never match each other.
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

// The short names of well-known errors, by the identity of the error objects (each
// entry holds its error, so the keys stay the addresses of live objects).
using KnownErrors = std::unordered_map<const base::ErrorBase*, std::pair<base::Error, std::string_view>>;

const KnownErrors& Known() {
  // Built on first call; static initialisation makes concurrent first calls wait for the single
  // build.
  static const KnownErrors table = [] {
    KnownErrors t;
    // Each entry keeps a copy of its error, holding the object alive so its address stays a valid
    // key.
    auto add = [&t](const base::Error& e, std::string_view name) { t.emplace(e.get(), std::pair(e, name)); };
    add(base::ErrCanceled(), "cancel");
    add(base::ErrEOF(), "EOF");
    add(base::ErrClosedPipe(), "closed-pipe");
    add(base::ErrNoProgress(), "no-progress");
    add(base::ErrShortBuffer(), "short-buffer");
    add(base::ErrShortWrite(), "short-write");
    add(base::ErrUnexpectedEOF(), "unexpected-EOF");
    return t;
  }();
  return table;
}

}  // namespace

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    felsward::Init();
  });
}

std::optional<std::string_view> ShortName(const base::Error& err) {
  if (!err) return std::nullopt;
  const KnownErrors& known = Known();
  // Lookup is by address only, so another error with the same text, or a wrapper around a known
  // error, misses.
  auto it = known.find(err.get());
  if (it == known.end()) return std::nullopt;
  return it->second.second;
}

const base::Error& ErrNotFound() { return felsward::ErrNotFound(); }

const base::Error& ErrCorrupted() { return felsward::ErrCorrupted(); }

}  // namespace tolvane::errors
