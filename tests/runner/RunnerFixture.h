#pragma once
// A fresh runtime per test for a returning player whose outside services are
// recorded, with helpers that build the pieces of the runner world in code:
// level manager, ground, hero, camera.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "kit/DAZ_GamePlay.h"
#include "runner/GameManager.h"
#include "runner/HulkMovement.h"
#include "runner/LevelManager.h"
#include "tests/shared/TestDir.h"
#include "tests/support/ReturningPlayer.h"

namespace runnertest {

class RunnerTest : public ::testing::Test {
 protected:
  RunnerTest() { engine::SceneManager::CreateScene("Test"); }

  // An inactive object: add and configure components, then activate it.
  static engine::GameObject* Inactive(const std::string& name, engine::Vector3 position = {}) {
    auto* go = engine::GameObject::Create(name);
    go->SetActive(false);
    go->transform()->SetPosition(position);
    return go;
  }

  void Frames(int n) { runtime.Run(n); }

  // Opens the loaded main scene's gameplay panel as the menu's play button
  // does, without its start counter (the caller releases the level), and
  // runs the frame in which the level sets itself up.
  void OpenGamePlay() {
    for (engine::GameObject* root : engine::SceneManager::GetActiveScene()->GetRootGameObjects()) {
      auto* flow = root->GetComponent<VeltoInteractive::DaviRozIda::DAZ_GamePlay>();
      if (!flow) continue;
      flow->EnableStartCounter = false;
      root->SetActive(true);
    }
    Frames(1);
  }
  void Seconds(float s) { runtime.Run(static_cast<int>(std::lround(s * 60.0f))); }

  LevelManager* MakeLevel() {
    auto* go = engine::GameObject::Create("LevelManager");
    return go->AddComponent<LevelManager>();
  }

  // A flat ground tagged "Ground" with its top at y = 0.
  static engine::GameObject* MakeGround(float length = 2000.0f) {
    auto* go = Inactive("Ground");
    go->SetTag("Ground");
    auto* box = go->AddComponent<engine::BoxCollider>();
    box->SetSize({20, 1, length});
    box->SetCenter({0, -0.5f, length * 0.5f - 50.0f});
    go->SetActive(true);
    return go;
  }

  // The hero standing on the ground at the given point.
  static HulkMovement* MakeHero(engine::Vector3 at = {}, float speed = 8, float sensitivity = 0.2f, bool ai = false) {
    auto* go = Inactive(ai ? "Runner" : "Hero", at);
    go->SetTag(ai ? "Enemy" : "Player");
    go->SetLayer(engine::LayerMask::NameToLayer(ai ? "Enemy" : "Player"));
    auto* cc = go->AddComponent<engine::CharacterController>();
    cc->SetRadius(0.15f);
    cc->SetHeight(0.6f);
    cc->SetCenter({0, 0.31f, 0});
    auto* move = go->AddComponent<HulkMovement>();
    move->speed = speed;
    move->leftRightSensitivity = sensitivity;
    move->isAI = ai;
    go->SetActive(true);
    return move;
  }

  static engine::Camera* MakeCamera(engine::Vector3 at, bool main = true) {
    auto* go = Inactive("Camera", at);
    if (main) go->SetTag("MainCamera");
    auto* cam = go->AddComponent<engine::Camera>();
    go->SetActive(true);
    return cam;
  }

  sr_test::TempFolder folder;
  engine::Runtime runtime{{.dataDir = folder.path() / "data", .assetsDir = SR_TEST_ASSETS_DIR, .seed = 7}};
  sr_test::ReturningPlayer recorded;
};

}  // namespace runnertest
