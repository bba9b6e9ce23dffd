// The physics world's character controllers: a capsule moved by sweeps,
// sliding along what it meets and stepping up onto kerbs.
#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/WorldImpl.h"

namespace engine {
namespace physics_detail {
namespace {
// Distance the character controller keeps from what it touches.
constexpr float kControllerSkin = 0.01f;
}  // namespace

// Sweeps of a character controller's capsule: solid colliders of layers that
// collide with its own, skipping surfaces it moves away from or along.
class ControllerSweep : public btCollisionWorld::ClosestConvexResultCallback {
 public:
  ControllerSweep(World& w, const btCollisionObject* own, int ownLayer, const btVector3& from, const btVector3& to,
                  const std::vector<TouchedPlane>& planes)
      : ClosestConvexResultCallback(from, to),
        world(w),
        self(own),
        layer(ownLayer),
        dir((to - from).normalized()),
        touched(planes) {}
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

namespace {
// One move of a character controller's capsule: sweeps from where it is,
// sliding along what it meets and stepping up onto kerbs.
class ControllerMove {
 public:
  ControllerMove(World& world, CharacterController& cc, ColliderState& s, Vector3 start,
                 std::vector<TouchedPlane>& touched)
      : world_(world),
        cc_(cc),
        state_(s),
        shape_(static_cast<btCapsuleShape*>(s.shape.get())),
        halfHeight_(shape_->getHalfHeight() + shape_->getRadius()),
        cosLimit_(std::cos(cc.slopeLimit() * Mathf::Deg2Rad)),
        touched_(touched),
        pos_(start) {
    touched_.clear();
  }

  // Where the capsule's centre ends up and what it touched on the way.
  CollisionFlags Run(Vector3 motion) {
    CollisionFlags flags = CollisionFlags::None;
    if (motion.magnitude() < cc_.minMoveDistance()) return flags;
    Vector3 remaining = motion;
    for (int i = 0; i < kControllerIterations && remaining.sqrMagnitude() > 1e-12f; ++i) {
      float distance = remaining.magnitude();
      Vector3 dir = remaining / distance;
      auto hit = Cast(pos_, remaining);
      if (!hit) {
        pos_ += remaining;
        break;
      }
      pos_ += dir * hit->travel;
      Vector3 left = remaining - dir * hit->travel;
      if (hit->normal.y >= cosLimit_) {
        flags = flags | CollisionFlags::Below;
        remaining = AlongGround(left, hit->normal);
        continue;
      }
      if (hit->normal.y <= -0.7f) {
        flags = flags | CollisionFlags::Above;
        remaining = Slide(left, hit->normal);
        continue;
      }
      if (StepsOnto(*hit, left, flags)) {
        flags = flags | CollisionFlags::Below;
        break;
      }
      flags = flags | CollisionFlags::Sides;
      remaining = Slide(left, WallNormal(hit->normal));
    }
    return flags;
  }
  Vector3 position() const { return pos_; }

 private:
  struct Hit {
    float travel;  // how far the capsule may go, keeping its skin
    Vector3 normal, point;
  };

  // The capsule swept from p by d: nothing in the way, or how far it gets.
  std::optional<Hit> Cast(Vector3 p, Vector3 d) {
    btVector3 from = Bt(p), to = Bt(p + d);
    ControllerSweep sweep(world_, state_.object.get(), state_.layer, from, to, touched_);
    world_.Sweep(shape_, from, to, sweep);
    if (!sweep.hasHit()) return std::nullopt;
    btVector3 n = sweep.m_hitNormalWorld.normalized();
    touched_.push_back({sweep.m_hitCollisionObject, n});
    return Hit{std::max(0.0f, sweep.m_closestHitFraction * d.magnitude() - kControllerSkin), En(n),
               En(sweep.m_hitPointWorld)};
  }

  // Standing ground stops the fall without sliding down it; the sideways
  // part of the motion follows its surface up or down.
  static Vector3 AlongGround(Vector3 left, Vector3 n) {
    Vector3 across(left.x, left.y > 0 ? left.y : 0, left.z);
    return across - n * Vector3::Dot(across, n);
  }

  // Ground steeper than the slope limit is a wall: sliding along it never climbs.
  static Vector3 WallNormal(Vector3 n) {
    Vector3 flat(n.x, 0, n.z);
    return n.y > 0 && flat.sqrMagnitude() > 1e-8f ? flat.normalized() : n;
  }

  static Vector3 Slide(Vector3 left, Vector3 n) { return left - n * Vector3::Dot(left, n); }

  // A kerb low enough to step onto, for a capsule that stands.
  bool StepsOnto(const Hit& hit, Vector3 left, CollisionFlags flags) {
    Vector3 across(left.x, 0, left.z);
    bool standing = cc_.isGrounded() || HasFlag(flags, CollisionFlags::Below);
    return standing && hit.point.y < pos_.y - halfHeight_ + cc_.stepOffset() && across.sqrMagnitude() > 1e-10f &&
           StepUp(across);
  }

  // Up by the step offset, across, and down onto walkable ground.
  bool StepUp(Vector3 across) {
    float rise = cc_.stepOffset();
    if (auto up = Cast(pos_, {0, rise, 0})) rise = up->travel;
    Vector3 p = pos_ + Vector3(0, rise, 0);
    float want = across.magnitude();
    float go = want;
    if (auto side = Cast(p, across)) go = side->travel;
    if (go < 1e-4f) return false;
    p += across / want * go;
    auto down = Cast(p, {0, -(rise + kControllerSkin * 2), 0});
    // It lands on walkable ground, or on the kerb's edge under its feet.
    if (!down) return false;
    bool underFeet = down->point.y <= p.y - halfHeight_ + kControllerSkin * 2;
    if (down->normal.y < cosLimit_ && !underFeet) return false;
    pos_ = p + Vector3(0, -down->travel, 0);
    return true;
  }

  World& world_;
  CharacterController& cc_;
  ColliderState& state_;
  btCapsuleShape* shape_;
  const float halfHeight_;
  const float cosLimit_;
  std::vector<TouchedPlane>& touched_;
  Vector3 pos_;
};
}  // namespace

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
  ControllerMove move(*this, *cc, *s, start, touchedPlanes);
  const CollisionFlags flags = move.Run(motion);
  const Vector3 pos = move.position();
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

}  // namespace physics_detail

using physics_detail::World;

CollisionFlags CharacterController::Move(Vector3 motion) { return World::Get().MoveController(this, motion); }

}  // namespace engine
