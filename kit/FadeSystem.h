#pragma once
// The screen fader that scene changes run behind; one per process. A request
// fades the screen out, performs the switch (a scene load, or hiding one panel
// and showing another) once the screen is covered, and fades it in again over
// the result. The fade system's object survives scene loads.
#include <optional>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "runner/GameManager.h"
#include "shared/Vocabulary.h"

namespace VeltoInteractive::DaviRozIda {

class FadeSystem : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  using onSceneLoaded = void();

  // The live fade system, made (on an object "FadeSystem") by the first use of
  // GameManager, which this makes sure of.
  static FadeSystem* Instance();

  engine::Ref<engine::Animator> fadeAnim;
  // What the fade-out in progress leads to: a scene to load (none when
  // empty), or a panel to hide and one to show.
  std::optional<std::string> SceneName;
  engine::Ref<engine::GameObject> hideObj;
  engine::Ref<engine::GameObject> showObj;
  // Raised by the fader (FadeEvents) when its fade-out has covered the screen.
  engine::Event<> OnSceneLoaded;

  // Fades out, loads the scene (none for nullopt), fades in. A request made
  // while a fade-out runs replaces the pending one; the fade-out's end
  // performs the latest.
  void LoadScene(std::optional<std::string> sceneName);
  // Fades out, hides one panel and shows the other, fades in.
  void LoadScene(engine::GameObject* ObjectToHide, engine::GameObject* ObjectToShow);
  // The switch behind the covered screen, then the fade-in.
  void OnLoadSceneCompleted();
  // Builds the fader of the screen's orientation under this object.
  void InitializeFade();

  void Awake() override;

 private:
  void FadeOut();
};

}  // namespace VeltoInteractive::DaviRozIda

namespace VeltoInteractive {
// Scenes are loaded by their enumerator names ("GamePlay").
template <>
std::span<const EnumMember<DaviRozIda::Scenes>> EnumTable<DaviRozIda::Scenes>::Members();
}  // namespace VeltoInteractive
