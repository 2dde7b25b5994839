#!/usr/bin/env bash
# Fails when a C or C++ source differs from the committed .clang-format, naming each such file;
# `clang-format -i FILE` mends it. Fails too when clang-format is missing or cannot run.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null; then
  echo "format: clang-format not found, so the sources cannot be checked (scripts/setup.sh installs it)" >&2
  exit 1
fi
if ! report=$(git ls-files -z -- '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run 2>&1); then
  echo "format: clang-format failed:" >&2
  tail -n 5 <<<"$report" >&2
  exit 1
fi
differing=$(grep -o '^[^:]*:[0-9]*:[0-9]*: warning' <<<"$report" | cut -d: -f1 | sort -u || true)
[ -z "$differing" ] && exit 0
sed 's/^/format: differs from .clang-format: /' <<<"$differing"
exit 1
