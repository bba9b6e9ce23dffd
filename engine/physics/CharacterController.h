#pragma once
// The character controller: a capsule moved only by Move, sliding along solid
// colliders of layers that collide with its own. Gravity is the caller's; rigid
// bodies do not push it.
#include "engine/physics/Collider.h"

namespace engine {

// What the last Move touched.
enum class CollisionFlags { None = 0, Sides = 1, Above = 2, Below = 4 };
constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
  return static_cast<CollisionFlags>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr bool HasFlag(CollisionFlags set, CollisionFlags flag) {
  return (static_cast<int>(set) & static_cast<int>(flag)) != 0;
}

class CharacterController : public Collider {
 public:
  SR_COMPONENT_BODY();

  // Moves by motion (world units), sliding along what it meets, and returns what it touched.
  CollisionFlags Move(Vector3 motion);
  // The last Move's actual displacement divided by that frame's time.
  Vector3 velocity() const { return velocity_; }
  // The last Move ended touching ground below.
  bool isGrounded() const { return grounded_; }
  CollisionFlags collisionFlags() const { return flags_; }

  float radius() const { return radius_; }
  void SetRadius(float value);
  float height() const { return height_; }  // including both caps
  void SetHeight(float value);
  float slopeLimit() const { return slopeLimit_; }  // degrees: steeper ground counts as a wall
  void SetSlopeLimit(float value) { slopeLimit_ = value; }
  float stepOffset() const { return stepOffset_; }  // the highest kerb it steps onto
  void SetStepOffset(float value) { stepOffset_ = value; }
  float minMoveDistance() const { return minMoveDistance_; }  // shorter moves are not made
  void SetMinMoveDistance(float value) { minMoveDistance_ = value; }

  void Fields(FieldVisitor& v) override;

 private:
  friend class physics_detail::World;
  float radius_ = 0.5f;
  float height_ = 2.0f;
  float slopeLimit_ = 45.0f;
  float stepOffset_ = 0.3f;
  float minMoveDistance_ = 0.001f;
  Vector3 velocity_;
  bool grounded_ = false;
  CollisionFlags flags_ = CollisionFlags::None;
};

}  // namespace engine
