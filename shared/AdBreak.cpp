#include "shared/AdBreak.h"

#include <bitset>

#include "engine/audio/AudioListener.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

namespace VeltoInteractive::Shared {
namespace {

constexpr std::size_t kAds = 4;

struct BreakState {
  std::bitset<kAds> up;
  float timeScale = 1;
  float volume = 1;
  int sceneListener = -1;
};

BreakState& State() { return engine::RuntimeStatic<BreakState>(); }

std::size_t Index(AdBreak::Ad ad) { return static_cast<std::size_t>(ad); }

void Restore() {
  BreakState& state = State();
  state.up.reset();
  engine::SceneManager::activeSceneChanged().RemoveListener(state.sceneListener);
  state.sceneListener = -1;
  // A scale the game set while the ad was up (the game was paused behind it,
  // a scene change was asked for) is its wish for after the ad, and stays.
  if (engine::Time::timeScale() == 0) engine::Time::SetTimeScale(state.timeScale);
  engine::AudioListener::SetVolume(state.volume);
}

}  // namespace

void AdBreak::Begin(Ad ad) {
  BreakState& state = State();
  if (state.up.none()) {
    state.timeScale = engine::Time::timeScale();
    state.volume = engine::AudioListener::volume();
    // An ad whose scene is gone can no longer be closed from it: the new
    // scene starts with the game's time and sound.
    state.sceneListener = engine::SceneManager::activeSceneChanged().AddListener(
        [](const engine::SceneChange&) { Restore(); });
    engine::Time::SetTimeScale(0);
    engine::AudioListener::SetVolume(0);
  }
  state.up.set(Index(ad));
}

void AdBreak::End(Ad ad) {
  BreakState& state = State();
  if (!state.up.test(Index(ad))) return;
  state.up.reset(Index(ad));
  if (state.up.none()) Restore();
}

bool AdBreak::IsUp(Ad ad) { return State().up.test(Index(ad)); }

bool AdBreak::IsOn() { return State().up.any(); }

}  // namespace VeltoInteractive::Shared
