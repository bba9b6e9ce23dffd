// The physics world's queries: rays against the colliders, exact where the
// shapes are ours, and sweeps of convex shapes through the world.
#include <algorithm>
#include <cmath>

#include "engine/physics/Sweeps.h"
#include "engine/physics/WorldImpl.h"

namespace engine::physics_detail {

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

namespace {
// The broadphase's candidates for a ray, each tested here exactly against its
// shapes: the nearest hit, or every hit into `all`.
class RayCallback : public btBroadphaseRayCallback {
 public:
  RayCallback(const World::RayFilter& filter, const btVector3& from, const btVector3& dir, btScalar length,
              std::vector<RaycastHit>* all)
      : filter_(filter), from_(from), dir_(dir), length_(length), all_(all) {
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = dir[i] == 0 ? BT_LARGE_FLOAT : 1 / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0;
    }
    m_lambda_max = length;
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
  bool found() const { return found_; }
  const RaycastHit& best() const { return best_; }
  const btCollisionObject* bestObject() const { return bestObject_; }

 private:
  void Test(const btCollisionObject* o, Collider* c, const btCollisionShape* shape, const btTransform& x) {
    if (!filter_.Accept(o, c)) return;
    btScalar limit = all_ || !found_ ? length_ : best_.distance;
    btScalar t;
    btVector3 n;
    if (!RayShape(shape, x, from_, dir_, limit, t, n)) return;
    RaycastHit hit;
    hit.collider = c;
    hit.distance = t;
    hit.point = En(from_ + dir_ * t);
    hit.normal = En(n.normalized());
    if (all_) {
      all_->push_back(hit);
    } else if (!found_ || t < best_.distance) {
      best_ = hit;
      bestObject_ = o;
      found_ = true;
    }
  }

  const World::RayFilter& filter_;
  btVector3 from_, dir_;
  btScalar length_;
  std::vector<RaycastHit>* all_;
  RaycastHit best_;
  const btCollisionObject* bestObject_ = nullptr;
  bool found_ = false;
};

// The leaves a walk of a broadphase tree reaches, handed to a ray callback.
class RayLeaves : public btDbvt::ICollide {
 public:
  explicit RayLeaves(RayCallback& cb) : cb_(cb) {}
  void Process(const btDbvtNode* leaf) override { cb_.process(static_cast<const btBroadphaseProxy*>(leaf->data)); }

 private:
  RayCallback& cb_;
};

// Which colliders a scene query's ray may hit: those on layers of its mask.
class LayerMask : public World::RayFilter {
 public:
  explicit LayerMask(int mask) : mask_(mask) {}
  bool Accept(const btCollisionObject*, const Collider* c) const override {
    return (mask_ >> (c->gameObject()->layer() & 31)) & 1;
  }

