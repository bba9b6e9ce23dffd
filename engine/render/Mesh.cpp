/*
 * Exposes the mesh and colour fields to a visitor and derives a renderer's world box from its
 * object's filter and transform.
 */
#include "engine/render/Mesh.h"

#include <limits>

namespace engine {

SR_COMPONENT(MeshFilter);
SR_COMPONENT(MeshRenderer);

void MeshFilter::Fields(FieldVisitor& v) { v("mesh", mesh); }

void MeshRenderer::Fields(FieldVisitor& v) { v("color", color); }

Bounds MeshRenderer::bounds() const {
  auto* filter = GetComponent<MeshFilter>();
  if (!filter) return {transform()->position(), {}};
  Bounds local = filter->mesh.bounds();
  constexpr float inf = std::numeric_limits<float>::infinity();
  Vector3 lo{inf, inf, inf}, hi{-inf, -inf, -inf};
  // Bits 0, 1 and 2 of the counter choose the sign on x, y and z: corner 5 is +x, -y, +z. All
  // eight are needed, since a rotation can make any of them an extreme.
  for (int corner = 0; corner < 8; ++corner) {
    Vector3 offset{corner & 1 ? local.extents.x : -local.extents.x, corner & 2 ? local.extents.y : -local.extents.y,
                   corner & 4 ? local.extents.z : -local.extents.z};
    Vector3 p = transform()->TransformPoint(local.center + offset);
    lo = Vector3::Min(lo, p);
    hi = Vector3::Max(hi, p);
  }
  return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

}  // namespace engine
