#include "app/name_screen.h"

#include <cstdio>

#include <allegro.h>

#include "app/world_layout.h"
#include "assets/resources.h"
#include "base/geometry.h"
#include "base/input.h"
#include "screen/canvas.h"
#include "screen/display.h"
#include "screen/frame.h"
#include "screen/text.h"
#include "world/errand.h"
#include "world/world_api.h"

namespace {

// What the request beside the screen came back with.
struct Registration {
  WorldCall call;
  KeptName kept;
  std::string keep_error;  // the token came but could not be kept
};

Registration register_and_keep(const std::string &server, HttpTransport transport,
                               const std::string &name) {
  Registration r;
  WorldClient client(server, transport);
  WorldPlayer player;
  r.call = client.register_name(name, player);
  if (r.call.reply != Reply::done) return r;
  r.kept = KeptName{player.name, player.token};
  if (!keep_name(client.server(), r.kept, r.keep_error))
    r.keep_error = "registered, but its token cannot be kept: " + r.keep_error;
  return r;
}

// px around the name: a field as wide as the longest name.
constexpr int FIELD_HALF_WIDTH = 110;
constexpr int FIELD_MARGIN = 6;
constexpr int CURSOR_WIDTH = 2;

void draw_name_screen(const std::string &name, const std::string &status, bool status_ink,
                      const Pointer &pointer) {
  clear_bitmap(back_buffer);
  draw_score_line(back_buffer);
  textout_centre_ex(back_buffer, game_font, NAME_TITLE, CENTRE_X, NAME_TITLE_Y, score_colour, -1);
  textout_centre_ex(back_buffer, game_font, NAME_ASK, CENTRE_X, NAME_ASK_Y, text_colour, -1);
  textout_centre_ex(back_buffer, game_font, NAME_RULES, CENTRE_X, NAME_RULES_Y, text_colour, -1);
  const int h = text_height(game_font);
  rect(back_buffer, CENTRE_X - FIELD_HALF_WIDTH, NAME_TEXT_Y - FIELD_MARGIN,
       CENTRE_X + FIELD_HALF_WIDTH, NAME_TEXT_Y + h + FIELD_MARGIN, text_colour);
  textout_centre_ex(back_buffer, game_font, name.c_str(), CENTRE_X, NAME_TEXT_Y, score_colour, -1);
  const int cursor_x = CENTRE_X + text_length(game_font, name.c_str()) / 2 + 1;
  rectfill(back_buffer, cursor_x, NAME_TEXT_Y, cursor_x + CURSOR_WIDTH - 1, NAME_TEXT_Y + h - 1,
           text_colour);
  if (!status.empty())
    textout_centre_ex(back_buffer, game_font, fit_line(status).c_str(), CENTRE_X, NAME_STATUS_Y,
                      status_ink ? score_colour : text_colour, -1);
  textout_centre_ex(back_buffer, game_font, NAME_KEYS, CENTRE_X, NAME_KEYS_Y, text_colour, -1);
  draw_sprite(back_buffer, pointer_sprite, pointer.x - pointer_sprite->w / 2,
              pointer.y - pointer_sprite->h / 2);
  present_frame();
}

std::string formatted(const char *format, const std::string &name) {
  char line[128];
  std::snprintf(line, sizeof line, format, name.c_str());
  return line;
}

}  // namespace

bool name_character(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

NameAnswer ask_name(const std::string &server, HttpTransport transport, KeptName &kept) {
  std::string name;
  std::string status;
  bool status_ink = false;
  Errand<Registration> errand;
  // The Escape or Enter that ended the game counts once it has been let go.
  bool escape_held = true;
  bool enter_held = true;
  forget_presses();
  for (;;) {
    const Input input = read_input();
    take_strokes();
    const Typed typed = take_typed();
    draw_name_screen(name, status, status_ink, input.pointer);
    answer_controls_but(CONTROL_MUTE);
    if (close_requested) return NameAnswer::closed;
    if (!key[KEY_ESC]) escape_held = false;
    if (!key[KEY_ENTER] && !key[KEY_ENTER_PAD]) enter_held = false;

    Registration r;
    if (errand.take(r)) {
      status_ink = true;
      if (r.call.reply == Reply::done && r.keep_error.empty()) {
        kept = r.kept;
        return NameAnswer::registered;
      }
      if (r.call.reply == Reply::done)
        status = r.keep_error;
      else if (r.call.reply == Reply::refused && r.call.status == 409)
        status = formatted(NAME_TAKEN, name);
      else if (r.call.reply == Reply::refused)
        status = "Refused: " + r.call.why;
      else
        status = "Cannot register now: " + r.call.why;
    }
    for (int i = 0; i < typed.count; ++i) {
      const int code = typed.scancode[i];
      if (code == KEY_ESC && !escape_held) return NameAnswer::declined;
      // While the name is being registered it stays as it is.
      if (errand.busy()) continue;
      if ((code == KEY_ENTER || code == KEY_ENTER_PAD) && !enter_held) {
        if (const char *why = name_refusal(name)) {
          status = why;
          status_ink = true;
        } else {
          errand.start(
              [server, transport, name] { return register_and_keep(server, transport, name); });
          status = formatted(NAME_REGISTERING, name);
          status_ink = false;
        }
      } else if (code == KEY_BACKSPACE) {
        if (!name.empty()) name.pop_back();
      } else if (name_character(typed.character[i])) {
        if (name.size() < MAX_NAME_LENGTH) name += static_cast<char>(typed.character[i]);
      }
    }
  }
}
