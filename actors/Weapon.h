#pragma once
// The hero's fists: the volume that hits obstacles and enemy runners.
#include "engine/core/Behaviour.h"

class Weapon : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
};
