// The physics world: Bullet behind the engine's colliders, bodies, character
// controllers and wheels. Everything Bullet is in this file and the exact
// sweeps it declares in Sweeps.h.
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/RuntimeImpl.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Sweeps.h"

namespace engine {
namespace physics_detail {
namespace {

btVector3 Bt(Vector3 v) { return {v.x, v.y, v.z}; }
btQuaternion Bt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
Vector3 En(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
Quaternion En(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
btTransform Pose(Vector3 p, Quaternion q) { return btTransform(Bt(q), Bt(p)); }
Vector3 Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// Broadphase groups: static pieces never pair with each other.
constexpr int kStaticGroup = 1;
constexpr int kMovingGroup = 2;
// What a collision object stands for (its user index).
constexpr int kColliderObject = 1;
constexpr int kBodyObject = 2;
// Distance the character controller keeps from what it touches.
constexpr float kControllerSkin = 0.01f;
constexpr int kControllerIterations = 5;
constexpr int kPhysicsSystemOrder = 100;
// Colliders and wheels a new body state has room for.
constexpr std::size_t kBodyPartsKept = 4;
// Contact pairs, points and events the step's lists have room for from the start.
constexpr std::size_t kContactsKept = 256;

}  // namespace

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
  Dispatcher(btCollisionConfiguration* config, World& world) : btCollisionDispatcher(config), world(world) {}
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
  void Bind(ColliderState& s);
  void Unbind(ColliderState& s);
  void WakeAround(const btCollisionObject* o);
  void BuildShape(ColliderState& s);
  void AddStandalone(ColliderState& s);
  void RebuildBody(BodyState& b);
  void RemoveBodyFromWorld(BodyState& b);
  void BuildVehicle(BodyState& b);
  void SyncBeforeStep(float dt);
  void SyncAfterStep(float dt);
  void CollectContacts();
  void Deliver();
  void Report(ContactEvent e);
  void DropPairsOf(const Collider* c);
  void RefreshPairs(btCollisionObject* o);
  void RefreshAllPairs();
  void MarkCollidersUnder(GameObject* go);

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

bool Dispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
  return btCollisionDispatcher::needsCollision(a, b) && world.PairAllowed(a, b);
}

void* VehicleRaycaster::castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) {
  // Solid colliders of layers that collide with the car's, other than the car.
  struct Solid : World::RayFilter {
    Solid(const World& w, const BodyState& b) : world(w), body(b) {}
    bool Accept(const btCollisionObject* o, const Collider*) const override {
      if (o == body.body.get() || !o->hasContactResponse()) return false;
      return world.LayersCollide(world.Describe(o).layer, body.layer);
    }
    const World& world;
    const BodyState& body;
  } solid(*body.world, body);
  const btVector3 along = to - from;
  const btScalar length = along.length();
  if (length <= 0) return nullptr;
  RaycastHit hit;
  const btCollisionObject* object = nullptr;
  if (!body.world->CastRay(from, along / length, length, solid, &hit, nullptr, &object)) return nullptr;
  result.m_hitPointInWorld = Bt(hit.point);
  result.m_hitNormalInWorld = Bt(hit.normal);
  result.m_distFraction = hit.distance / length;
  return const_cast<btCollisionObject*>(object);
}

// Sweeps of a character controller's capsule: solid colliders of layers that
// collide with its own, skipping surfaces it moves away from or along.
class ControllerSweep : public btCollisionWorld::ClosestConvexResultCallback {
 public:
  ControllerSweep(World& w, const btCollisionObject* self, int layer, const btVector3& from, const btVector3& to,
                  const std::vector<TouchedPlane>& touched)
      : ClosestConvexResultCallback(from, to),
        world(w),
        self(self),
        layer(layer),
        dir((to - from).normalized()),
        touched(touched) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (o == self || !o->hasContactResponse()) return false;
    // A single convex collider lies wholly behind the plane the capsule
    // touched it at: moving along or away from that plane cannot reach it.
    if (o->getUserIndex() == kColliderObject)
      for (const TouchedPlane& p : touched)
        if (p.object == o && p.normal.dot(dir) >= 0) return false;
    return world.LayersCollide(world.Describe(o).layer, layer);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    if (n.dot(dir) >= -1e-4f) return m_closestHitFraction;
    return ClosestConvexResultCallback::addSingleResult(r, true);
  }

 private:
  World& world;
  const btCollisionObject* self;
  int layer;
  btVector3 dir;
  const std::vector<TouchedPlane>& touched;
};

// ------------------------------------------------------------------ world

World::World() {
  collides.fill(~0u);
  pairs.reserve(kContactsKept);
  nowPairs.reserve(kContactsKept);
  samples.reserve(kContactsKept);
  events.reserve(kContactsKept);
  eventContacts.reserve(kContactsKept);
  // A move sweeps once per iteration and three times for its one step up.
  touchedPlanes.reserve(kControllerIterations + 3);
  world.setGravity(Bt(gravity));
  world.setForceUpdateAllAabbs(false);
  world.getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
}

World::~World() {
  for (auto& b : bodies) {
    RemoveBodyFromWorld(*b);
    b->rb->state_ = nullptr;
  }
  for (auto& c : colliders) {
    if (c->object) world.removeCollisionObject(c->object.get());
    c->collider->state_ = nullptr;
  }
  for (auto& w : wheels) w->wheel->state_ = nullptr;
}

void World::SetGravity(Vector3 g) {
  gravity = g;
  world.setGravity(Bt(g));
  for (auto& b : bodies)
    if (b->rb->useGravity()) b->body->setGravity(Bt(g));
}

void World::SetLayersCollide(int a, int b, bool collide) {
  if (a < 0 || a > 31 || b < 0 || b > 31) {
    Debug::LogError("IgnoreLayerCollision: layers must be within 0..31");
    return;
  }
  auto set = [&](int x, int y) {
    if (collide)
      collides[x] |= 1u << y;
    else
      collides[x] &= ~(1u << y);
  };
  set(a, b);
  set(b, a);
  RefreshAllPairs();
}

World::Side World::Describe(const btCollisionObject* o) const {
  Side s;
  if (o->getUserIndex() == kBodyObject) {
    auto* b = static_cast<const BodyState*>(o->getUserPointer());
    s.reporter = true;
    s.dynamic = !b->rb->isKinematic();
    s.layer = b->layer;
    s.rb = b->rb;
  } else {
    auto* c = static_cast<const ColliderState*>(o->getUserPointer());
    s.trigger = c->collider->isTrigger() && !c->controller;
    s.reporter = c->rigidbody || c->controller;
    s.layer = c->layer;
    s.rb = c->rigidbody;
  }
  return s;
}

bool World::PairAllowed(const btCollisionObject* a, const btCollisionObject* b) const {
  Side sa = Describe(a), sb = Describe(b);
  if (!LayersCollide(sa.layer, sb.layer)) return false;
  if (sa.rb && sa.rb == sb.rb) return false;  // parts of one body
  if (sa.trigger || sb.trigger) return sa.reporter || sb.reporter;
  return sa.dynamic || sb.dynamic;
}

Collider* World::ColliderOf(const btCollisionObject* o, int childIndex) const {
  if (o->getUserIndex() == kBodyObject) {
    auto* b = static_cast<const BodyState*>(o->getUserPointer());
    if (b->colliders.empty()) return nullptr;
    std::size_t i = childIndex >= 0 && static_cast<std::size_t>(childIndex) < b->colliders.size()
                        ? static_cast<std::size_t>(childIndex)
                        : 0;
    return b->colliders[i]->collider;
  }
  return static_cast<const ColliderState*>(o->getUserPointer())->collider;
}

void World::RefreshPairs(btCollisionObject* o) {
  if (o->getBroadphaseHandle())
    broadphase.getOverlappingPairCache()->cleanProxyFromPairs(o->getBroadphaseHandle(), &dispatcher);
}

void World::RefreshAllPairs() {
  // Drop every contact so the new rules apply from the next step on.
  auto& objects = world.getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) RefreshPairs(objects[i]);
}

// ------------------------------------------------------------------ membership

void World::MarkCollidersUnder(GameObject* go) {
  foundColliders.clear();
  go->GetComponentsInChildren<Collider>(foundColliders, true);
  for (Collider* c : foundColliders)
    if (c->state_) {
      Unbind(*c->state_);
      c->state_->pending = true;
      pendingWork = true;
    }
  foundWheels.clear();
  go->GetComponentsInChildren<WheelCollider>(foundWheels, true);
  for (WheelCollider* w : foundWheels)
    if (w->state_) {
      w->state_->pending = true;
      pendingWork = true;
    }
}

