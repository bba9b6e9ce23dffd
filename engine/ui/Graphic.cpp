/*
 * Visits the serialised fields of images and raw images, and registers the setters through which
 * animation clips drive graphics' colours and the fill amount. Registration runs in the
 * constructor of a namespace-scope object, so no other code has to call it.
 */
#include "engine/ui/Graphic.h"

#include "engine/anim/AnimationClip.h"
#include "engine/ui/Text.h"

namespace engine {

SR_COMPONENT(Image);
SR_COMPONENT(RawImage);

void Graphic::GraphicFields(FieldVisitor& v) {
  v("color", color);
  v("raycastTarget", raycastTarget);
}

void Image::Fields(FieldVisitor& v) {
  GraphicFields(v);
  v("sprite", sprite);
  v("imageType", type);  // "type" names the component in documents
  v("fillMethod", fillMethod);
  v("fillOrigin", fillOrigin);
  v("fillClockwise", fillClockwise);
  v("fillAmount", fillAmount);
  // Only reading clamps: a document holding 1.5 loads as 1.
  if (v.Reading()) fillAmount = Mathf::Clamp01(fillAmount);
}

void RawImage::Fields(FieldVisitor& v) {
  GraphicFields(v);
  v("texture", texture);
  v("uvRect", uvRect);
}

namespace {

// The numbers of graphics that animation clips can drive.
template <float Color::*Channel>
void SetChannel(Component& c, float v) {
  // The cast is unchecked, so register this only under component types that derive from Graphic.
  static_cast<Graphic&>(c).color.*Channel = v;
}

struct GraphicBindings {
  GraphicBindings() {
    for (const char* type : {"Image", "RawImage", "Text"}) {
      AnimationBindings::Register(type, "color.r", SetChannel<&Color::r>);
      AnimationBindings::Register(type, "color.g", SetChannel<&Color::g>);
      AnimationBindings::Register(type, "color.b", SetChannel<&Color::b>);
      AnimationBindings::Register(type, "color.a", SetChannel<&Color::a>);
    }
    // Clamped as on loading, so a curve that overshoots to 1.2 sets 1.
    AnimationBindings::Register("Image", "fillAmount",
                                [](Component& c, float v) { static_cast<Image&>(c).fillAmount = Mathf::Clamp01(v); });
  }
} const kGraphicBindings;

}  // namespace

}  // namespace engine
