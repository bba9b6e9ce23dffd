#include "engine/ui/Slider.h"

#include <cmath>

namespace engine {

SR_COMPONENT(Slider);

void Slider::Fields(FieldVisitor& v) {
  v("minValue", minValue);
  v("maxValue", maxValue);
  v("wholeNumbers", wholeNumbers);
  if (v.Reading()) {
    float read = value_;
    v("value", read);
    value_ = Constrain(read);
  } else {
    v("value", value_);
  }
}

float Slider::Constrain(float v) const {
  float lo = std::fmin(minValue, maxValue), hi = std::fmax(minValue, maxValue);
  v = Mathf::Clamp(v, lo, hi);
  return wholeNumbers ? std::round(v) : v;
}

void Slider::SetValue(float v) {
  float next = Constrain(v);
  if (next == value_) return;
  value_ = next;
  onValueChanged.Invoke(value_);
}

}  // namespace engine
