/*
 * Plays state machines of clips and runs the inverse-kinematics callbacks. AnimatorSystem lists
 * the enabled animators, which join in OnEnable and leave in OnDisable, and updates their states
 * before a separate inverse-kinematics pass. Entering a state resolves each curve to a component
 * and a setter once, in curve order, and Apply then walks both lists by index. Event methods run
 * in the middle of an update and may call Play, so UpdateStates compares the current state with
 * the one it began with.
 */
#include "engine/anim/Animator.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/RuntimeImpl.h"
#include "engine/core/Time.h"

namespace engine {
namespace {

// Runs the animators' state machines after the late per-frame calls, then
// the inverse-kinematics pass: for every enabled animator and each of its
// layers that asks for it, OnAnimatorIK on the components of its object.
class AnimatorSystem : public RuntimeSystem {
 public:
  std::vector<Ref<Animator>> animators;

  void Animate() override {
    // Index loops: a callback may enable or disable animators.
    for (std::size_t i = 0; i < animators.size(); ++i) {
      Animator* a = animators[i].get();
      if (!a || !a->isActiveAndEnabled()) continue;
      a->UpdateStates(a->updateMode == AnimatorUpdateMode::UnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime());
    }
    // Starts after the loop above has finished, so an OnAnimatorIK callback sees the values this
    // frame's curves have set on other animated objects too.
    for (std::size_t i = 0; i < animators.size(); ++i) {
      Animator* a = animators[i].get();
      if (!a || !a->isActiveAndEnabled()) continue;
      for (int layer = 0; layer < a->layerCount(); ++layer) {
        if (!a->layers[static_cast<std::size_t>(layer)].ikPass) continue;
        const auto& comps = a->gameObject()->Components();
        for (std::size_t k = 0; k < comps.size(); ++k) {
          Component* c = comps[k].get();
          if (c->IsDestroying() || !c->isActiveAndEnabled()) continue;
          // The exception is logged here, so one failing component does not keep the others from
          // their call.
          try {
            c->OnAnimatorIK(layer);
          } catch (const std::exception& e) {
            Debug::LogError(std::string(c->TypeName()) + ".OnAnimatorIK: " + e.what());
          }
        }
      }
    }
    // Drops the Refs that no longer point at an animator, once neither loop is using the list.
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
  v("states", states);
  v("transitions", transitions);
  v("speed", speed);
  v("updateMode", updateMode);
}

void Animator::OnEnable() {
  auto& list = System().animators;
  // The search keeps an animator from being listed twice, which would advance its clip twice a
  // frame.
  if (std::find_if(list.begin(), list.end(), [&](const Ref<Animator>& a) { return a.get() == this; }) == list.end())
    list.push_back(this);
}

void Animator::OnDisable() {
  current = -1;  // shown again, it starts over from its first state
  auto& list = System().animators;
  std::erase_if(list, [&](const Ref<Animator>& a) { return a.get() == this; });
}

// The first parameter with the name decides: if its kind is wrong, the search ends there and a
// later one of the same name is not considered.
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
  // The const_cast only gives back the access this non-const animator already has.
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
  // Ignored without a warning, because 0 is a valid index whose weight is fixed.
  if (layerIndex == 0) return;
  layers[static_cast<std::size_t>(layerIndex)].weight = Mathf::Clamp01(weight);
}

// ---------------------------------------------------------------- states

namespace {
// Clip times within this of an event's time count as reaching it, so that
// frame times that add up to the event's time in exact arithmetic fire it.
constexpr double kTimeSlack = 1e-5;
}  // namespace

// The range check also covers the -1 that OnDisable leaves; UpdateStates takes the null result as
// its cue to enter the first state.
const AnimatorState* Animator::currentState() const {
  return current >= 0 && current < static_cast<int>(states.size()) ? &states[static_cast<std::size_t>(current)]
                                                                    : nullptr;
}

bool Animator::IsInState(std::string_view stateName) const {
  const AnimatorState* s = currentState();
  return s && s->name == stateName;
}

int Animator::StateIndex(std::string_view stateName) const {
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].name == stateName) return static_cast<int>(i);
  return -1;
}

void Animator::Play(std::string_view stateName) {
  int index = StateIndex(stateName);
  if (index < 0) {
    Debug::LogWarning("Animator on " + gameObject()->name() + ": no state named '" + std::string(stateName) + "'");
    return;
  }
  Enter(index);
}

// Makes the state current at time 0 and finds what its curves drive, but sets no values and fires
// no events; UpdateStates does that. The index must be valid: callers take it from StateIndex, or
// pass 0 after checking that there are states.
void Animator::Enter(int index) {
  current = index;
  time = 0;
  entered = true;
  const AnimatorState& state = states[static_cast<std::size_t>(index)];
  bindings.clear();
  // Room for the clip with the most curves, so that changing states never grows the list.
  std::size_t most = 0;
  for (const AnimatorState& s : states) most = std::max(most, s.clip.curves.size());
  bindings.reserve(most);
  for (const AnimationCurve& curve : state.clip.curves) {
    Transform* at = curve.path.empty() ? transform() : transform()->Find(curve.path);
    Component* target = nullptr;
    if (at) {
      // The first component of the named type is the one driven; further ones of that type on the
      // object are left alone.
      for (const auto& c : at->gameObject()->Components())
        if (!c->IsDestroying() && curve.component == c->TypeName()) {
          target = c.get();
          break;
        }
    }
    AnimationBindings::Setter setter = AnimationBindings::Find(curve.component, curve.property);
    if (!target || !setter)
      Debug::LogWarning("Animator on " + gameObject()->name() + ": clip '" + state.clip.name + "' cannot drive " +
                        (curve.path.empty() ? "" : curve.path + ": ") + curve.component + "." + curve.property);
    // Added even when the curve cannot be driven, so that bindings[i] still belongs to curves[i];
    // Apply skips such an entry.
    bindings.push_back({target, setter});
  }
}

