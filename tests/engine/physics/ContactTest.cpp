// Contacts: trigger enter and exit, collision enter, which pairs report, the
// collision matrix, and callbacks that despawn objects.
#include "PhysicsFixture.h"
#include "engine/core/Log.h"
#include "engine/core/Pool.h"

namespace {
using namespace engine;
using physicstest::ContactLog;
using physicstest::PhysicsTest;
using Log = std::vector<std::string>;

class ContactTest : public PhysicsTest {};

TEST_F(ContactTest, ABodyPassingThroughATriggerEntersAndExitsExactlyOnce) {
  auto* zone = Trigger("Zone", {0, 0, 5}, {4, 4, 2});
  auto* ball = Body("Ball", {0, 0, 0}, {1, 1, 1});
  ball->SetUseGravity(false);
  auto* zoneLog = Listen(zone);
  auto* ballLog = Listen(ball);
  runtime.Step();
  ball->SetVelocity({0, 0, 5});
  runtime.Run(80);  // 8 m at 5 m/s
  EXPECT_GT(ball->transform()->position().z, 7.5f);
  EXPECT_EQ(zoneLog->log, (Log{"TriggerEnter:Ball", "TriggerExit:Ball"}));
  EXPECT_EQ(ballLog->log, (Log{"TriggerEnter:Zone", "TriggerExit:Zone"}));
  // A trigger pushes nothing.
  EXPECT_NEAR(ball->velocity().z, 5, 1e-3);
}

TEST_F(ContactTest, TriggersReportOnlyWithABodyOrAControllerOnOneSide) {
  struct Case {
    const char* what;
    void (*make)(GameObject* mover);
    bool reports;
  };
  const Case cases[] = {
      {"plain collider", [](GameObject* m) { m->AddComponent<BoxCollider>(); }, false},
      {"kinematic body",
       [](GameObject* m) {
         m->AddComponent<BoxCollider>();
         m->AddComponent<Rigidbody>()->SetIsKinematic(true);
       },
       true},
      {"character controller", [](GameObject* m) { m->AddComponent<CharacterController>(); }, true},
      {"trigger on a kinematic body, against a plain collider",
       [](GameObject* m) {
         m->AddComponent<Rigidbody>()->SetIsKinematic(true);
         auto* child = GameObject::Create("Sensor");
         child->transform()->SetParent(m->transform(), false);
         child->AddComponent<BoxCollider>()->SetIsTrigger(true);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* zone = Trigger(std::string("Zone ") + c.what, {100, 0, 0}, {2, 2, 2});
    if (std::string(c.what).starts_with("trigger on")) zone->SetIsTrigger(false);
    auto* mover = Object("Mover", {100, 0, -5});
    c.make(mover);
    auto* log = Listen(zone);
    runtime.Step();
    for (int i = 0; i < 10; ++i) {
      // Moved by its transform only, as game code does with kinematic things.
      mover->transform()->Translate({0, 0, 1}, true);
      runtime.Step();
    }
    EXPECT_EQ(log->log.size(), c.reports ? 2u : 0u);
    Destroy(zone->gameObject());
    Destroy(mover);
    runtime.Step();
  }
}

TEST_F(ContactTest, AControllersDetectionVolumeFindsSleepingBodies) {
  Ground();
  auto* crate = Body("Crate", {0, 0.5f, 10}, {1, 1, 1}, 1, "Obstacle");
  auto* hero = Object("Hero", {0, 1.02f, 0}, "Player");
  auto* cc = hero->AddComponent<CharacterController>();
  auto* volume = Object("Detection", {0, 1, 1.5f}, "Ignore Raycast");
  volume->transform()->SetParent(hero->transform());
  volume->AddComponent<BoxCollider>()->SetIsTrigger(true);
  auto* log = Listen(volume->transform());
  runtime.Run(150);
  ASSERT_TRUE(crate->IsSleeping());
  for (int i = 0; i < 100; ++i) {  // the volume reaches the crate after about 8 m
    cc->Move(Vector3(0, -9.8f, 4) * 0.02f);
    runtime.Step();
  }
  ASSERT_FALSE(log->log.empty());
  EXPECT_EQ(log->log.front(), "TriggerEnter:Crate");
}

TEST_F(ContactTest, AFallingBoxReportsOneCollisionEnterOnBothSides) {
  auto* ground = Ground();
  auto* box = Body("Box", {0, 3, 0}, {1, 1, 1}, 2, "Obstacle");
  auto* groundLog = Listen(ground);
  auto* boxLog = Listen(box);
  runtime.Run(150);
  EXPECT_EQ(groundLog->log, (Log{"CollisionEnter:Box"}));
  EXPECT_EQ(boxLog->log, (Log{"CollisionEnter:Ground"}));
  EXPECT_NEAR(box->transform()->position().y, 0.5f, 0.03f);
  EXPECT_LT(box->speed(), 0.05f);

  const Collision& hit = boxLog->collisions.at(0);
  EXPECT_EQ(hit.gameObject, ground->gameObject());
  EXPECT_EQ(hit.transform(), ground->transform());
  EXPECT_EQ(hit.rigidbody, nullptr);
  // The ground comes up at the box at the speed of the fall (about 7 m/s after 2.5 m).
  EXPECT_GT(hit.relativeVelocity.y, 5.5f);
  ASSERT_GT(hit.contactCount(), 0);
  EXPECT_NEAR(hit.GetContact(0).normal.y, 1, 1e-3);  // from the ground towards the box
  EXPECT_NEAR(hit.GetContact(0).point.y, 0, 0.1);
  const Collision& felt = groundLog->collisions.at(0);
  EXPECT_EQ(felt.rigidbody, box);
  EXPECT_LT(felt.relativeVelocity.y, -5.5f);
  EXPECT_NEAR(felt.GetContact(0).normal.y, -1, 1e-3);
}

TEST_F(ContactTest, ReportsOfAChildColliderAlsoReachItsBodysObject) {
  Ground();
  auto* car = Object("Car", {0, 2, 0});
  car->AddComponent<Rigidbody>();
  auto* shell = Object("Shell", {0, 2, 0});
  shell->transform()->SetParent(car->transform());
  shell->AddComponent<BoxCollider>();
  auto* carLog = Listen(car->transform());
  auto* shellLog = Listen(shell->transform());
  runtime.Run(100);
  EXPECT_EQ(carLog->log, (Log{"CollisionEnter:Ground"}));
  EXPECT_EQ(shellLog->log, (Log{"CollisionEnter:Ground"}));
  EXPECT_NEAR(car->transform()->position().y, 0.5f, 0.03f);
}

TEST_F(ContactTest, EachColliderOfABodyReportsItsOwnCollision) {
  auto* ground = Ground();
  auto* body = Object("Walker", {0, 2, 0})->AddComponent<Rigidbody>();
  for (float x : {-1.0f, 1.0f}) {
    auto* foot = Object(x < 0 ? "LeftFoot" : "RightFoot", {x, 2, 0});
    foot->transform()->SetParent(body->transform());
    foot->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
  }
  auto* log = Listen(ground);
  runtime.Run(100);
  ASSERT_EQ(log->log, (Log{"CollisionEnter:LeftFoot", "CollisionEnter:RightFoot"}));
  for (const Collision& c : log->collisions) {
    ASSERT_GT(c.contactCount(), 0);
    for (int i = 0; i < c.contactCount(); ++i) {
      EXPECT_EQ(c.GetContact(i).otherCollider, c.collider);
      EXPECT_EQ(c.GetContact(i).thisCollider, ground);
      EXPECT_NEAR(c.GetContact(i).point.x, c.collider->name() == "LeftFoot" ? -1 : 1, 0.3f);
    }
  }
}

TEST_F(ContactTest, KinematicBodiesOnStaticCollidersReportNoCollision) {
  auto* ground = Ground();
  auto* box = Body("Box", {0, 0.4f, 0}, {1, 1, 1});
  box->SetIsKinematic(true);
  auto* log = Listen(ground);
  runtime.Run(20);
  EXPECT_TRUE(log->log.empty());
  EXPECT_NEAR(box->transform()->position().y, 0.4f, 1e-6);
}

TEST_F(ContactTest, TheCollisionMatrixSwitchesPairsOffForContactsTriggersAndControllers) {
  const int obstacle = Layer("Obstacle"), ground = Layer("Ground"), player = Layer("Player");
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(obstacle, ground));
  Physics::IgnoreLayerCollision(obstacle, ground, true);
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(ground, obstacle));
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(obstacle, obstacle));

