#include "tolvane/internal/fastitoa/fastitoa.h"

#include "base/startup.h"

namespace tolvane::internal::fastitoa {
namespace {
using Texts = std::array<std::string, 602>;
Texts* table;

void Fill() {
  static Texts texts;
  for (int i = -1; i <= 600; i++) texts[static_cast<std::size_t>(i + 1)] = std::to_string(i);
  table = &texts;
}
}  // namespace

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    Fill();
  });
}

const std::array<std::string, 602>& Table() {
  Init();
  return *table;
}

}  // namespace tolvane::internal::fastitoa
