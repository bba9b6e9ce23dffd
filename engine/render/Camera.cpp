/*
 * Keeps the enabled cameras in one list per runtime and converts between pixels, world points and
 * view space. OnEnable and OnDisable maintain the list that main() searches by tag. The
 * conversions read the pose, field of view and screen size on each call, so nothing is cached.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Runtime.h"

namespace engine {
namespace {

struct CameraList {
  std::vector<Ref<Camera>> cameras;  // enabled ones, in the order they were enabled
};

}  // namespace

SR_COMPONENT(Camera);

void Camera::Fields(FieldVisitor& v) {
  v("fieldOfView", fieldOfView);
  v("nearClipPlane", nearClipPlane);
  v("farClipPlane", farClipPlane);
  v("backgroundColor", backgroundColor);
}

void Camera::OnEnable() { RuntimeStatic<CameraList>().cameras.push_back(this); }

void Camera::OnDisable() {
  std::erase_if(RuntimeStatic<CameraList>().cameras, [&](const Ref<Camera>& c) { return !c || c.get() == this; });
}

// Disabling and re-enabling a camera moves it to the back, so another tagged one may take over.
Camera* Camera::main() {
  for (const Ref<Camera>& c : RuntimeStatic<CameraList>().cameras)
    if (c && c->CompareTag("MainCamera")) return c.get();
  return nullptr;
}

float Camera::aspect() const { return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight()); }

Vector3 Camera::ScreenToWorldPoint(Vector3 p) const {
  // Half the view's height at depth p.z: with 60 degrees and depth 10, 10 * tan(30°) is about
  // 5.77.
  float halfHeight = p.z * std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
  float halfWidth = halfHeight * aspect();
  Vector3 local{(2.0f * p.x / static_cast<float>(pixelWidth()) - 1.0f) * halfWidth,
                (2.0f * p.y / static_cast<float>(pixelHeight()) - 1.0f) * halfHeight, p.z};
  return transform()->position() + transform()->rotation() * local;
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  Vector3 local = Quaternion::Inverse(transform()->rotation()) * (world - transform()->position());
  float t = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
  // A point in the camera's own plane has no projection. Points behind it still give pixels, but
  // mirrored and with negative z.
  if (local.z == 0.0f) return {0, 0, 0};
  float ndcX = local.x / (local.z * t * aspect());
  float ndcY = local.y / (local.z * t);
  return {(ndcX + 1.0f) * 0.5f * static_cast<float>(pixelWidth()),
          (ndcY + 1.0f) * 0.5f * static_cast<float>(pixelHeight()), local.z};
}

Matrix4x4 Camera::worldToCameraMatrix() const {
  Quaternion inverse = Quaternion::Inverse(transform()->rotation());
  // Inverting the pose turns R * x + p into R⁻¹ * x - R⁻¹ * p, hence the negated translation.
  Vector3 p = inverse * transform()->position();
  return Matrix4x4::TRS({-p.x, -p.y, -p.z}, inverse, Vector3::one());
}

Matrix4x4 Camera::projectionMatrix() const {
  return Matrix4x4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

}  // namespace engine
