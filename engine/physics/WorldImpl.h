#pragma once
// The physics world's internals, shared by the physics library's own World*.cpp
// files only: Bullet stays behind the library, and these types speak it.
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/RuntimeImpl.h"
#include "engine/physics/Physics.h"

namespace engine::physics_detail {

inline btVector3 Bt(Vector3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion Bt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
inline Vector3 En(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quaternion En(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline btTransform Pose(Vector3 p, Quaternion q) { return btTransform(Bt(q), Bt(p)); }

// What a collision object stands for (its user index).
inline constexpr int kColliderObject = 1;
inline constexpr int kBodyObject = 2;
inline constexpr int kControllerIterations = 5;
inline constexpr int kPhysicsSystemOrder = 100;

struct BodyState;
class World;

struct ColliderState {
  World* world = nullptr;
  Collider* collider = nullptr;
  CharacterController* controller = nullptr;
  std::unique_ptr<btCollisionShape> shape;
  // A collider of its own in the world (static piece, trigger or controller);
  // empty while it is a child of a body's compound.
  std::unique_ptr<btCollisionObject> object;
  BodyState* body = nullptr;       // the body whose compound holds it
  Rigidbody* rigidbody = nullptr;  // attached rigid body (also for triggers on a body)
  bool pending = true;             // to be bound before the next step or query
  Vector3 lastPosition;
  Quaternion lastRotation;
  Vector3 lastScale;
  int layer = 0;
};

struct WheelState {
  World* world = nullptr;
  WheelCollider* wheel = nullptr;
  BodyState* body = nullptr;
  int index = -1;  // in the body's vehicle
  bool pending = true;
};

// Wheel rays: solid colliders that collide with the body's layer, never the body itself.
class VehicleRaycaster : public btVehicleRaycaster {
 public:
  explicit VehicleRaycaster(BodyState& b) : body(b) {}
  void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override;

 private:
  BodyState& body;
};

// Remade in place rather than assigned when it is reused: its vehicle and
// wheel rays live inside it, so that rebuilding a car takes no allocation.
struct BodyState {
  World* world = nullptr;
  Rigidbody* rb = nullptr;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  btEmptyShape empty;
  std::vector<ColliderState*> colliders;  // compound children, in order
  std::vector<WheelState*> wheels;
  VehicleRaycaster raycaster{*this};
  std::optional<btRaycastVehicle> vehicle;
  Vector3 com;  // centre of mass in the object's local space
  bool dirty = true;
  bool inWorld = false;
  Vector3 lastPosition;  // the object pose written after the last step
  Quaternion lastRotation;
  bool hasMovePosition = false, hasMoveRotation = false;
  Vector3 movePosition;
  Quaternion moveRotation;
  Vector3 stepVelocity;                    // velocity before the step, for collision reports
  std::array<float, 3> damped{-1, -1, 0};  // drag, angular drag and step the damping was made for
  int layer = 0;
};

// A surface a character controller touched earlier in the same move.
struct TouchedPlane {
  const btCollisionObject* object;
  btVector3 normal;
};

struct PairKey {
  std::uint64_t a, b;
  auto operator<=>(const PairKey&) const = default;
};
struct Pair {
  Ref<Collider> a, b;
  bool trigger = false;
};
struct ContactSample {
  PairKey key;
  std::size_t order = 0;  // keeps a pair's points in the order the solver gave them
  Collider* a = nullptr;
  Collider* b = nullptr;
  bool trigger = false;
  Vector3 velocityA, velocityB;
  ContactPoint point;
};
struct ContactEvent {
  enum Kind { TriggerEnter, TriggerExit, CollisionEnter } kind;
  Ref<Collider> a, b;
  // The event's points in World::eventContacts; for a: normals point from b to a.
  std::size_t firstContact = 0, contactCount = 0;
  Vector3 velocityA, velocityB;
  // Which use of each collider the report is about (Collider::uses_).
  std::uint32_t useA = 0, useB = 0;
};

class Dispatcher : public btCollisionDispatcher {
 public:
  Dispatcher(btCollisionConfiguration* config, World& w) : btCollisionDispatcher(config), world(w) {}
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override;

 private:
  World& world;
};

class World : public RuntimeSystem {
 public:
  World();
  ~World() override;

  void PhysicsStep(float dt) override;

  // Components entering and leaving the world.
  void AddCollider(Collider* c);
  void RemoveCollider(Collider* c);
  void ColliderChanged(Collider* c);
  void BodyChanged(Rigidbody* rb);
  void AddBody(Rigidbody* rb);
  void RemoveBody(Rigidbody* rb);
  void AddWheel(WheelCollider* w);
  void RemoveWheel(WheelCollider* w);
  void WheelChanged(WheelCollider* w);

  // Pending bindings and rebuilds; run before every step and query.
  void Flush();

  bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int mask, RaycastHit* nearest,
               std::vector<RaycastHit>* all);
  // Which colliders a ray may hit: each collider with the object it is part of.
  struct RayFilter {
    virtual bool Accept(const btCollisionObject* o, const Collider* c) const = 0;
  };
  // The nearest hit (or, with `all`, every hit) of a ray from `from` along
  // the unit `dir` within `length`; `object` receives the nearest hit's
  // collision object. Pending bindings are the caller's to flush.
  bool CastRay(const btVector3& from, const btVector3& dir, btScalar length, const RayFilter& filter,
               RaycastHit* nearest, std::vector<RaycastHit>* all, const btCollisionObject** object = nullptr);
  CollisionFlags MoveController(CharacterController* cc, Vector3 motion);
  void Sweep(const btConvexShape* shape, const btVector3& from, const btVector3& to,
             btCollisionWorld::ConvexResultCallback& cb);
  Bounds BoundsOf(const Collider* c);

  bool LayersCollide(int a, int b) const { return (collides[a & 31] >> (b & 31)) & 1u; }
  void SetLayersCollide(int a, int b, bool collide);
  Vector3 gravity{0, -9.81f, 0};
  void SetGravity(Vector3 g);

  bool PairAllowed(const btCollisionObject* a, const btCollisionObject* b) const;

  static World& Get() { return Internals().System<World>(kPhysicsSystemOrder); }

 private:
  struct Side {
    bool trigger = false;
    bool reporter = false;  // has a rigid body or is a character controller
    bool dynamic = false;   // a non-kinematic rigid body
    int layer = 0;
    const Rigidbody* rb = nullptr;
  };
  Side Describe(const btCollisionObject* o) const;
  Collider* ColliderOf(const btCollisionObject* o, int childIndex) const;
  void RefreshPairs(btCollisionObject* o);
  void RefreshAllPairs();

  // Members (WorldBodies.cpp).
  std::unique_ptr<BodyState> TakeSpareBody();
  void MarkCollidersUnder(GameObject* go);
  void Bind(ColliderState& s);
  void Unbind(ColliderState& s);
  void BindWheel(WheelState& w);
  void WakeAround(const btCollisionObject* o);
  void BuildShape(ColliderState& s);
  void AddStandalone(ColliderState& s);
  void RebuildBody(BodyState& b);
  // Each collider's frame in the body's into bodyFrames; their volume-weighted centre.
  Vector3 LayOutColliders(const BodyState& b);
  void BuildCompound(BodyState& b);
  void SetMass(BodyState& b);
  void RemoveBodyFromWorld(BodyState& b);
  void BuildVehicle(BodyState& b);

  // The step (WorldStep.cpp).
  void SyncBeforeStep(float dt);
  void SyncCollider(ColliderState& s);
  void SyncLayer(BodyState& b);
  void DriveKinematic(BodyState& b, float dt);
  void SyncDynamic(BodyState& b, float dt);
  void FollowPlacement(BodyState& b);
  void DriveVehicle(BodyState& b, float dt);
  void SyncAfterStep(float dt);
  void ReadBackBody(BodyState& b);
  void ReadBackWheels(BodyState& b, float dt);
  void CollectContacts();
  void SampleManifold(const btPersistentManifold& m);
  // Samples into nowPairs, reporting the pairs that start colliding.
  void GroupSamples();
  void ReportTriggerChanges();
  void Report(ContactEvent e);
  void DropPairsOf(const Collider* c);
  void Deliver();
  void DeliverEvent(const ContactEvent& e);
  void FillCollisionReport(const ContactEvent& e, int side, Collider* other);
  void Notify(Component* comp, ContactEvent::Kind kind, const Ref<Collider>& other);

  // Queries (WorldQueries.cpp).
  float ReachFrom(const btVector3& origin);

  // The library's pools are made for thousands of touching pairs and filled
  // in when the world is made; a level has a few hundred at most, and more
  // come from the heap.
  static btDefaultCollisionConstructionInfo PoolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 1024;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 1024;
    return info;
  }
  btDefaultCollisionConfiguration config{PoolSizes()};
  Dispatcher dispatcher{&config, *this};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

  std::vector<std::unique_ptr<ColliderState>> colliders;
  std::vector<std::unique_ptr<BodyState>> bodies;
  std::vector<std::unique_ptr<WheelState>> wheels;
  bool pendingWork = false;
  std::array<std::uint32_t, 32> collides;
  // Touching collider pairs of the last step, sorted by key; the scratch
  // lists keep their memory between steps.
  std::vector<std::pair<PairKey, Pair>> pairs, nowPairs;
  std::vector<ContactSample> samples;
  btAlignedObjectArray<const btDbvtNode*> rayStack;
  std::vector<TouchedPlane> touchedPlanes;  // kept to spare the allocation
  std::vector<ContactEvent> events;
  std::vector<ContactPoint> eventContacts;  // the points of the collision events
  // Kept between deliveries so that reporting allocates nothing once warm.
  std::vector<Ref<Component>> receivers;
  Collision collisionReport;
  // States of colliders and bodies that left the world, reused when one
  // comes back (pools despawn and respawn constantly).
  std::vector<std::unique_ptr<ColliderState>> spareColliders;
  std::vector<std::unique_ptr<BodyState>> spareBodies;
  std::vector<std::unique_ptr<WheelState>> spareWheels;
  // Scratch lists of membership changes and body rebuilds.
  std::vector<Collider*> foundColliders;
  std::vector<WheelCollider*> foundWheels;
  std::vector<std::pair<Vector3, Quaternion>> bodyFrames;
  bool delivering = false;

  friend class Dispatcher;
  friend class VehicleRaycaster;
  friend class ControllerSweep;
};

}  // namespace engine::physics_detail
