#pragma once
// The UI's frame work, for the UI's own source files: pointer routing at the
// start of a frame, and drawing canvases and the debug GUI with Dear ImGui's
// draw lists once the 3D frame is drawn.
namespace engine {
class Selectable;
namespace detail {
void EnsureUISystem();
const Selectable* PressedSelectable();
}  // namespace detail
}  // namespace engine
