// Error classes, short names of well-known errors, and the storage errors that the
// service recognises by identity.
//
// Classes are made at start-up and immutable afterwards, like the errors they make: safe
// to share between threads.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tolvane::errors {

void Init();

// A named class of errors. A root's full name is its name; a child's is its name, a
// blank and the parent's name ("validate" under "job" is "validate job").
class Class {
 public:
  explicit Class(std::string name);
  Class(std::shared_ptr<const Class> parent, std::string name);

  const Class* parent() const { return parent_.get(); }
  const std::string& name() const { return name_; }
  const std::string& full() const { return full_; }

  // The full name.
  std::string Error() const { return full_; }
  std::string Type() const { return full_; }
  // True when err or one of its causes was made by Wrap of this class or of a class
  // below it.
  bool Is(const base::Error& err) const;
  // err marked as of this class: "<full>: <err>", err stays reachable; empty stays empty.
  base::Error Wrap(base::Error err) const;

 private:
  std::shared_ptr<const Class> parent_;
  std::string name_;
  std::string full_;
};

// A root class with its children "marshal", "unmarshal" and "validate", made in that
// order: the classes of a package's records.
struct Family {
  std::shared_ptr<const Class> root, marshal, unmarshal, validate;
};
Family NewFamily(std::string rootName);

// The error that Class::Wrap makes. It keeps its own copy of the class's full name and
// the identities of the class and its ancestors, so it may outlive the class.
class ClassError : public base::ErrorBase {
 public:
  ClassError(const Class& cls, base::Error cause);
  std::string Message() const override { return full_ + ": " + cause_.Text(); }
  base::Error Unwrap() const override { return cause_; }
  // The class that made the error, or one of its ancestors.
  bool Of(const Class* cls) const;

 private:
  std::string full_;
  std::vector<const Class*> lineage_;
  base::Error cause_;
};

// The short name of a well-known platform error ("EOF", "cancel", ...), matched by the
// error's identity; nullopt for any other error, even one with the same text.
std::optional<std::string_view> ShortName(const base::Error& err);

// The storage library's "not found" and "corrupted" values themselves.
const base::Error& ErrNotFound();
const base::Error& ErrCorrupted();

}  // namespace tolvane::errors
