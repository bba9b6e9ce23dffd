#pragma once
// Widgets that take presses: buttons, toggles (and sliders, Slider.h). A
// press lands on the topmost graphic under the pointer that is a press
// target and goes to the nearest selectable at or above it; a widget that is
// not interactable (or sits in a group that is not) ignores it. A button
// clicks, and a toggle flips, when the press is released over it.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Selectable : public Component {
 public:
  bool interactable = true;
  // Tinted while pressed or not interactable; without one, a graphic on the
  // same object is.
  Ref<Graphic> targetGraphic;

  // Interactable itself and in every group above it.
  bool IsInteractable() const;
  bool pressed() const;

  // The pointer, in screen pixels (y up), from the UI's routing.
  virtual void OnPointerDown(Vector2) {}
  virtual void OnDrag(Vector2) {}
  virtual void OnPointerClick() {}

 protected:
  void SelectableFields(FieldVisitor& v);
};

namespace UI {
// Clicks what a person could click now: the topmost active, interactable
// button or toggle whose object is named `name` and that no other widget
// covers at its centre (scripted input, the autopilot, tests). False when
// there is none.
bool Press(std::string_view name);
// The names of the widgets Press can click now, in drawing order.
std::vector<std::string> PressableNames();
}  // namespace UI

// A call that a document wires to a widget's event: a method by name that a
// behaviour of the target object declares.
struct PersistentCall {
  Ref<GameObject> target;
  std::string method;
  void Fields(FieldVisitor& v) {
    v("target", target);
    v("method", method);
  }
};

class Button : public Selectable {
 public:
  SR_COMPONENT_BODY();
  // Listeners added at run time; RemoveAllListeners drops every one.
  Event<> onClick;
  // The calls the document wires to a click ("onClick" in documents); they
  // run before the run-time listeners and are not removed with them.
  std::vector<PersistentCall> persistentCalls;
  // The way back of its screen ("back" in documents): the back key (Escape,
  // a phone's back button) presses the topmost such button that a person
  // could press now, so it closes the dialogue on top, or opens the screen's
  // own way out.
  bool back = false;
  void OnPointerClick() override;
  void Fields(FieldVisitor& v) override;
};

class Toggle : public Selectable {
 public:
  SR_COMPONENT_BODY();
  Ref<Graphic> graphic;  // the check mark, shown while on
  Event<bool> onValueChanged;

  bool isOn() const { return isOn_; }
  // Raises onValueChanged only on a change.
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);

  void OnPointerClick() override;
  void OnEnable() override;
  void Fields(FieldVisitor& v) override;

 private:
  void ShowGraphic();
  bool isOn_ = true;
};

}  // namespace engine
