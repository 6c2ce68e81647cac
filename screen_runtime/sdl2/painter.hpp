// SPDX-License-Identifier: GPL-2.0-or-later
// The page into the window surface at a whole factor.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace screen_runtime::sdl2 {

// The 640x400 picture into the whole surface: centred at the largest whole
// factor that fits, black around it.
void paint_page(SDL_Surface* surface, const std::uint32_t* picture);

}  // namespace screen_runtime::sdl2
