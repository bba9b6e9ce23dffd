#pragma once
// The brain of an enemy runner: senses the lanes ahead and steers its body.
#include "engine/core/Behaviour.h"

class AI : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
};
