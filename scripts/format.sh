#!/usr/bin/env bash
# One code style for the whole tree (.clang-format, Debian's clang-format):
#   scripts/format.sh           formats every C++ source in place
#   scripts/format.sh --check   lists the files that are not formatted and fails
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.hpp' '*.cc')
if [ "${1:-}" = --check ]; then
  bad=()
  for f in "${files[@]}"; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
  done
  if [ ${#bad[@]} -gt 0 ]; then
    printf 'not formatted (scripts/format.sh fixes it): %s\n' "${bad[@]}" >&2
    exit 1
  fi
  echo "=== format: ${#files[@]} files formatted"
else
  clang-format -i "${files[@]}"
fi