void World::AddCollider(Collider* c) {
  if (c->state_) return;
  std::unique_ptr<ColliderState> s;
  if (!spareColliders.empty()) {
    s = std::move(spareColliders.back());
    spareColliders.pop_back();
    *s = ColliderState{};
  } else {
    s = std::make_unique<ColliderState>();
  }
  s->world = this;
  s->collider = c;
  s->controller = dynamic_cast<CharacterController*>(c);
  c->state_ = s.get();
  ++c->uses_;
  colliders.push_back(std::move(s));
  pendingWork = true;
}

void World::RemoveCollider(Collider* c) {
  ColliderState* s = c->state_;
  if (!s) return;
  Unbind(*s);
  DropPairsOf(c);
  c->state_ = nullptr;
  for (auto it = colliders.begin(); it != colliders.end(); ++it)
    if (it->get() == s) {
      spareColliders.push_back(std::move(*it));
      colliders.erase(it);
      break;
    }
  // The exits it leaves are heard after the next physics step (or in this
  // one, when a contact callback took it away).
  if (Internals().shuttingDown) events.clear();
}

void World::ColliderChanged(Collider* c) {
  if (!c->state_) return;
  Unbind(*c->state_);
  c->state_->pending = true;
  pendingWork = true;
}

void World::BodyChanged(Rigidbody* rb) {
  rb->state_->dirty = true;
  pendingWork = true;
}

void World::AddBody(Rigidbody* rb) {
  if (rb->state_) return;
  std::unique_ptr<BodyState> b;
  if (!spareBodies.empty()) {
    b = std::move(spareBodies.back());
    spareBodies.pop_back();
    // A fresh state that keeps the memory of its lists.
    auto kept = std::move(b->colliders);
    auto keptWheels = std::move(b->wheels);
    kept.clear();
    keptWheels.clear();
    std::destroy_at(b.get());
    std::construct_at(b.get());
    b->colliders = std::move(kept);
    b->wheels = std::move(keptWheels);
  } else {
    b = std::make_unique<BodyState>();
    // Room for a car's parts, so that whichever body reuses the state takes them without growing.
    b->colliders.reserve(kBodyPartsKept);
    b->wheels.reserve(kBodyPartsKept);
  }
  b->world = this;
  b->rb = rb;
  btRigidBody::btRigidBodyConstructionInfo info(rb->mass(), nullptr, &b->empty);
  b->body = std::make_unique<btRigidBody>(info);
  b->body->setUserIndex(kBodyObject);
  b->body->setUserPointer(b.get());
  Transform* t = rb->transform();
  b->lastPosition = t->position();
  b->lastRotation = t->rotation();
  b->body->setWorldTransform(Pose(b->lastPosition, b->lastRotation));
  rb->state_ = b.get();
  bodies.push_back(std::move(b));
  pendingWork = true;
  // Colliders below now move with this body.
  MarkCollidersUnder(rb->gameObject());
}

void World::RemoveBody(Rigidbody* rb) {
  BodyState* b = rb->state_;
  if (!b) return;
  RemoveBodyFromWorld(*b);
  for (ColliderState* c : b->colliders) {
    c->body = nullptr;
    c->pending = true;
  }
  for (WheelState* w : b->wheels) {
    w->body = nullptr;
    w->pending = true;
  }
  for (auto& c : colliders)
    if (c->rigidbody == rb) {
      Unbind(*c);
      c->pending = true;
    }
  rb->state_ = nullptr;
  for (auto it = bodies.begin(); it != bodies.end(); ++it)
    if (it->get() == b) {
      spareBodies.push_back(std::move(*it));
      bodies.erase(it);
      break;
    }
  pendingWork = true;
}

void World::AddWheel(WheelCollider* w) {
  if (w->state_) return;
  std::unique_ptr<WheelState> s;
  if (!spareWheels.empty()) {
    s = std::move(spareWheels.back());
    spareWheels.pop_back();
    *s = WheelState{};
  } else {
    s = std::make_unique<WheelState>();
  }
  s->world = this;
  s->wheel = w;
  w->state_ = s.get();
  wheels.push_back(std::move(s));
  pendingWork = true;
}

void World::RemoveWheel(WheelCollider* w) {
  WheelState* s = w->state_;
  if (!s) return;
  if (s->body) {
    std::erase(s->body->wheels, s);
    s->body->dirty = true;
    pendingWork = true;
  }
  w->state_ = nullptr;
  for (auto it = wheels.begin(); it != wheels.end(); ++it)
    if (it->get() == s) {
      spareWheels.push_back(std::move(*it));
      wheels.erase(it);
      break;
    }
}

void World::WheelChanged(WheelCollider* w) {
  if (!w->state_ || !w->state_->body) return;
  w->state_->body->dirty = true;
  pendingWork = true;
}

void World::WakeAround(const btCollisionObject* o) {
  // Sleeping bodies resting on a static piece that moves or goes would
  // otherwise hang in the air.
  struct Waker : btBroadphaseAabbCallback {
    bool process(const btBroadphaseProxy* proxy) override {
      if (auto* body = btRigidBody::upcast(static_cast<btCollisionObject*>(proxy->m_clientObject));
          body && !body->isStaticOrKinematicObject() && !body->isActive())
        body->activate(true);
      return true;
    }
  } waker;
  btVector3 lo, hi;
  o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
  btVector3 slack(0.1f, 0.1f, 0.1f);
  broadphase.aabbTest(lo - slack, hi + slack, waker);
}

void World::Unbind(ColliderState& s) {
  if (s.object) {
    if (s.object->isStaticObject()) WakeAround(s.object.get());
    world.removeCollisionObject(s.object.get());
    s.object.reset();
  }
  if (s.body) {
    std::erase(s.body->colliders, &s);
    s.body->dirty = true;
    s.body = nullptr;
    pendingWork = true;
  }
  s.rigidbody = nullptr;
}

void World::BuildShape(ColliderState& s) {
  Collider* c = s.collider;
  Vector3 scale = Abs(c->transform()->lossyScale());
  s.lastScale = c->transform()->lossyScale();
  if (auto* cc = s.controller) {
    float r = cc->radius() * std::max(scale.x, scale.z);
    float h = std::max(cc->height() * scale.y - 2 * r, 0.0f);
    s.shape = std::make_unique<btCapsuleShape>(r, h);
  } else if (auto* box = dynamic_cast<BoxCollider*>(c)) {
    s.shape = std::make_unique<btBoxShape>(Bt(Abs(Vector3::Scale(box->size(), scale)) * 0.5f));
  } else if (auto* sphere = dynamic_cast<SphereCollider*>(c)) {
    s.shape = std::make_unique<btSphereShape>(sphere->radius() * std::max({scale.x, scale.y, scale.z}));
  } else if (auto* cap = dynamic_cast<CapsuleCollider*>(c)) {
    int axis = std::clamp(cap->direction(), 0, 2);
    float along = scale[axis];
    float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
    float r = cap->radius() * across;
    float h = std::max(cap->height() * along - 2 * r, 0.0f);
    if (axis == 0)
      s.shape = std::make_unique<btCapsuleShapeX>(r, h);
    else if (axis == 1)
      s.shape = std::make_unique<btCapsuleShape>(r, h);
    else
      s.shape = std::make_unique<btCapsuleShapeZ>(r, h);
  } else {
    s.shape = std::make_unique<btEmptyShape>();
  }
}

void World::AddStandalone(ColliderState& s) {
  Collider* c = s.collider;
  Transform* t = c->transform();
  s.object = std::make_unique<btCollisionObject>();
  s.object->setCollisionShape(s.shape.get());
  s.object->setUserIndex(kColliderObject);
  s.object->setUserPointer(&s);
  s.lastPosition = t->position();
  s.lastRotation = t->rotation();
  s.object->setWorldTransform(Pose(t->TransformPoint(c->center()), s.lastRotation));
  int flags = s.object->getCollisionFlags();
  bool moving = s.controller || s.rigidbody;
  if (c->isTrigger() && !s.controller) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  flags |= moving ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  s.object->setCollisionFlags(flags);
  if (moving) {
    s.object->setActivationState(DISABLE_DEACTIVATION);
    world.addCollisionObject(s.object.get(), kMovingGroup, kStaticGroup | kMovingGroup);
  } else {
    world.addCollisionObject(s.object.get(), kStaticGroup, kMovingGroup);
    s.object->setActivationState(ISLAND_SLEEPING);  // never simulated; moved by hand
  }
}

