#include "engine/anim/Animator.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/RuntimeImpl.h"

namespace engine {
namespace {

// Runs the inverse-kinematics pass after the late per-frame calls: for every
// enabled animator and each of its layers that asks for it, OnAnimatorIK on
// the components of the animator's object.
class AnimatorSystem : public RuntimeSystem {
 public:
  std::vector<Ref<Animator>> animators;

  void Animate() override {
    // Index loop: a callback may enable or disable animators.
    for (std::size_t i = 0; i < animators.size(); ++i) {
      Animator* a = animators[i].get();
      if (!a || !a->isActiveAndEnabled()) continue;
      for (int layer = 0; layer < a->layerCount(); ++layer) {
        if (!a->layers[static_cast<std::size_t>(layer)].ikPass) continue;
        const auto& comps = a->gameObject()->Components();
        for (std::size_t k = 0; k < comps.size(); ++k) {
          Component* c = comps[k].get();
          if (c->IsDestroying() || !c->isActiveAndEnabled()) continue;
          try {
            c->OnAnimatorIK(layer);
          } catch (const std::exception& e) {
            Debug::LogError(std::string(c->TypeName()) + ".OnAnimatorIK: " + e.what());
          }
        }
      }
    }
    std::erase_if(animators, [](const Ref<Animator>& a) { return !a; });
  }
};

AnimatorSystem& System() { return Internals().System<AnimatorSystem>(40); }

const char* KindName(AnimatorControllerParameterType t) {
  switch (t) {
    case AnimatorControllerParameterType::Float: return "Float";
    case AnimatorControllerParameterType::Bool: return "Bool";
    case AnimatorControllerParameterType::Trigger: return "Trigger";
  }
  return "?";
}

}  // namespace

SR_COMPONENT(Animator);

void Animator::Fields(FieldVisitor& v) {
  v("parameters", parameters);
  v("layers", layers);
}

void Animator::OnEnable() {
  auto& list = System().animators;
  if (std::find_if(list.begin(), list.end(), [&](const Ref<Animator>& a) { return a.get() == this; }) == list.end())
    list.push_back(this);
}

void Animator::OnDisable() {
  auto& list = System().animators;
  std::erase_if(list, [&](const Ref<Animator>& a) { return a.get() == this; });
}

const Animator::Parameter* Animator::Find(std::string_view name, AnimatorControllerParameterType type) const {
  for (const auto& p : parameters) {
    if (p.name != name) continue;
    if (p.type == type) return &p;
    Debug::LogWarning("Parameter '" + std::string(name) + "' is not a " + KindName(type) + " parameter.");
    return nullptr;
  }
  Debug::LogWarning("Parameter '" + std::string(name) + "' does not exist.");
  return nullptr;
}

Animator::Parameter* Animator::Find(std::string_view name, AnimatorControllerParameterType type) {
  return const_cast<Parameter*>(static_cast<const Animator*>(this)->Find(name, type));
}

void Animator::SetFloat(std::string_view name, float value) {
  if (auto* p = Find(name, AnimatorControllerParameterType::Float)) p->value = value;
}

float Animator::GetFloat(std::string_view name) const {
  const auto* p = Find(name, AnimatorControllerParameterType::Float);
  return p ? p->value : 0.0f;
}

void Animator::SetBool(std::string_view name, bool value) {
  if (auto* p = Find(name, AnimatorControllerParameterType::Bool)) p->value = value ? 1.0f : 0.0f;
}

bool Animator::GetBool(std::string_view name) const {
  const auto* p = Find(name, AnimatorControllerParameterType::Bool);
  return p && p->value != 0.0f;
}

void Animator::SetTrigger(std::string_view name) {
  if (auto* p = Find(name, AnimatorControllerParameterType::Trigger)) p->value = 1.0f;
}

void Animator::ResetTrigger(std::string_view name) {
  if (auto* p = Find(name, AnimatorControllerParameterType::Trigger)) p->value = 0.0f;
}

bool Animator::IsTriggerArmed(std::string_view name) const {
  const auto* p = Find(name, AnimatorControllerParameterType::Trigger);
  return p && p->value != 0.0f;
}

int Animator::GetLayerIndex(std::string_view layerName) const {
  for (std::size_t i = 0; i < layers.size(); ++i)
    if (layers[i].name == layerName) return static_cast<int>(i);
  return -1;
}

float Animator::GetLayerWeight(int layerIndex) const {
  if (layerIndex < 0 || layerIndex >= layerCount()) return 0.0f;
  return layerIndex == 0 ? 1.0f : layers[static_cast<std::size_t>(layerIndex)].weight;
}

void Animator::SetLayerWeight(int layerIndex, float weight) {
  if (layerIndex < 0 || layerIndex >= layerCount()) {
    Debug::LogWarning("Animator on " + gameObject()->name() + ": no layer with index " + std::to_string(layerIndex));
    return;
  }
  if (layerIndex == 0) return;
  layers[static_cast<std::size_t>(layerIndex)].weight = Mathf::Clamp01(weight);
}

}  // namespace engine
