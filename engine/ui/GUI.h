#pragma once
// The immediate-mode debug GUI: components draw in their OnGUI pass with
// labels inside areas. Headless, every label of the last pass is kept with
// its screen rectangle and style so it can be read back.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Json.h"

namespace engine {

// A rectangle: in GUI coordinates pixels from the top left of the screen; on
// canvases and screens counted from the bottom left, y up.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr Rect() = default;
  constexpr Rect(float rx, float ry, float w, float h) : x(rx), y(ry), width(w), height(h) {}
  constexpr bool operator==(const Rect&) const = default;
  void Fields(FieldVisitor& v) {
    v("x", x);
    v("y", y);
    v("width", width);
    v("height", height);
  }
};

// A font asset, named by its resource path ("Fonts/Roboto"); written in
// documents as that path.
struct Font {
  std::string path;
  bool operator==(const Font&) const = default;
};
template <>
struct JsonTraits<Font> {
  static bool Read(FieldVisitor&, const Json& j, Font& v) {
    if (j.is_null()) {
      v = {};
      return true;
    }
    if (!j.is_string()) return false;
    v.path = j.get<std::string>();
    return true;
  }
  static Json Write(FieldVisitor&, const Font& v) { return v.path.empty() ? Json(nullptr) : Json(v.path); }
};

struct GUIStyle {
  Font font;
  int fontSize = 0;  // 0: the font's own size
};

struct GUILabel {
  Rect rect;
  std::string text;
  GUIStyle style;
};

// Automatic layout: labels stack downward inside the current area.
namespace GUILayout {
void BeginArea(Rect screenRect);
void EndArea();
void Label(std::string_view text, const GUIStyle& style);
}  // namespace GUILayout

namespace GUI {
// The labels drawn in the last GUI pass (cleared when a pass begins).
const std::vector<GUILabel>& DrawnLabels();
}  // namespace GUI

}  // namespace engine
