#!/usr/bin/env bash
# Builds the Windows game on Debian 12 and writes, in OUT,
# gyrovel-<version>-win64.zip (gyrovel.exe, gyrovel.dat, README.txt: the
# portable copy) and gyrovel-<version>-setup.exe (the same, installed per
# user, with a Start menu entry and an uninstaller; dist/windows/gyrovel.nsi):
#
#   ./scripts/windows.sh OUT            the zip and the setup program
#   ./scripts/windows.sh --tests OUT    those, and the tests cross-built for
#                                       Wine (ctest --test-dir build-windows/game -L windows)
#
# The same commit gives the same bytes: every time stored in the zip and the
# setup program is the last commit's (SOURCE_DATE_EPOCH, unless already set).
# GYROVEL_WINDOWS_GAME_DIR names another folder for the cross-built game
# (the test command builds it twice to compare).
#
# Everything is built in build-windows/:
#   allegro/   Allegro 4.4.3.1 from Debian's source package, patched with
#              dist/windows/allegro-4.4.3.1.patch and built static with
#              MinGW-w64; kept between runs, rebuilt only when the tarball,
#              the patch or the toolchain file changes
#   native/    the datafile, made by the Linux build (its art tools need
#              Cairo, which has no Windows build here)
#   game/      the cross-built game, and its setup program
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

tests=OFF
if [ "${1:-}" = "--tests" ]; then tests=ON; shift; fi
if [ $# -ne 1 ]; then
  echo "usage: $0 [--tests] OUT" >&2
  exit 2
fi
mkdir -p "$1"
OUT="$(cd "$1" && pwd)"

BUILD="$ROOT/build-windows"
GAME="${GYROVEL_WINDOWS_GAME_DIR:-$BUILD/game}"
TOOLCHAIN="$ROOT/dist/windows/mingw-w64.cmake"
PATCH="$ROOT/dist/windows/allegro-4.4.3.1.patch"
ALLEGRO_TARBALL=allegro4.4_4.4.3.1.orig.tar.gz
ALLEGRO_SHA256=ec19dbc9a021244582b4819b3583ee594b50141f9fcf6944a4ed8069cbf8d4d4
ALLEGRO_DIR="$BUILD/allegro"
ALLEGRO_PREFIX="$ALLEGRO_DIR/install"

install_missing "${PLAY_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if ! SOURCE_DATE_EPOCH="$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null)"; then
    echo "$0: not a git checkout: set SOURCE_DATE_EPOCH to the release's time" >&2
    exit 1
  fi
fi

as_root() {
  if [ "$(id -u)" -ne 0 ]; then sudo "$@"; else "$@"; fi
}

# Only the upstream tarball is needed, and only it is fetched: through apt's
# own downloader, which checks the hash, from the source entry added beside
# the machine's Debian list.
fetch_allegro() {
  local tarball="$ALLEGRO_DIR/$ALLEGRO_TARBALL"
  if [ -f "$tarball" ] && echo "$ALLEGRO_SHA256  $tarball" | sha256sum --check --status; then
    return
  fi
  local uri
  uri="$(apt-get source --print-uris allegro4.4 2>/dev/null | grep -o "'[^']*/$ALLEGRO_TARBALL'" | tr -d "'" || true)"
  if [ -z "$uri" ]; then
    local list=/etc/apt/sources.list.d/gyrovel-allegro-src.sources
    echo "adding $list: Debian's source packages, for the library's tarball"
    printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" "Suites: bookworm" \
      "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
      as_root tee "$list" >/dev/null
    as_root apt-get update -qq
    uri="$(apt-get source --print-uris allegro4.4 | grep -o "'[^']*/$ALLEGRO_TARBALL'" | tr -d "'")"
  fi
  mkdir -p "$ALLEGRO_DIR"
  /usr/lib/apt/apt-helper download-file "$uri" "$tarball.part" "SHA256:$ALLEGRO_SHA256" 2>&1 |
    grep -v "unsandboxed" || true
  echo "$ALLEGRO_SHA256  $tarball.part" | sha256sum --check --quiet
  mv "$tarball.part" "$tarball"
}

