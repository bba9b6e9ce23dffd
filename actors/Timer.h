#pragma once
// The level's countdown; reaching zero loses the level.
#include "engine/core/Behaviour.h"

class Timer : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
};
