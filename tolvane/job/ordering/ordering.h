// Start-up of the ordering package (it has none of its own beyond the packages it uses).
#pragma once

namespace tolvane::job::ordering {

void Init();

}  // namespace tolvane::job::ordering
