/*
 * Keeps one ScreenState, fetched through RuntimeStatic on each call, so the getters return what
 * the setters last stored. Sizes below 1 become 1: SetResolution(0, 720) stores 1x720, so a
 * division by width or height never meets zero.
 */
#include "engine/core/Screen.h"

#include "engine/core/Runtime.h"

namespace engine {
namespace {
struct ScreenState {
  int width = 1280;
  int height = 720;
  ScreenOrientation orientation = ScreenOrientation::LandscapeLeft;
};
}  // namespace

namespace Screen {
int width() { return RuntimeStatic<ScreenState>().width; }
int height() { return RuntimeStatic<ScreenState>().height; }
ScreenOrientation orientation() { return RuntimeStatic<ScreenState>().orientation; }
void SetResolution(int w, int h) {
  auto& s = RuntimeStatic<ScreenState>();
  s.width = w > 0 ? w : 1;
  s.height = h > 0 ? h : 1;
}
void SetOrientation(ScreenOrientation o) { RuntimeStatic<ScreenState>().orientation = o; }
}  // namespace Screen

}  // namespace engine
