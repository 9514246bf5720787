#pragma once
// The end of every frame of the menu, of play and of an ending.

// Copies the finished back_buffer to the screen.
void present_frame();
