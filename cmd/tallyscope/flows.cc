#include "cmd/tallyscope/flows.h"

namespace tallyscope {

void splitJobPath(std::string_view text, std::vector<std::string>* parts) {
  if (text == ".") return;
  for (;;) {
    auto cut = text.find(':');
    parts->emplace_back(text.substr(0, cut));
    if (cut == std::string_view::npos) return;
    text.remove_prefix(cut + 1);
  }
}

jobFields jobFieldsOf(const flows& path) {
  jobFields f;
  if (path.size() > 0) f.JobType = path[0];
  if (path.size() > 1) f.JobName = path[1];
  if (path.size() > 2) f.Flows.emplace(path.begin() + 2, path.end());
  return f;
}

}  // namespace tallyscope
