/*
 * Builds once a table of decimal texts for -1 through 600, stored one slot past each value; Init
 * forces it during start-up.
 */
#include "tolvane/internal/fastitoa/fastitoa.h"

#include "base/startup.h"

namespace tolvane::internal::fastitoa {
namespace {
using Texts = std::array<std::string, 602>;

Texts Fill() {
  Texts texts;
  // Slot i + 1 holds i: -1 goes to slot 0, 600 to slot 601.
  for (int i = -1; i <= 600; i++) texts[static_cast<std::size_t>(i + 1)] = std::to_string(i);
  return texts;
}
}  // namespace

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    Table();
  });
}

const std::array<std::string, 602>& Table() {
  static const Texts texts = Fill();
  return texts;
}

}  // namespace tolvane::internal::fastitoa
