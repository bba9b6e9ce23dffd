#pragma once
// A text label: its text, colour and font size. The canvas draws it.
#include <string>

#include "engine/core/GameObject.h"

namespace engine {

class Text : public Component {
 public:
  SR_COMPONENT_BODY();

  std::string text;
  Color color = Color::white();
  int fontSize = 36;
  bool richText = true;  // <b>, <i>, <color=…> and <size=…> tags are read as markup

  void Fields(FieldVisitor& v) override;
};

}  // namespace engine
