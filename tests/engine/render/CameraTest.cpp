// Cameras: projection between screen pixels and the world, the main camera,
// and mesh bounds in the world.
#include <gtest/gtest.h>

#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "tests/engine/core/TestRuntime.h"

namespace {

using namespace engine;

class CameraTest : public enginetest::RuntimeTest {
 protected:
  // The main flag only sets the tag that Camera::main() goes by; the camera itself is made the
  // same way in both cases.
  Camera* Make(const std::string& name, Vector3 at, Vector3 euler, bool main) {
    auto* go = GameObject::Create(name);
    if (main) go->SetTag("MainCamera");
    go->transform()->SetPosition(at);
    go->transform()->SetEulerAngles(euler);
    return go->AddComponent<Camera>();
  }
};

void ExpectNear(Vector3 a, Vector3 b, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

TEST_F(CameraTest, ScreenPointsProjectAtTheirDepth) {
  Screen::SetResolution(1000, 500);
  auto* cam = Make("Camera", {0, 2, -5}, {0, 0, 0}, true);
  cam->fieldOfView = 90;  // half-height equals the depth
  EXPECT_EQ(cam->pixelWidth(), 1000);
  EXPECT_EQ(cam->pixelHeight(), 500);
  struct Case {
    Vector3 screen, world;
  };
  // Screen z is the depth in front of the camera, and y counts upwards from the bottom row. The
  // screen is twice as wide as high, so at depth 10 the view reaches 20 sideways and 10 up: the
  // corner (1000, 500) lands at (0 + 20, 2 + 10, -5 + 10).
  for (const Case& c : {Case{{500, 250, 10}, {0, 2, 5}}, Case{{1000, 500, 10}, {20, 12, 5}},
                        Case{{0, 0, 4}, {-8, -2, -1}}, Case{{750, 250, 2}, {2, 2, -3}}}) {
    Vector3 w = cam->ScreenToWorldPoint(c.screen);
    ExpectNear(w, c.world, "to world");
    ExpectNear(cam->WorldToScreenPoint(w), c.screen, "and back");
  }
}

TEST_F(CameraTest, APitchedCameraKeepsTheSidewaysMapping) {
  auto* level = Make("Level", {0, 1.2f, 0}, {0, 0, 0}, false);
  auto* pitched = Make("Pitched", {0, 1.2f, 0}, {15, 0, 0}, false);
  for (float x : {0.0f, 200.0f, 1100.0f}) {
    // Depth runs along the camera's own axis, and pitching turns about x. The same pixel at the
    // same depth thus keeps its world x, while its y and z change.
    Vector3 a = level->ScreenToWorldPoint({x, 360, 6});
    Vector3 b = pitched->ScreenToWorldPoint({x, 360, 6});
    EXPECT_NEAR(a.x, b.x, 1e-4f) << x;
    ExpectNear(pitched->WorldToScreenPoint(b), {x, 360, 6}, "round trip");
  }
}

TEST_F(CameraTest, TheMainCameraIsTheFirstEnabledOneTaggedSo) {
  EXPECT_EQ(Camera::main(), nullptr);
  // Made first but untagged, so being the oldest camera is not enough.
  auto* side = Make("Side", {}, {}, false);
  auto* first = Make("First", {}, {}, true);
  auto* second = Make("Second", {}, {}, true);
  EXPECT_EQ(Camera::main(), first);
  first->SetEnabled(false);
  EXPECT_EQ(Camera::main(), second);
  // Deactivating the object rules its camera out just as disabling the component does.
  second->gameObject()->SetActive(false);
  EXPECT_EQ(Camera::main(), nullptr);
  // Back in use, First comes before Second again: the order does not depend on when a camera was
  // enabled.
  first->SetEnabled(true);
  EXPECT_EQ(Camera::main(), first);
  (void)side;
}

TEST_F(CameraTest, RendererBoundsFollowTheObjectsPose) {
  auto* go = GameObject::Create("Piece");
  auto* filter = go->AddComponent<MeshFilter>();
  filter->mesh.center = {0, -0.1f, 5};
  filter->mesh.size = {1.6f, 0.2f, 10};
  auto* renderer = go->AddComponent<MeshRenderer>();
  go->transform()->SetPosition({0, 0, 30});
  Bounds b = renderer->bounds();
  ExpectNear(b.center, {0, -0.1f, 35}, "centre");
  ExpectNear(b.size(), {1.6f, 0.2f, 10}, "size");
  go->transform()->SetEulerAngles({0, 90, 0});
  go->transform()->SetLocalScale({2, 1, 1});
  // The scale applies along the object's own axes before the turn: x grows from 1.6 to 3.2, then
  // 90 degrees about y swaps x and z.
  ExpectNear(renderer->bounds().size(), {10, 0.2f, 3.2f}, "turned and stretched");
  // The mesh's own bounds stay in local space, untouched by the object's pose.
  EXPECT_FLOAT_EQ(filter->mesh.bounds().size().z, 10);
}

}  // namespace
