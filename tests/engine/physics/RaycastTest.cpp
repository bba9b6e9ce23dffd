// Raycasts: hit data, masks, the ignored layer, nearest hits and ray lengths.
#include <cmath>

#include "PhysicsFixture.h"

namespace {
using namespace engine;
using physicstest::PhysicsTest;

class RaycastTest : public PhysicsTest {};

TEST_F(RaycastTest, HitOnABoxGivesPointNormalDistanceAndCollider) {
  auto* box = Box("Crate", {0, 0, 10}, {2, 2, 2}, "Obstacle");
  box->gameObject()->SetTag("Obstacle");
  RaycastHit hit;
  // The ray runs off the box's centre line, so the hit point has to take x and y from the ray. The
  // box spans z 9 to 11, which puts the near face at distance 9.
  ASSERT_TRUE(Physics::Raycast({0.5f, 0.25f, 0}, Vector3::forward(), hit));
  EXPECT_NEAR(hit.distance, 9, 1e-3);
  EXPECT_NEAR(hit.point.x, 0.5f, 1e-3);
  EXPECT_NEAR(hit.point.y, 0.25f, 1e-3);
  EXPECT_NEAR(hit.point.z, 9, 1e-3);
  EXPECT_NEAR(hit.normal.z, -1, 1e-4);
  EXPECT_NEAR(hit.normal.x, 0, 1e-4);
  EXPECT_EQ(hit.collider, box);
  EXPECT_EQ(hit.transform(), box->transform());
  EXPECT_TRUE(hit.collider->CompareTag("Obstacle"));

  // From the side, on a rotated box: the normal is the face's.
  box->transform()->SetRotation(Quaternion::Euler(0, 45, 0));
  runtime.Step();
  ASSERT_TRUE(Physics::Raycast({0.3f, 0, 0}, Vector3::forward(), hit));
  // Turned by 45 degrees, the box points an edge at the ray's side: at x = 0 it lies at z = 10 -
  // sqrt(2), about 8.586. The faces fall back from it by as much as x moves aside, so at x = 0.3
  // the hit is at about 8.886. That face looks equally towards +x and -z.
  EXPECT_NEAR(hit.distance, 10 - std::sqrt(2.0f) + 0.3f, 1e-3);
  EXPECT_NEAR(hit.normal.x, std::sqrt(0.5f), 1e-3);
  EXPECT_NEAR(hit.normal.z, -std::sqrt(0.5f), 1e-3);
}

TEST_F(RaycastTest, LengthDirectionAndMasksDecideWhatIsHit) {
  Box("Crate", {0, 0, 10}, {2, 2, 2}, "Obstacle");
  Trigger("Zone", {0, 0, 20}, {2, 2, 2});  // on "Ignore Raycast"
  Box("Far", {0, 0, 5000}, {2, 2, 2}, "Enemy");
  const int obstacle = LayerMask::GetMask({"Obstacle"});
  struct Case {
    const char* what;
    Vector3 origin, direction;
    float length;
    int mask;
    const char* expected;  // nullptr: no hit
    float distance;
  };
  // The near faces lie at z = 9 (Crate), 19 (Zone) and 4999 (Far), and the expected distance is
  // that less the origin's z: 19 - 15 = 4, 4999 - 25 = 4974. Distances are in world units even for
  // a direction of length 7. The rows with length 100 also keep Far out of reach, so the Enemy
  // mask finds nothing although Far is on that layer.
  const Case cases[] = {
      {"unlimited", {0, 0, 0}, {0, 0, 1}, INFINITY, LayerMask::DefaultRaycastLayers, "Crate", 9},
      {"unnormalised direction", {0, 0, 0}, {0, 0, 7}, INFINITY, LayerMask::DefaultRaycastLayers, "Crate", 9},
      {"just long enough", {0, 0, 0}, {0, 0, 1}, 9.01f, LayerMask::DefaultRaycastLayers, "Crate", 9},
      {"too short", {0, 0, 0}, {0, 0, 1}, 8.99f, LayerMask::DefaultRaycastLayers, nullptr, 0},
      {"pointing away", {0, 0, 0}, {0, 0, -1}, INFINITY, LayerMask::Everything, nullptr, 0},
      {"zero direction", {0, 0, 0}, {0, 0, 0}, INFINITY, LayerMask::Everything, nullptr, 0},
      {"mask of the layer", {0, 0, 0}, {0, 0, 1}, 100, obstacle, "Crate", 9},
      {"mask without the layer", {0, 0, 0}, {0, 0, 1}, 100, LayerMask::GetMask({"Enemy"}), nullptr, 0},
      {"default mask skips the trigger", {0, 0, 15}, {0, 0, 1}, 100, LayerMask::DefaultRaycastLayers, nullptr, 0},
      {"triggers are hit when asked", {0, 0, 15}, {0, 0, 1}, 100, LayerMask::Everything, "Zone", 4},
      {"starting inside a collider", {0, 0, 10}, {0, 0, 1}, 100, obstacle, nullptr, 0},
      {"unlimited reaches far", {0, 0, 25}, {0, 0, 1}, INFINITY, LayerMask::DefaultRaycastLayers, "Far", 4974},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RaycastHit hit;
    bool hitSomething = Physics::Raycast(c.origin, c.direction, hit, c.length, c.mask);
    // The overload without hit data must give the same answer as the one that fills it in.
    EXPECT_EQ(Physics::Raycast(c.origin, c.direction, c.length, c.mask), hitSomething);
    if (!c.expected) {
      EXPECT_FALSE(hitSomething);
      continue;
    }
    ASSERT_TRUE(hitSomething);
    EXPECT_EQ(hit.collider->name(), c.expected);
    // The tolerance grows with the distance, as float precision falls: about 0.002 at 9 and about
    // 0.5 at 4974.
    EXPECT_NEAR(hit.distance, c.distance, c.distance * 1e-4f + 1e-3f);
  }
}

TEST_F(RaycastTest, NearestOfSeveralHitsWinsAndRaycastAllSortsThem) {
  // Made out of order, so the answer cannot come from creation order.
  Box("C", {0, 0, 15}, {2, 2, 2});
  Box("A", {0, 0, 5}, {2, 2, 2});
  Box("B", {0, 0, 10}, {2, 2, 2});
  // Its near face is closer in z than A's, but it spans x 4 to 6, so a ray along x = 0 must pass
  // it by.
  Box("Aside", {5, 0, 3}, {2, 2, 2});
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::forward(), hit));
  EXPECT_EQ(hit.collider->name(), "A");
  EXPECT_NEAR(hit.distance, 4, 1e-3);

  auto all = Physics::RaycastAll({0, 0, 0}, Vector3::forward());
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].collider->name(), "A");
  EXPECT_EQ(all[1].collider->name(), "B");
  EXPECT_EQ(all[2].collider->name(), "C");
  // C is centred at 15 with a half-depth of 1, so its near face is at 14.
  EXPECT_NEAR(all[2].distance, 14, 1e-3);
  EXPECT_TRUE(Physics::RaycastAll({0, 0, 0}, Vector3::back()).empty());
}

