#pragma once
// The objective counter of the HUD: runners dealt with out of the level's total.
#include <cstdint>

#include "engine/core/Behaviour.h"
#include "engine/ui/Text.h"

class ObjectiveUI : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  engine::Ref<engine::Text> obText;
  std::int32_t totalTarget = 0;

  void SetTotalTarget(std::int32_t total);
  void UpdateUI(std::int32_t target);

  void Fields(engine::FieldVisitor& v) override;
};
