#!/usr/bin/env bash
# Installs what the build and the tests need (Debian packages), then configures
# and builds into the folder given as $1 (default: build). Sourced by play.sh
# and test.sh so both start from the same set-up.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

PACKAGES=(
  g++ cmake ninja-build pkg-config
  liballegro4-dev
  libfreetype-dev fonts-dejavu-core libcairo2-dev
  libgtest-dev googletest libbenchmark-dev
  xvfb xdotool x11-utils libx11-dev imagemagick
  valgrind python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build_dir() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
}
