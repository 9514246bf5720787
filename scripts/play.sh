#!/usr/bin/env bash
# Installs what is missing, builds the game and packs its datafile in
# build-play/ (no tests, no benchmarks), and starts the game. The game runs
# from run/, which keeps its allegro.cfg (and so the high score) across
# rebuilds, even when the build folder is wiped. Arguments go to the game.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

install_missing "${PLAY_PACKAGES[@]}"
build_dir "$ROOT/build-play" -DCMAKE_BUILD_TYPE=Release -DGYROVEL_TESTS=OFF -DGYROVEL_BENCH=OFF
mkdir -p "$ROOT/run"
cp "$ROOT/build-play/gyrovel" "$ROOT/build-play/gyrovel.dat" "$ROOT/run/"
cd "$ROOT/run"
exec ./gyrovel "$@"
