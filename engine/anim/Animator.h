#pragma once
// The animator: a store of named float, bool and trigger parameters, named
// layers with weights, and the inverse-kinematics pass that lets the object's
// components adjust the pose once per frame after animation.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/GameObject.h"

namespace engine {

enum class AnimatorControllerParameterType { Float = 1, Bool = 4, Trigger = 9 };

class Animator : public Component {
 public:
  SR_COMPONENT_BODY();

  struct Parameter {
    std::string name;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
    float value = 0;  // bools and triggers hold 0 or 1
    void Fields(FieldVisitor& v) {
      v("name", name);
      v("type", type);
      v("value", value);
    }
  };
  struct Layer {
    std::string name;
    float weight = 1;
    bool ikPass = false;  // the layer asks for the inverse-kinematics pass
    void Fields(FieldVisitor& v) {
      v("name", name);
      v("weight", weight);
      v("ikPass", ikPass);
    }
  };

  // The controller's vocabulary, as the scene declares it.
  std::vector<Parameter> parameters;
  std::vector<Layer> layers;

  // Parameters by name. Using a name the controller does not declare, or a
  // parameter of another kind, logs a warning and changes nothing.
  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name) const;
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  // A trigger stays armed until a transition consumes it or it is reset.
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool IsTriggerArmed(std::string_view name) const;

  // Layers by index; -1 for an unknown name.
  int GetLayerIndex(std::string_view layerName) const;
  int layerCount() const { return static_cast<int>(layers.size()); }
  float GetLayerWeight(int layerIndex) const;
  void SetLayerWeight(int layerIndex, float weight);  // clamped to [0, 1]; index 0 always weighs 1

  void OnEnable() override;
  void OnDisable() override;
  void Fields(FieldVisitor& v) override;

 private:
  Parameter* Find(std::string_view name, AnimatorControllerParameterType type);
  const Parameter* Find(std::string_view name, AnimatorControllerParameterType type) const;
};

}  // namespace engine