void World::Bind(ColliderState& s) {
  s.pending = false;
  Collider* c = s.collider;
  s.layer = c->gameObject()->layer();
  BuildShape(s);
  Rigidbody* rb = s.controller ? nullptr : c->attachedRigidbody();
  if (rb && !rb->state_) rb = nullptr;  // not in the world (disabled or inactive)
  s.rigidbody = rb;
  if (rb && !c->isTrigger()) {
    s.body = rb->state_;
    s.body->colliders.push_back(&s);
    // Compound children keep the order of the components, so rebuilds repeat exactly.
    std::sort(s.body->colliders.begin(), s.body->colliders.end(), [](const ColliderState* x, const ColliderState* y) {
      return x->collider->GetInstanceID() < y->collider->GetInstanceID();
    });
    s.body->dirty = true;
    return;
  }
  AddStandalone(s);
}

void World::RemoveBodyFromWorld(BodyState& b) {
  b.vehicle.reset();
  if (b.inWorld) {
    world.removeRigidBody(b.body.get());
    b.inWorld = false;
  }
}

void World::RebuildBody(BodyState& b) {
  b.dirty = false;
  Rigidbody* rb = b.rb;
  Transform* t = rb->transform();
  btVector3 linear = b.body->getLinearVelocity(), angular = b.body->getAngularVelocity();
  RemoveBodyFromWorld(b);
  b.layer = rb->gameObject()->layer();

  // Centre of mass: as set, or the volume-weighted centre of the colliders.
  Quaternion invRot = Quaternion::Inverse(t->rotation());
  auto& local = bodyFrames;  // each collider in the body's frame
  local.clear();
  Vector3 weighted;
  float volume = 0;
  for (ColliderState* c : b.colliders) {
    Transform* ct = c->collider->transform();
    Vector3 p = invRot * (ct->TransformPoint(c->collider->center()) - t->position());
    Quaternion q = invRot * ct->rotation();
    local.push_back({p, q});
    btVector3 lo, hi;
    c->shape->getAabb(btTransform::getIdentity(), lo, hi);
    btVector3 e = hi - lo;
    float v = std::max(e.x() * e.y() * e.z(), 1e-6f);
    weighted += p * v;
    volume += v;
  }
  b.com = rb->customCenterOfMass_ ? rb->centerOfMass_ : (volume > 0 ? weighted / volume : Vector3{});

  if (b.colliders.empty()) {
    b.compound.reset();
    b.body->setCollisionShape(&b.empty);
  } else {
    b.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.colliders.size()));
    for (std::size_t i = 0; i < b.colliders.size(); ++i)
      b.compound->addChildShape(Pose(local[i].first - b.com, local[i].second), b.colliders[i]->shape.get());
    b.body->setCollisionShape(b.compound.get());
  }

  int flags = b.body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
  if (rb->isKinematic()) {
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    b.body->setCollisionFlags(flags);
    b.body->setMassProps(0, btVector3(0, 0, 0));
    b.body->setActivationState(DISABLE_DEACTIVATION);
  } else {
    b.body->setCollisionFlags(flags);
    btVector3 inertia(0, 0, 0);
    float mass = std::max(rb->mass(), 1e-7f);
    if (b.compound)
      b.compound->calculateLocalInertia(mass, inertia);
    else
      inertia = btVector3(1, 1, 1) * (0.1f * mass);
    b.body->setMassProps(mass, inertia);
    b.body->forceActivationState(b.wheels.empty() ? ACTIVE_TAG : DISABLE_DEACTIVATION);
    b.body->setDeactivationTime(0);
  }
  b.body->setWorldTransform(Pose(t->position() + t->rotation() * b.com, t->rotation()));
  b.body->setInterpolationWorldTransform(b.body->getWorldTransform());
  b.lastPosition = t->position();
  b.lastRotation = t->rotation();
  b.body->updateInertiaTensor();
  world.addRigidBody(b.body.get(), kMovingGroup, kStaticGroup | kMovingGroup);
  // addRigidBody applies the world's gravity; a body may have opted out.
  b.body->setGravity(rb->useGravity() ? Bt(gravity) : btVector3(0, 0, 0));
  if (!rb->isKinematic()) {
    b.body->setLinearVelocity(linear);
    b.body->setAngularVelocity(angular);
  }
  b.inWorld = true;
  BuildVehicle(b);
}

void World::BuildVehicle(BodyState& b) {
  std::sort(b.wheels.begin(), b.wheels.end(), [](const WheelState* x, const WheelState* y) {
    return x->wheel->GetInstanceID() < y->wheel->GetInstanceID();
  });
  if (b.wheels.empty() || b.rb->isKinematic()) return;
  btRaycastVehicle::btVehicleTuning tuning;
  b.vehicle.emplace(tuning, b.body.get(), &b.raycaster);
  b.vehicle->setCoordinateSystem(0, 1, 2);
  Transform* t = b.rb->transform();
  float mass = std::max(b.rb->mass(), 1e-7f);
  for (std::size_t i = 0; i < b.wheels.size(); ++i) {
    WheelCollider* w = b.wheels[i]->wheel;
    b.wheels[i]->index = static_cast<int>(i);
    Vector3 local = Quaternion::Inverse(t->rotation()) * (w->transform()->TransformPoint(w->center()) - t->position());
    btWheelInfo& info = b.vehicle->addWheel(Bt(local - b.com), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                            w->suspensionDistance(), w->radius(), tuning, local.z > b.com.z);
    // The vehicle multiplies its suspension forces by the body's mass.
    info.m_suspensionStiffness = w->suspensionSpring() / mass;
    info.m_wheelsDampingCompression = w->suspensionDamper() / mass;
    info.m_wheelsDampingRelaxation = w->suspensionDamper() / mass;
    info.m_maxSuspensionTravelCm = w->suspensionDistance() * 100.0f;
    info.m_maxSuspensionForce = mass * 1000.0f;
    info.m_frictionSlip = 2.0f;
    info.m_rollInfluence = 0.1f;
  }
}

void World::Flush() {
  if (!pendingWork) return;
  pendingWork = false;
  // Colliders and wheels join their bodies (which exist from the moment they
  // are enabled), then changed bodies are rebuilt.
  for (std::size_t i = 0; i < colliders.size(); ++i)
    if (colliders[i]->pending) Bind(*colliders[i]);
  for (auto& w : wheels) {
    if (!w->pending) continue;
    w->pending = false;
    Rigidbody* rb = w->wheel->attachedRigidbody();
    if (!rb || !rb->state_) continue;
    w->body = rb->state_;
    if (std::find(w->body->wheels.begin(), w->body->wheels.end(), w.get()) == w->body->wheels.end())
      w->body->wheels.push_back(w.get());
    w->body->dirty = true;
  }
  for (auto& b : bodies)
    if (b->dirty) RebuildBody(*b);
}

// ------------------------------------------------------------------ step

