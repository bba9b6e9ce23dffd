#pragma once
// Widgets that draw: the base colour and press target of every graphic,
// images (plain or filled to an amount) and raw images, with a texture
// multiplied by the colour or the colour alone. The canvas draws them in
// hierarchy order, children over their parents.
#include "engine/core/GameObject.h"
#include "engine/media/Texture.h"
#include "engine/ui/GUI.h"

namespace engine {

class Graphic : public Component {
 public:
  Color color = Color::white();
  // Whether presses on it reach the UI (and not the game).
  bool raycastTarget = true;

 protected:
  void GraphicFields(FieldVisitor& v);
};

class Image : public Graphic {
 public:
  SR_COMPONENT_BODY();
  enum class Type { Simple = 0, Filled = 3 };
  enum class FillMethod { Horizontal = 0, Vertical = 1, Radial360 = 4 };
  Ref<Texture> sprite;  // none: a plain rectangle of the colour
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  // Horizontal: 0 fills from the left, 1 from the right; vertical: 0 from
  // the bottom, 1 from the top; radial: the start, 0 at the bottom then
  // clockwise by quarters.
  int fillOrigin = 0;
  bool fillClockwise = true;
  float fillAmount = 1;  // 0..1, for the filled type

  void Fields(FieldVisitor& v) override;
};

class RawImage : public Graphic {
 public:
  SR_COMPONENT_BODY();
  Ref<Texture> texture;       // an image or a render target; none: the colour alone
  Rect uvRect{0, 0, 1, 1};    // the part of the texture shown, y from the bottom
  void Fields(FieldVisitor& v) override;
};

}  // namespace engine
