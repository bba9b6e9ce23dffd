/*
 * While Original is set, each update writes its negated local yaw and zeroes pitch and roll.
 */
#include "runner/InverseRotate.h"

SR_COMPONENT(InverseRotate);

void InverseRotate::Fields(engine::FieldVisitor& v) { v("Original", Original); }

void InverseRotate::Update() {
  if (Original) transform()->SetLocalEulerAngles({0, -Original->localEulerAngles().y, 0});
}