void World::SyncBeforeStep(float dt) {
  for (auto& s : colliders) {
    if (!s->object) continue;
    Collider* c = s->collider;
    GameObject* go = c->gameObject();
    if (go->layer() != s->layer) {
      s->layer = go->layer();
      RefreshPairs(s->object.get());
    }
    Transform* t = c->transform();
    if (t->lossyScale() != s->lastScale) {
      ColliderChanged(c);  // shapes are built at their scale
      continue;
    }
    Vector3 p = t->position();
    Quaternion q = t->rotation();
    if (p == s->lastPosition && q == s->lastRotation) continue;
    s->lastPosition = p;
    s->lastRotation = q;
    bool still = s->object->isStaticObject();
    if (still) WakeAround(s->object.get());
    s->object->setWorldTransform(Pose(t->TransformPoint(c->center()), q));
    world.updateSingleAabb(s->object.get());
    if (still) WakeAround(s->object.get());
  }
  if (pendingWork) Flush();

  for (auto& b : bodies) {
    if (!b->inWorld) continue;
    Rigidbody* rb = b->rb;
    btRigidBody* body = b->body.get();
    if (rb->gameObject()->layer() != b->layer) {
      b->layer = rb->gameObject()->layer();
      RefreshPairs(body);
    }
    Transform* t = rb->transform();
    Vector3 p = t->position();
    Quaternion q = t->rotation();
    if (rb->isKinematic()) {
      Vector3 target = b->hasMovePosition ? b->movePosition : p;
      Quaternion targetRot = b->hasMoveRotation ? b->moveRotation : q;
      if (b->hasMovePosition || b->hasMoveRotation) t->SetPositionAndRotation(target, targetRot);
      b->hasMovePosition = b->hasMoveRotation = false;
      btTransform from = body->getWorldTransform();
      btTransform to = Pose(target + targetRot * b->com, targetRot);
      btVector3 lin, ang;
      btTransformUtil::calculateVelocity(from, to, dt, lin, ang);
      body->setLinearVelocity(lin);
      body->setAngularVelocity(ang);
      body->setWorldTransform(to);
      body->setInterpolationWorldTransform(from);
      b->stepVelocity = En(lin);
      continue;
    }
    if (b->hasMovePosition || b->hasMoveRotation) {
      if (b->hasMovePosition) p = b->movePosition;
      if (b->hasMoveRotation) q = b->moveRotation;
      b->hasMovePosition = b->hasMoveRotation = false;
      t->SetPositionAndRotation(p, q);
    }
    if (!(p == b->lastPosition) || !(q == b->lastRotation)) {
      // Game code placed the object: the body follows, keeping its velocity.
      body->setWorldTransform(Pose(p + q * b->com, q));
      body->setInterpolationWorldTransform(body->getWorldTransform());
      body->activate(true);
      b->lastPosition = p;
      b->lastRotation = q;
    }
    if (rb->drag() != b->damped[0] || rb->angularDrag() != b->damped[1] || dt != b->damped[2]) {
      // Drag as a loss of drag × dt of the velocity per step, in Bullet's (1 - d)^dt form.
      auto damping = [dt](float drag) {
        float keep = std::clamp(1.0f - drag * dt, 0.0f, 1.0f);
        return 1.0f - std::pow(keep, 1.0f / dt);
      };
      body->setDamping(damping(rb->drag()), damping(rb->angularDrag()));
      b->damped = {rb->drag(), rb->angularDrag(), dt};
    }
    btVector3 w = body->getAngularVelocity();
    float maxW = rb->maxAngularVelocity();
    if (w.length2() > maxW * maxW) body->setAngularVelocity(w * (maxW / w.length()));
    b->stepVelocity = En(body->getLinearVelocity());
    if (b->vehicle) {
      for (WheelState* ws : b->wheels) {
        WheelCollider* wc = ws->wheel;
        float radius = std::max(wc->radius(), 1e-3f);
        b->vehicle->applyEngineForce(wc->motorTorque() / radius, ws->index);
        // The vehicle takes braking as the largest impulse per step.
        b->vehicle->setBrake(std::max(wc->brakeTorque(), 0.0f) / radius * dt, ws->index);
        b->vehicle->setSteeringValue(wc->steerAngle() * Mathf::Deg2Rad, ws->index);
      }
      // Before the step rather than as an action after it, so that the
      // suspension's push is integrated with gravity in the same step and a
      // resting car reads as still.
      b->vehicle->updateVehicle(dt);
    }
  }
}

void World::SyncAfterStep(float dt) {
  for (auto& b : bodies) {
    if (!b->inWorld) continue;
    Rigidbody* rb = b->rb;
    btRigidBody* body = b->body.get();
    if (!rb->isKinematic()) {
      btVector3 w = body->getAngularVelocity();
      float maxW = rb->maxAngularVelocity();
      if (w.length2() > maxW * maxW) body->setAngularVelocity(w * (maxW / w.length()));
      if (body->isActive()) {
        const btTransform& x = body->getWorldTransform();
        Quaternion q = En(x.getRotation());
        Vector3 p = En(x.getOrigin()) - q * b->com;
        rb->transform()->SetPositionAndRotation(p, q);
        // Read back what the transform holds, so the next step sees no outside move.
        b->lastPosition = rb->transform()->position();
        b->lastRotation = rb->transform()->rotation();
      }
    }
    if (b->vehicle) {
      for (WheelState* ws : b->wheels) {
        WheelCollider* wc = ws->wheel;
        const btWheelInfo& info = b->vehicle->getWheelInfo(ws->index);
        wc->grounded_ = info.m_raycastInfo.m_isInContact;
        b->vehicle->updateWheelTransform(ws->index, false);  // clears the contact flag
        wc->rpm_ = dt > 0 ? info.m_deltaRotation / dt * 60.0f / (2.0f * Mathf::PI) : 0.0f;
        const btTransform& x = b->vehicle->getWheelTransformWS(ws->index);
        wc->posePosition_ = En(x.getOrigin());
        wc->poseRotation_ = En(x.getRotation());
      }
    }
  }
}

