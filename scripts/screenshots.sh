#!/usr/bin/env bash
# Installs what is missing, builds, and remakes the README's pictures from the
# game itself in a virtual window: docs/menu.png (the title menu) and
# docs/play.png (a frame of level 1, saved by the game while F1 is held).
# Uses test.sh's build folder and configuration, so neither rebuilds the other.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

install_missing "${PLAY_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_dir "$ROOT/build" "${TEST_BUILD_OPTIONS[@]}"
python3 "$ROOT/scripts/screenshots.py" "$ROOT/build" "$ROOT/docs"
echo "wrote $ROOT/docs/menu.png and $ROOT/docs/play.png"
