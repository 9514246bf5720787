#!/usr/bin/env bash
# Installs what is missing, builds, packs the datafile and starts the game.
# The game runs from run/, which keeps its allegro.cfg (and so the high
# score) across rebuilds, even when build/ is wiped. Arguments go to the game.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

build_dir "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
mkdir -p "$ROOT/run"
cp "$ROOT/build/gyrovel" "$ROOT/build/gyrovel.dat" "$ROOT/run/"
cd "$ROOT/run"
exec ./gyrovel "$@"
