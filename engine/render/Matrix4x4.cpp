/*
 * Builds transform and projection matrices for column vectors: a product applies its right-hand
 * factor first, and translation sits in the fourth column.
 */
#include "engine/render/Matrix4x4.h"

#include <cmath>

namespace engine {

Matrix4x4 Matrix4x4::TRS(Vector3 p, Quaternion q, Vector3 s) {
  Vector3 axes[3] = {q * Vector3{s.x, 0, 0}, q * Vector3{0, s.y, 0}, q * Vector3{0, 0, s.z}};
  Matrix4x4 r;
  for (int c = 0; c < 3; ++c) {
    r.at(0, c) = axes[c].x;
    r.at(1, c) = axes[c].y;
    r.at(2, c) = axes[c].z;
  }
  r.at(0, 3) = p.x;
  r.at(1, 3) = p.y;
  r.at(2, 3) = p.z;
  return r;
}

// Row 3 copies the view depth into w for the later divide. With n = 1 and f = 3, z = 1 gives (2 -
// 3) / 1 = -1 and z = 3 gives (6 - 3) / 3 = 1. n and f must differ.
Matrix4x4 Matrix4x4::Perspective(float fov, float aspect, float n, float f) {
  float t = 1.0f / std::tan(fov * 0.5f * Mathf::Deg2Rad);
  Matrix4x4 r;
  r.m.fill(0);
  r.at(0, 0) = t / aspect;
  r.at(1, 1) = t;
  r.at(2, 2) = (f + n) / (f - n);
  r.at(2, 3) = -2.0f * f * n / (f - n);
  r.at(3, 2) = 1.0f;
  return r;
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += at(row, k) * o.at(k, col);
      r.at(row, col) = sum;
    }
  return r;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
  float v[4];
  for (int row = 0; row < 4; ++row) v[row] = at(row, 0) * p.x + at(row, 1) * p.y + at(row, 2) * p.z + at(row, 3);
  // A w of zero is replaced by 1, so such a point stays undivided.
  float w = v[3] != 0.0f ? v[3] : 1.0f;
  return {v[0] / w, v[1] / w, v[2] / w};
}

}  // namespace engine
