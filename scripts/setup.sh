#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests, the fixtures and the fuzzers need.
# Idempotent: runs apt-get only when something is missing, and says nothing when all is there.
set -euo pipefail

packages=(
  cmake ninja-build pkg-config g++ ccache clang clang-format libclang-rt-14-dev
  nlohmann-json3-dev libfmt-dev libpugixml-dev libopus-dev
  libavformat-dev libavcodec-dev libavutil-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg sox libxml2-utils
  qt6-base-dev qt6-multimedia-dev qt6-translations-l10n xvfb xauth dbus
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
