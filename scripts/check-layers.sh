#!/usr/bin/env bash
# Checks every #include against the build graph, read from the tv_library, tv_program,
# tv_test, tv_fuzz and tv_bench calls of the CMakeLists.txt files (no configured build is
# needed; scripts/check-layers.py does the work). The layers, bottom up, by top-level folder:
#   base < simd < encoding < {tracing, felsward, list} < {cli, tolvane} < cmd
# Folders outside that order (testing/, tests/, bench/, fuzz/) stand above all of it.
# A file belongs to the targets that list it, or its .cc, in SOURCES; any other file to the
# first library of the nearest folder at or above its own with a CMakeLists.txt, or, when
# that folder has no library (bench/, fuzz/), to the folder's targets that compile it.
# Rules (headers from outside the tree are not looked at):
#   - a file includes only headers of its own targets and of their DEPS, transitively; a
#     test file (*_test.h, *_test.cc) is held to the DEPS of the tests that compile it
#   - a header under an internal/ folder is included only from its parent folder and below
#     it, and from tests, fuzz targets and benchmarks
#   - a lower layer includes nothing of a higher one, and lists none of its targets in DEPS
#   - cmd/<program>/ includes nothing of another program's folder
# Prints every offending include (or DEPS entry) as file:line, the include and the rule,
# and fails when there is one.
#   scripts/check-layers.sh            # this checkout
#   scripts/check-layers.sh DIR        # another tree laid out the same way
set -euo pipefail
exec python3 "$(dirname "$0")/check-layers.py" "$0" "${1:-$(dirname "$0")/..}"
