/*
 * Carries out what a click does to buttons and toggles, and decides whether a widget may take one.
 * A button runs its wired calls and then its run-time listeners; a toggle flips its state, updates
 * its graphic and then notifies. The pressed state is not kept here but asked of the UI system.
 */
#include "engine/ui/Selectable.h"

#include "engine/core/Log.h"
#include "engine/core/RuntimeImpl.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UISystem.h"

namespace engine {

SR_COMPONENT(Button);
SR_COMPONENT(Toggle);

void Selectable::SelectableFields(FieldVisitor& v) {
  v("interactable", interactable);
  v("targetGraphic", targetGraphic);
}

bool Selectable::IsInteractable() const {
  if (!interactable) return false;
  // Starts at the widget's own object, so a group placed on it counts as well as those above.
  for (const Transform* t = transform(); t; t = t->parent())
    if (auto* group = t->gameObject()->GetComponent<CanvasGroup>(); group && !group->interactable) return false;
  return true;
}

bool Selectable::pressed() const { return detail::PressedSelectable() == this; }

void Button::Fields(FieldVisitor& v) {
  SelectableFields(v);
  v("onClick", persistentCalls);
  v("back", back);
}

void Button::OnPointerClick() {
  for (const PersistentCall& call : persistentCalls) {
    // Stays null when the target is gone or no live behaviour declares the method; otherwise the
    // first match in component order wins.
    const std::function<void()>* method = nullptr;
    if (GameObject* target = call.target.get())
      for (const auto& c : target->Components())
        if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->IsDestroying())
          if ((method = RoutineAccess::Find(*b, call.method))) break;
    if (method)
      (*method)();
    else
      Debug::LogWarning("Button " + gameObject()->name() + ": no method '" + call.method + "' on " +
                        (call.target ? call.target->name() : std::string("a missing object")));
  }
  onClick.Invoke();
}

void Toggle::Fields(FieldVisitor& v) {
  SelectableFields(v);
  v("graphic", graphic);
  v("isOn", isOn_);
}

// Loading sets isOn_ without touching the graphic, so enabling brings the two into line.
void Toggle::OnEnable() { ShowGraphic(); }

void Toggle::SetIsOn(bool on) {
  if (on == isOn_) return;
  // State and graphic change first, so listeners already see the new value.
  SetIsOnWithoutNotify(on);
  onValueChanged.Invoke(isOn_);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
  isOn_ = on;
  ShowGraphic();
}

void Toggle::ShowGraphic() {
  if (graphic) graphic->SetEnabled(isOn_);
}

void Toggle::OnPointerClick() { SetIsOn(!isOn_); }

}  // namespace engine
