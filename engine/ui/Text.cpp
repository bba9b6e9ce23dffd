#include "engine/ui/Text.h"

namespace engine {

SR_COMPONENT(Text);

void Text::Fields(FieldVisitor& v) {
  v("text", text);
  v("color", color);
  v("fontSize", fontSize);
  v("richText", richText);
}

}  // namespace engine