 private:
  int mask_;
};

// Upright capsules against level boxes (the ground, most walls) and against
// other upright capsules (runners) are solved exactly.
bool ExactlySwept(const btConvexShape* shape, const btCollisionObject* o) {
  const btCollisionShape* other = o->getCollisionShape();
  const int otherType = other->getShapeType();
  return shape->getShapeType() == CAPSULE_SHAPE_PROXYTYPE &&
         static_cast<const btCapsuleShape*>(shape)->getUpAxis() == 1 &&
         o->getWorldTransform().getBasis().getColumn(1).y() > 0.99999f &&
         (otherType == BOX_SHAPE_PROXYTYPE ||
          (otherType == CAPSULE_SHAPE_PROXYTYPE && static_cast<const btCapsuleShape*>(other)->getUpAxis() == 1));
}

// The exact sweep of an upright capsule against an object ExactlySwept accepts.
void SweepUpright(const btCapsuleShape* capsule, const btTransform& start, const btTransform& end,
                  const btCollisionObject* o, btCollisionWorld::ConvexResultCallback& cb) {
  const btTransform& x = o->getWorldTransform();
  const btCollisionShape* other = o->getCollisionShape();
  btTransform inv = x.inverse();
  btVector3 from = inv * start.getOrigin(), motion = inv.getBasis() * (end.getOrigin() - start.getOrigin());
  btScalar fraction;
  btVector3 n, p;
  bool touches;
  if (other->getShapeType() == BOX_SHAPE_PROXYTYPE) {
    auto* box = static_cast<const btBoxShape*>(other);
    touches = SweepUprightCapsuleBox(from, motion, box->getHalfExtentsWithMargin(), capsule->getRadius(),
                                     capsule->getHalfHeight(), fraction, n, p);
  } else {
    auto* upright = static_cast<const btCapsuleShape*>(other);
    touches = SweepUprightCapsules(from, motion, capsule->getRadius(), capsule->getHalfHeight(), upright->getRadius(),
                                   upright->getHalfHeight(), fraction, n, p);
  }
  if (touches && fraction < cb.m_closestHitFraction) {
    btCollisionWorld::LocalConvexResult hit(o, nullptr, x.getBasis() * n, x * p, fraction);
    cb.addSingleResult(hit, true);
  }
}

// The candidates along a shape's path, each swept against exactly where we
// can and by the library's general sweep otherwise.
class SweepLeaves : public btDbvt::ICollide {
 public:
  SweepLeaves(const btConvexShape* shape, const btTransform& start, const btTransform& end,
              btCollisionWorld::ConvexResultCallback& cb)
      : shape_(shape), start_(start), end_(end), cb_(cb) {}
  void Process(const btDbvtNode* leaf) override {
    auto* proxy = static_cast<btBroadphaseProxy*>(leaf->data);
    if (!cb_.needsCollision(proxy)) return;
    auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (ExactlySwept(shape_, o))
      SweepUpright(static_cast<const btCapsuleShape*>(shape_), start_, end_, o, cb_);
    else
      btCollisionWorld::objectQuerySingle(shape_, start_, end_, o, o->getCollisionShape(), o->getWorldTransform(), cb_,
                                          0);
  }

 private:
  const btConvexShape* shape_;
  const btTransform &start_, &end_;
  btCollisionWorld::ConvexResultCallback& cb_;
};
}  // namespace

bool World::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int mask, RaycastHit* nearest,
                    std::vector<RaycastHit>* all) {
  Flush();
  Vector3 dir = direction.normalized();
  if (dir.sqrMagnitude() == 0 || !(maxDistance > 0)) return false;
  const float length = std::isfinite(maxDistance) ? maxDistance : ReachFrom(Bt(origin));
  if (!std::isfinite(length)) return false;
  return CastRay(Bt(origin), Bt(dir), length, LayerMask(mask), nearest, all);
}

float World::ReachFrom(const btVector3& origin) {
  // An unlimited ray ends just past the far side of everything in the world.
  btVector3 lo, hi;
  broadphase.getBroadphaseAabb(lo, hi);
  float reach = 0;
  for (int i = 0; i < 8; ++i) {
    btVector3 corner(i & 1 ? hi.x() : lo.x(), i & 2 ? hi.y() : lo.y(), i & 4 ? hi.z() : lo.z());
    reach = std::max(reach, (corner - origin).length2());
  }
  return std::sqrt(reach) + 1.0f;
}

bool World::CastRay(const btVector3& from, const btVector3& dir, btScalar length, const RayFilter& filter,
                    RaycastHit* nearest, std::vector<RaycastHit>* all, const btCollisionObject** object) {
  RayCallback cb(filter, from, dir, length, all);
  // Both trees of the broadphase, walked here on a kept stack: the library's
  // own walk allocates a fresh stack for every ray.
  RayLeaves leaves(cb);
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
  if (!cb.found()) return false;
  if (nearest) *nearest = cb.best();
  if (object) *object = cb.bestObject();
  return true;
}

void World::Sweep(const btConvexShape* shape, const btVector3& from, const btVector3& to,
                  btCollisionWorld::ConvexResultCallback& cb) {
  // The shape's path through both broadphase trees, then a sweep against
  // each candidate; as the library's sweep, on a kept stack.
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
  SweepLeaves leaves(shape, start, end, cb);
  for (btDbvt& tree : broadphase.m_sets)
    tree.rayTestInternal(tree.m_root, from, to, inverse, signs, length, lo, hi, rayStack, leaves);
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

}  // namespace engine::physics_detail