TEST_F(RaycastTest, HitsOnABodyNameTheColliderStruckAndItsLayer) {
  // One body, two boxes: the front one on a child object of another layer.
  auto* rb = Body("Car", {0, 0, 10}, {2, 1, 2});
  // Without gravity the body does not fall during the step below, and the distances stay exact.
  rb->SetUseGravity(false);
  auto* bumper = Object("Bumper", {0, 0, 8.5f}, "Obstacle");
  bumper->transform()->SetParent(rb->transform());
  auto* front = bumper->AddComponent<BoxCollider>();
  // The bumper spans z 8 to 9 and ends where the car's own box begins. Leaving it out of the mask
  // therefore moves the hit from 8 to exactly 9.
  front->SetSize({2, 1, 1});
  runtime.Step();

  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::forward(), hit));
  EXPECT_EQ(hit.collider, front);
  EXPECT_EQ(hit.rigidbody(), rb);
  EXPECT_NEAR(hit.distance, 8, 1e-3);
  // Every layer but the bumper's. The mask is tested against the layer of the struck collider's
  // own object, so the child is skipped while the body's box on "Default" still counts.
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::forward(), hit, INFINITY, ~LayerMask::GetMask({"Obstacle"})));
  EXPECT_EQ(hit.collider, rb->GetComponent<BoxCollider>());
  EXPECT_NEAR(hit.distance, 9, 1e-3);
}

TEST_F(RaycastTest, BoundsFollowTheCollider) {
  auto* box = Box("Crate", {1, 2, 3}, {2, 4, 6});
  // The centre is an offset from the object's position: 2 + 1 = 3 in y. Extents are half the size,
  // so 1 in x and 3 in z.
  box->SetCenter({0, 1, 0});
  Bounds b = box->bounds();
  EXPECT_NEAR(b.center.y, 3, 1e-3);
  EXPECT_NEAR(b.extents.x, 1, 0.05);
  EXPECT_NEAR(b.extents.z, 3, 0.05);
  box->gameObject()->SetActive(false);
  // An inactive collider reports empty bounds, not the last ones it had.
  EXPECT_EQ(box->bounds().extents, Vector3{});
}

}  // namespace