void World::CollectContacts() {
  // Every contact point of the step, then grouped by collider pair. Flat
  // vectors reused from step to step keep a steady step free of allocations.
  samples.clear();
  int n = dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    int points = m->getNumContacts();
    if (points == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    Side s0 = Describe(o0), s1 = Describe(o1);
    bool trigger = s0.trigger || s1.trigger;
    auto velocity = [](const Side& s) { return s.rb && s.rb->state_ ? s.rb->state_->stepVelocity : Vector3{}; };
    // Contacts of one manifold may belong to different children of a compound.
    for (int j = 0; j < points; ++j) {
      const btManifoldPoint& cp = m->getContactPoint(j);
      Collider* c0 = ColliderOf(o0, cp.m_index0);
      Collider* c1 = ColliderOf(o1, cp.m_index1);
      if (!c0 || !c1) continue;
      bool swap = c1->GetInstanceID() < c0->GetInstanceID();
      ContactSample sample;
      sample.a = swap ? c1 : c0;
      sample.b = swap ? c0 : c1;
      sample.key = {sample.a->GetInstanceID(), sample.b->GetInstanceID()};
      sample.order = samples.size();
      sample.trigger = trigger;
      sample.velocityA = velocity(swap ? s1 : s0);
      sample.velocityB = velocity(swap ? s0 : s1);
      Vector3 normalOnB = En(cp.m_normalWorldOnB);  // points from body1 towards body0
      sample.point = {En((cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * 0.5f), swap ? -normalOnB : normalOnB,
                      cp.getDistance(), sample.a, sample.b};
      samples.push_back(sample);
    }
  }
  std::sort(samples.begin(), samples.end(), [](const ContactSample& x, const ContactSample& y) {
    return x.key < y.key || (x.key == y.key && x.order < y.order);
  });
  auto known = [&](const PairKey& key) {
    auto it =
        std::lower_bound(pairs.begin(), pairs.end(), key, [](const auto& p, const PairKey& k) { return p.first < k; });
    return it != pairs.end() && it->first == key;
  };
  nowPairs.clear();
  for (std::size_t i = 0; i < samples.size();) {
    std::size_t j = i;
    while (j < samples.size() && samples[j].key == samples[i].key) ++j;
    const ContactSample& first = samples[i];
    nowPairs.push_back({first.key, Pair{first.a, first.b, first.trigger}});
    if (!first.trigger && !known(first.key)) {
      // A new collision: its report carries the pair's contact points.
      ContactEvent e{ContactEvent::CollisionEnter,
                     first.a,
                     first.b,
                     eventContacts.size(),
                     j - i,
                     first.velocityA,
                     first.velocityB};
      for (std::size_t k = i; k < j; ++k) eventContacts.push_back(samples[k].point);
      Report(e);
    }
    i = j;
  }
  // Both lists are sorted by key: walk them together for exits and enters.
  std::size_t a = 0, b = 0;
  while (a < pairs.size() || b < nowPairs.size()) {
    if (b == nowPairs.size() || (a < pairs.size() && pairs[a].first < nowPairs[b].first)) {
      if (pairs[a].second.trigger)
        Report({ContactEvent::TriggerExit, pairs[a].second.a, pairs[a].second.b});
      ++a;
    } else if (a == pairs.size() || nowPairs[b].first < pairs[a].first) {
      if (nowPairs[b].second.trigger)
        Report({ContactEvent::TriggerEnter, nowPairs[b].second.a, nowPairs[b].second.b});
      ++b;
    } else {
      ++a;
      ++b;
    }
  }
  pairs.swap(nowPairs);
}

void World::Report(ContactEvent e) {
  e.useA = e.a ? e.a->uses_ : 0;
  e.useB = e.b ? e.b->uses_ : 0;
  events.push_back(std::move(e));
}

void World::DropPairsOf(const Collider* c) {
  std::erase_if(pairs, [&](const std::pair<PairKey, Pair>& p) {
    const Pair& pair = p.second;
    if (pair.a.get() != c && pair.b.get() != c && pair.a && pair.b) return false;
    if (pair.trigger) Report({ContactEvent::TriggerExit, pair.a, pair.b});
    return true;
  });
}

namespace {
// The components that hear about a collider's contacts: those on its object,
// then those on its rigid body's object when that is another one.
void Receivers(Collider* c, std::vector<Ref<Component>>& out) {
  out.clear();
  auto add = [&](GameObject* go) {
    if (!go->activeInHierarchy() || go->IsDestroying()) return;
    for (auto& comp : go->Components())
      if (!comp->IsDestroying() && !dynamic_cast<Transform*>(comp.get())) out.emplace_back(comp.get());
  };
  add(c->gameObject());
  if (Rigidbody* rb = c->attachedRigidbody(); rb && rb->gameObject() != c->gameObject()) add(rb->gameObject());
}

bool Reachable(Component* c) {
  return c && !c->IsDestroying() && c->gameObject()->activeInHierarchy() && !c->gameObject()->IsDestroying();
}
}  // namespace

void World::Deliver() {
  if (delivering) return;
  delivering = true;
  // Callbacks may despawn objects, which adds exits to the list: index loop.
  for (std::size_t i = 0; i < events.size(); ++i) {
    const ContactEvent e = events[i];
    // A collider that came back into the world since the report was made (a
    // pool handed its object out again from an earlier callback) is in a new
    // use the report says nothing about: it hears nothing of it, nor does
    // anyone hear of it entering; an exit still reaches the other side.
    const bool reusedA = e.a && e.a->uses_ != e.useA;
    const bool reusedB = e.b && e.b->uses_ != e.useB;
    if (e.kind != ContactEvent::TriggerExit && (reusedA || reusedB)) continue;
    for (int side = 0; side < 2; ++side) {
      Ref<Collider> self = side == 0 ? e.a : e.b;
      Ref<Collider> other = side == 0 ? e.b : e.a;
      if (!self || !other || (side == 0 ? reusedA : reusedB)) continue;
      Receivers(self.get(), receivers);
      Collision& collision = collisionReport;
      collision = Collision{.contacts = std::move(collision.contacts)};
      collision.contacts.clear();
      if (e.kind == ContactEvent::CollisionEnter) {
        Collider* o = other.get();
        collision.collider = o;
        collision.gameObject = o->gameObject();
        collision.rigidbody = o->attachedRigidbody();
        collision.relativeVelocity = side == 0 ? e.velocityB - e.velocityA : e.velocityA - e.velocityB;
        for (std::size_t k = e.firstContact; k < e.firstContact + e.contactCount; ++k) {
          const ContactPoint& p = eventContacts[k];
          collision.contacts.push_back(
              side == 0 ? p : ContactPoint{p.point, -p.normal, p.separation, p.otherCollider, p.thisCollider});
        }
      }
      for (std::size_t r = 0; r < receivers.size(); ++r) {
        Component* comp = receivers[r].get();
        Collider* o = other.get();
        if (!Reachable(comp) || !o) continue;
        switch (e.kind) {
          case ContactEvent::TriggerEnter:
            Guard(comp, "OnTriggerEnter", [&] { comp->OnTriggerEnter(o); });
            break;
          case ContactEvent::TriggerExit:
            Guard(comp, "OnTriggerExit", [&] { comp->OnTriggerExit(o); });
            break;
          case ContactEvent::CollisionEnter:
            Guard(comp, "OnCollisionEnter", [&] { comp->OnCollisionEnter(collision); });
            break;
        }
      }
    }
  }
  events.clear();
  eventContacts.clear();
  delivering = false;
}

void World::PhysicsStep(float dt) {
  if (dt <= 0) return;
  Flush();
  SyncBeforeStep(dt);
  world.stepSimulation(dt, 0, dt);
  SyncAfterStep(dt);
  CollectContacts();
  Deliver();
}

// ------------------------------------------------------------------ queries

namespace {
// Rays against our shapes, in the shape's own frame: the nearest entry point
// at or beyond 0 and before the limit. A ray that starts inside does not hit.
bool RaySphere(const btVector3& o, const btVector3& d, btScalar r, btScalar limit, btScalar& t, btVector3& n) {
  btScalar b = o.dot(d), c = o.length2() - r * r;
  if (c <= 0) return false;  // inside
  btScalar disc = b * b - c;
  if (b > 0 || disc < 0) return false;
  btScalar hit = -b - std::sqrt(disc);
  if (hit > limit) return false;
  t = std::max<btScalar>(hit, 0);
  n = (o + d * t).normalized();
  return true;
}

bool RayBox(const btVector3& o, const btVector3& d, const btVector3& half, btScalar limit, btScalar& t, btVector3& n) {
  btScalar tmin = -BT_LARGE_FLOAT, tmax = BT_LARGE_FLOAT;
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < -half[i] || o[i] > half[i]) return false;
      continue;
    }
    btScalar inv = 1 / d[i];
    btScalar t0 = (-half[i] - o[i]) * inv, t1 = (half[i] - o[i]) * inv;
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > tmin) {
      tmin = t0;
      axis = i;
    }
    tmax = std::min(tmax, t1);
    if (tmin > tmax) return false;
  }
  if (axis < 0 || tmin < 0 || tmin > limit) return false;  // inside, behind or too far
  t = tmin;
  n = btVector3(0, 0, 0);
  n[axis] = d[axis] > 0 ? -1 : 1;
  return true;
}

// A capsule along the local axis: a cylinder of half-height h with two caps.
bool RayCapsule(const btVector3& o, const btVector3& d, int axis, btScalar r, btScalar h, btScalar limit, btScalar& t,
                btVector3& n) {
  btVector3 top(0, 0, 0), bottom(0, 0, 0);
  top[axis] = h;
  bottom[axis] = -h;
  // Inside: nearer than r to the core segment.
  btScalar along = std::clamp(o[axis], -h, h);
  btVector3 core(0, 0, 0);
  core[axis] = along;
  if ((o - core).length2() <= r * r) return false;
  bool found = false;
  btScalar best = limit;
  btVector3 bestN;
  // The side: the ray projected off the axis against a circle.
  int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
  btScalar A = d[a1] * d[a1] + d[a2] * d[a2];
  if (A > 1e-12f) {
    btScalar B = o[a1] * d[a1] + o[a2] * d[a2];
    btScalar C = o[a1] * o[a1] + o[a2] * o[a2] - r * r;
    btScalar disc = B * B - A * C;
    if (disc >= 0) {
      btScalar hit = (-B - std::sqrt(disc)) / A;
      btScalar y = o[axis] + d[axis] * hit;
      if (hit >= 0 && hit <= best && y >= -h && y <= h) {
        best = hit;
        btVector3 p = o + d * hit;
        p[axis] = 0;
        bestN = p.normalized();
        found = true;
      }
    }
  }
  for (const btVector3& cap : {top, bottom}) {
    btScalar hit;
    btVector3 capN;
    if (RaySphere(o - cap, d, r, best, hit, capN)) {
      best = hit;
      bestN = capN;
      found = true;
    }
  }
  if (!found) return false;
  t = best;
  n = bestN;
  return true;
}

// The nearest hit of a ray (world space, unit direction) on a shape placed at x.
bool RayShape(const btCollisionShape* shape, const btTransform& x, const btVector3& from, const btVector3& dir,
              btScalar limit, btScalar& t, btVector3& normal) {
  btTransform inv = x.inverse();
  btVector3 o = inv * from, d = inv.getBasis() * dir;
  btVector3 n;
  bool hit = false;
  switch (shape->getShapeType()) {
    case BOX_SHAPE_PROXYTYPE:
      hit = RayBox(o, d, static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(), limit, t, n);
      break;
    case SPHERE_SHAPE_PROXYTYPE:
      hit = RaySphere(o, d, static_cast<const btSphereShape*>(shape)->getRadius(), limit, t, n);
      break;
    case CAPSULE_SHAPE_PROXYTYPE: {
      auto* c = static_cast<const btCapsuleShape*>(shape);
      hit = RayCapsule(o, d, c->getUpAxis(), c->getRadius(), c->getHalfHeight(), limit, t, n);
      break;
    }
    default:
      return false;
  }
  if (hit) normal = x.getBasis() * n;
  return hit;
}

}  // namespace

