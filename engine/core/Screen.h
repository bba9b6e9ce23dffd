#pragma once
// Screen size in pixels and the device orientation. The window sets them from
// its shape; headless runs keep a landscape 1280x720 unless told otherwise.
namespace engine {

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation, Unknown };

namespace Screen {
int width();
int height();
ScreenOrientation orientation();
void SetResolution(int width, int height);
void SetOrientation(ScreenOrientation orientation);
}  // namespace Screen

}  // namespace engine
