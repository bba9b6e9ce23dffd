// The exact sweeps of the character controller's capsule, checked against
// Bullet's general convex sweep on the same shapes.
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "engine/physics/Sweeps.h"

namespace {
using engine::physics_detail::SweepUprightCapsules;

struct Touch {
  btScalar fraction;
  btVector3 normal, point;
};

// What the controller takes from a sweep: a surface it moves into, not one it
// leaves or slides along.
std::optional<Touch> Blocking(bool hit, const Touch& t, const btVector3& d) {
  if (!hit || t.normal.dot(d.normalized()) >= -1e-4f) return std::nullopt;
  return t;
}

std::optional<Touch> Bullet(const btVector3& o, const btVector3& d, btScalar r, btScalar h, btScalar r2,
                            btScalar h2) {
  btCapsuleShape moving(r, 2 * h), still(r2, 2 * h2);
  btCollisionObject object;
  object.setCollisionShape(&still);
  const btTransform from(btQuaternion::getIdentity(), o), to(btQuaternion::getIdentity(), o + d);
  btCollisionWorld::ClosestConvexResultCallback cb(from.getOrigin(), to.getOrigin());
  btCollisionWorld::objectQuerySingle(&moving, from, to, &object, &still, object.getWorldTransform(), cb, 0);
  return Blocking(cb.hasHit(), {cb.m_closestHitFraction, cb.m_hitNormalWorld.normalized(), cb.m_hitPointWorld}, d);
}

std::optional<Touch> Exact(const btVector3& o, const btVector3& d, btScalar r, btScalar h, btScalar r2, btScalar h2) {
  Touch t;
  bool hit = SweepUprightCapsules(o, d, r, h, r2, h2, t.fraction, t.normal, t.point);
  return Blocking(hit, t, d);
}

// How far p lies from the upright core of half-height h centred at c.
btScalar FromCore(const btVector3& p, const btVector3& c, btScalar h) {
  btVector3 q = p - c;
  return (q - btVector3(0, std::clamp(q.y(), -h, h), 0)).length();
}

TEST(CapsuleSweeps, AnUprightCapsuleMeetsAnotherWhereBulletsGeneralSweepDoes) {
  struct Case {
    const char* name;
    btVector3 o, d;
    btScalar r = 0.5f, h = 0.5f, r2 = 0.5f, h2 = 0.5f;
  };
  const Case cases[] = {
      {"head on", {-3, 0, 0}, {4, 0, 0}},
      {"passing beside", {-3, 0, 1.2f}, {4, 0, 0}},
      {"grazing", {-3, 0, 0.99f}, {4, 0, 0}},
      {"oblique", {-2, 0.3f, -2}, {3, 0, 3}},
      {"stopping short", {-3, 0, 0}, {1.5f, 0, 0}},
      {"falling onto the head", {0.3f, 3, 0}, {0, -3, 0}},
      {"falling beside", {1.2f, 3, 0}, {0, -3, 0}},
      {"down across the top", {-2, 2.2f, 0.2f}, {3, -1, 0}},
      {"rising into the feet", {0.4f, -3, 0.1f}, {0, 2, 0}},
      {"small into a tall one", {-4, 1, 0.5f}, {5, 0, 0}, 0.3f, 0.2f, 0.8f, 1.5f},
      {"tall onto a small one", {0.5f, 4, -0.4f}, {-0.5f, -3, 0.5f}, 0.8f, 1.5f, 0.3f, 0.2f},
      {"flat discs", {-2, 0.1f, 0}, {3, 0, 0}, 0.4f, 0, 0.6f, 0},
      {"inside, moving in", {0.8f, 0, 0}, {-0.5f, 0, 0}},
      {"inside, moving out", {0.8f, 0, 0}, {0.5f, 0, 0}},
      {"inside at the cap, falling", {0.2f, 1.7f, 0}, {0, -0.3f, 0}},
      {"inside at the cap, rising", {0.2f, 1.7f, 0}, {0, 0.3f, 0}},
      {"touching, sliding along", {1, 0, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto expected = Bullet(c.o, c.d, c.r, c.h, c.r2, c.h2);
    auto exact = Exact(c.o, c.d, c.r, c.h, c.r2, c.h2);
    ASSERT_EQ(exact.has_value(), expected.has_value());
    if (!exact) continue;
    const btScalar length = c.d.length();
    EXPECT_NEAR(exact->fraction * length, expected->fraction * length, 5e-3f);
    EXPECT_NEAR(exact->normal.dot(expected->normal), 1, 1e-3f)
        << "normal " << exact->normal.x() << " " << exact->normal.y() << " " << exact->normal.z();
    EXPECT_NEAR(FromCore(exact->point, {0, 0, 0}, c.h2), c.r2, 1e-3f);
    if (exact->fraction == 0) {
      EXPECT_LT((exact->point - expected->point).length(), 1e-2f);
    } else {
      // Side by side the capsules touch along a line and either may name any
      // point of it: the point must lie on both surfaces.
      const btVector3 centre = c.o + c.d * exact->fraction;
      EXPECT_NEAR(FromCore(exact->point, centre, c.h), c.r, 1e-3f);
      EXPECT_NEAR(FromCore(expected->point, centre, c.h), c.r, 1e-2f);
    }
  }
}

TEST(CapsuleSweeps, OverlappingCapsulesOnOneLineStopEachOther) {
  // Runners waiting at one spot: no side to part towards, so no move goes through.
  for (const btVector3& d : {btVector3(0, -0.2f, 0), btVector3(0, 0.2f, 0), btVector3(0.3f, -0.1f, 0.2f)}) {
    for (btScalar y : {0.0f, 0.4f, -0.9f}) {
      SCOPED_TRACE(testing::Message() << "height " << y << ", moving " << d.x() << " " << d.y() << " " << d.z());
      auto exact = Exact({0, y, 0}, d, 0.5f, 0.5f, 0.5f, 0.5f);
      ASSERT_TRUE(exact.has_value());
      EXPECT_EQ(exact->fraction, 0);
    }
  }
}

}  // namespace
