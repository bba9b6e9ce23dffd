// Wheel colliders: a four-wheeled car drives, steers and brakes.
#include <cmath>

#include "PhysicsFixture.h"

namespace {
using namespace engine;
using physicstest::PhysicsTest;

class WheelTest : public PhysicsTest {
 protected:
  // A 1500 kg car with its wheels on child objects, as vehicles are built.
  void SetUp() override {
    Box("Track", {0, -0.5f, 0}, {200, 1, 1000}, "Ground");
    car = Body("Car", {0, 1, 0}, {1.8f, 0.6f, 4}, 1500);
    car->SetCenterOfMass({0, -0.3f, 0});
    const Vector3 corners[] = {{-0.8f, -0.2f, 1.4f}, {0.8f, -0.2f, 1.4f}, {-0.8f, -0.2f, -1.4f}, {0.8f, -0.2f, -1.4f}};
    const char* names[] = {"FrontLeft", "FrontRight", "RearLeft", "RearRight"};
    for (int i = 0; i < 4; ++i) {
      auto* go = Object(names[i], Vector3(0, 1, 0) + corners[i]);
      go->transform()->SetParent(car->transform());
      auto* w = go->AddComponent<WheelCollider>();
      w->SetRadius(0.4f);
      wheels.push_back(w);
    }
    runtime.Run(100);  // settle on the springs
  }
  void Drive(float torque) {
    wheels[2]->SetMotorTorque(torque);
    wheels[3]->SetMotorTorque(torque);
  }
  void Steer(float degrees) {
    wheels[0]->SetSteerAngle(degrees);
    wheels[1]->SetSteerAngle(degrees);
  }
  Rigidbody* car = nullptr;
  std::vector<WheelCollider*> wheels;
};

TEST_F(WheelTest, TheCarRestsOnItsSuspension) {
  for (auto* w : wheels) EXPECT_TRUE(w->isGrounded());
  EXPECT_LT(car->speed(), 0.1f);
  float y = car->transform()->position().y;
  EXPECT_GT(y, 0.5f);
  EXPECT_LT(y, 1.1f);
  Vector3 p;
  Quaternion q;
  wheels[0]->GetWorldPose(p, q);
  EXPECT_NEAR(p.y, 0.4f, 0.05f);  // the wheel's centre a radius above the track
}

TEST_F(WheelTest, MotorTorqueDrivesItForwardAndTheWheelsTurn) {
  Drive(1000);
  runtime.Run(250);  // five seconds
  Vector3 p = car->transform()->position();
  EXPECT_GT(p.z, 10);
  EXPECT_NEAR(p.x, 0, 0.2f);
  EXPECT_GT(car->velocity().z, 2);
  for (auto* w : wheels) EXPECT_GT(w->rpm(), 0);
  // Rolling without slipping: rpm matches the speed over the wheel's circumference.
  float expected = car->velocity().z / (2 * Mathf::PI * 0.4f) * 60;
  EXPECT_NEAR(wheels[0]->rpm(), expected, expected * 0.1f);
}

TEST_F(WheelTest, TheSteerAngleTurnsItAndBrakeTorqueStopsIt) {
  Drive(1000);
  runtime.Run(100);
  Steer(30);  // to the right
  runtime.Run(25);
  float heading = car->transform()->eulerAngles().y;
  EXPECT_GT(car->transform()->position().x, 0.5f);
  EXPECT_GT(heading, 20);
  EXPECT_LT(heading, 120);

  Steer(-30);  // and back to the left
  runtime.Run(25);
  EXPECT_LT(Mathf::DeltaAngle(heading, car->transform()->eulerAngles().y), -10);
  Steer(0);

  ASSERT_GT(car->speed(), 2);
  Drive(0);
  wheels[2]->SetBrakeTorque(10000);
  wheels[3]->SetBrakeTorque(10000);
  auto ground = [&] { return Vector3::Scale(car->velocity(), {1, 0, 1}).magnitude(); };
  int frames = RunUntil([&] { return ground() < 0.1f; }, 300);
  EXPECT_LT(frames, 150);
  Vector3 stopped = car->transform()->position();
  runtime.Run(50);
  EXPECT_LT(ground(), 0.1f);
  EXPECT_LT(Vector3::Distance(stopped, car->transform()->position()), 0.1f);
  EXPECT_NEAR(wheels[2]->rpm(), 0, 5);
}

}  // namespace
