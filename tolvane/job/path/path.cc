/*
 * Splits job-path text at each colon and joins parts back with colons. Join gives back the text
 * Decode was given, for every text except ".", which Decode treats as "keep as is".
 */
#include "tolvane/job/path/path.h"

namespace tolvane::job::path {

void Decode(std::string_view text, std::vector<std::string>* parts) {
  if (text == ".") return;
  parts->clear();
  for (;;) {
    auto cut = text.find(':');
    parts->emplace_back(text.substr(0, cut));
    if (cut == std::string_view::npos) return;
    text.remove_prefix(cut + 1);
  }
}

std::string Join(const std::vector<std::string>& parts) {
  std::string s;
  for (std::size_t i = 0; i < parts.size(); i++) {
    if (i > 0) s.push_back(':');
    s.append(parts[i]);
  }
  return s;
}

}  // namespace tolvane::job::path
