#pragma once
// The loading-screen scene: shows its ad placement, loads the scene named by
// GameManager::NextSceneToLoad in the background behind a progress bar or a
// spinning icon, and activates it behind a fade once the bar is full.
#include <cstdint>
#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Scene.h"
#include "engine/ui/Graphic.h"

namespace VeltoInteractive::DaviRozIda {

class DAZ_LoadingScreen : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  enum class LoadingTypes : std::int32_t { Bar = 0, Icon = 1 };

  float DelayTime = 3;  // seconds of game time before the load starts
  LoadingTypes LoadingType = LoadingTypes::Bar;
  engine::Ref<engine::GameObject> LoadingBar;
  // Its fill amount is the progress shown, whichever indicator is visible.
  engine::Ref<engine::Image> LoadingBarFill;
  engine::Ref<engine::GameObject> LoadingIcon;
  std::shared_ptr<engine::AsyncOperation> Async;
  bool LevelLoadComplete = false;

  // The loading screen's placement ad, then the cross-promotion native ad.
  void InitializeAds();
  // Shows the chosen indicator with an empty fill.
  void InitializeController();
  engine::Routine StartLevelLoad();
  // Switches to the gameplay music when the gameplay comes next, hides the
  // ads, fades, and lets the loaded scene take over.
  engine::Routine ActivateLevel();

  void Start() override;
  void Update() override;
  void Fields(engine::FieldVisitor& v) override;
};

}  // namespace VeltoInteractive::DaviRozIda
