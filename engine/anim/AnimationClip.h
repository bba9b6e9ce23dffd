#pragma once
// Animation clips: curves that drive a number on a component over the clip's
// time, and events that call a method by name at a time of the clip. A curve
// names its object by a path below the animator's object ("" for the object
// itself), its component by type name and the number by a property name that
// the component's library has bound (for example "Transform" "localScale.x",
// "CanvasGroup" "alpha", "Text" "color.a").
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

struct Keyframe {
  float time = 0;
  float value = 0;
  void Fields(FieldVisitor& v) {
    v("time", time);
    v("value", value);
  }
};

struct AnimationCurve {
  std::string path;
  std::string component;
  std::string property;
  std::vector<Keyframe> keys;  // in time order

  // Straight between keys, held before the first and after the last.
  float Evaluate(float time) const;

  void Fields(FieldVisitor& v) {
    v("path", path);
    v("component", component);
    v("property", property);
    v("keys", keys);
  }
};

struct AnimationEvent {
  float time = 0;            // seconds of clip time
  std::string functionName;  // a method the object's behaviours declare
  void Fields(FieldVisitor& v) {
    v("time", time);
    v("functionName", functionName);
  }
};

struct AnimationClip {
  std::string name;
  float length = 1;  // seconds
  bool loop = false;
  std::vector<AnimationCurve> curves;
  std::vector<AnimationEvent> events;
  void Fields(FieldVisitor& v) {
    v("name", name);
    v("length", length);
    v("loop", loop);
    v("curves", curves);
    v("events", events);
  }
};

// The numbers clips can drive, registered by the libraries that own the
// components (once per process, from static registrars).
namespace AnimationBindings {
using Setter = void (*)(Component& target, float value);
void Register(std::string component, std::string property, Setter setter);
Setter Find(std::string_view component, std::string_view property);  // nullptr when unknown
}  // namespace AnimationBindings

struct AnimationBindingRegistrar {
  AnimationBindingRegistrar(const char* component, const char* property, AnimationBindings::Setter setter) {
    AnimationBindings::Register(component, property, setter);
  }
};

}  // namespace engine
