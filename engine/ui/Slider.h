#pragma once
// A slider: a value kept within [minValue, maxValue], raising onValueChanged
// only when the value changes. Pressing or dragging on it sets the value from
// the pointer's place across its rectangle, left to right. Its fill and
// handle rectangles, when it has them, follow the value.
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Selectable.h"

namespace engine {

class RectTransform;

class Slider : public Selectable {
 public:
  SR_COMPONENT_BODY();

  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  Ref<RectTransform> fillRect;    // stretched from the left edge to the value
  Ref<RectTransform> handleRect;  // placed at the value
  Event<float> onValueChanged;

  float value() const { return value_; }
  void SetValue(float v);
  float normalizedValue() const;

  void OnPointerDown(Vector2 screenPoint) override;
  void OnDrag(Vector2 screenPoint) override;
  void OnEnable() override;
  void Fields(FieldVisitor& v) override;

 private:
  float Constrain(float v) const;
  void UpdateVisuals();
  float value_ = 0;
};

}  // namespace engine
