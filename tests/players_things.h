#pragma once
// Everything of the player's that a game reads or writes, taken at one
// moment: a game that is not the player's (the demo, a replay watched or
// verified) must leave all of it as it found it.
#include <allegro.h>
#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/input.h"
#include "base/random.h"
#include "base/readings.h"
#include "base/rules_math.h"
#include "play/demo.h"
#include "play/game.h"
#include "screen/canvas.h"
#include "storage/record.h"
#include "storage/settings.h"

struct PlayersThings {
  int score;
  int hiscore;
  int fps;
  unsigned long random_state;
  RandomSource random;
  RestHook rest;
  PointerSource pointer;
  ReadingTap *tap;
  BITMAP *screen;
  BITMAP *back_buffer;
  const Game *game;
  const char *replay_label;
  int rules;

  // The hooks are read by setting them and putting back what they gave.
  // Members and globals share names: the globals are written with ::.
  static PlayersThings now() {
    PlayersThings t{::score,
                    ::hiscore,
                    settings.fps,
                    game_rand_state(),
                    set_random_source(nullptr),
                    set_rest_hook(nullptr),
                    set_pointer_source(nullptr),
                    ::reading_tap,
                    ::screen,
                    ::back_buffer,
                    ::current_game,
                    ::replay_label,
                    rules_in_play()};
    set_random_source(t.random);
    set_rest_hook(t.rest);
    set_pointer_source(t.pointer);
    return t;
  }

  void expect_as_now() const {
    const PlayersThings n = now();
    EXPECT_EQ(n.score, score) << "the score";
    EXPECT_EQ(n.hiscore, hiscore) << "the high score";
    EXPECT_EQ(n.fps, fps) << "the fps setting";
    EXPECT_EQ(n.rules, rules) << "the rules in play";
    EXPECT_EQ(n.random_state, random_state) << "the player's random state";
    EXPECT_TRUE(n.random == random) << "the random source";
    EXPECT_TRUE(n.rest == rest) << "the rest hook";
    EXPECT_TRUE(n.pointer == pointer) << "the pointer source";
    EXPECT_EQ(n.tap, tap) << "the reading tap";
    EXPECT_EQ(n.screen, screen) << "the screen";
    EXPECT_EQ(n.back_buffer, back_buffer) << "the back buffer";
    EXPECT_EQ(n.game, game) << "the current game";
    EXPECT_STREQ(n.replay_label, replay_label) << "the replay's label";
  }
};
