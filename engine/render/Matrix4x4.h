#pragma once
// A 4x4 matrix of floats in column-major order, as the GPU takes it.
#include <array>

#include "engine/core/Math.h"

namespace engine {

struct Matrix4x4 {
  std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  float& at(int row, int col) { return m[static_cast<std::size_t>(col * 4 + row)]; }
  float at(int row, int col) const { return m[static_cast<std::size_t>(col * 4 + row)]; }

  static Matrix4x4 identity() { return {}; }
  // Translation, rotation and scale, applied scale first.
  static Matrix4x4 TRS(Vector3 position, Quaternion rotation, Vector3 scale);
  // A perspective projection of a view space with x right, y up and z
  // forward onto clip space; depth from near (-1) to far (+1).
  static Matrix4x4 Perspective(float fieldOfViewDeg, float aspect, float nearPlane, float farPlane);

  Matrix4x4 operator*(const Matrix4x4& o) const;
  Vector3 MultiplyPoint(Vector3 p) const;  // with the perspective divide
};

}  // namespace engine
