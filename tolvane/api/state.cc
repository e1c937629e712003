// The State records are plain described records; this unit keeps their header
// compiling on its own.
#include "tolvane/api/state.h"
