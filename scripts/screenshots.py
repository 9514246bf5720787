"""Takes the README's two pictures from the built game in a virtual window:
the title menu with the sparkle on the Play circle, and a frame of level 1
saved by the game itself while F1 is held.

Usage: screenshots.py BUILD_DIR OUT_DIR
"""

import os
import subprocess
import sys
import time

# The window helpers read what the build wrote about the game from here.
if len(sys.argv) == 3:
    os.environ["GYROVEL_BUILD_DIR"] = os.path.abspath(sys.argv[1])
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "window"))
from gamewindow import (HOT_SPOTS, SCREEN_H, SCREEN_W, Display, Game, GameDir,  # noqa: E402
                        Picture, wait_for)


def ship_on_screen(pic):
    # The ship is the only blue thing on the field; its trail is fire-coloured.
    margin = 24
    blue = pic.where((margin, 40, SCREEN_W - margin, SCREEN_H - margin),
                     lambda p: p[2] > 100 and p[2] >= p[0] + 15 and p[2] >= p[1])
    return len(blue) >= 60


def main(build_dir, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    with Display() as display:
        game_dir = GameDir(build_dir)
        game = Game(game_dir, display)
        try:
            game.find_window()
            game.wait_for_menu()
            game.point_at(*HOT_SPOTS["play"])
            time.sleep(1.5)  # a full turn of the sparkle round the rim
            game.save_screenshot(os.path.join(out_dir, "menu.png"))

            game.click()
            # Let the intro run out, so that no click moves the first pivot.
            time.sleep(6)
            shot = game_dir.file("shot.bmp")
            for _ in range(10):
                time.sleep(1.0)  # a trail along the orbit
                game.key_down("F1")
                time.sleep(0.2)
                game.key_up("F1")
                wait_for(lambda: os.path.exists(shot), 5, "shot.bmp")
                if ship_on_screen(Picture.from_file(shot)):
                    break
                os.remove(shot)
            else:
                raise SystemExit("the ship never showed whole in a screenshot")
            subprocess.run(["/usr/bin/convert", shot, os.path.join(out_dir, "play.png")], check=True)

            game.request_close()
            game.wait_exit()
        finally:
            game.kill()
            game_dir.cleanup()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    main(sys.argv[1], sys.argv[2])
