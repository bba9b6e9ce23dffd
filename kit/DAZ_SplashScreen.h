#pragma once
// The first scene: initialises the game, plays the splash sound and, after
// WaitTime seconds, opens the main scene behind the fade.
#include "engine/core/Behaviour.h"

namespace VeltoInteractive::DaviRozIda {

class DAZ_SplashScreen : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  float WaitTime = 3;  // seconds of game time

  // Once per subscription to GameManager::OnGameInitialized: starts the wait.
  void InitializeController();
  engine::Routine StartGame();
  void LoadNextScene();

  void Start() override;
  void Fields(engine::FieldVisitor& v) override;
};

}  // namespace VeltoInteractive::DaviRozIda
