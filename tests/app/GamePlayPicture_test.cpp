// The gameplay scene as a player sees it: drawn offscreen and read back by
// pixels, and steered by a pointer held over a lane.
#include <gtest/gtest.h>

#include <cmath>

#include "app/RunnerDemo.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"
#include "runner/GameManager.h"
#include "runner/HulkMovement.h"
#include "tests/shared/TestDir.h"
#include "tests/support/ReturningPlayer.h"

namespace {

using namespace engine;

// The main scene for a returning player whose outside services are recorded.
class GamePlayPictureTest : public ::testing::Test {
 protected:
  // The menu put away, so that the street is in view and the pointer reaches the hero.
  static void OpenTheWorld() {
    ASSERT_TRUE(SceneManager::LoadSceneNow("GamePlay"));
    GameObject* menu = GameObject::Find("MainMenu");
    ASSERT_TRUE(menu);
    menu->SetActive(false);
  }
  sr_test::TempFolder folder;
  Runtime runtime{{.dataDir = folder.path() / "data", .assetsDir = SR_TEST_ASSETS_DIR, .seed = 7}};
  sr_test::ReturningPlayer recorded;
};

bool Near(Color a, Color b, float tolerance) {
  return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) < tolerance;
}

TEST_F(GamePlayPictureTest, SkyAboveTheTrackAndTheHeroRunningOnIt) {
  auto window = Window::Open({.width = 640, .height = 360, .offscreen = true});
  ASSERT_TRUE(window);
  OpenTheWorld();
  RunnerDemoStart();
  runtime.Run(120);
  Picture p = window->ReadPixels();
  Camera* cam = Camera::main();
  ASSERT_TRUE(cam);
  auto* hero = GameObject::Find("Hero");
  ASSERT_TRUE(hero);

  EXPECT_TRUE(Near(p.GetPixel(p.width / 2, p.height - 4), cam->backgroundColor, 0.05f)) << "sky at the top";

  Vector3 body = cam->WorldToScreenPoint(hero->transform()->position() + Vector3{0, 0.26f, 0});
  EXPECT_NEAR(body.x, p.width / 2.0f, p.width * 0.15f) << "the hero runs near the middle";
  EXPECT_LT(body.y, p.height * 0.5f) << "in the lower half";
  Color heroColor = p.GetPixel(static_cast<int>(body.x), static_cast<int>(body.y));
  EXPECT_GT(heroColor.g, heroColor.r + 0.15f) << "the hero's green";
  EXPECT_GT(heroColor.g, heroColor.b + 0.15f);

  Vector3 ground = cam->WorldToScreenPoint(hero->transform()->position() + Vector3{0, 0, -0.3f});
  Color track = p.GetPixel(static_cast<int>(ground.x), static_cast<int>(ground.y) - 2);
  EXPECT_FALSE(Near(track, cam->backgroundColor, 0.2f)) << "the track under the hero, not the sky";
  EXPECT_FALSE(Near(track, heroColor, 0.2f));
}

TEST_F(GamePlayPictureTest, APointerHeldOverALaneBringsTheHeroIntoIt) {
  OpenTheWorld();
  auto* hero = GameObject::Find("Hero");
  ASSERT_TRUE(hero);
  runtime.Run(10);
  GameManager::Instance().StartCounterComplete();
  for (float lane : {-0.55f, 0.28f, 0.0f, 0.55f}) {
    for (int frame = 0; frame < 120; ++frame) {
      // The screen column whose point at the hero's depth lies on the lane,
      // found from the camera's own screen-to-world mapping.
      Camera* cam = Camera::main();
      float y = static_cast<float>(Screen::height()) * 0.3f;
      float depth = hero->transform()->position().z - cam->transform()->position().z;
      float w = static_cast<float>(Screen::width());
      float left = cam->ScreenToWorldPoint({0, Screen::height() - y, depth}).x;
      float right = cam->ScreenToWorldPoint({w, Screen::height() - y, depth}).x;
      Input::SimulatePointer(true, {(lane - left) / (right - left) * w, y});
      runtime.Step();
    }
    EXPECT_NEAR(hero->transform()->position().x, lane, 0.06f) << lane;
  }
}

}  // namespace
