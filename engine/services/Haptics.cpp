#include "engine/services/Haptics.h"

#include <SDL.h>

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/services/Services.h"

namespace engine::services {

template <>
std::unique_ptr<Haptics> MakeDesktop<Haptics>() {
  return std::make_unique<DesktopHaptics>();
}

DesktopHaptics::~DesktopHaptics() {
  if (controller) SDL_GameControllerClose(static_cast<SDL_GameController*>(controller));
  if (subsystemStarted) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void DesktopHaptics::PlayTransient(float intensity, float sharpness, bool rumble) {
  if (!rumble) return;  // a desktop has no tap engine
  if (!looked) {
    // Looked for once: plugging a controller in later is not followed.
    looked = true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
      Debug::LogWarning(std::string("Haptics (desktop): no controller support: ") + SDL_GetError());
      return;
    }
    subsystemStarted = true;
    for (int i = 0; i < SDL_NumJoysticks() && !controller; ++i)
      if (SDL_IsGameController(i)) controller = SDL_GameControllerOpen(i);
  }
  if (!controller) return;
  auto strength = [](float v) { return static_cast<Uint16>(std::clamp(v, 0.0f, 1.0f) * 0xFFFF); };
  // The heavy motor carries the intensity, the light one the sharpness.
  SDL_GameControllerRumble(static_cast<SDL_GameController*>(controller), strength(intensity),
                           strength(intensity * sharpness), kPulseMilliseconds);
}

}  // namespace engine::services
