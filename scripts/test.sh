#!/usr/bin/env bash
# Sets up, checks the sources against .clang-format, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. The benchmarks are built in the same tree, not
# run, so the documented benchmark build keeps compiling.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/check_format.sh
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
build=build/asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DQVL_SANITIZE=ON -DQVL_BENCH=ON >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"

# The threading tests once more under ThreadSanitizer, in a tree that builds only their targets
# and reads the media the first tree made.
tsan=build/tsan
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DQVL_SANITIZE=thread -DQVL_SHELL=ON -DQVL_FIXTURE_DIR="$PWD/$build/fixtures" >/dev/null
cmake --build "$tsan" --target qvl_threads_tests
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
ctest --test-dir "$tsan" -L threads -FS media_fixtures --output-on-failure -j "$(nproc)" "$@"