// The moving centre against the box grown by h up and down and rounded by r.
bool SweepUprightCapsuleBox(const btVector3& o, const btVector3& d, const btVector3& half, btScalar r, btScalar h,
                            btScalar& fraction, btVector3& normal, btVector3& point) {
  const btVector3 grown(half.x(), half.y() + h, half.z());
  auto clampTo = [](const btVector3& p, const btVector3& e) {
    return btVector3(std::clamp(p.x(), -e.x(), e.x()), std::clamp(p.y(), -e.y(), e.y()),
                     std::clamp(p.z(), -e.z(), e.z()));
  };
  auto touched = [&](const btVector3& centre) {
    btVector3 q = clampTo(centre, grown);
    btVector3 n = centre - q;
    normal = n.length2() > 1e-12f ? n.normalized() : btVector3(0, 1, 0);
    point = clampTo(q, half);
  };
  if ((o - clampTo(o, grown)).length2() <= r * r) {  // already touching
    fraction = 0;
    touched(o);
    return true;
  }
  btScalar length = d.length();
  if (length < 1e-9f) return false;
  btVector3 dir = d / length;
  // The rounded box is three boxes, each grown by r along one axis, and the
  // twelve edges rounded by r (their ends make the corners): the first of
  // them along the way is the touch.
  bool found = false;
  btScalar t = length;
  for (int axis = 0; axis < 3; ++axis) {
    btVector3 slab = grown, n;
    slab[axis] += r;
    btScalar hit;
    if (RayBox(o, dir, slab, t, hit, n)) {
      t = hit;
      found = true;
    }
  }
  for (int axis = 0; axis < 3; ++axis) {
    int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
    for (int corner = 0; corner < 4; ++corner) {
      btVector3 mid(0, 0, 0), n;
      mid[a1] = corner & 1 ? grown[a1] : -grown[a1];
      mid[a2] = corner & 2 ? grown[a2] : -grown[a2];
      btScalar hit;
      if (RayCapsule(o - mid, dir, axis, r, grown[axis], t, hit, n)) {
        t = hit;
        found = true;
      }
    }
  }
  if (!found) return false;
  fraction = t / length;
  touched(o + dir * t);
  return true;
}

// The moving centre against the other core grown by h up and down and
// rounded by both radii.
bool SweepUprightCapsules(const btVector3& o, const btVector3& d, btScalar r, btScalar h, btScalar r2, btScalar h2,
                          btScalar& fraction, btVector3& normal, btVector3& point) {
  const btScalar reach = r + r2, grown = h + h2;
  // From the grown core to a centre, and the touch for a centre and normal:
  // the point of the other core nearest to the moving one, out by its radius.
  auto away = [&](const btVector3& centre) { return centre - btVector3(0, std::clamp(centre.y(), -grown, grown), 0); };
  auto touched = [&](const btVector3& centre, const btVector3& n) {
    normal = n;
    point = btVector3(0, std::clamp(centre.y(), -h2, h2), 0) + n * r2;
  };
  const btVector3 off = away(o);
  const btScalar length = d.length();
  if (off.length2() <= reach * reach) {  // already touching
    fraction = 0;
    if (off.length2() >= 1e-12f)
      touched(o, off.normalized());
    else  // cores on one line
      touched(o, length < 1e-9f ? btVector3(0, 1, 0) : -d / length);
    return true;
  }
  if (length < 1e-9f) return false;
  btVector3 dir = d / length, n;
  btScalar t;
  if (!RayCapsule(o, dir, 1, reach, grown, length, t, n)) return false;
  fraction = t / length;
  touched(o + dir * t, n);
  return true;
}

bool World::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int mask, RaycastHit* nearest,
                    std::vector<RaycastHit>* all) {
  Flush();
  Vector3 dir = direction.normalized();
  if (dir.sqrMagnitude() == 0 || !(maxDistance > 0)) return false;
  float length = maxDistance;
  if (!std::isfinite(length)) {
    // An unlimited ray ends just past the far side of everything in the world.
    btVector3 lo, hi;
    broadphase.getBroadphaseAabb(lo, hi);
    float reach = 0;
    for (int i = 0; i < 8; ++i) {
      btVector3 corner(i & 1 ? hi.x() : lo.x(), i & 2 ? hi.y() : lo.y(), i & 4 ? hi.z() : lo.z());
      reach = std::max(reach, (corner - Bt(origin)).length2());
    }
    length = std::sqrt(reach) + 1.0f;
    if (!std::isfinite(length)) return false;
  }

  struct LayerMask : RayFilter {
    explicit LayerMask(int mask) : mask(mask) {}
    bool Accept(const btCollisionObject*, const Collider* c) const override {
      return (mask >> (c->gameObject()->layer() & 31)) & 1;
    }
    int mask;
  } filter(mask);
  return CastRay(Bt(origin), Bt(dir), length, filter, nearest, all);
}

bool World::CastRay(const btVector3& from, const btVector3& dir, btScalar length, const RayFilter& filter,
                    RaycastHit* nearest, std::vector<RaycastHit>* all, const btCollisionObject** object) {
  // The broadphase finds the candidates; the shapes are tested here, exactly.
  struct Callback : btBroadphaseRayCallback {
    const RayFilter& filter;
    btVector3 from, dir;
    btScalar length;
    std::vector<RaycastHit>* all;
    RaycastHit best;
    const btCollisionObject* bestObject = nullptr;
    bool found = false;
    Callback(const RayFilter& filter, const btVector3& from, const btVector3& dir, btScalar length,
             std::vector<RaycastHit>* all)
        : filter(filter), from(from), dir(dir), length(length), all(all) {
      for (int i = 0; i < 3; ++i) {
        m_rayDirectionInverse[i] = dir[i] == 0 ? BT_LARGE_FLOAT : 1 / dir[i];
        m_signs[i] = m_rayDirectionInverse[i] < 0;
      }
      m_lambda_max = length;
    }
    void Test(const btCollisionObject* o, Collider* c, const btCollisionShape* shape, const btTransform& x) {
      if (!filter.Accept(o, c)) return;
      btScalar limit = all || !found ? length : best.distance;
      btScalar t;
      btVector3 n;
      if (!RayShape(shape, x, from, dir, limit, t, n)) return;
      RaycastHit hit;
      hit.collider = c;
      hit.distance = t;
      hit.point = En(from + dir * t);
      hit.normal = En(n.normalized());
      if (all) {
        all->push_back(hit);
      } else if (!found || t < best.distance) {
        best = hit;
        bestObject = o;
        found = true;
      }
    }
    bool process(const btBroadphaseProxy* proxy) override {
      auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      if (o->getUserIndex() == kBodyObject) {
        auto* b = static_cast<const BodyState*>(o->getUserPointer());
        if (!b->compound) return true;
        for (std::size_t i = 0; i < b->colliders.size(); ++i)
          Test(o, b->colliders[i]->collider, b->colliders[i]->shape.get(),
               o->getWorldTransform() * b->compound->getChildTransform(static_cast<int>(i)));
      } else {
        auto* s = static_cast<const ColliderState*>(o->getUserPointer());
        Test(o, s->collider, s->shape.get(), o->getWorldTransform());
      }
      return true;
    }
  } cb(filter, from, dir, length, all);
  // Both trees of the broadphase, walked here on a kept stack: the library's
  // own walk allocates a fresh stack for every ray.
  struct Leaves : btDbvt::ICollide {
    explicit Leaves(Callback& cb) : cb(cb) {}
    void Process(const btDbvtNode* leaf) override { cb.process(static_cast<const btBroadphaseProxy*>(leaf->data)); }
    Callback& cb;
  } leaves(cb);
  const btVector3 to = from + dir * length, none(0, 0, 0);
  for (btDbvt& tree : broadphase.m_sets)
    tree.rayTestInternal(tree.m_root, from, to, cb.m_rayDirectionInverse, cb.m_signs, cb.m_lambda_max, none, none,
                         rayStack, leaves);
  if (all) {
    // Equal distances keep a fixed order: by instance.
    std::sort(all->begin(), all->end(), [](const RaycastHit& a, const RaycastHit& b) {
      if (a.distance != b.distance) return a.distance < b.distance;
      return a.collider->GetInstanceID() < b.collider->GetInstanceID();
    });
    return !all->empty();
  }
  if (!cb.found) return false;
  if (nearest) *nearest = cb.best;
  if (object) *object = cb.bestObject;
  return true;
}

