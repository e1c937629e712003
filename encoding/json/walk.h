// A strict forward reader of JSON text, for fast paths that decode one expected shape
// of value without building a tree. Each step reads one expected piece and says
// whether it found it; on anything else (another kind of value, text that is no valid
// JSON) it returns false, and the caller then decodes the whole text with the codec
// instead, which gives the codec's own results and errors.
//
//   Walker w(text);
//   if (!w.Take('{')) return slowPath();
//   for (int more = w.Next('}', true); more > 0; more = w.Next('}', false)) {
//     std::string_view key;
//     if (!w.String(&key, &scratch) || !w.Take(':')) return slowPath();
//     ...
//   }
//
// Strings read as the codec decodes them: escapes resolved, invalid UTF-8 replaced.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace encoding::json {

class Walker {
 public:
  explicit Walker(std::string_view text) : in_(text) {}

  // White space, then c: consumed, true. Otherwise false, nothing consumed.
  bool Take(char c);
  // White space, then the word ("null", "true", "false"): consumed, true.
  bool TakeWord(std::string_view word);
  // After a container's opening bracket (first) or after one of its elements: 1 when an
  // element follows (its ',' consumed when not first), 0 when the container ends (close
  // consumed), -1 for anything else.
  int Next(char close, bool first);
  // White space, then a well-formed string token: *token is its text, quotes and escapes
  // as they are.
  bool RawString(std::string_view* token);
  // White space, then a string, decoded: *out views its content in the text when that is
  // its own decoded form, or else holds the decoding, made in *scratch.
  bool String(std::string_view* out, std::string* scratch);
  // Only white space is left.
  bool AtEnd();

 private:
  void SkipSpace();

  std::string_view in_;
  std::size_t pos_ = 0;
};

}  // namespace encoding::json