  // A box of an ignored layer falls through the ground without a report.
  auto* floor = Ground();
  auto* box = Body("Box", {0, 2, 0}, {1, 1, 1}, 1, "Obstacle");
  auto* floorLog = Listen(floor);
  // A trigger of an ignored layer does not see the player's controller.
  Physics::IgnoreLayerCollision(player, obstacle, true);
  auto* zone = Trigger("Zone", {10, 1, 0}, {2, 2, 2}, "Obstacle");
  auto* zoneLog = Listen(zone);
  auto* hero = Object("Hero", {10, 1, -3}, "Player")->AddComponent<CharacterController>();
  hero->SetHeight(1);
  // And a wall of an ignored layer does not stop it.
  Box("Wall", {10, 1, 3}, {4, 4, 1}, "Obstacle");
  runtime.Step();
  for (int i = 0; i < 60; ++i) {
    hero->Move({0, 0, 0.1f});
    runtime.Step();
  }
  EXPECT_LT(box->transform()->position().y, -2);
  EXPECT_TRUE(floorLog->log.empty());
  EXPECT_TRUE(zoneLog->log.empty());
  EXPECT_NEAR(hero->transform()->position().z, 3, 1e-3);

  // Switched back on, the same pairs meet again.
  Physics::IgnoreLayerCollision(obstacle, ground, false);
  Physics::IgnoreLayerCollision(player, obstacle, false);
  auto* second = Body("Second", {0, 2, 0}, {1, 1, 1}, 1, "Obstacle");
  hero->transform()->SetPosition({10, 1, -3});
  runtime.Step();
  for (int i = 0; i < 60; ++i) {
    hero->Move({0, 0, 0.1f});
    runtime.Step();
  }
  EXPECT_NEAR(second->transform()->position().y, 0.5f, 0.03f);
  EXPECT_EQ(floorLog->log, (Log{"CollisionEnter:Second"}));
  EXPECT_EQ(zoneLog->log, (Log{"TriggerEnter:Hero", "TriggerExit:Hero"}));
  EXPECT_LT(hero->transform()->position().z, 2.5f - 0.5f + 0.05f);
}

