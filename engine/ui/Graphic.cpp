#include "engine/ui/Graphic.h"

#include "engine/ui/UISystem.h"

namespace engine {

SR_COMPONENT(Image);
SR_COMPONENT(RawImage);

void Graphic::GraphicFields(FieldVisitor& v) {
  v("color", color);
  v("raycastTarget", raycastTarget);
}

void Image::Fields(FieldVisitor& v) {
  GraphicFields(v);
  v("type", type);
  v("fillMethod", fillMethod);
  v("fillOrigin", fillOrigin);
  v("fillClockwise", fillClockwise);
  v("fillAmount", fillAmount);
  if (v.Reading()) fillAmount = Mathf::Clamp01(fillAmount);
}

void RawImage::Fields(FieldVisitor& v) { GraphicFields(v); }

}  // namespace engine
