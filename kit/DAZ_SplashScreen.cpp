/*
 * Chains the start of the game: initialisation triggers a timed wait, and the end of the wait
 * loads the main scene through FadeSystem.
 */
#include "kit/DAZ_SplashScreen.h"

#include "kit/DAZ_SFXController.h"
#include "kit/FadeSystem.h"
#include "runner/GameManager.h"

namespace VeltoInteractive::DaviRozIda {

SR_COMPONENT(DAZ_SplashScreen);

void DAZ_SplashScreen::Start() {
  GameManager& game = GameManager::Instance();
  // Subscribing has to come before InitializeGame(), or an event raised inside that call would be
  // missed and the wait would never start.
  game.OnGameInitialized.Add(this, &DAZ_SplashScreen::InitializeController);
  game.InitializeGame();
  if (game.IsSFXControllerAvailable()) DAZ_SFXController::Instance()->PlaySingleSFX(SoundType::GameSplash);
}

void DAZ_SplashScreen::InitializeController() {
  StartCoroutine(StartGame());
  GameManager::Instance().OnGameInitialized.Remove(this, &DAZ_SplashScreen::InitializeController);
}

engine::Routine DAZ_SplashScreen::StartGame() {
  co_await engine::WaitForSeconds(WaitTime);
  LoadNextScene();
}

// The enumerator's name serves as the scene name, so renaming it changes which scene is requested.
void DAZ_SplashScreen::LoadNextScene() { FadeSystem::Instance()->LoadScene(EnumName(Scenes::GamePlay)); }

void DAZ_SplashScreen::Fields(engine::FieldVisitor& v) { v("WaitTime", WaitTime); }

}  // namespace VeltoInteractive::DaviRozIda