void World::Sweep(const btConvexShape* shape, const btVector3& from, const btVector3& to,
                  btCollisionWorld::ConvexResultCallback& cb) {
  // The shape's path through both broadphase trees, then an exact sweep
  // against each candidate; as the library's sweep, on a kept stack.
  const btTransform start(btQuaternion::getIdentity(), from), end(btQuaternion::getIdentity(), to);
  btVector3 lo, hi;
  shape->getAabb(btTransform::getIdentity(), lo, hi);
  btVector3 path = to - from;
  btScalar length = path.length();
  btVector3 dir = path / length, inverse;
  unsigned int signs[3];
  for (int i = 0; i < 3; ++i) {
    inverse[i] = dir[i] == 0 ? BT_LARGE_FLOAT : 1 / dir[i];
    signs[i] = inverse[i] < 0;
  }
  struct Leaves : btDbvt::ICollide {
    Leaves(const btConvexShape* shape, const btTransform& start, const btTransform& end,
           btCollisionWorld::ConvexResultCallback& cb)
        : shape(shape), start(start), end(end), cb(cb) {}
    void Process(const btDbvtNode* leaf) override {
      auto* proxy = static_cast<btBroadphaseProxy*>(leaf->data);
      if (!cb.needsCollision(proxy)) return;
      auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
      const btTransform& x = o->getWorldTransform();
      // Upright capsules against level boxes (the ground, most walls) and
      // against other upright capsules (runners) are solved exactly here; the
      // general sweep handles everything else.
      const btCollisionShape* other = o->getCollisionShape();
      const int otherType = other->getShapeType();
      if (shape->getShapeType() == CAPSULE_SHAPE_PROXYTYPE &&
          static_cast<const btCapsuleShape*>(shape)->getUpAxis() == 1 && x.getBasis().getColumn(1).y() > 0.99999f &&
          (otherType == BOX_SHAPE_PROXYTYPE ||
           (otherType == CAPSULE_SHAPE_PROXYTYPE && static_cast<const btCapsuleShape*>(other)->getUpAxis() == 1))) {
        auto* capsule = static_cast<const btCapsuleShape*>(shape);
        btTransform inv = x.inverse();
        btVector3 from = inv * start.getOrigin(), motion = inv.getBasis() * (end.getOrigin() - start.getOrigin());
        btScalar fraction;
        btVector3 n, p;
        bool touches;
        if (otherType == BOX_SHAPE_PROXYTYPE) {
          auto* box = static_cast<const btBoxShape*>(other);
          touches = SweepUprightCapsuleBox(from, motion, box->getHalfExtentsWithMargin(), capsule->getRadius(),
                                           capsule->getHalfHeight(), fraction, n, p);
        } else {
          auto* upright = static_cast<const btCapsuleShape*>(other);
          touches = SweepUprightCapsules(from, motion, capsule->getRadius(), capsule->getHalfHeight(),
                                         upright->getRadius(), upright->getHalfHeight(), fraction, n, p);
        }
        if (touches && fraction < cb.m_closestHitFraction) {
          btCollisionWorld::LocalConvexResult hit(o, nullptr, x.getBasis() * n, x * p, fraction);
          cb.addSingleResult(hit, true);
        }
        return;
      }
      btCollisionWorld::objectQuerySingle(shape, start, end, o, other, x, cb, 0);
    }
    const btConvexShape* shape;
    const btTransform &start, &end;
    btCollisionWorld::ConvexResultCallback& cb;
  } leaves(shape, start, end, cb);
  for (btDbvt& tree : broadphase.m_sets)
    tree.rayTestInternal(tree.m_root, from, to, inverse, signs, length, lo, hi, rayStack, leaves);
}

CollisionFlags World::MoveController(CharacterController* cc, Vector3 motion) {
  Flush();
  ColliderState* s = cc->state_;
  if (!s || !s->object) {
    Debug::LogError("CharacterController.Move called on a controller that is not active");
    return CollisionFlags::None;
  }
  Transform* t = cc->transform();
  Vector3 offset = t->TransformPoint(cc->center()) - t->position();
  Vector3 start = t->position() + offset;
  Vector3 pos = start;
  auto* shape = static_cast<btCapsuleShape*>(s->shape.get());
  const float halfHeight = shape->getHalfHeight() + shape->getRadius();
  const float cosLimit = std::cos(cc->slopeLimit() * Mathf::Deg2Rad);

  struct Hit {
    float travel;  // how far the capsule may go, keeping its skin
    Vector3 normal, point;
  };
  std::vector<TouchedPlane>& touched = touchedPlanes;
  touched.clear();
  // The capsule swept from p by d: nothing in the way, or how far it gets.
  auto cast = [&](Vector3 p, Vector3 d) -> std::optional<Hit> {
    btVector3 from = Bt(p), to = Bt(p + d);
    ControllerSweep sweep(*this, s->object.get(), s->layer, from, to, touched);
    Sweep(shape, from, to, sweep);
    if (!sweep.hasHit()) return std::nullopt;
    btVector3 n = sweep.m_hitNormalWorld.normalized();
    touched.push_back({sweep.m_hitCollisionObject, n});
    return Hit{std::max(0.0f, sweep.m_closestHitFraction * d.magnitude() - kControllerSkin), En(n),
               En(sweep.m_hitPointWorld)};
  };
  // Up by the step offset, across, and down onto walkable ground.
  auto stepUp = [&](Vector3 across) -> bool {
    float rise = cc->stepOffset();
    if (auto up = cast(pos, {0, rise, 0})) rise = up->travel;
    Vector3 p = pos + Vector3(0, rise, 0);
    float want = across.magnitude();
    float go = want;
    if (auto side = cast(p, across)) go = side->travel;
    if (go < 1e-4f) return false;
    p += across / want * go;
    auto down = cast(p, {0, -(rise + kControllerSkin * 2), 0});
    // It lands on walkable ground, or on the kerb's edge under its feet.
    if (!down) return false;
    bool underFeet = down->point.y <= p.y - halfHeight + kControllerSkin * 2;
    if (down->normal.y < cosLimit && !underFeet) return false;
    pos = p + Vector3(0, -down->travel, 0);
    return true;
  };

  CollisionFlags flags = CollisionFlags::None;
  Vector3 remaining = motion;
  bool stepped = false;
  if (motion.magnitude() >= cc->minMoveDistance()) {
    for (int i = 0; i < kControllerIterations && remaining.sqrMagnitude() > 1e-12f; ++i) {
      float distance = remaining.magnitude();
      Vector3 dir = remaining / distance;
      auto hit = cast(pos, remaining);
      if (!hit) {
        pos += remaining;
        break;
      }
      pos += dir * hit->travel;
      Vector3 n = hit->normal;
      Vector3 left = remaining - dir * hit->travel;
      if (n.y >= cosLimit) {
        flags = flags | CollisionFlags::Below;
        // Standing ground stops the fall without sliding down it; the
        // sideways part of the motion follows its surface up or down.
        Vector3 across(left.x, left.y > 0 ? left.y : 0, left.z);
        remaining = across - n * Vector3::Dot(across, n);
        continue;
      }
      if (n.y <= -0.7f) {
        flags = flags | CollisionFlags::Above;
      } else {
        Vector3 across(left.x, 0, left.z);
        bool standing = cc->grounded_ || HasFlag(flags, CollisionFlags::Below);
        if (!stepped && standing && hit->point.y < pos.y - halfHeight + cc->stepOffset() &&
            across.sqrMagnitude() > 1e-10f && stepUp(across)) {
          // A kerb low enough to step onto.
          stepped = true;
          flags = flags | CollisionFlags::Below;
          break;
        }
        flags = flags | CollisionFlags::Sides;
        // Ground steeper than the slope limit is a wall: sliding along it never climbs.
        Vector3 flat(n.x, 0, n.z);
        if (n.y > 0 && flat.sqrMagnitude() > 1e-8f) n = flat.normalized();
      }
      remaining = left - n * Vector3::Dot(left, n);  // slide along the surface
    }
  }
  float dt = Time::deltaTime();
  cc->velocity_ = dt > 0 ? (pos - start) / dt : Vector3{};
  cc->flags_ = flags;
  cc->grounded_ = HasFlag(flags, CollisionFlags::Below);
  t->SetPosition(pos - offset);
  s->lastPosition = t->position();
  s->lastRotation = t->rotation();
  s->object->setWorldTransform(Pose(pos, s->lastRotation));
  world.updateSingleAabb(s->object.get());
  return flags;
}

