/*
 * Evaluates animation curves and keeps the process-wide table that maps a component type and a
 * property name to a setter function. The registrars for Transform's position, scale and rotation
 * fill their rows during static initialisation. A caller looks a setter up with Find and then
 * feeds it the values that Evaluate returns.
 */
#include "engine/anim/AnimationClip.h"

#include <map>

#include "engine/core/Transform.h"

namespace engine {

float AnimationCurve::Evaluate(float t) const {
  if (keys.empty()) return 0;
  if (t <= keys.front().time) return keys.front().value;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    const Keyframe &a = keys[i - 1], &b = keys[i];
    // Keys (1, 10) and (3, 20) give 15 at t = 2. Where two keys share a time, the earlier one's
    // value holds at that time and the later one's starts just after.
    if (t <= b.time) return b.time > a.time ? a.value + (b.value - a.value) * (t - a.time) / (b.time - a.time) : b.value;
  }
  return keys.back().value;
}

namespace AnimationBindings {
namespace {
// Component type, then property; looked up by views, without allocating.
using Table = std::map<std::string, std::map<std::string, Setter, std::less<>>, std::less<>>;
// Built on first use, so registrars in other source files can register whatever order the files
// are initialised in.
Table& Bindings() {
  static Table table;
  return table;
}
}  // namespace

void Register(std::string component, std::string property, Setter setter) {
  Bindings()[std::move(component)][std::move(property)] = setter;
}

Setter Find(std::string_view component, std::string_view property) {
  auto type = Bindings().find(component);
  if (type == Bindings().end()) return nullptr;
  auto it = type->second.find(property);
  return it == type->second.end() ? nullptr : it->second;
}
}  // namespace AnimationBindings

namespace {

template <int Axis>
void SetAxis(Vector3& v, float value) {
  (Axis == 0 ? v.x : Axis == 1 ? v.y : v.z) = value;
}

template <int Axis>
void LocalPosition(Component& c, float value) {
  // The cast is unchecked: the target must be of the type the setter was registered under.
  auto& t = static_cast<Transform&>(c);
  // Reading the whole vector first keeps the other two axes, so separate curves for x and y
  // combine.
  Vector3 p = t.localPosition();
  SetAxis<Axis>(p, value);
  t.SetLocalPosition(p);
}

template <int Axis>
void LocalScale(Component& c, float value) {
  auto& t = static_cast<Transform&>(c);
  Vector3 s = t.localScale();
  SetAxis<Axis>(s, value);
  t.SetLocalScale(s);
}

template <int Axis>
void LocalEuler(Component& c, float value) {
  auto& t = static_cast<Transform&>(c);
  Vector3 e = t.localEulerAngles();
  SetAxis<Axis>(e, value);
  t.SetLocalEulerAngles(e);
}

const AnimationBindingRegistrar kTransformBindings[] = {
    {"Transform", "localPosition.x", LocalPosition<0>},   {"Transform", "localPosition.y", LocalPosition<1>},
    {"Transform", "localPosition.z", LocalPosition<2>},   {"Transform", "localScale.x", LocalScale<0>},
    {"Transform", "localScale.y", LocalScale<1>},         {"Transform", "localScale.z", LocalScale<2>},
    {"Transform", "localEulerAngles.x", LocalEuler<0>},   {"Transform", "localEulerAngles.y", LocalEuler<1>},
    {"Transform", "localEulerAngles.z", LocalEuler<2>},
};

}  // namespace
}  // namespace engine
