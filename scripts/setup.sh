#!/usr/bin/env bash
# Sourced by the other scripts: installs the Debian packages they need when
# missing, and configures and builds a folder. Each script builds in a folder
# of its own with one fixed configuration, so none rebuilds another's work:
#   build-play/   play.sh: the game and its datafile, optimised
#   build/        test.sh, screenshots.sh and server_bench.sh: everything, with the tests
#   build-asan/   test.sh --full: the tests under the sanitizers
#   build-fuzz/   test.sh --full: the fuzz targets, built by clang
#   build-bench/  bench.sh: the benchmarks, optimised
#   build-server/ server.sh: gyrovel-server, optimised
#   build-windows/ windows.sh: the library, the datafile and the game for Windows
# (package.sh builds in a temporary folder of its own, removed afterwards.)
# Run on its own, it installs every package any script needs.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Building and playing: the compiler, the library, libcurl to reach a world
# table (and the certificates it checks HTTPS against), and what draws the art
# (ImageMagick turns the drawn icon into the window's icon); and what makes
# the .deb (dpkg-shlibdeps works out its dependencies).
PLAY_PACKAGES=(
  g++ cmake ninja-build pkg-config
  liballegro4-dev libx11-dev libcurl4-openssl-dev ca-certificates
  libfreetype-dev fonts-dejavu-core libcairo2-dev imagemagick
  dpkg-dev file
)
# package.sh dates the package by the last commit.
PACKAGE_PACKAGES=(git)
BENCH_PACKAGES=(libbenchmark-dev)
# The tests, headless and in a virtual window, and the long runs of --full;
# openbox is the window manager of the fullscreen tests, PulseAudio's null
# sink (and ALSA's plugin to reach it) hears the game's sound without a card;
# openssl makes the certificate a world table's test must refuse.
TEST_PACKAGES=(
  libgtest-dev googletest libbenchmark-dev
  xvfb xdotool x11-utils libx11-dev libxdamage1 imagemagick
  openbox
  pulseaudio pulseaudio-utils libasound2-plugins
  valgrind python3
  desktop-file-utils appstream man-db clang-format
  git lintian binutils
  openssl
)

# The Windows build (scripts/windows.sh) and its run under Wine: the
# cross compiler with POSIX threads, the icon's and version's resource
# compiler (in binutils-mingw-w64), Wine's 64-bit loader, zip, the setup
# program's compiler (nsis); patch for the library's source; python3 marks
# the programs to stay below 2 GB.
WINDOWS_PACKAGES=(
  mingw-w64 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 zip unzip nsis patch python3
)
# The world table's server (server/, scripts/server.sh): what builds it (and
# all package.sh needs of it), PostgreSQL's C client library, Boost.Beast for
# HTTP and nlohmann-json; and what runs it: PostgreSQL; setpriv (in
# util-linux) runs the database as its own user when we are root; curl asks
# the front end whether it answers, in server.sh and the tests; systemd's
# systemd-analyze checks the units that run it for real.
SERVER_BUILD_PACKAGES=(libpq-dev libboost-dev nlohmann-json3-dev)
SERVER_PACKAGES=("${SERVER_BUILD_PACKAGES[@]}" postgresql util-linux python3 curl systemd)
# The pages of the server in a real browser (--full): Debian's chromium,
# headless.
BROWSER_PACKAGES=(chromium)
# The nginx sample of --full, in front of the server through TLS with a
# certificate the test makes (openssl) and checks (curl).
PROXY_PACKAGES=(nginx openssl curl)
# The server's load test of --full and scripts/server_bench.sh: wrk asks for
# the table at a fixed rate.
LOAD_PACKAGES=(wrk)
# The fuzz targets of --full: clang's libFuzzer and sanitizer runtimes.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# The configuration test.sh and screenshots.sh share in build/.
TEST_BUILD_OPTIONS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DGYROVEL_TESTS=ON -DGYROVEL_BENCH=ON)

# build_dir DIR [cmake options]: configures DIR (with Ninja, unless it was
# configured already, perhaps with another generator) and builds it.
build_dir() {
  local dir="$1"; shift
  local generator=()
  if [ ! -f "$dir/CMakeCache.txt" ]; then generator=(-G Ninja); fi
  cmake -S "$ROOT" -B "$dir" "${generator[@]}" "$@" >/dev/null
  cmake --build "$dir"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  install_missing "${PLAY_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${BENCH_PACKAGES[@]}" \
    "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}" "${SERVER_PACKAGES[@]}" \
    "${BROWSER_PACKAGES[@]}" "${PROXY_PACKAGES[@]}" "${LOAD_PACKAGES[@]}"
fi
