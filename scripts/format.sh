#!/usr/bin/env bash
# Formats the project's C++ sources with clang-format and the checked-in .clang-format.
#   scripts/format.sh           rewrites every file in place
#   scripts/format.sh --check   changes nothing; lists each file that differs and exits 1
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
case "${1:-}" in
  --check) check=true ;;
  "") ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

# The files git tracks or would track: build folders, .cache/ and unpacked sources are ignored.
mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')
[ "${#files[@]}" -gt 0 ] || exit 0

if ! $check; then
  clang-format -i --style=file -- "${files[@]}"
  exit 0
fi

if ! messages=$(clang-format --style=file --dry-run --Werror -- "${files[@]}" 2>&1); then
  # One line per file that differs, instead of one per difference.
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/not formatted: \1/p' <<<"$messages" | sort -u
  exit 1
fi
