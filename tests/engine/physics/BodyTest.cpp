// Rigid bodies: gravity, forces in their four modes, torque limits, drag,
// kinematic moves, transforms in step both ways, and repeatable runs.
#include <cmath>

#include "PhysicsFixture.h"

namespace {
using namespace engine;
using physicstest::PhysicsTest;

class BodyTest : public PhysicsTest {};

TEST_F(BodyTest, AnImpulseFlingsABoxAndGravityBringsItBack) {
  Ground();
  auto* box = Body("Box", {0, 0.5f, 0}, {1, 1, 1}, 2);
  runtime.Run(30);
  EXPECT_NEAR(box->transform()->position().y, 0.5f, 0.02f);
  EXPECT_EQ(Physics::gravity(), Vector3(0, -9.81f, 0));

  box->AddForce({0, 20, 10}, ForceMode::Impulse);  // 10 m/s up, 5 m/s forward for 2 kg
  EXPECT_NEAR(box->velocity().y, 10, 1e-3);
  EXPECT_NEAR(box->speed(), std::sqrt(125.0f), 1e-3);
  float peak = 0;
  for (int i = 0; i < 200; ++i) {
    runtime.Step();
    peak = std::max(peak, box->transform()->position().y);
  }
  EXPECT_NEAR(peak, 0.5f + 100 / (2 * 9.81f), 0.15f);  // v² / 2g
  EXPECT_NEAR(box->transform()->position().y, 0.5f, 0.05f);
  EXPECT_GT(box->transform()->position().z, 9);  // about 2 s of flight at 5 m/s, then sliding
}

TEST_F(BodyTest, ForceModesScaleByMassAndTimeAsTheirNamesSay) {
  struct Case {
    ForceMode mode;
    float expected;  // velocity after one step of 10 along x, for 2 kg
  };
  const Case cases[] = {
      {ForceMode::Force, 10 / 2.0f * 0.02f},
      {ForceMode::Acceleration, 10 * 0.02f},
      {ForceMode::Impulse, 10 / 2.0f},
      {ForceMode::VelocityChange, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    auto* rb = Body("Box", {0, 0, 0}, {1, 1, 1}, 2);
    rb->SetUseGravity(false);
    runtime.Step();
    rb->AddForce({10, 0, 0}, c.mode);
    runtime.Step();
    EXPECT_NEAR(rb->velocity().x, c.expected, 1e-4);
    // Relative forces turn with the body.
    rb->SetVelocity({});
    rb->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
    runtime.Step();
    rb->AddRelativeForce({10, 0, 0}, c.mode);
    runtime.Step();
    EXPECT_NEAR(rb->velocity().z, -c.expected, 1e-4);
    EXPECT_NEAR(rb->velocity().x, 0, 1e-4);
    Destroy(rb->gameObject());
    runtime.Step();
  }
}

TEST_F(BodyTest, AngularVelocityIsCappedAtSevenUntilRaised) {
  auto* rb = Body("Spinner", {0, 0, 0}, {1, 1, 1});
  rb->SetUseGravity(false);
  EXPECT_FLOAT_EQ(rb->maxAngularVelocity(), 7);
  runtime.Step();
  rb->AddTorque({0, 100, 0}, ForceMode::VelocityChange);
  runtime.Step();
  EXPECT_NEAR(rb->angularVelocity().magnitude(), 7, 0.01);  // less the step's angular drag
  rb->SetMaxAngularVelocity(200);
  rb->AddTorque({0, 100, 0}, ForceMode::VelocityChange);
  runtime.Step();
  EXPECT_GT(rb->angularVelocity().magnitude(), 90);
  // A continuous torque turns the body the way its sign says.
  rb->SetAngularVelocity({});
  rb->AddTorque({0, 1, 0}, ForceMode::Force);
  runtime.Step();
  EXPECT_GT(rb->angularVelocity().y, 0);
  EXPECT_NEAR(rb->angularVelocity().x, 0, 1e-5);
}

TEST_F(BodyTest, DragSlowsABodyAndKinematicBodiesFollowTheirMoves) {
  auto* slowed = Body("Slowed", {0, 0, 0}, {1, 1, 1});
  slowed->SetUseGravity(false);
  slowed->SetDrag(1);
  runtime.Step();
  slowed->SetVelocity({10, 0, 0});
  runtime.Run(50);  // one second: (1 - 0.02)^50 of the speed is left
  EXPECT_NEAR(slowed->velocity().x, 10 * std::pow(0.98f, 50.0f), 0.05f);

  auto* mover = Body("Mover", {0, 5, 0}, {1, 1, 1});
  mover->SetIsKinematic(true);
  runtime.Run(10);
  EXPECT_NEAR(mover->transform()->position().y, 5, 1e-6);  // no gravity for kinematic bodies
  mover->MovePosition({1, 5, 0});
  EXPECT_EQ(mover->position(), Vector3(1, 5, 0));
  runtime.Step();
  EXPECT_NEAR(mover->transform()->position().x, 1, 1e-6);
  runtime.Step();
  EXPECT_NEAR(mover->transform()->position().x, 1, 1e-6);  // and stays there
  // A dynamic box in its way is pushed.
  auto* box = Body("Box", {3, 5, 0}, {1, 1, 1});
  box->SetUseGravity(false);
  mover->transform()->SetPosition({1, 5, 0});
  runtime.Step();
  for (int i = 0; i < 30; ++i) {
    mover->transform()->Translate({0.1f, 0, 0}, true);
    runtime.Step();
  }
  EXPECT_GT(box->transform()->position().x, 4);
}

TEST_F(BodyTest, TransformsAndBodiesStayInStepBothWays) {
  Ground();
  auto* box = Body("Box", {0, 3, 0}, {1, 1, 1});
  runtime.Run(10);
  float fallen = box->transform()->position().y;
  EXPECT_LT(fallen, 3);
  // Placed by game code, the body continues from there.
  box->transform()->SetPosition({5, 3, 0});
  box->SetVelocity({});
  runtime.Step();
  EXPECT_NEAR(box->transform()->position().x, 5, 1e-4);
  EXPECT_LT(box->transform()->position().y, 3);
  EXPECT_GT(box->transform()->position().y, 2.9f);
  // A child of a moving body rides along.
  auto* child = Object("Mark", box->transform()->position() + Vector3(0, 1, 0));
  child->transform()->SetParent(box->transform());
  runtime.Run(100);
  EXPECT_NEAR(box->transform()->position().y, 0.5f, 0.03f);
  EXPECT_NEAR(child->transform()->position().y, 1.5f, 0.05f);

  // The centre of mass is the colliders' unless set.
  EXPECT_EQ(box->centerOfMass(), Vector3{});
  box->GetComponent<BoxCollider>()->SetCenter({0, 1, 0});
  EXPECT_NEAR(box->centerOfMass().y, 1, 1e-5);
  box->SetCenterOfMass({0, -0.5f, 0});
  EXPECT_EQ(box->centerOfMass(), Vector3(0, -0.5f, 0));
  EXPECT_NEAR(box->worldCenterOfMass().y, box->transform()->position().y - 0.5f, 1e-5);
}

TEST_F(BodyTest, ASleepingBodyFallsWhenTheGroundUnderItGoesOrMoves) {
  auto* ground = Ground();
  auto* box = Body("Box", {0, 0.5f, 0}, {1, 1, 1});
  runtime.Run(200);
  ASSERT_TRUE(box->IsSleeping());
  ground->transform()->SetPosition({0, -2.5f, 0});  // a track piece moved down
  runtime.Run(60);
  EXPECT_NEAR(box->transform()->position().y, -1.5f, 0.05f);
  runtime.Run(200);
  ASSERT_TRUE(box->IsSleeping());
  ground->gameObject()->SetActive(false);  // and despawned
  runtime.Run(30);
  EXPECT_LT(box->transform()->position().y, -2.5f);
}

// A scene with tumbling, colliding boxes, run for two seconds.
std::vector<Vector3> Tumble() {
  std::vector<Vector3> out;
  auto dir = std::filesystem::temp_directory_path() / "sr-physics-tests";
  std::filesystem::create_directories(dir);
  Runtime rt({.dataDir = dir, .assetsDir = SR_TEST_ASSETS_DIR, .fixedFrameTime = 0.02, .seed = 1});
  SceneManager::CreateScene("Tumble");
  auto* ground = GameObject::Create("Ground");
  ground->transform()->SetPosition({0, -0.5f, 0});
  ground->AddComponent<BoxCollider>()->SetSize({50, 1, 50});
  std::vector<Rigidbody*> bodies;
  for (int i = 0; i < 24; ++i) {
    auto* go = GameObject::Create("Box");
    go->transform()->SetPosition({(i % 4) * 0.9f, 0.5f + (i / 4) * 1.05f, (i % 3) * 0.3f});
    go->transform()->SetRotation(Quaternion::Euler(0, i * 7.0f, 0));
    go->AddComponent<BoxCollider>();
    bodies.push_back(go->AddComponent<Rigidbody>());
  }
  rt.Step();
  bodies[3]->AddForce({5, 2, 1}, ForceMode::Impulse);
  bodies[20]->AddTorque({1, 3, 0}, ForceMode::VelocityChange);
  rt.Run(100);
  for (auto* rb : bodies) out.push_back(rb->transform()->position());
  return out;
}

TEST(BodyDeterminism, TheSameSceneAndInputsGiveTheSamePositions) {
  auto first = Tumble();
  auto second = Tumble();
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << "box " << i;
  // The scene did move, so the comparison means something.
  EXPECT_NE(first[3], Vector3(3 * 0.9f, 0.5f, 0));
}

}  // namespace
