/*
 * Gives a field visitor the values of the light and the scene settings under string names; the
 * settings are listed flat, without their enclosing environment struct.
 */
#include "engine/render/Lighting.h"

namespace engine {

SR_COMPONENT(Light);
SR_COMPONENT(RenderSettings);

void Light::Fields(FieldVisitor& v) {
  v("color", color);
  v("intensity", intensity);
}

void RenderSettings::Fields(FieldVisitor& v) {
  v("ambientLight", environment.ambientLight);
  v("fog", environment.fog);
  v("fogColor", environment.fogColor);
  v("fogStartDistance", environment.fogStartDistance);
  v("fogEndDistance", environment.fogEndDistance);
}

}  // namespace engine
