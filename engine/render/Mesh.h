#pragma once
// Meshes of primitive shapes, the filter that gives an object its mesh and
// the renderer that draws it in a colour. Headless, they keep their shape and
// bounds and draw nothing.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"

namespace engine {

struct Mesh {
  std::string primitive = "Cube";  // "Cube", "Sphere", "Capsule", "Cylinder", "Plane"
  Vector3 center;                  // in the object's local space
  Vector3 size{1, 1, 1};

  Bounds bounds() const { return {center, size * 0.5f}; }
  void Fields(FieldVisitor& v) {
    v("primitive", primitive);
    v("center", center);
    v("size", size);
  }
};

class MeshFilter : public Component {
 public:
  SR_COMPONENT_BODY();
  Mesh mesh;
  void Fields(FieldVisitor& v) override;
};

class MeshRenderer : public Component {
 public:
  SR_COMPONENT_BODY();
  Color color = Color::white();
  // The world-space box around the object's mesh; empty without a mesh filter.
  Bounds bounds() const;
  void Fields(FieldVisitor& v) override;
};

}  // namespace engine
