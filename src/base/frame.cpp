#include "base/frame.h"

#include <allegro.h>

#include "base/resources.h"

void present_frame() { blit(back_buffer, screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT); }
