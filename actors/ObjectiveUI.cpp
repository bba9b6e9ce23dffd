/*
 * Writes progress as "count / total" into the text, when there is one; setting a total of 12
 * restarts the display at "0 / 12".
 */
#include "actors/ObjectiveUI.h"

#include <cstdio>

SR_COMPONENT(ObjectiveUI);

void ObjectiveUI::Fields(engine::FieldVisitor& v) {
  v("obText", obText);
  v("totalTarget", totalTarget);
}

void ObjectiveUI::SetTotalTarget(std::int32_t total) {
  totalTarget = total;
  UpdateUI(0);
}

void ObjectiveUI::UpdateUI(std::int32_t target) {
  if (!obText) return;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d / %d", target, totalTarget);
  obText->text = buffer;
}
