#!/usr/bin/env bash
# Fails when a C or C++ source differs from the committed .clang-format, naming each such file;
# `clang-format -i FILE` mends it.
set -euo pipefail
cd "$(dirname "$0")/.."

differing=$(git ls-files -z -- '*.c' '*.cpp' '*.h' |
            xargs -0 clang-format --dry-run 2>&1 | grep -o '^[^:]*:[0-9]*:[0-9]*: warning' |
            cut -d: -f1 | sort -u || true)
[ -z "$differing" ] && exit 0
sed 's/^/format: differs from .clang-format: /' <<<"$differing"
exit 1