Bounds World::BoundsOf(const Collider* c) {
  Flush();
  ColliderState* s = c->state_;
  if (!s || !s->shape) return {};
  btTransform x;
  if (s->object) {
    x = s->object->getWorldTransform();
  } else if (s->body && s->body->compound) {
    auto it = std::find(s->body->colliders.begin(), s->body->colliders.end(), s);
    int i = static_cast<int>(it - s->body->colliders.begin());
    x = s->body->body->getWorldTransform() * s->body->compound->getChildTransform(i);
  } else {
    return {};
  }
  btVector3 lo, hi;
  s->shape->getAabb(x, lo, hi);
  return {En((lo + hi) * 0.5f), En((hi - lo) * 0.5f)};
}

}  // namespace physics_detail

using physics_detail::World;

// ------------------------------------------------------------------ components

Collider::~Collider() {
  if (state_) state_->world->RemoveCollider(this);
}
void Collider::OnEnable() { World::Get().AddCollider(this); }
void Collider::OnDisable() { World::Get().RemoveCollider(this); }
void Collider::ShapeChanged() {
  if (state_) World::Get().ColliderChanged(this);
}
Bounds Collider::bounds() const { return state_ ? World::Get().BoundsOf(this) : Bounds{}; }

Rigidbody::~Rigidbody() {
  if (state_) state_->world->RemoveBody(this);
}
void Rigidbody::OnEnable() { World::Get().AddBody(this); }
void Rigidbody::OnDisable() { World::Get().RemoveBody(this); }
void Rigidbody::Changed() {
  if (state_) state_->world->BodyChanged(this);
}

Vector3 Rigidbody::velocity() const {
  auto* b = state_ ? state_->body.get() : nullptr;
  return b ? physics_detail::En(b->getLinearVelocity()) : Vector3{};
}
void Rigidbody::SetVelocity(Vector3 v) {
  if (auto* b = state_ ? state_->body.get() : nullptr; b && !isKinematic_) {
    b->setLinearVelocity(physics_detail::Bt(v));
    b->activate(true);
  }
}
Vector3 Rigidbody::angularVelocity() const {
  auto* b = state_ ? state_->body.get() : nullptr;
  return b ? physics_detail::En(b->getAngularVelocity()) : Vector3{};
}
void Rigidbody::SetAngularVelocity(Vector3 w) {
  if (auto* b = state_ ? state_->body.get() : nullptr; b && !isKinematic_) {
    w = Vector3::ClampMagnitude(w, maxAngularVelocity_);
    b->setAngularVelocity(physics_detail::Bt(w));
    b->activate(true);
  }
}
Vector3 Rigidbody::GetPointVelocity(Vector3 worldPoint) const {
  auto* b = state_ ? state_->body.get() : nullptr;
  if (!b) return {};
  return physics_detail::En(b->getVelocityInLocalPoint(physics_detail::Bt(worldPoint) - b->getCenterOfMassPosition()));
}

void Rigidbody::AddForce(Vector3 f, ForceMode mode) {
  auto* b = state_ ? state_->body.get() : nullptr;
  if (!b || isKinematic_) return;
  btVector3 v = physics_detail::Bt(f);
  switch (mode) {
    case ForceMode::Force:
      b->applyCentralForce(v);
      break;
    case ForceMode::Acceleration:
      b->applyCentralForce(v * mass_);
      break;
    case ForceMode::Impulse:
      b->applyCentralImpulse(v);
      break;
    case ForceMode::VelocityChange:
      b->setLinearVelocity(b->getLinearVelocity() + v);
      break;
  }
  b->activate(true);
}
void Rigidbody::AddRelativeForce(Vector3 f, ForceMode mode) { AddForce(transform()->TransformDirection(f), mode); }

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
  auto* b = state_ ? state_->body.get() : nullptr;
  if (!b || isKinematic_) return;
  btVector3 v = physics_detail::Bt(torque);
  // The world inertia tensor turns angular accelerations into torques.
  auto inertia = [&] {
    btMatrix3x3 inv = b->getInvInertiaTensorWorld();
    return inv.determinant() != 0 ? inv.inverse() : btMatrix3x3::getIdentity();
  };
  switch (mode) {
    case ForceMode::Force:
      b->applyTorque(v);
      break;
    case ForceMode::Acceleration:
      b->applyTorque(inertia() * v);
      break;
    case ForceMode::Impulse:
      b->applyTorqueImpulse(v);
      break;
    case ForceMode::VelocityChange:
      b->setAngularVelocity(b->getAngularVelocity() + v);
      break;
  }
  b->activate(true);
}
void Rigidbody::AddRelativeTorque(Vector3 t, ForceMode mode) { AddTorque(transform()->TransformDirection(t), mode); }

void Rigidbody::AddForceAtPosition(Vector3 f, Vector3 worldPoint, ForceMode mode) {
  auto* b = state_ ? state_->body.get() : nullptr;
  if (!b || isKinematic_) return;
  btVector3 rel = physics_detail::Bt(worldPoint) - b->getCenterOfMassPosition();
  btVector3 v = physics_detail::Bt(f);
  switch (mode) {
    case ForceMode::Force:
      b->applyForce(v, rel);
      break;
    case ForceMode::Acceleration:
      b->applyForce(v * mass_, rel);
      break;
    case ForceMode::Impulse:
      b->applyImpulse(v, rel);
      break;
    case ForceMode::VelocityChange:
      b->applyImpulse(v * mass_, rel);
      break;
  }
  b->activate(true);
}

Vector3 Rigidbody::centerOfMass() const {
  if (customCenterOfMass_) return centerOfMass_;
  if (state_) {
    World::Get().Flush();
    return state_->com;
  }
  return {};
}
Vector3 Rigidbody::worldCenterOfMass() const {
  return transform()->position() + transform()->rotation() * centerOfMass();
}

Vector3 Rigidbody::position() const {
  if (state_ && state_->hasMovePosition) return state_->movePosition;
  return transform()->position();
}
Quaternion Rigidbody::rotation() const {
  if (state_ && state_->hasMoveRotation) return state_->moveRotation;
  return transform()->rotation();
}
void Rigidbody::MovePosition(Vector3 p) {
  if (!state_) {
    transform()->SetPosition(p);
    return;
  }
  state_->hasMovePosition = true;
  state_->movePosition = p;
}
void Rigidbody::MoveRotation(Quaternion q) {
  if (!state_) {
    transform()->SetRotation(q);
    return;
  }
  state_->hasMoveRotation = true;
  state_->moveRotation = q;
}
bool Rigidbody::IsSleeping() const {
  auto* b = state_ ? state_->body.get() : nullptr;
  return b && !b->isActive();
}
void Rigidbody::WakeUp() {
  if (auto* b = state_ ? state_->body.get() : nullptr) b->activate(true);
}
void Rigidbody::Sleep() {
  if (auto* b = state_ ? state_->body.get() : nullptr;
      b && !isKinematic_ && b->getActivationState() != DISABLE_DEACTIVATION) {
    b->setLinearVelocity({0, 0, 0});
    b->setAngularVelocity({0, 0, 0});
    b->setActivationState(ISLAND_SLEEPING);
  }
}

CollisionFlags CharacterController::Move(Vector3 motion) { return World::Get().MoveController(this, motion); }

WheelCollider::~WheelCollider() {
  if (state_) state_->world->RemoveWheel(this);
}
void WheelCollider::OnEnable() { World::Get().AddWheel(this); }
void WheelCollider::OnDisable() { World::Get().RemoveWheel(this); }
void WheelCollider::Changed() {
  if (state_) World::Get().WheelChanged(this);
}
void WheelCollider::GetWorldPose(Vector3& position, Quaternion& rotation) const {
  if (state_ && state_->body && state_->body->vehicle) {
    position = posePosition_;
    rotation = poseRotation_;
    return;
  }
  position = transform()->TransformPoint(center_);
  rotation = transform()->rotation();
}

// ------------------------------------------------------------------ queries

namespace Physics {
bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask) {
  return World::Get().Raycast(origin, direction, maxDistance, layerMask, &hit, nullptr);
}
bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask) {
  return World::Get().Raycast(origin, direction, maxDistance, layerMask, nullptr, nullptr);
}
std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int layerMask) {
  std::vector<RaycastHit> hits;
  World::Get().Raycast(origin, direction, maxDistance, layerMask, nullptr, &hits);
  return hits;
}
void IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
  World::Get().SetLayersCollide(layer1, layer2, !ignore);
}
bool GetIgnoreLayerCollision(int layer1, int layer2) {
  if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) return false;
  return !World::Get().LayersCollide(layer1, layer2);
}
Vector3 gravity() { return World::Get().gravity; }
void SetGravity(Vector3 g) { World::Get().SetGravity(g); }
}  // namespace Physics

}  // namespace engine
