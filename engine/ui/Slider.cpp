/*
 * Keeps a slider's value, its visuals and its event in step. Pointer input becomes a fraction of
 * the rectangle's width, then a value passed through SetValue, which constrains it, moves the fill
 * and handle, and notifies last.
 */
#include "engine/ui/Slider.h"

#include <cmath>

#include "engine/ui/Canvas.h"

namespace engine {

SR_COMPONENT(Slider);

void Slider::Fields(FieldVisitor& v) {
  SelectableFields(v);
  v("minValue", minValue);
  v("maxValue", maxValue);
  v("wholeNumbers", wholeNumbers);
  v("fillRect", fillRect);
  v("handleRect", handleRect);
  // Constrain depends on the limits and wholeNumbers, so they are visited before the value.
  // Loading raises no event.
  if (v.Reading()) {
    float read = value_;
    v("value", read);
    value_ = Constrain(read);
  } else {
    v("value", value_);
  }
}

float Slider::Constrain(float v) const {
  // The limits may be given in reverse: 10 and 0 still clamp to 0..10.
  float lo = std::fmin(minValue, maxValue), hi = std::fmax(minValue, maxValue);
  v = Mathf::Clamp(v, lo, hi);
  return wholeNumbers ? std::round(v) : v;
}

float Slider::normalizedValue() const {
  // Equal limits would divide by zero. Reversed limits work: from 10 to 0, a value of 2.5 gives
  // 0.75.
  return maxValue == minValue ? 0.0f : Mathf::Clamp01((value_ - minValue) / (maxValue - minValue));
}

void Slider::SetValue(float v) {
  float next = Constrain(v);
  // Compared after constraining, so a drag within one whole-number step raises nothing.
  if (next == value_) return;
  value_ = next;
  UpdateVisuals();
  onValueChanged.Invoke(value_);
}

void Slider::OnEnable() { UpdateVisuals(); }

void Slider::UpdateVisuals() {
  float t = normalizedValue();
  if (fillRect) {
    fillRect->anchorMin = {0, 0};
    fillRect->anchorMax = {t, 1};
  }
  if (handleRect) {
    handleRect->anchorMin = {t, 0};
    handleRect->anchorMax = {t, 1};
  }
}

void Slider::OnPointerDown(Vector2 p) { OnDrag(p); }

void Slider::OnDrag(Vector2 p) {
  auto* rt = GetComponent<RectTransform>();
  if (!rt) return;
  Rect r = rt->screenRect();
  if (r.width <= 0) return;
  // With limits 0 and 10 and a rectangle at x 100, 200 wide, a pointer at 150 gives 2.5, or 3 with
  // wholeNumbers.
  SetValue(minValue + (maxValue - minValue) * Mathf::Clamp01((p.x - r.x) / r.width));
}

}  // namespace engine
