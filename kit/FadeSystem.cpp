/*
 * Runs a change of scene or panels behind a fader animation. Both LoadScene overloads store the
 * request in the shared fields and call FadeOut, which subscribes OnLoadSceneCompleted and sets
 * the animator's trigger. The event raised at the end of the clip then performs the stored request
 * and starts the fade-in. Awake builds the animator that this path depends on.
 */
#include "kit/FadeSystem.h"

#include "engine/core/Log.h"
#include "engine/core/PersistentInstance.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "runner/GameManager.h"
#include "shared/DAZSettings.h"
#include "shared/SharedUtils.h"

namespace VeltoInteractive::DaviRozIda {
namespace {
constexpr const char* kLandscapeFader = "VeltoInteractive/FadeSystem/Fader (Landscape)";
constexpr const char* kPortraitFader = "VeltoInteractive/FadeSystem/Fader (Portrait)";
}  // namespace

SR_COMPONENT(FadeSystem);

FadeSystem* FadeSystem::Instance() {
  GameManager::Instance();
  return engine::PersistentInstance<FadeSystem>::Get();
}

void FadeSystem::Awake() {
  // An instance whose claim is refused builds no fader.
  if (!engine::PersistentInstance<FadeSystem>::Claim(this)) return;
  InitializeFade();
}

void FadeSystem::InitializeFade() {
  const bool portrait = Shared::SharedUtils::GameOrientation() == Shared::Orientation::Portrait;
  const std::string path = std::string("Resources/") + (portrait ? kPortraitFader : kLandscapeFader);
  engine::GameObject* layout = engine::LoadPrefab(path);
  engine::GameObject* fader = layout ? engine::Instantiate(layout, transform()) : nullptr;
  fadeAnim = fader ? fader->GetComponentInChildren<engine::Animator>(true) : nullptr;
  if (!fadeAnim) {
    engine::Debug::LogError("The fader cannot be built from " + path + ": switches happen without a fade");
    return;
  }
  fadeAnim->speed = DAZSettings::GetFadeSpeed();
}

void FadeSystem::LoadScene(std::optional<std::string> sceneName) {
  SceneName = std::move(sceneName);
  // Drops the panels of a request still waiting, so that only the latest one is performed.
  hideObj = {};
  showObj = {};
  FadeOut();
}

void FadeSystem::LoadScene(engine::GameObject* ObjectToHide, engine::GameObject* ObjectToShow) {
  SceneName.reset();
  hideObj = ObjectToHide;
  showObj = ObjectToShow;
  FadeOut();
}

void FadeSystem::FadeOut() {
  // One subscription however many requests come before the fade-out ends.
  OnSceneLoaded.Remove(this, &FadeSystem::OnLoadSceneCompleted);
  OnSceneLoaded.Add(this, &FadeSystem::OnLoadSceneCompleted);
  // Without an animator no clip would raise the event, so the switch is performed here, before
  // LoadScene returns.
  if (auto* anim = fadeAnim.get())
    anim->SetTrigger("FadeOut");
  else
    OnLoadSceneCompleted();
}

void FadeSystem::OnLoadSceneCompleted() {
  if (auto* hide = hideObj.get()) hide->SetActive(false);
  if (auto* show = showObj.get()) show->SetActive(true);
  // A switch is performed once: a later fade must not toggle these panels again.
  hideObj = {};
  showObj = {};
  // Has to come before the reset below, which empties the name.
  if (SceneName) engine::SceneManager::LoadScene(*SceneName);
  // Left subscribed, the handler would start another fade-in on an event that no request asked
  // for.
  OnSceneLoaded.Remove(this, &FadeSystem::OnLoadSceneCompleted);
  SceneName.reset();
  if (auto* anim = fadeAnim.get()) {
    // A request made during this fade-out has just been performed.
    anim->ResetTrigger("FadeOut");
    anim->SetTrigger("FadeIn");
  }
}

}  // namespace VeltoInteractive::DaviRozIda

namespace VeltoInteractive {
template <>
std::span<const EnumMember<DaviRozIda::Scenes>> EnumTable<DaviRozIda::Scenes>::Members() {
  using DaviRozIda::Scenes;
  // Static, because the returned span points into it after the call has ended.
  static constexpr EnumMember<Scenes> kScenes[] = {
      {Scenes::SplashScreen, "SplashScreen"},   {Scenes::MainMenu, "MainMenu"},
      {Scenes::LoadingScreen, "LoadingScreen"}, {Scenes::PlayerSelection, "PlayerSelection"},
      {Scenes::GamePlay, "GamePlay"},
  };
  return kScenes;
}
}  // namespace VeltoInteractive
