#!/usr/bin/env bash
# Builds the Debian packages from a clean build of this checkout and writes
# them into OUT: the game's, gyrovel, and the world table's server's,
# gyrovel-server:
#
#   ./scripts/package.sh OUT [cmake options, e.g. -DGYROVEL_MAINTAINER="Name <address>"]
#
# Installs what the build needs, configures a fresh Release build (the game,
# its datafile and the server, without tests) in a temporary folder, packs it with cpack and
# removes the folder. The same commit gives the same .debs byte for byte,
# wherever and whenever it is built: every timestamp in it is the last
# commit's time (SOURCE_DATE_EPOCH, unless already set), and the files' modes
# are set here, not by the caller's umask.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

if [ $# -lt 1 ] || [ -z "$1" ]; then
  echo "usage: $0 OUT [cmake options]" >&2
  exit 2
fi
out="$1"; shift
mkdir -p "$out"
out="$(cd "$out" && pwd)"

install_missing "${PLAY_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${SERVER_BUILD_PACKAGES[@]}"

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if ! SOURCE_DATE_EPOCH="$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null)"; then
    echo "$0: not a git checkout: set SOURCE_DATE_EPOCH to the release's time" >&2
    exit 1
  fi
fi
export SOURCE_DATE_EPOCH
# The staged files and folders, and the archives cpack writes, take their
# modes from the umask.
umask 022

work="$(mktemp -d "${TMPDIR:-/tmp}/gyrovel-package.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cmake -S "$ROOT" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DGYROVEL_TESTS=OFF -DGYROVEL_BENCH=OFF "$@" >/dev/null
cmake --build "$work/build"
(cd "$work/build" && cpack -G DEB -B "$work/deb" >/dev/null)
debs=("$work"/deb/*.deb)
cp "${debs[@]}" "$out/"
for deb in "${debs[@]}"; do echo "$out/$(basename "$deb")"; done
