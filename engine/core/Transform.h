/*
 * Stores a pose relative to the parent as position, rotation and scale, and links the object both
 * up and down the hierarchy. No world pose is kept as a field, so world reads are derived when
 * asked for, and the axes, world Euler angles and directions go through rotation(). The local
 * setters overwrite one field and touch neither parent nor children.
 */
#pragma once
// Position, rotation and scale of a game object, and its place in the hierarchy.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Transform : public Component {
 public:
  const char* TypeName() const override { return "Transform"; }

  Vector3 localPosition() const { return localPos; }
  Quaternion localRotation() const { return localRot; }
  Vector3 localScale() const { return localScl; }
  void SetLocalPosition(Vector3 p) { localPos = p; }
  void SetLocalRotation(Quaternion q) { localRot = q; }
  void SetLocalScale(Vector3 s) { localScl = s; }
  Vector3 localEulerAngles() const { return localRot.eulerAngles(); }
  void SetLocalEulerAngles(Vector3 e) { localRot = Quaternion::Euler(e); }

  Vector3 position() const;
  Quaternion rotation() const;
  Vector3 lossyScale() const;
  void SetPosition(Vector3 p);
  void SetRotation(Quaternion q);
  void SetPositionAndRotation(Vector3 p, Quaternion q);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }

  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  Vector3 up() const { return rotation() * Vector3::up(); }

  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;
  // Uses rotation() alone, adding neither position nor scale, which is what sets it apart from
  // TransformPoint.
  Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }
  Vector3 InverseTransformDirection(Vector3 world) const { return Quaternion::Inverse(rotation()) * world; }

  void Translate(Vector3 delta, bool worldSpace = false);
  void Rotate(Vector3 eulerDeg, bool worldSpace = false);
  void LookAt(Vector3 worldPoint, Vector3 up = Vector3::up());

  Transform* parent() const { return parent_; }
  // worldPositionStays keeps the world pose; otherwise the local values stay.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  Transform* root() const;
  int childCount() const { return static_cast<int>(children.size()); }
  // Needs 0 <= i < childCount(): the index is not checked, and a negative i becomes a huge one in
  // the cast.
  Transform* GetChild(int i) const { return children[static_cast<std::size_t>(i)]; }
  // Hands out the live list, so adding or removing children while looping over it can invalidate
  // the iterators; loop over a copy for that.
  const std::vector<Transform*>& Children() const { return children; }
  // A descendant by "Child/Grandchild" path; nullptr when there is none.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform* other) const;
  int GetSiblingIndex() const;

  void Fields(FieldVisitor& v) override;

 private:
  friend struct ObjectAccess;
  Vector3 localPos;
  Quaternion localRot;
  // Starts at one on each axis, since a zero scale would collapse points onto the origin.
  Vector3 localScl{1, 1, 1};
  Transform* parent_ = nullptr;
  std::vector<Transform*> children;
};

}  // namespace engine
