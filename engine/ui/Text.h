#pragma once
// A text label: its text, font, size, colour and alignment inside its
// rectangle, wrapped at the rectangle's width. With rich text on, <b>, <i>,
// <color=#rrggbbaa> (or #rrggbb, or a colour name) and <size=n> mark up runs
// of the text.
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/GUI.h"
#include "engine/ui/Graphic.h"

namespace engine {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft,
                        LowerCenter, LowerRight };

class Text : public Graphic {
 public:
  SR_COMPONENT_BODY();
  Text() { raycastTarget = false; }  // labels let presses through to what lies below

  std::string text;
  Font font;
  int fontSize = 36;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool richText = true;

  void Fields(FieldVisitor& v) override;
};

// A run of text in one style.
struct TextRun {
  std::string text;
  Color color;
  float size = 0;
  bool bold = false, italic = false;
  bool operator==(const TextRun&) const = default;
};

// Splits marked-up text into runs; a tag that is not understood, or a
// closing tag with nothing open, stays in the text as it stands.
std::vector<TextRun> ParseRichText(std::string_view text, Color color, float size);

}  // namespace engine
