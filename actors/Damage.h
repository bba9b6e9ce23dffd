#pragma once
// Marks an object the fists can hurt and hands the damage to its health.
#include "engine/core/Behaviour.h"

class Damage : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
  void OnDamage(float amount);
};
