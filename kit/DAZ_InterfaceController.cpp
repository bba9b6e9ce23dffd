/*
 * Keeps one active controller per loaded scene and turns every panel change into the same two
 * steps: restore the default time scale, then swap two objects directly or through FadeSystem.
 * Awake sets the opening panels and then publishes the controller in a runtime-wide slot, from
 * which Instance() serves other components such as the main menu. GameManager::ReloadGame carries
 * a replay request across a scene reload and is used up when the panels are set. Scene reloads
 * follow the same choice between fade and direct load.
 */
#include "kit/DAZ_InterfaceController.h"

#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "kit/FadeSystem.h"
#include "shared/DAZSettings.h"

namespace VeltoInteractive::DaviRozIda {
namespace {
// Gives the slot a type of its own, since RuntimeStatic is looked up by type.
struct InterfaceInstance {
  engine::Ref<DAZ_InterfaceController> instance;
};
}  // namespace

SR_COMPONENT(DAZ_InterfaceController);

DAZ_InterfaceController::DAZ_InterfaceController() {
  // These strings are what scene documents refer to, so renaming a method here must leave its
  // string unchanged or the documents must follow.
  DeclareMethod("StartPlayerSelection", [this] { StartPlayerSelection(); });
  DeclareMethod("StartGamePlay", [this] { StartGamePlay(); });
  DeclareMethod("ReloadScene", [this] { ReloadScene(); });
}

DAZ_InterfaceController* DAZ_InterfaceController::Instance() {
  return engine::RuntimeStatic<InterfaceInstance>().instance.get();
}

void DAZ_InterfaceController::Awake() {
  // The controller of an unloaded scene reads as absent, so a reloaded scene's registers again.
  auto& slot = engine::RuntimeStatic<InterfaceInstance>().instance;
  // The first live controller wins: a second one in the same scene neither touches the panels nor
  // replaces the slot.
  if (slot) return;
  InitializeController();
  slot = this;
}

void DAZ_InterfaceController::InitializeController() {
  // Returns before ReloadGame is read, so a replay request stays pending in this mode.
  if (DontOverrideActivation) return;
  GameManager& game = GameManager::Instance();
  if (!game.ReloadGame) {
    engine::SetActive(MainMenu, true);
    engine::SetActive(PlayerSelection, false);
    engine::SetActive(GamePlay, false);
  } else {
    engine::SetActive(MainMenu, false);
    engine::SetActive(PlayerSelection, false);
    engine::SetActive(GamePlay, true);
    // Cleared once used, so the next opening of the scene starts at the main menu again.
    game.ReloadGame = false;
  }
}

void DAZ_InterfaceController::ToggleGameObjects(engine::GameObject* objToHide, engine::GameObject* objToShow) {
  engine::Time::SetTimeScale(DAZSettings::GetDefaultTimeScale());
  if (DAZSettings::EnableFadeTransition()) {
    FadeSystem::Instance()->LoadScene(objToHide, objToShow);
    // With fades on, both objects are handed over and the direct switch below must not run as
    // well.
    return;
  }
  // Hiding comes before showing because ReloadGamePlay(false) passes the same panel twice: it goes
  // inactive, then active, and ends visible. The reverse order would leave it hidden.
  if (objToHide) objToHide->SetActive(false);
  if (objToShow) objToShow->SetActive(true);
}

// The argument names the panel being left, not the destination; any other scene value changes
// nothing, not even the time scale.
void DAZ_InterfaceController::StartMainMenu(Scenes scene) {
  if (scene == Scenes::GamePlay)
    ToggleGameObjects(GamePlay.get(), MainMenu.get());
  else if (scene == Scenes::PlayerSelection)
    ToggleGameObjects(PlayerSelection.get(), MainMenu.get());
}

void DAZ_InterfaceController::StartPlayerSelection() { ToggleGameObjects(MainMenu.get(), PlayerSelection.get()); }

void DAZ_InterfaceController::StartGamePlay() { ToggleGameObjects(MainMenu.get(), GamePlay.get()); }

void DAZ_InterfaceController::ReloadGamePlay(bool reload) {
  if (reload)
    ReloadScene();
  else
    ToggleGameObjects(GamePlay.get(), GamePlay.get());
}

void DAZ_InterfaceController::ReloadMainMenu(bool reload) {
  if (reload)
    ReloadScene();
  else
    ToggleGameObjects(GamePlay.get(), MainMenu.get());
}

void DAZ_InterfaceController::ReloadScene() {
  engine::Time::SetTimeScale(DAZSettings::GetDefaultTimeScale());
  // Holds its own copy of the name, so the string does not depend on the scene about to be
  // replaced.
  const std::string name = engine::SceneManager::GetActiveScene()->name();
  if (DAZSettings::EnableFadeTransition())
    FadeSystem::Instance()->LoadScene(name);
  else
    engine::SceneManager::LoadScene(name);
}

void DAZ_InterfaceController::Fields(engine::FieldVisitor& v) {
  v("DontOverrideActivation", DontOverrideActivation);
  v("MainMenu", MainMenu);
  v("PlayerSelection", PlayerSelection);
  v("GamePlay", GamePlay);
}

}  // namespace VeltoInteractive::DaviRozIda
