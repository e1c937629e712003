#include "tolvane/job/ordering/queue_key.h"

#include <array>

#include "base/hex.h"

namespace tolvane::job::ordering {

std::string QueueKey::String() const {
  if (IsZero()) return {};
  std::string s;
  s.reserve(JobType.size() + JobName.size() + Flows.size() + QueueName.size() + 3);
  s.append(JobType).append("/").append(JobName).append("/").append(Flows).append("/").append(QueueName);
  return s;
}

namespace {

bool IsHex(char c) { return base::hex::DigitValue(static_cast<unsigned char>(c)) >= 0; }

// True when text, written between double quotes as it is, forms a valid JSON string
// that holds an escape sequence: a JSON reader would see other parts than the key's.
bool ReadsAsOtherText(std::string_view text) {
  bool escape = false;
  for (std::size_t i = 0; i < text.size(); i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c < 0x20) return false;  // invalid: the codec refuses it
    if (c != '\\') continue;
    if (i + 1 == text.size()) return false;
    char n = text[++i];
    if (n == 'u') {
      if (i + 4 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2]) || !IsHex(text[i + 3]) ||
          !IsHex(text[i + 4])) {
        return false;
      }
      i += 4;
    } else if (std::string_view("\"\\/bfnrt").find(n) == std::string_view::npos) {
      return false;
    }
    escape = true;
  }
  return escape;
}

}  // namespace

base::Error QueueKey::MarshalJSON(std::string* out) const {
  std::string text = String();
  // Parts go out without escaping. A part with a double quote or a control character
  // makes the text invalid JSON, which the codec refuses; a backslash can instead form
  // a valid escape that would send a different key, so that is refused here.
  if (text.find('\\') != std::string::npos && ReadsAsOtherText(text)) {
    return base::Errorf("invalid QueueKey: {}: a backslash in a part has no JSON form", text);
  }
  out->push_back('"');
  out->append(text);
  out->push_back('"');
  return {};
}

base::Error QueueKey::UnmarshalJSON(std::string_view raw) {
  if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return base::Errorf("invalid QueueKey: {}", raw);
  std::string_view text = raw.substr(1, raw.size() - 2);
  if (text.empty()) {
    *this = QueueKey{};
    return {};
  }
  auto parts = SplitQueueKey(text);
  if (!parts) return base::Errorf("invalid QueueKey: {}", raw);
  JobType = (*parts)[0];
  JobName = (*parts)[1];
  Flows = (*parts)[2];
  QueueName = (*parts)[3];
  return {};
}

std::optional<std::array<std::string_view, 4>> SplitQueueKey(std::string_view text) {
  std::array<std::string_view, 4> parts;
  for (std::size_t n = 0; n < 3; n++) {
    auto cut = text.find('/');
    if (cut == std::string_view::npos) return std::nullopt;
    parts[n] = text.substr(0, cut);
    text.remove_prefix(cut + 1);
  }
  if (text.find('/') != std::string_view::npos) return std::nullopt;
  parts[3] = text;
  return parts;
}

}  // namespace tolvane::job::ordering
