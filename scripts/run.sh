#!/usr/bin/env bash
# Sets up, builds Release and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQVL_TESTS=OFF >/dev/null
cmake --build "$build" --target quorvel
exec "$build/shell/quorvel" "$@"
