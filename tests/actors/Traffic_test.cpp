// Lanes, the three-ray sensor, the enemy brain's steering, cars and pushed
// obstacles.
#include "actors/CarController.h"
#include "actors/FollowHeading.h"
#include "actors/Moveable.h"
#include "actors/MoveableObstacle.h"
#include "actors/Sensors.h"
#include "actors/VehicleNitro.h"
#include "engine/core/Time.h"
#include "tests/actors/ActorsFixture.h"

namespace actorstest {
namespace {

using engine::Vector3;

// Checks how traffic and runners see and avoid what is in their way, from the lane lookup up to
// whole vehicles. SensorTest places boxes on the rays and reads the result of a single pass;
// BrainTest reuses that geometry to see how a runner turns a pass into a direction or a blow.
// CarTest builds a car whose brain picks a steer angle that the controller applies to the wheels.
// The tests at the end cover a pushed obstacle, heading control and nitro. Many call the update
// methods directly, so that exactly one step is measured.
TEST(Lanes, BoundariesBelongToTheLaneOnTheirRight) {
  // The inner edges lie at -0.405, -0.135, 0.135 and 0.405, and a value on an edge takes the
  // higher lane: -0.405 gives 2, -0.406 gives 1. From 10 outward on either side the result is lane
  // 1, so 9.99 gives 5 but 10 gives 1.
  struct Case {
    float x, lane;
  } cases[] = {{-10.0f, 1}, {-9.99f, 1}, {-0.406f, 1}, {-0.405f, 2}, {-0.136f, 2}, {-0.135f, 3},
               {0, 3},      {0.134f, 3}, {0.135f, 4},  {0.404f, 4},  {0.405f, 5},  {9.99f, 5},
               {10.0f, 1},  {25.0f, 1},  {-25.0f, 1}};
  for (const Case& c : cases) EXPECT_EQ(getLineNumber(c.x), c.lane) << c.x;
}

// An actor at x facing +z; its sensor starts 0.2 ahead, 0.1 up, and looks
// 1 unit ahead and 30 degrees to either side.
class SensorTest : public ActorsTest {
 protected:
  static constexpr Vector3 kSensor{0, 0.1f, 0.2f};
  static constexpr float kAngle = 30, kLength = 1;

  // A small box where a ray of the actor at x would hit it at distance 0.5.
  engine::GameObject* Blocker(float x, float rayAngle, const char* tag = "Obstacle") {
    float r = rayAngle * engine::Mathf::Deg2Rad;
    // The centre lies 0.6 along the ray from the sensor, and half the box's 0.2 comes off that,
    // which puts the near face about 0.5 away.
    Vector3 at{x + 0.6f * std::sin(r), 0.1f, 0.2f + 0.6f * std::cos(r)};
    auto* go = Inactive("Blocker", at);
    go->SetTag(tag);
    go->AddComponent<engine::BoxCollider>()->SetSize({0.2f, 0.2f, 0.2f});
    go->SetActive(true);
    return go;
  }

