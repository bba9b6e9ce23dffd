// The character controller: standing on ground under the caller's gravity,
// sliding along walls, its reported velocity and grounded flag.
#include <cmath>

#include "PhysicsFixture.h"
#include "engine/core/Time.h"

namespace {
using namespace engine;
using physicstest::PhysicsTest;

// Moves its controller every frame, as the runner's movement does.
class Walker : public Behaviour {
 public:
  Vector3 motion;  // units per second; gravity included by the caller
  CollisionFlags last = CollisionFlags::None;
  void Update() override { last = GetComponent<CharacterController>()->Move(motion * Time::deltaTime()); }
};

class ControllerTest : public PhysicsTest {
 protected:
  CharacterController* Hero(Vector3 position) {
    auto* go = Object("Hero", position, "Player");
    auto* cc = go->AddComponent<CharacterController>();
    walker = go->AddComponent<Walker>();
    return cc;
  }
  Walker* walker = nullptr;
};

TEST_F(ControllerTest, StandsOnTheFloorUnderGravityAndReportsItsVelocity) {
  Ground();
  auto* cc = Hero({0, 3, 0});
  EXPECT_FALSE(cc->isGrounded());
  walker->motion = {0, -9.8f, 0};
  runtime.Run(60);
  EXPECT_TRUE(cc->isGrounded());
  EXPECT_TRUE(HasFlag(walker->last, CollisionFlags::Below));
  float standing = cc->transform()->position().y;
  EXPECT_NEAR(standing, 1, 0.03f);  // half of the 2 m capsule above the floor
  EXPECT_NEAR(cc->velocity().y, 0, 0.1f);

  // Running forward: the velocity is the motion made, not the motion asked.
  walker->motion = {0, -9.8f, 6};
  float z = cc->transform()->position().z;
  runtime.Run(30);
  EXPECT_TRUE(cc->isGrounded());
  EXPECT_NEAR(cc->transform()->position().y, standing, 0.01f);
  EXPECT_NEAR(cc->velocity().z, 6, 1e-3);
  EXPECT_NEAR(cc->velocity().y, 0, 1e-3);
  EXPECT_NEAR(cc->transform()->position().z - z, 30 * 6 * 0.02f, 1e-3);

  // Past the edge of the floor: no longer grounded, falling.
  cc->transform()->SetPosition({0, 1, 60});
  runtime.Run(20);
  EXPECT_FALSE(cc->isGrounded());
  EXPECT_LT(cc->velocity().y, -9);
}

TEST_F(ControllerTest, SlidesAlongAWallItRunsInto) {
  Ground();
  Box("Wall", {2, 1, 0}, {1, 4, 100}, "Obstacle");
  auto* cc = Hero({0, 1.02f, 0});
  walker->motion = {4, -9.8f, 4};  // diagonally into the wall at x = 1.5
  runtime.Run(60);
  Vector3 p = cc->transform()->position();
  EXPECT_NEAR(p.x, 1.5f - 0.5f, 0.02f);  // stopped by the wall, a radius away
  EXPECT_NEAR(p.z, 60 * 4 * 0.02f, 0.1f);  // still moving along it
  EXPECT_TRUE(HasFlag(walker->last, CollisionFlags::Sides));
  EXPECT_TRUE(cc->isGrounded());
  EXPECT_NEAR(cc->velocity().x, 0, 0.05f);
  EXPECT_NEAR(cc->velocity().z, 4, 0.05f);

  // Triggers and its own layer's ignored partners do not block it.
  Trigger("Zone", {0, 1, 6}, {4, 4, 1}, "Obstacle");
  walker->motion = {0, -9.8f, 4};
  runtime.Run(60);
  EXPECT_GT(cc->transform()->position().z, 7.5f);
}

TEST_F(ControllerTest, RigidBodiesDoNotPushAControllerButStopAgainstIt) {
  Ground();
  auto* cc = Hero({0, 1.02f, 0});
  walker->motion = {0, -9.8f, 0};
  auto* ball = Body("Ball", {-3, 1, 0}, {1, 1, 1});
  runtime.Run(5);
  ball->SetVelocity({6, 0, 0});
  runtime.Run(40);
  EXPECT_NEAR(cc->transform()->position().x, 0, 0.01f);
  EXPECT_LT(ball->transform()->position().x, -0.9f);
}

TEST_F(ControllerTest, ClimbsSlopesUpToItsLimitAndNoSteeper) {
  struct Case {
    float degrees;
    bool climbs;
  };
  for (const Case c : {Case{20, true}, Case{40, true}, Case{60, false}}) {
    SCOPED_TRACE(c.degrees);
    auto* floor = Ground();
    // A ramp rising along z from the floor.
    auto* ramp = Box("Ramp", {0, 0, 5}, {6, 1, 20});
    ramp->transform()->SetRotation(Quaternion::Euler(-c.degrees, 0, 0));
    auto* cc = Hero({0, 1.02f, -2});
    walker->motion = {0, -9.8f, 4};
    runtime.Run(200);
    float height = cc->transform()->position().y;
    if (c.climbs) {
      EXPECT_GT(height, 2.5f);
      EXPECT_TRUE(cc->isGrounded());
    } else {
      EXPECT_LT(height, 1.5f);
      EXPECT_TRUE(HasFlag(walker->last, CollisionFlags::Sides));
    }
    Destroy(floor->gameObject());
    Destroy(ramp->gameObject());
    Destroy(cc->gameObject());
    runtime.Step();
  }
}

TEST_F(ControllerTest, StepsOntoKerbsNoHigherThanItsStepOffset) {
  struct Case {
    float height;
    bool onTop;
  };
  for (const Case c : {Case{0.2f, true}, Case{0.29f, true}, Case{0.5f, false}}) {
    SCOPED_TRACE(c.height);
    auto* floor = Ground();
    auto* kerb = Box("Kerb", {0, c.height / 2, 5}, {6, c.height, 4});
    auto* cc = Hero({0, 1.02f, 0});
    walker->motion = {0, -9.8f, 4};
    runtime.Run(50);
    Vector3 p = cc->transform()->position();
    if (c.onTop) {
      EXPECT_NEAR(p.y, 1 + c.height, 0.03f);
      EXPECT_GT(p.z, 3.5f);
      EXPECT_TRUE(cc->isGrounded());
    } else {
      EXPECT_NEAR(p.y, 1, 0.03f);
      EXPECT_NEAR(p.z, 3 - 0.5f, 0.03f);
    }
    Destroy(floor->gameObject());
    Destroy(kerb->gameObject());
    Destroy(cc->gameObject());
    runtime.Step();
  }
}

// Where a controller ends up after running at a box from a few directions.
std::vector<Vector3> RunAt(Quaternion boxRotation) {
  std::vector<Vector3> out;
  auto dir = std::filesystem::temp_directory_path() / "sr-physics-tests";
  Runtime rt({.dataDir = dir, .assetsDir = SR_TEST_ASSETS_DIR, .fixedFrameTime = 0.02, .seed = 1});
  SceneManager::CreateScene("Sweeps");
  auto* floor = GameObject::Create("Floor");
  floor->transform()->SetPosition({0, -0.5f, 0});
  floor->AddComponent<BoxCollider>()->SetSize({100, 1, 100});
  auto* block = GameObject::Create("Block");
  block->transform()->SetPosition({0, 1, 0});
  block->transform()->SetRotation(boxRotation);
  block->AddComponent<BoxCollider>()->SetSize({2, 2, 2});
  const Vector3 approaches[] = {{0, 0, 1}, {1, 0, 1}, {-1, 0, 0.3f}, {0.2f, 0, -1}};
  for (Vector3 a : approaches) {
    auto* go = GameObject::Create("Runner");
    go->transform()->SetPosition(Vector3(0, 1.02f, 0) - a.normalized() * 4);
    auto* cc = go->AddComponent<CharacterController>();
    rt.Step();
    for (int i = 0; i < 60; ++i) {
      cc->Move((a.normalized() * 4 + Vector3(0, -9.8f, 0)) * 0.02f);
      rt.Step();
    }
    out.push_back(go->transform()->position());
    Destroy(go);
    rt.Step();
  }
  return out;
}

TEST(ControllerSweeps, LevelBoxesStopAControllerWhereAnyBoxWould) {
  // Level boxes take a dedicated path; a box tilted by a hair takes the
  // general one. Both must agree.
  for (float yaw : {0.0f, 30.0f}) {
    SCOPED_TRACE(yaw);
    auto level = RunAt(Quaternion::Euler(0, yaw, 0));
    auto tilted = RunAt(Quaternion::Euler(0, yaw, 0) * Quaternion::Euler(0.05f, 0, 0));
    ASSERT_EQ(level.size(), tilted.size());
    for (std::size_t i = 0; i < level.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(level[i].x, tilted[i].x, 0.02f);
      EXPECT_NEAR(level[i].y, tilted[i].y, 0.02f);
      EXPECT_NEAR(level[i].z, tilted[i].z, 0.02f);
      // Stopped against the block or slid past it, but never inside it.
      Vector3 local = Quaternion::Inverse(Quaternion::Euler(0, yaw, 0)) * (level[i] - Vector3(0, 1, 0));
      float dx = std::max(std::fabs(local.x) - 1, 0.0f), dz = std::max(std::fabs(local.z) - 1, 0.0f);
      EXPECT_GT(std::sqrt(dx * dx + dz * dz), 0.5f - 0.02f);
    }
  }
}

}  // namespace
