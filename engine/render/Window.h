#pragma once
// The game's window: an SDL window with an OpenGL 3.3 core context. Opening
// it sets the screen's size and orientation from its shape and installs the
// GPU renderer; closing it puts the null renderer back. The offscreen kind
// needs no display and is what screenshots use.
#include <memory>
#include <string>

#include "engine/render/Picture.h"

struct SDL_Window;

namespace engine {

struct WindowOptions {
  std::string title = "Smash Runner";
  int width = 1280;
  int height = 720;
  bool offscreen = false;  // SDL's offscreen driver: nothing is shown, pixels can be read back
};

class Window {
 public:
  // nullptr, with a logged error, when no window or context can be made.
  static std::unique_ptr<Window> Open(const WindowOptions& options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Hands this frame's events to input, follows resizes and pauses the
  // application while the window is minimised or out of focus (or a phone's
  // system has sent the game to the background); false once the player has
  // asked to close the window.
  bool PollEvents();
  // Shows the frame drawn since the last call.
  void Present();
  // The frame drawn since the last Present, as it would be shown.
  Picture ReadPixels() const;

 private:
  Window() = default;
  void FollowSize();
  SDL_Window* window = nullptr;
  void* context = nullptr;
  bool followsFocus = false;  // an offscreen window is never in front
  bool minimised = false, unfocused = false, background = false;
};

}  // namespace engine