# The static library, built once: the stamp names what it was built from.
build_allegro() {
  local stamp="$ALLEGRO_PREFIX/built-from"
  local want
  want="$(sha256sum "$PATCH" "$TOOLCHAIN" | cut -d' ' -f1 | tr '\n' ' ')$ALLEGRO_SHA256"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && [ -f "$ALLEGRO_PREFIX/lib/liballeg.a" ]; then
    echo "== Allegro for Windows: kept from an earlier run ($ALLEGRO_PREFIX)"
    return
  fi
  echo "== Allegro for Windows: unpacking, patching and building (a few minutes)"
  fetch_allegro
  local start=$SECONDS
  rm -rf "$ALLEGRO_DIR/src" "$ALLEGRO_DIR/build" "$ALLEGRO_PREFIX"
  mkdir -p "$ALLEGRO_DIR/src"
  tar -xzf "$ALLEGRO_DIR/$ALLEGRO_TARBALL" -C "$ALLEGRO_DIR/src" --strip-components=1
  patch -d "$ALLEGRO_DIR/src" -p1 --quiet <"$PATCH"
  # Its own warnings are many and not ours: they go to a log, shown on failure.
  local log="$ALLEGRO_DIR/build.log"
  if ! {
    MINGDIR="$ALLEGRO_PREFIX" cmake -S "$ALLEGRO_DIR/src" -B "$ALLEGRO_DIR/build" -G Ninja -Wno-dev \
      -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$ALLEGRO_PREFIX" -DSHARED=OFF \
      -DWANT_EXAMPLES=OFF -DWANT_TOOLS=OFF -DWANT_TESTS=OFF -DWANT_ALLEGROGL=OFF \
      -DWANT_LOADPNG=OFF -DWANT_LOGG=OFF -DWANT_JPGALLEG=OFF -DWANT_DOCS=OFF &&
      cmake --build "$ALLEGRO_DIR/build" -j "${GYROVEL_JOBS:-2}" &&
      cmake --install "$ALLEGRO_DIR/build"
  } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "building Allegro for Windows failed: the whole log is $log" >&2
    exit 1
  fi
  echo "$want" >"$stamp"
  echo "== Allegro for Windows built in $((SECONDS - start)) s"
}

build_allegro

# The Linux build: the datafile, its index header and the icons; with the
# tests, also the Linux game (the window test compares the two) and what the
# window tests know of the game.
echo "== the datafile, made by the Linux build"
native_targets=(gyrovel)
if [ "$tests" = ON ]; then native_targets+=(gyrovel_facts); fi
generator=()
if [ ! -f "$BUILD/native/CMakeCache.txt" ]; then generator=(-G Ninja); fi
cmake -S "$ROOT" -B "$BUILD/native" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGYROVEL_TESTS="$tests" -DGYROVEL_BENCH=OFF >/dev/null
# The world table's server, where its libraries are here, for gyrovel.exe's
# client to be tested against.
if [ "$tests" = ON ] && [ -d "$BUILD/native/server/CMakeFiles/gyrovel-server.dir" ]; then
  native_targets+=(gyrovel-server forge_replay)
fi
cmake --build "$BUILD/native" --target "${native_targets[@]}"

echo "== gyrovel.exe, cross-built"
start=$SECONDS
build_dir "$GAME" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
  -DGYROVEL_ALLEGRO_PREFIX="$ALLEGRO_PREFIX" -DGYROVEL_NATIVE_BUILD_DIR="$BUILD/native" \
  -DGYROVEL_TESTS="$tests" -DGYROVEL_BENCH=OFF
echo "== cross-built in $((SECONDS - start)) s"

# Only Windows' own DLLs may be asked for: anything else would be missing
# on a player's machine.
dlls="$(x86_64-w64-mingw32-objdump -p "$GAME/gyrovel.exe" | sed -n 's/^\s*DLL Name: //p' |
  tr 'A-Z' 'a-z' | sort -u)"
for dll in $dlls; do
  case "$dll" in
    kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | ole32.dll | comdlg32.dll | winmm.dll | \
      ddraw.dll | dinput.dll | dsound.dll | msvcrt.dll | shell32.dll | winhttp.dll) ;;
    *) echo "gyrovel.exe needs $dll, which Windows does not have" >&2; exit 1 ;;
  esac
done

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$GAME/CMakeCache.txt")"
zip_name="gyrovel-$version-win64.zip"
setup_name="gyrovel-$version-setup.exe"
stage="$GAME/stage"
rm -rf "$stage"
mkdir -p "$stage"
cp "$GAME/gyrovel.exe" "$GAME/gyrovel.dat" "$stage/"
# Windows line ends: Notepad and every other editor there read them.
sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$ROOT/dist/windows/README.txt.in" >"$stage/README.txt"
# For the setup program's own pages and icon.
sed -e 's/$/\r/' "$GAME/licence.txt" >"$stage/licence.txt"
cp "$GAME/gyrovel.ico" "$stage/"
# The zip and the setup program store the files' times: the commit's, in UTC.
touch -d "@$SOURCE_DATE_EPOCH" "$stage"/*
rm -f "$GAME/$zip_name"
(cd "$stage" && TZ=UTC zip -q -X "$GAME/$zip_name" gyrovel.exe gyrovel.dat README.txt)
cp "$GAME/$zip_name" "$OUT/$zip_name"
echo "== $OUT/$zip_name ($(stat -c %s "$OUT/$zip_name") bytes)"

# The file the game looks for beside itself to know it was installed.
marker="$(sed -n 's/^constexpr const char \*INSTALLED_MARKER = "\(.*\)";$/\1/p' \
  "$ROOT/src/platform/platform.h")"
if [ -z "$marker" ]; then
  echo "no INSTALLED_MARKER in src/platform/platform.h" >&2
  exit 1
fi
start=$SECONDS
makensis -V2 -NOCD -DVERSION="$version" -DSTAGE="$stage" -DMARKER="$marker" \
  -DOUTFILE="$GAME/$setup_name" "$ROOT/dist/windows/gyrovel.nsi"
cp "$GAME/$setup_name" "$OUT/$setup_name"
echo "== $OUT/$setup_name ($(stat -c %s "$OUT/$setup_name") bytes, made in $((SECONDS - start)) s)"