// Despawns its own object when something enters it.
class Pickup : public Behaviour {
 public:
  SR_COMPONENT_BODY();
  SpawnPool* pool = nullptr;
  void OnTriggerEnter(Collider*) override { pool->Despawn(transform()); }
};
SR_COMPONENT(Pickup);

TEST_F(ContactTest, PooledObjectsLeaveTheWorldWhenDespawnedAndComeBackWhenSpawned) {
  auto* templ = Object("Coin", {});
  templ->AddComponent<BoxCollider>()->SetIsTrigger(true);
  templ->AddComponent<Pickup>();
  templ->SetActive(false);
  auto* pool = PoolManager::Create("Coins");

  // The runner's body sweeps along x through a row of coins; each coin
  // despawns itself from its own enter callback, in the middle of the step.
  auto* runner = Body("Runner", {-2, 0, 0}, {1, 1, 1});
  runner->SetUseGravity(false);
  auto* runnerLog = Listen(runner);
  std::vector<Transform*> coins;
  for (int i = 0; i < 3; ++i) {
    Transform* t = pool->Spawn(templ, {static_cast<float>(i) * 2, 0, 0}, Quaternion::identity());
    t->gameObject()->GetComponent<Pickup>()->pool = pool;
    coins.push_back(t);
  }
  runtime.Step();
  runner->SetVelocity({5, 0, 0});
  runtime.Run(60);
  EXPECT_EQ(pool->CountSpawned(), 0);
  EXPECT_EQ(runnerLog->log, (Log{"TriggerEnter:Coin", "TriggerExit:Coin", "TriggerEnter:Coin", "TriggerExit:Coin",
                                 "TriggerEnter:Coin", "TriggerExit:Coin"}));
  RaycastHit hit;
  EXPECT_FALSE(Physics::Raycast({0, 5, 0}, Vector3::down(), hit, INFINITY, LayerMask::Everything));

  // Respawned elsewhere, a coin is found there and nowhere else.
  Transform* again = pool->Spawn(templ, {0, 0, 20}, Quaternion::identity());
  EXPECT_EQ(again, coins[0]);
  ASSERT_TRUE(Physics::Raycast({0, 5, 20}, Vector3::down(), hit, INFINITY, LayerMask::Everything));
  EXPECT_EQ(hit.transform(), again);
  EXPECT_FALSE(Physics::Raycast({0, 5, 0}, Vector3::down(), hit, INFINITY, LayerMask::Everything));
  runtime.Run(2);
  EXPECT_TRUE(Physics::Raycast({0, 5, 20}, Vector3::down(), hit, INFINITY, LayerMask::Everything));

  // A body deactivated inside a trigger leaves it with an exit after the next
  // step; one destroyed there is simply gone.
  auto* zone = Trigger("Zone", {0, 0, 40}, {4, 4, 4});
  auto* zoneLog = Listen(zone);
  auto* visitor = Body("Visitor", {-1, 0, 40}, {1, 1, 1});
  visitor->SetUseGravity(false);
  auto* doomed = Body("Doomed", {1, 0, 40}, {1, 1, 1});
  doomed->SetUseGravity(false);
  runtime.Run(3);
  EXPECT_EQ(zoneLog->log, (Log{"TriggerEnter:Visitor", "TriggerEnter:Doomed"}));
  zoneLog->log.clear();
  visitor->gameObject()->SetActive(false);
  Destroy(doomed->gameObject());
  EXPECT_TRUE(zoneLog->log.empty());  // not outside the physics phase
  runtime.Run(3);
  EXPECT_EQ(zoneLog->log, (Log{"TriggerExit:Visitor"}));
}

