#!/usr/bin/env bash
# Checks that includes go only downward:
#   base/                                includes nothing outside base/
#   encoding/, simd/, felsward/, tracing/, list/ include nothing from tolvane/, cli/ or cmd/
#   tolvane/, cli/                       include nothing from cmd/ (libraries, not programs)
#   cmd/<program>/                       includes nothing of another program's folder
# Prints every offending include as file:line, the include and the rule, and fails when
# there is one.
#   scripts/check-layers.sh            # this checkout
#   scripts/check-layers.sh DIR        # another tree laid out the same way
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

dirs=()
for d in base encoding simd felsward tracing list tolvane cli cmd; do
  [ -d "$d" ] && dirs+=("$d")
done
[ ${#dirs[@]} -eq 0 ] && exit 0

find "${dirs[@]}" -type f \( -name '*.h' -o -name '*.cc' -o -name '*.inc' \) -print0 |
  { xargs -0 grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"' || true; } |
  awk '
    {
      file = $0; sub(/:.*/, "", file)
      rest = substr($0, length(file) + 2); line = rest; sub(/:.*/, "", line)
      text = substr(rest, length(line) + 2)
      inc = text; sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
      rule = ""
      if (file ~ /^base\//) {
        if (inc !~ /^base\//) rule = "base/ includes nothing outside base/"
      } else if (file ~ /^(encoding|simd|felsward|tracing|list)\//) {
        if (inc ~ /^(tolvane|cli|cmd)\//) rule = "encoding/, simd/, felsward/, tracing/ and list/ include nothing from tolvane/, cli/ or cmd/"
      } else if (file ~ /^(tolvane|cli)\//) {
        if (inc ~ /^cmd\//) rule = "libraries include nothing from cmd/"
      } else if (file ~ /^cmd\/[^\/]+\//) {
        split(file, part, "/")
        if (inc ~ /^cmd\// && index(inc, "cmd/" part[2] "/") != 1) rule = "a program includes nothing of another program"
      }
      if (rule != "") {
        gsub(/^[[:space:]]+/, "", text)
        printf "%s:%s: %s: %s\n", file, line, text, rule
        bad = 1
      }
    }
    END { exit bad }
  ' >&2
