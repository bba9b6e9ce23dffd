#pragma once
// The animator: a store of named float, bool and trigger parameters, named
// layers with weights, a state machine of clips, and the inverse-kinematics
// pass that lets the object's components adjust the pose once per frame after
// animation.
//
// Each frame, after the late per-frame calls, the animator takes the first
// transition out of its state (or out of any state) whose trigger is armed,
// consuming the trigger; advances the state's clip by the frame time times
// its playback speed (the animator's speed times the state's); sets what the
// clip's curves drive; fires the clip's events whose time has been reached;
// and when a clip that does not loop has ended, follows the state's
// transition that waits for the end. It starts in its first state, and
// starts there again each time it is enabled (as when its object is shown).
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/core/GameObject.h"

namespace engine {

enum class AnimatorControllerParameterType { Float = 1, Bool = 4, Trigger = 9 };

struct AnimatorState {
  std::string name;
  AnimationClip clip;
  float speed = 1;
  void Fields(FieldVisitor& v) {
    v("name", name);
    v("clip", clip);
    v("speed", speed);
  }
};

struct AnimatorTransition {
  std::string from;     // empty: from any state
  std::string to;
  std::string trigger;  // empty: when the clip of `from` has ended
  void Fields(FieldVisitor& v) {
    v("from", from);
    v("to", to);
    v("trigger", trigger);
  }
};

// Normal follows scaled time; UnscaledTime keeps playing while the game is paused.
enum class AnimatorUpdateMode { Normal = 0, UnscaledTime = 2 };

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
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;
  float speed = 1;  // playback speed of every clip, and of the times its events fire at
  AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;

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

  // The state playing (nullptr without states) and how far into its clip.
  const AnimatorState* currentState() const;
  bool IsInState(std::string_view stateName) const;
  float stateTime() const { return static_cast<float>(time); }
  // Starts the named state from the beginning; an unknown name logs a warning.
  void Play(std::string_view stateName);

  // One frame of the state machine (the runtime calls it in the animation phase).
  void UpdateStates(float deltaTime);

  void OnEnable() override;
  void OnDisable() override;
  void Fields(FieldVisitor& v) override;

 private:
  Parameter* Find(std::string_view name, AnimatorControllerParameterType type);
  const Parameter* Find(std::string_view name, AnimatorControllerParameterType type) const;
  int StateIndex(std::string_view stateName) const;
  void Enter(int stateIndex);
  void Apply(const AnimatorState& state, float clipTime);
  void FireEvents(const AnimatorState& state, double from, double to);
  bool TakeTriggeredTransition();

  int current = -1;
  double time = 0;       // seconds into the current clip, counted on past its end
  bool entered = false;  // events at the start still to fire
  struct Binding {
    Ref<Component> target;
    AnimationBindings::Setter setter = nullptr;
  };
  std::vector<Binding> bindings;  // what each curve of the current clip drives, found on entering
};

}  // namespace engine
