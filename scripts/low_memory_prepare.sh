#!/usr/bin/env bash
# Prepares hostile inputs in a Release build (no sanitizer: they cannot run under a limit) with
# the address space limited to 1 GB: scripts/low_memory_prepare.sh [MORE FILES...]
# The inputs are the benchmark's own files that declare many streams and channels, a few test
# media with one field made absurd, and any files given. Each runs in a process of its own and
# prints its time, peak heap, peak resident growth and outcome; a process the limit ends is
# reported as such.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
build=build/release-mem
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQVL_BENCH=ON -DQVL_TESTS=OFF >/dev/null
cmake --build "$build" --target qvl_sync_bench
bench=$build/bench/qvl_sync_bench
limit_kb=${QVL_MEMORY_LIMIT_KB:-1048576}

fixtures=${QVL_FIXTURES:-build/asan/fixtures}
[ -f "$fixtures/codec_aac.mp4" ] || bash tests/fixtures/make_fixtures.sh "$fixtures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

offset_of() {  # FILE PATTERN: byte offset of the first match of a grep -P pattern
  LC_ALL=C grep -obUaP "$2" "$1" | head -1 | cut -d: -f1
}
put_bytes() {  # FILE OFFSET HEX...: writes the bytes in place
  local file=$1 at=$2
  shift 2
  printf "$(printf '\\x%s' "$@")" | dd of="$file" bs=1 seek="$at" conv=notrunc status=none
}

# A WAV whose rate field says 1 Hz.
cp "$fixtures/audio_sine_1k_48k.wav" "$work/rate_1hz.wav"
fmt=$(offset_of "$work/rate_1hz.wav" 'fmt ')
put_bytes "$work/rate_1hz.wav" $((fmt + 12)) 01 00 00 00 04 00 00 00

# An MP4 whose sound track's time scale is 1: every frame stamped a second or more apart.
cp "$fixtures/codec_aac.mp4" "$work/timescale_1.mp4"
mdhd=$(offset_of "$work/timescale_1.mp4" 'mdhd')
put_bytes "$work/timescale_1.mp4" $((mdhd + 16)) 00 00 00 01

# A QuickTime version-2 sound entry marked version 0: its fixed-point rate field reads 1 Hz.
cp "$fixtures/codec_lpcm.mov" "$work/entry_version_0.mov"
stsd=$(offset_of "$work/entry_version_0.mov" 'stsd')
put_bytes "$work/entry_version_0.mov" $((stsd + 28)) 00 00

# A transport stream with every third audio PES time stamp random.
cp "$fixtures/codec_mp2.ts" "$work/random_pts.ts"
n=0
RANDOM=38
for at in $(LC_ALL=C grep -obUaP '\x00\x00\x01\xc0' "$work/random_pts.ts" | cut -d: -f1); do
  n=$((n + 1))
  [ $((n % 3)) -eq 0 ] || continue
  pts=$(((RANDOM << 18) ^ (RANDOM << 3) ^ (RANDOM >> 12)))  # 33 bits
  put_bytes "$work/random_pts.ts" $((at + 9)) \
    "$(printf %02x $((0x21 | ((pts >> 29) & 0x0e))))" "$(printf %02x $(((pts >> 22) & 0xff)))" \
    "$(printf %02x $((((pts >> 14) & 0xfe) | 1)))" "$(printf %02x $(((pts >> 7) & 0xff)))" \
    "$(printf %02x $((((pts << 1) & 0xfe) | 1)))"
done

run_limited() {  # LABEL, then the benchmark's arguments; env as set by the caller
  local label=$1 status=0
  shift
  (ulimit -v "$limit_kb" && exec timeout 120 "$bench" --benchmark_counters_tabular=false "$@") >"$work/out" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    grep '^BM_' "$work/out" || echo "$label: no result"
  else
    echo "$label: ended with status $status: $(grep -v '^\s*$' "$work/out" | tail -1)"
  fi
}

cases=$("$bench" --benchmark_list_tests --benchmark_filter='BM_PreparePeakMemory' | wc -l)
for ((i = 0; i < cases; i++)); do
  run_limited "case $i" --benchmark_filter="BM_PreparePeakMemory/$i/"
done
for file in "$work"/*.wav "$work"/*.mp4 "$work"/*.mov "$work"/*.ts "$@"; do
  QVL_PREPARE_FILES=$(realpath "$file") run_limited "$file" --benchmark_filter='BM_PrepareFile/'
done
