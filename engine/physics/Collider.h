#pragma once
// Colliders: the shapes objects touch, are hit by rays and overlap triggers with.
// A collider on an object with a rigid body (on itself or a parent) moves with
// that body; any other solid collider is a static obstacle that follows its
// transform.
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Rigidbody;
namespace physics_detail {
struct ColliderState;
class World;
}  // namespace physics_detail

// An axis-aligned box in world space.
struct Bounds {
  Vector3 center;
  Vector3 extents;  // half the size
  Vector3 size() const { return extents * 2.0f; }
  Vector3 min() const { return center - extents; }
  Vector3 max() const { return center + extents; }
  bool Contains(Vector3 p) const {
    Vector3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
  }
};

class Collider : public Component {
 public:
  ~Collider() override;

  // A trigger reports overlaps and pushes nothing.
  bool isTrigger() const { return isTrigger_; }
  void SetIsTrigger(bool value);
  // The shape's centre in the object's local space.
  Vector3 center() const { return center_; }
  void SetCenter(Vector3 value);

  // The world-space box around the shape; empty while the collider is not in the world.
  Bounds bounds() const;
  // The rigid body this collider moves with (on its object or a parent), if any.
  Rigidbody* attachedRigidbody() const;

  void OnEnable() override;
  void OnDisable() override;
  void Fields(FieldVisitor& v) override;

 protected:
  // Any change of shape or placement rebuilds the collider before the next query.
  void ShapeChanged();

 private:
  friend class physics_detail::World;
  bool isTrigger_ = false;
  Vector3 center_;
  physics_detail::ColliderState* state_ = nullptr;
  std::uint32_t uses_ = 0;  // times it entered the world: each of a pool's hand-outs is a new use
};

class BoxCollider : public Collider {
 public:
  SR_COMPONENT_BODY();
  Vector3 size() const { return size_; }
  void SetSize(Vector3 value);
  void Fields(FieldVisitor& v) override;

 private:
  Vector3 size_{1, 1, 1};
};

class SphereCollider : public Collider {
 public:
  SR_COMPONENT_BODY();
  float radius() const { return radius_; }
  void SetRadius(float value);
  void Fields(FieldVisitor& v) override;

 private:
  float radius_ = 0.5f;
};

// A capsule along one local axis (0 = x, 1 = y, 2 = z); height includes both caps.
class CapsuleCollider : public Collider {
 public:
  SR_COMPONENT_BODY();
  float radius() const { return radius_; }
  void SetRadius(float value);
  float height() const { return height_; }
  void SetHeight(float value);
  int direction() const { return direction_; }
  void SetDirection(int axis);
  void Fields(FieldVisitor& v) override;

 private:
  float radius_ = 0.5f;
  float height_ = 2.0f;
  int direction_ = 1;
};

// One point of a contact between two colliders.
struct ContactPoint {
  Vector3 point;
  Vector3 normal;  // pointing from the other collider towards this one
  float separation = 0;
  Collider* thisCollider = nullptr;
  Collider* otherCollider = nullptr;
};

// What a collision-enter callback learns about the other side.
struct Collision {
  Collider* collider = nullptr;      // the other collider
  GameObject* gameObject = nullptr;  // the other collider's object
  Rigidbody* rigidbody = nullptr;    // the other side's rigid body, if any
  Vector3 relativeVelocity;          // the other side's velocity relative to this one
  std::vector<ContactPoint> contacts;

  Transform* transform() const;
  int contactCount() const { return static_cast<int>(contacts.size()); }
  const ContactPoint& GetContact(int i) const { return contacts[static_cast<std::size_t>(i)]; }
};

}  // namespace engine
