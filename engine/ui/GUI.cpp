/*
 * Collects the labels of a GUI pass with the rectangle each one takes. BeginArea and EndArea work
 * a stack, so areas can nest, and a label goes into the innermost one and moves its cursor down.
 * BeginGUI drops the last pass's labels and any area left open.
 */
#include "engine/ui/GUI.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/RuntimeImpl.h"
#include "engine/ui/UISystem.h"

namespace engine {
namespace {

// Line height of a label in the layout, relative to its font size.
constexpr float kLineSpacing = 1.25f;
constexpr int kDefaultFontSize = 13;

class GUISystem : public RuntimeSystem {
 public:
  struct Area {
    Rect rect;
    float cursorY = 0;
  };
  std::vector<GUILabel> labels;
  std::vector<Area> areas;

  void BeginGUI() override {
    labels.clear();
    if (!areas.empty()) {
      Debug::LogError("GUILayout: an area was begun and never ended");
      areas.clear();
    }
  }
};

GUISystem& System() { return Internals().System<GUISystem>(60); }

}  // namespace

namespace GUILayout {

void BeginArea(Rect screenRect) { System().areas.push_back({screenRect, 0}); }

void EndArea() {
  auto& s = System();
  if (s.areas.empty()) {
    Debug::LogError("GUILayout: EndArea without BeginArea");
    return;
  }
  s.areas.pop_back();
}

void Label(std::string_view text, const GUIStyle& style) {
  detail::EnsureUISystem();  // which draws the labels
  auto& s = System();
  float lineHeight = static_cast<float>(style.fontSize > 0 ? style.fontSize : kDefaultFontSize) * kLineSpacing;
  Rect rect{0, 0, 0, lineHeight};
  if (!s.areas.empty()) {
    auto& area = s.areas.back();
    // In an area 40 high with the default size, a line takes 13 * 1.25 = 16.25, so the third label
    // starts at 32.5 and is cut to 7.5.
    rect = {area.rect.x, area.rect.y + area.cursorY, area.rect.width,
            std::min(lineHeight, area.rect.height - area.cursorY)};
    area.cursorY += lineHeight;
  }
  s.labels.push_back({rect, std::string(text), style});
}

}  // namespace GUILayout

namespace GUI {
// A reference to the live list: its contents change with the next pass.
const std::vector<GUILabel>& DrawnLabels() { return System().labels; }
}  // namespace GUI

}  // namespace engine