// Sends what enters it back to the pool and lays a replacement far ahead,
// which reuses the instance just sent back.
class Recycler : public Behaviour {
 public:
  SpawnPool* pool = nullptr;
  GameObject* templ = nullptr;
  int recycled = 0;
  void OnTriggerEnter(Collider* other) override {
    ++recycled;
    pool->Despawn(other->transform());
    pool->Spawn(templ, {0, 0, 100}, Quaternion::identity());
  }
};

TEST_F(ContactTest, AnObjectHandedOutAgainInTheStepHearsNothingAboutItsPreviousUse) {
  auto* templ = Object("Crate", {});
  templ->AddComponent<BoxCollider>();
  templ->AddComponent<Rigidbody>()->SetIsKinematic(true);
  templ->SetActive(false);
  auto* pool = PoolManager::Create("Crates");
  // Two volumes the crate enters in the same step: whichever hears it first
  // recycles it, and the pool hands the same crate out again far ahead.
  std::vector<Recycler*> recyclers;
  for (const char* name : {"Recycler", "Catcher"}) {
    auto* r = Trigger(name, {0, 0, 0}, {4, 4, 4})->gameObject()->AddComponent<Recycler>();
    r->pool = pool;
    r->templ = templ;
    recyclers.push_back(r);
  }
  Transform* crate = pool->Spawn(templ, {0, 0, 0}, Quaternion::identity());
  auto* crateLog = Listen(crate->gameObject()->GetComponent<BoxCollider>());
  runtime.Step();
  EXPECT_EQ(recyclers[0]->recycled + recyclers[1]->recycled, 1);
  EXPECT_EQ(pool->CountSpawned(), 1);
  EXPECT_EQ(crate->position().z, 100);
  // The crate's new use starts clean: at most the enter that recycled it,
  // heard before it went back, and no exit from the volumes it left.
  EXPECT_LE(crateLog->log.size(), 1u);
  for (const std::string& line : crateLog->log) EXPECT_TRUE(line.starts_with("TriggerEnter:")) << line;
  runtime.Run(3);
  EXPECT_EQ(recyclers[0]->recycled + recyclers[1]->recycled, 1);
}

TEST_F(ContactTest, ExceptionsInContactCallbacksAreLoggedAndTheStepGoesOn) {
  class Thrower : public Behaviour {
   public:
    void OnCollisionEnter(const Collision&) override { throw std::runtime_error("boom"); }
  };
  auto* ground = Ground();
  ground->gameObject()->AddComponent<Thrower>();
  auto* groundLog = Listen(ground);
  Body("Box", {0, 1, 0}, {1, 1, 1});
  LogCapture log;
  runtime.Run(60);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "boom"));
  EXPECT_EQ(groundLog->log, (Log{"CollisionEnter:Box"}));
}

}  // namespace
