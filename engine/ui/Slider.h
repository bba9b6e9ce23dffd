#pragma once
// A slider: a value kept within [minValue, maxValue], raising onValueChanged
// only when the value changes. The canvas draws it.
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"

namespace engine {

class Slider : public Component {
 public:
  SR_COMPONENT_BODY();

  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  Event<float> onValueChanged;

  float value() const { return value_; }
  void SetValue(float v);

  void Fields(FieldVisitor& v) override;

 private:
  float Constrain(float v) const;
  float value_ = 0;
};

}  // namespace engine