// Takes at most one transition a call, the first in list order that fits. If two triggers are
// armed, the other stays armed and is tested against the new state on the next frame.
bool Animator::TakeTriggeredTransition() {
  for (const AnimatorTransition& t : transitions) {
    if (t.trigger.empty() || (!t.from.empty() && !IsInState(t.from))) continue;
    // Find would log a warning on each frame for a trigger that is not declared; this search
    // passes over it silently.
    auto p = std::find_if(parameters.begin(), parameters.end(), [&](const Parameter& q) {
      return q.name == t.trigger && q.type == AnimatorControllerParameterType::Trigger;
    });
    if (p == parameters.end() || p->value == 0.0f) continue;
    int to = StateIndex(t.to);
    // Checked before the trigger is cleared, so a missing target leaves it armed for a later
    // transition in the list.
    if (to < 0) continue;
    p->value = 0.0f;
    Enter(to);
    return true;
  }
  return false;
}

void Animator::Apply(const AnimatorState& state, float clipTime) {
  for (std::size_t i = 0; i < state.clip.curves.size() && i < bindings.size(); ++i) {
    // Resolved again on each call, since the component may have been destroyed after Enter found
    // it.
    Component* target = bindings[i].target.get();
    if (target && bindings[i].setter) bindings[i].setter(*target, state.clip.curves[i].Evaluate(clipTime));
  }
}

// The span normally excludes its start and includes its end, so neighbouring frames do not fire an
// event twice: one at 0.5 fires for 0.25 to 0.5 and is passed over for 0.5 to 0.75. While entered
// is set the start counts too, which lets an event at 0 fire.
void Animator::FireEvents(const AnimatorState& state, double from, double to) {
  // Events due in the same span fire in list order, not in order of time.
  for (const AnimationEvent& e : state.clip.events) {
    bool reached = e.time <= to + kTimeSlack && (entered ? e.time >= from - kTimeSlack : e.time > from + kTimeSlack);
    if (!reached) continue;
    bool received = false;
    for (const auto& c : gameObject()->Components()) {
      auto* b = dynamic_cast<Behaviour*>(c.get());
      if (!b || b->IsDestroying() || !b->isActiveAndEnabled()) continue;
      if (const auto* method = RoutineAccess::Find(*b, e.functionName)) {
        // Set before the call, so a method that throws is logged as failing and not also as having
        // no receiver.
        received = true;
        try {
          (*method)();
        } catch (const std::exception& ex) {
          Debug::LogError(std::string(b->TypeName()) + "." + e.functionName + ": " + ex.what());
        }
      }
    }
    if (!received)
      Debug::LogWarning("'" + e.functionName + "' AnimationEvent on " + gameObject()->name() + " has no receiver");
  }
}

void Animator::UpdateStates(float deltaTime) {
  if (states.empty()) return;
  if (!currentState()) Enter(0);
  // Comes before time advances, so this frame's delta already plays the clip of the state just
  // entered.
  TakeTriggeredTransition();
  // An event method may switch states with Play or disable the animator; a different current then
  // tells the steps below to stop.
  const int playing = current;
  const AnimatorState& state = states[static_cast<std::size_t>(current)];
  // With a length of 0 the loop below would subtract nothing and never end; the floor makes each
  // pass shorten time.
  const double length = std::max(state.clip.length, 1e-6f);
  double from = time;
  time += static_cast<double>(deltaTime) * speed * state.speed;
  if (state.clip.loop) {
    // Each pass through the clip fires its events once.
    while (time >= length - kTimeSlack && current == playing) {
      // With a length of 1, a time of 0.9 and a step of 0.3, time reaches 1.2: events from 0.9 to
      // 1 fire here, time drops to 0.2, and the call after the loop covers 0 to 0.2.
      FireEvents(state, from, length);
      // The next pass begins at 0 and must include it, so that an event at 0 fires each time
      // round.
      entered = true;
      from = 0;
      time -= length;
    }
    if (current != playing) return;  // an event moved the animator on
    // The loop may subtract a full length from a time just short of it, because of the slack, and
    // leave a value slightly below 0.
    if (time < 0) time = 0;
    FireEvents(state, from, time);
    entered = false;
    Apply(state, static_cast<float>(time));
    return;
  }
  // Set before the events fire, so the clip's final values are in place even if an event moves on
  // to another state. As time keeps counting past the end, the minimum holds the last pose.
  Apply(state, static_cast<float>(std::min(time, length)));
  // On frames after the end, from already lies at or about length, so no event fires again while
  // the pose is held.
  FireEvents(state, from, std::min(time, length));
  entered = false;
  // A state change made by an event takes precedence over the transition at the clip's end.
  if (current != playing || time < length - kTimeSlack) return;
  // Here from has to name the state: an empty one does not stand for any state, as it does with a
  // trigger.
  for (const AnimatorTransition& t : transitions)
    if (t.trigger.empty() && t.from == state.name) {
      // The first match settles it even when its target does not exist; the animator then stays in
      // this state, holding its last pose.
      if (int to = StateIndex(t.to); to >= 0) Enter(to);
      return;
    }
}

}  // namespace engine
