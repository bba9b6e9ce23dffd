#pragma once
// The window's events as input: engine code only (the window calls it for
// every event it polls).
#include <SDL.h>

namespace engine::Input {
void HandleDeviceEvent(const SDL_Event& event);
}  // namespace engine::Input
