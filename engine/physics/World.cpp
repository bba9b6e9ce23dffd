// The physics world: Bullet behind the engine's colliders, bodies, character
// controllers and wheels, in the World*.cpp files (and the exact sweeps that
// Sweeps.h declares). This one makes the world and keeps its settings: gravity,
// which layers collide and which pairs of objects may touch.
#include "engine/core/Log.h"
#include "engine/physics/WorldImpl.h"

namespace engine {
namespace physics_detail {
namespace {
// Contact pairs, points and events the step's lists have room for from the start.
constexpr std::size_t kContactsKept = 256;
}  // namespace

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

bool Dispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
  return btCollisionDispatcher::needsCollision(a, b) && world.PairAllowed(a, b);
}

}  // namespace physics_detail

using physics_detail::World;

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
