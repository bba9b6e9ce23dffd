/*
 * Gives a physics test a runtime on its own temporary directory and a scene called "Test",
 * together with static builders for the objects in it. The builders stack: Object creates, places
 * and layers a game object, Box adds a collider to that, and Trigger and Body start from Box. A
 * test then moves time on with runtime.Step or RunUntil, and reads the outcome from the components
 * or from a ContactLog attached with Listen.
 */
#pragma once
// A fresh runtime per test with one physics step per frame, and builders for
// the small scenes the physics tests stand on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"

namespace physicstest {

// Writes every contact callback it gets as "Event:other" into its log.
class ContactLog : public engine::Behaviour {
 public:
  std::vector<std::string> log;
  // Whole collisions, in the same order as the CollisionEnter lines of log, for tests that need
  // more than the name.
  std::vector<engine::Collision> collisions;
  void OnTriggerEnter(engine::Collider* other) override { log.push_back("TriggerEnter:" + other->name()); }
  void OnTriggerExit(engine::Collider* other) override { log.push_back("TriggerExit:" + other->name()); }
  void OnCollisionEnter(const engine::Collision& c) override {
    log.push_back("CollisionEnter:" + c.collider->name());
    collisions.push_back(c);
  }
};

class PhysicsTest : public ::testing::Test {
 protected:
  // dataDir is declared before runtime, so the directory exists by the time the runtime is given
  // its path. With 0.02 s a frame, 50 steps make one second of game time.
  PhysicsTest()
      : dataDir(MakeTemp()),
        runtime({.dataDir = dataDir, .assetsDir = SR_TEST_ASSETS_DIR, .fixedFrameTime = 0.02, .seed = 7}) {
    engine::SceneManager::CreateScene("Test");
  }
  ~PhysicsTest() override { std::filesystem::remove_all(dataDir); }

  static std::filesystem::path MakeTemp() {
    auto base = std::filesystem::temp_directory_path() / "sr-physics-tests";
    std::filesystem::create_directories(base);
    // mkdtemp overwrites the six X's in place, so it needs a writable string. It creates only the
    // last level, which is why the parent is made first.
    std::string tmpl = (base / "XXXXXX").string();
    return mkdtemp(tmpl.data());
  }

  static int Layer(const char* name) { return engine::LayerMask::NameToLayer(name); }

  static engine::GameObject* Object(const std::string& name, engine::Vector3 position, const char* layer = "Default") {
    auto* go = engine::GameObject::Create(name);
    go->transform()->SetPosition(position);
    go->SetLayer(Layer(layer));
    return go;
  }
  static engine::BoxCollider* Box(const std::string& name, engine::Vector3 position, engine::Vector3 size,
                                  const char* layer = "Default") {
    auto* box = Object(name, position, layer)->AddComponent<engine::BoxCollider>();
    box->SetSize(size);
    return box;
  }
  // The default layer keeps triggers out of rays cast with the default mask.
  static engine::BoxCollider* Trigger(const std::string& name, engine::Vector3 position, engine::Vector3 size,
                                      const char* layer = "Ignore Raycast") {
    auto* box = Box(name, position, size, layer);
    box->SetIsTrigger(true);
    return box;
  }
  // A dynamic box of the given mass.
  static engine::Rigidbody* Body(const std::string& name, engine::Vector3 position, engine::Vector3 size,
                                 float mass = 1, const char* layer = "Default") {
    auto* box = Box(name, position, size, layer);
    auto* rb = box->gameObject()->AddComponent<engine::Rigidbody>();
    rb->SetMass(mass);
    return rb;
  }
  static engine::BoxCollider* Ground(const char* layer = "Ground") {
    // Centred at -0.5 and 1 high, so the top face lies at y = 0 and heights in tests count from
    // the ground.
    return Box("Ground", {0, -0.5f, 0}, {100, 1, 100}, layer);
  }
  static ContactLog* Listen(engine::Component* c) { return c->gameObject()->AddComponent<ContactLog>(); }

  // Runs frames (one physics step each) until done() or the limit; returns the frames run.
  template <class F>
  int RunUntil(F done, int limit) {
    // The condition is asked before each step, so one that already holds returns 0 without
    // stepping. It is not asked again after the last step: a result equal to limit means it was
    // never seen to hold.
    for (int i = 0; i < limit; ++i) {
      if (done()) return i;
      runtime.Step();
    }
    return limit;
  }

  std::filesystem::path dataDir;
  engine::Runtime runtime;
};

}  // namespace physicstest
