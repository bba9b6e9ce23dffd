#pragma once
// The panel switcher of the main scene: picks the panel shown when the scene
// opens (the main menu, or the gameplay when a replay was asked for) and
// switches between the main menu, player selection and gameplay panels,
// behind the fade when fade transitions are on.
#include "engine/core/Behaviour.h"
#include "runner/GameManager.h"

namespace VeltoInteractive::DaviRozIda {

class DAZ_InterfaceController : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
  // Documents wire buttons to "StartPlayerSelection", "StartGamePlay" and "ReloadScene".
  DAZ_InterfaceController();

  // The controller of the loaded main scene, or nullptr.
  static DAZ_InterfaceController* Instance();

  // Leaves the panels' activation as the scene has it.
  bool DontOverrideActivation = false;
  engine::Ref<engine::GameObject> MainMenu;
  engine::Ref<engine::GameObject> PlayerSelection;
  engine::Ref<engine::GameObject> GamePlay;

  // Shows the main menu, or the gameplay once after a replay request
  // (GameManager::ReloadGame, which it clears).
  void InitializeController();
  // Resumes normal time, then hides one panel and shows the other.
  void ToggleGameObjects(engine::GameObject* objToHide, engine::GameObject* objToShow);
  // Back to the main menu from the gameplay or player selection panel.
  void StartMainMenu(Scenes scene);
  void StartPlayerSelection();
  void StartGamePlay();
  // Reloads the scene, or restarts the gameplay panel by hiding and showing it.
  void ReloadGamePlay(bool reload);
  void ReloadMainMenu(bool reload);
  // Resumes normal time and loads the active scene again.
  void ReloadScene();

  void Awake() override;
  void Fields(engine::FieldVisitor& v) override;
};

}  // namespace VeltoInteractive::DaviRozIda
