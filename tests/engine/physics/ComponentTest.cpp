// The physics components in scene documents and copies: registered by name,
// their fields read and written, and copies that work on their own.
#include "PhysicsFixture.h"
#include "engine/core/Prefab.h"

namespace {
using namespace engine;
using physicstest::PhysicsTest;

class ComponentTest : public PhysicsTest {};

// Fills one crate from JSON, copies it, then casts a ray at each to show that both colliders are
// in the world separately.
TEST_F(ComponentTest, FieldsComeFromDocumentsAndCopiesKeepThem) {
  for (const char* name :
       {"BoxCollider", "SphereCollider", "CapsuleCollider", "Rigidbody", "CharacterController", "WheelCollider"})
    EXPECT_NE(ComponentRegistry::Find(name), nullptr) << name;

  auto* go = Object("Crate", {0, 5, 0}, "Obstacle");
  auto* box = go->AddComponent<BoxCollider>();
  Json fields = Json::parse(R"({"isTrigger": false, "center": [0, 0.5, 0], "size": [2, 3, 4]})");
  FieldVisitor read(FieldVisitor::Mode::Read, fields);
  // The same Fields call reads or writes depending on the visitor's mode; here it sets the
  // collider from the JSON.
  box->Fields(read);
  EXPECT_TRUE(read.Errors().empty());
  EXPECT_EQ(box->size(), Vector3(2, 3, 4));
  EXPECT_EQ(box->center(), Vector3(0, 0.5f, 0));
  auto* rb = go->AddComponent<Rigidbody>();
  Json bodyFields = Json::parse(R"({"mass": 5, "drag": 0.5, "isKinematic": true, "maxAngularVelocity": 50})");
  FieldVisitor readBody(FieldVisitor::Mode::Read, bodyFields);
  rb->Fields(readBody);
  EXPECT_FLOAT_EQ(rb->mass(), 5);
  // Kinematic bodies ignore gravity, so the step below leaves both crates at y = 5 for the rays.
  EXPECT_TRUE(rb->isKinematic());
  EXPECT_FLOAT_EQ(rb->maxAngularVelocity(), 50);

  // Ten units apart, boxes 2 wide span x from -1 to 1 and from 9 to 11, so each ray can meet only
  // one.
  GameObject* copy = Instantiate(go, Vector3(10, 5, 0), Quaternion::identity());
  auto* copyBox = copy->GetComponent<BoxCollider>();
  auto* copyBody = copy->GetComponent<Rigidbody>();
  // Stops the test here, since both pointers are dereferenced next.
  ASSERT_TRUE(copyBox && copyBody);
  EXPECT_EQ(copyBox->size(), Vector3(2, 3, 4));
  EXPECT_FLOAT_EQ(copyBody->drag(), 0.5f);
  EXPECT_TRUE(copyBody->isKinematic());

  // Both stand in the world where they are.
  runtime.Step();
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({10, 20, 0}, Vector3::down(), hit));
  EXPECT_EQ(hit.collider, copyBox);
  // Top face: object height 5, centre offset 0.5 and half of the size 3 give 7.
  EXPECT_NEAR(hit.point.y, 5 + 0.5f + 1.5f, 1e-3);
  ASSERT_TRUE(Physics::Raycast({0, 20, 0}, Vector3::down(), hit));
  EXPECT_EQ(hit.collider, box);

  Json written = Json::object();
  FieldVisitor write(FieldVisitor::Mode::Write, written);
  copy->AddComponent<CharacterController>()->Fields(write);
  // Comparing the whole text pins the key names, their order and the default values of a fresh
  // controller.
  EXPECT_EQ(written.dump(),
            R"({"center":[0.0,0.0,0.0],"radius":0.5,"height":2.0,"slopeLimit":45.0,"stepOffset":0.3,)"
            R"("minMoveDistance":0.001})");
}

}  // namespace
