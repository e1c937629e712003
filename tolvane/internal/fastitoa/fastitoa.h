// Start-up of fastitoa: the decimal texts of the integers -1 to 600, made once.
#pragma once

#include <array>
#include <string>

namespace tolvane::internal::fastitoa {

void Init();

// Entry i + 1 holds the text of i, for i from -1 to 600.
const std::array<std::string, 602>& Table();

}  // namespace tolvane::internal::fastitoa