  SensorReading Pass(float x) {
    auto* actor = Inactive("Actor", {x, 0, 0});
    // The actor can stay inactive, since the pass needs just its transform. The 0.75 stands for
    // the hit distance of an earlier pass, which a clear pass hands back.
    return SensorPass(*actor->transform(), kSensor, kAngle, kLength, 0.75f);
  }
};

TEST_F(SensorTest, SideRaysSteerAwayAndBothTogetherLeaveItToTheMiddleRay) {
  struct Case {
    // A hit on the right steers by -0.5 and one on the left by 0.5, so both together cancel to 0.
    // In the two cases with the middle ray hit, the sides leave 0 and the steer becomes 1.
    bool right, left, middle;
    float steer;
    bool center;
  } cases[] = {{false, false, false, 0, false}, {true, false, false, -0.5f, false},
               {false, true, false, 0.5f, false}, {true, true, false, 0, false},
               {true, true, true, 1, true},       {false, false, true, 1, true}};
  float x = 0;
  for (const Case& c : cases) {
    // Blockers of earlier cases stay in the scene, but five units is well beyond the rays' length
    // of 1.
    x += 5;  // each case on a clear stretch of its own
    if (c.right) Blocker(x, kAngle);
    if (c.left) Blocker(x, -kAngle);
    if (c.middle) Blocker(x, 0);
    SensorReading r = Pass(x);
    SCOPED_TRACE(testing::Message() << "right " << c.right << " left " << c.left << " middle " << c.middle);
    EXPECT_EQ(r.avoiding, c.right || c.left || c.middle);
    EXPECT_EQ(r.rightAvoiding, c.right);
    EXPECT_EQ(r.leftAvoiding, c.left);
    EXPECT_EQ(r.centerAvoiding, c.center);
    EXPECT_FLOAT_EQ(r.steer, c.steer);
    if (r.avoiding) {
      // The tolerance covers the slanted rays: at 30 degrees the front face is met at (0.6 * cos
      // 30 - 0.1) / cos 30, about 0.485.
      EXPECT_NEAR(r.hitDistance, 0.5f, 0.02f);
      EXPECT_TRUE(r.hittingWith);
    } else {
      EXPECT_FLOAT_EQ(r.hitDistance, 0.75f) << "a clear pass keeps the last distance";
    }
  }
}

TEST_F(SensorTest, TheGroundIsNeverAnObstacle) {
  // The same box that stops the middle ray in the test above, with just the tag changed.
  Blocker(0, 0, "Ground");
  EXPECT_FALSE(Pass(0).avoiding);
}

// The enemy brain on a runner at x, with a blocker on one side.
class BrainTest : public SensorTest {
 protected:
  AI* Brain(float x) {
    auto* go = Inactive("Runner", {x, 0, 0});
    auto* move = go->AddComponent<HulkMovement>();
    move->isAI = true;
    auto* ai = go->AddComponent<AI>();
    // The same sensor values as in SensorTest, so that Blocker's placement fits this runner's rays
    // too.
    ai->frontSensorPosition = kSensor;
    ai->frontSensorAngle = kAngle;
    ai->sensorLength = kLength;
    // The brain writes its steering into this component's direction, which is where the tests read
    // it.
    ai->player = move;
    go->SetActive(true);
    return ai;
  }
};

TEST_F(BrainTest, TheEdgeLanesTurnTheSteerBackOntoTheTrack) {
  // In lane 1 (x = -0.5) and lane 5 (x = 0.5) the steer points inward whichever side is blocked. A
  // blocker on the right in lane 1 would otherwise give -0.5, off the track. In lane 3 the steer
  // simply points away from the blocker.
  struct Case {
    float x;
    float blockerSide;  // +angle: right ray, -angle: left ray
    float steer;
  } cases[] = {{-0.5f, kAngle, 0.5f}, {-0.5f, -kAngle, 0.5f}, {0.5f, -kAngle, -0.5f},
               {0.5f, kAngle, -0.5f}, {0.0f, kAngle, -0.5f},  {0.0f, -kAngle, 0.5f}};
  float z = 0;
  for (const Case& c : cases) {
    z += 5;
    AI* ai = Brain(c.x);
    ai->transform()->SetPosition({c.x, 0, z});
    auto* blocker = Blocker(c.x, c.blockerSide);
    // Blocker works around z = 0, so the box is moved by the same z as the runner to stay on its
    // ray.
    blocker->transform()->SetPosition(blocker->transform()->position() + Vector3{0, 0, z});
    ai->Sensors();
    // The forward part drops to 0.8 while avoiding and is back at 1 on a clear pass.
    EXPECT_EQ(ai->player->direction, (Vector3{c.steer, 0, 0.8f})) << "lane " << getLineNumber(c.x);
    // A new brain starts at zero, and one avoiding pass adds one fixed step.
    EXPECT_NEAR(ai->avoidingTime, engine::Time::fixedDeltaTime(), 1e-6f);
  }
  AI* clear = Brain(0);
  // Far beyond the blockers of the cases above, which reach to about z = 30.
  clear->transform()->SetPosition({0, 0, 200});
  // Starts above zero so that the reset by a clear pass can be seen.
  clear->avoidingTime = 0.5f;
  clear->Sensors();
  EXPECT_EQ(clear->player->direction, (Vector3{0, 0, 1}));
  EXPECT_FLOAT_EQ(clear->avoidingTime, 0);
}

TEST_F(BrainTest, OnlyObstaclesAreKnockedAway) {
  for (const char* tag : {"Obstacle", "Untagged"}) {
    SCOPED_TRACE(tag);
    auto* go = Inactive("Box", {0, 50, 0});
    go->SetTag(tag);
    go->AddComponent<engine::BoxCollider>();
    auto* body = go->AddComponent<engine::Rigidbody>();
    body->SetMass(100);
    go->SetActive(true);
    AI* ai = Brain(0);
    // Set by hand in place of a sensor pass that has hit the box.
    ai->hittingWith = go->transform();
    ai->avoidingTime = 2;
    ai->Exploade();
    bool obstacle = std::string(tag) == "Obstacle";
    // An impulse of 800 up and 400 forward over a mass of 100. Gravity has no time to add to it,
    // because no frame is run.
    EXPECT_NEAR(body->velocity().y, obstacle ? 8.0f : 0.0f, 1e-3f);
    EXPECT_NEAR(body->velocity().z, obstacle ? 4.0f : 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(ai->avoidingTime, obstacle ? 0.0f : 2.0f);
  }
}

TEST_F(BrainTest, BlockedAheadAndAsideItKnocksTheBlockerAwayAtOnce) {
  Blocker(0, kAngle);
  Blocker(0, -kAngle);
  auto* middle = Blocker(0, 0);
  // The middle blocker alone gets a body, since it is the one that has to fly.
  auto* body = middle->AddComponent<engine::Rigidbody>();
  body->SetUseGravity(false);
  body->SetMass(100);
  AI* ai = Brain(0);
  ai->Sensors();
  EXPECT_TRUE(ai->centerAvoiding);
  EXPECT_EQ(ai->hittingWith.get(), middle->transform());
  EXPECT_GT(body->velocity().y, 7.9f);
  // Zero rather than one fixed step: the blow within the same pass clears the time spent avoiding.
  EXPECT_FLOAT_EQ(ai->avoidingTime, 0);
}

// A car on four wheels with its brain, standing on the ground.
class CarTest : public ActorsTest {
 protected:
  // The level has to exist before this is called, because the brain takes its pointer here.
  // Everything is wired before the car is activated.
  CarController* MakeCar(Vector3 at) {
    auto* go = Inactive("Car", at);
    go->SetTag("Obstacle");
    go->AddComponent<engine::BoxCollider>()->SetSize({0.2f, 0.1f, 0.4f});
    go->AddComponent<engine::Rigidbody>()->SetMass(50);
    auto* car = go->AddComponent<CarController>();
    car->maxSpeed = 6;
    // These arrays let one loop fill the controller's eight fields. Colliders, meshes and offsets
    // share the order front left, front right, rear left, rear right, so an entry moved in one
    // must move in all three.
    engine::Ref<engine::WheelCollider>* colliders[] = {&car->WheelFL, &car->WheelFR, &car->WheelRL, &car->WheelRR};
    engine::Ref<engine::Transform>* meshes[] = {&car->WheelFLtrans, &car->WheelFRtrans, &car->WheelRLtrans,
                                                &car->WheelRRtrans};
    const Vector3 offsets[] = {{-0.1f, 0, 0.15f}, {0.1f, 0, 0.15f}, {-0.1f, 0, -0.15f}, {0.1f, 0, -0.15f}};
    for (int i = 0; i < 4; ++i) {
      auto* wheel = Inactive("Wheel");
      wheel->transform()->SetParent(go->transform(), false);
      wheel->transform()->SetLocalPosition(offsets[i]);
      auto* collider = wheel->AddComponent<engine::WheelCollider>();
      collider->SetRadius(0.05f);
      wheel->SetActive(true);
      auto* mesh = Inactive("Mesh");
      mesh->transform()->SetParent(wheel->transform(), false);
      mesh->SetActive(true);
      *colliders[i] = collider;
      *meshes[i] = mesh->transform();
    }
    brain = go->AddComponent<Moveable>();
    brain->lm = level;
    brain->maxSteerAngle = 12;
    go->SetActive(true);
    return car;
  }
  Moveable* brain = nullptr;
};

TEST_F(CarTest, TheWheelsNeverSteerPastThirtyDegrees) {
  level = MakeLevel();
  MakeGround();
  CarController* car = MakeCar({0, 0.2f, 0});
  Frames(1);
  // Switched on by hand, so the test needs no start signal.
  brain->play = true;
  // The wheels turn by 30 times the target, limited to 30 degrees: 0.5 gives 15, while 12 would
  // give 360 and ends at 30.
  struct Case {
    float target, wheels;
  } cases[] = {{12, 30}, {-12, -30}, {0.5f, 15}, {-1, -30}, {0, 0}};
  for (const Case& c : cases) {
    brain->targetSteerAngle = c.target;
    // The brain goes first, as the controller then applies the angle it has passed on.
    brain->FixedUpdate();
    car->FixedUpdate();
    EXPECT_FLOAT_EQ(car->WheelFL->steerAngle(), c.wheels) << c.target;
    EXPECT_FLOAT_EQ(car->WheelFR->steerAngle(), c.wheels);
    EXPECT_FLOAT_EQ(car->WheelRL->steerAngle(), 0);
  }
}

TEST_F(CarTest, GameOverStopsTheCarUnderTheHandBrake) {
  level = MakeLevel();
  MakeGround();
  CarController* car = MakeCar({0, 0.2f, 0});
  Frames(1);
  GameManager::Instance().StartCounterComplete();
  Seconds(1);
  EXPECT_GT(car->WheelRL->motorTorque(), 0) << "drives from the start signal";
  level->GameOver(false);
  EXPECT_FALSE(brain->play);
  // The brain stops within GameOver, but the torques change when the controller next updates.
  Frames(1);
  for (auto* wheel : {car->WheelRL.get(), car->WheelRR.get()}) {
    EXPECT_FLOAT_EQ(wheel->brakeTorque(), 10000) << "500 twenty times over";
    EXPECT_FLOAT_EQ(wheel->motorTorque(), 0);
  }
  // The hand brake holds the rear wheels and leaves the front ones free.
  EXPECT_FLOAT_EQ(car->WheelFL->brakeTorque(), 0);
}

TEST_F(CarTest, AClearPassAfterALaneChangeCountersteersAndStraightens) {
  level = MakeLevel();
  // High in the air with no ground made, so the sensors find nothing and each pass is clear.
  CarController* car = MakeCar({0, 50, 0});
  Frames(1);
  // Play notes the starting lane, which is 3 at x = 0.
  brain->Play();
  EXPECT_FLOAT_EQ(brain->previousLine, 3);
  // 0.3 lies between 0.135 and 0.405, which is lane 4.
  car->transform()->SetPosition({0.3f, 50, 0});
  car->transform()->SetLocalEulerAngles({0, 20, 0});
  car->braked = true;
  brain->Sensors();
  EXPECT_FLOAT_EQ(brain->previousLine, 4);
  // Half of the maxSteerAngle of 12, negative because the lane number went up.
  EXPECT_FLOAT_EQ(brain->targetSteerAngle, -6) << "half the steer, against the change";
  EXPECT_FALSE(car->braked);
  EXPECT_EQ(car->transform()->localRotation(), engine::Quaternion::identity());
  // The lane is now the same as the noted one, so there is no change left to counter.
  brain->Sensors();
  EXPECT_FLOAT_EQ(brain->targetSteerAngle, 0) << "until the next pass";
}

TEST_F(ActorsTest, APushedObstacleEasesOffToHalfItsPushHalfAUnitFromABlocker) {
  auto pushed = [&](float x, bool blocked) {
    auto* go = Inactive("Pushed", {x, 10, 0});
    auto* body = go->AddComponent<engine::Rigidbody>();
    body->SetUseGravity(false);
    auto* push = go->AddComponent<MoveableObstacle>();
    push->speed = 10;
    push->frontSensorPosition = {0, 0, 0.1f};
    push->sensorLength = 2;
    go->SetActive(true);
    if (blocked) {
      // The sensor's offset of 0.1, the gap of 0.5 and half the wall's thickness of 0.1 put the
      // near face half a unit from the sensor.
      auto* wall = Inactive("Wall", {x, 10, 0.1f + 0.5f + 0.05f});
      wall->AddComponent<engine::BoxCollider>()->SetSize({1, 1, 0.1f});
      wall->SetActive(true);
    }
    return body;
  };
  auto* free = pushed(0, false);
  auto* blocked = pushed(5, true);
  Frames(1);
  GameManager::Instance().StartCounterComplete();
  Frames(1);
  // Comparing the gain over the same six frames leaves out the speed picked up before and makes
  // mass and step length cancel in the ratio.
  float v0Free = free->velocity().z, v0Blocked = blocked->velocity().z;
  Frames(6);
  float dFree = free->velocity().z - v0Free, dBlocked = blocked->velocity().z - v0Blocked;
  // Also guards the division below against a push that did nothing.
  EXPECT_GT(dFree, 0);
  EXPECT_NEAR(dBlocked / dFree, 0.5f, 0.03f);
}

TEST_F(ActorsTest, FollowHeadingAddsTheTurnLeftAsAShareOfFullSteer) {
  // The added share is the shortest turn divided by 30 and limited to 1 either way: 10 degrees
  // give a third, 90 give 1. From 350 to 5 the turn is 15 across north, hence 0.5.
  struct Case {
    float yaw, heading, added;
  } cases[] = {{0, 10, 1.0f / 3}, {0, -15, -0.5f}, {0, 90, 1}, {350, 5, 0.5f}, {20, 20, 0}};
  for (const Case& c : cases) {
    auto* go = Inactive("Vehicle");
    go->transform()->SetEulerAngles({0, c.yaw, 0});
    auto* vehicle = go->AddComponent<engine::VehicleController>();
    // Starts above zero to show that the share is added to the input and does not replace it; the
    // sum may pass 1, as in 0.25 + 1.
    vehicle->steerInput = 0.25f;
    go->AddComponent<FollowHeading>()->heading = c.heading;
    go->SetActive(true);
    go->GetComponent<FollowHeading>()->FixedUpdate();
    EXPECT_NEAR(vehicle->steerInput, 0.25f + c.added, 1e-4f) << c.yaw << " to " << c.heading;
  }
}

TEST_F(ActorsTest, NitroBoostsWhileHeldOrOncePerPressBelowItsTopSpeed) {
  auto make = [&](VehicleNitro::Mode mode, float x) {
    auto* go = Inactive("Vehicle", {x, 10, 0});
    auto* body = go->AddComponent<engine::Rigidbody>();
    body->SetUseGravity(false);
    auto* nitro = go->AddComponent<VehicleNitro>();
    nitro->mode = mode;
    nitro->maxVelocity = 15;
    go->SetActive(true);
    return body;
  };
  auto* held = make(VehicleNitro::Mode::Acceleration, 0);
  auto* kicked = make(VehicleNitro::Mode::Impulse, 5);
  Frames(1);
  EXPECT_FLOAT_EQ(held->velocity().z, 0) << "nothing without the key";
  engine::Input::SimulateKey(engine::KeyCode::N, true);
  Seconds(0.5f);
  EXPECT_NEAR(held->velocity().z, 5, 0.25f) << "10 per second while held";
  EXPECT_NEAR(kicked->velocity().z, 10, 1e-3f) << "one kick per press";
  // The frame between release and press lets the nitro see the key up, so the next press counts as
  // a new one.
  engine::Input::SimulateKey(engine::KeyCode::N, false);
  Frames(1);
  engine::Input::SimulateKey(engine::KeyCode::N, true);
  Seconds(2);
  // The limit of 15 is compared with the speed before the kick: 10 is below it, so the full 10 is
  // added and the result ends above it.
  EXPECT_NEAR(kicked->velocity().z, 20, 1e-3f) << "a press under the top speed still kicks";
  // Without the limit, two more seconds at 10 per second would have brought it to 25.
  EXPECT_NEAR(held->velocity().z, 15, 0.25f) << "no more once at the top speed";
  // The simulated key stays down until it is released, so it is let go for whatever runs next.
  engine::Input::SimulateKey(engine::KeyCode::N, false);
}

}  // namespace
}  // namespace actorstest
