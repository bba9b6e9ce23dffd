/*
 * Opens the SDL window with its GL context, keeps the screen's size and the pause state in step
 * with window events, and shows or reads back frames. Open acquires the video subsystem, window,
 * context and renderer in that order, and the destructor releases them in reverse. ReadPixels
 * belongs between drawing and Present, because it reads the back buffer.
 */
#include "engine/render/Window.h"

#include <SDL.h>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/input/DeviceInput.h"
#include "engine/render/GLRenderer.h"

namespace engine {

std::unique_ptr<Window> Window::Open(const WindowOptions& options) {
  // SDL picks its video driver during initialisation, so the hint has to come first.
  if (options.offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Debug::LogError(std::string("No video device: ") + SDL_GetError());
    return nullptr;
  }
  std::unique_ptr<Window> w(new Window());
  // The GL attributes apply to windows and contexts made afterwards, so they precede both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Uint32 flags = SDL_WINDOW_OPENGL | (options.offscreen ? SDL_WINDOW_HIDDEN : SDL_WINDOW_RESIZABLE);
  w->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                               options.height, flags);
  if (!w->window) {
    Debug::LogError(std::string("Cannot open a window: ") + SDL_GetError());
    // The window is still null, so the destructor skips its own call and the subsystem is released
    // here.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  w->context = SDL_GL_CreateContext(w->window);
  if (!w->context) {
    Debug::LogError(std::string("No OpenGL 3.3 context: ") + SDL_GetError());
    SDL_DestroyWindow(w->window);
    // Cleared so that the destructor neither destroys the window again nor quits the video
    // subsystem a second time.
    w->window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_GL_SetSwapInterval(1);
  // Needs the context, which SDL has just made current. Declared after w, it is also destroyed
  // before w closes the context on the failure return.
  auto renderer = std::make_unique<GLRenderer>();
  if (!renderer->ok()) return nullptr;  // the destructor closes what was opened
  Graphics::SetRenderer(std::move(renderer));
  w->followsFocus = !options.offscreen;
  w->FollowSize();
  return w;
}

Window::~Window() {
  // Listeners free their resources and the GL renderer is destroyed while the context still
  // exists; deleting the context first would leave them nothing to free on.
  if (context) {
    Graphics::deviceClosing().Invoke();
    Graphics::SetRenderer(nullptr);
    SDL_GL_DeleteContext(context);
  }
  if (window) SDL_DestroyWindow(window);
  if (window || context) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::FollowSize() {
  int w = 0, h = 0;
  // This size is in pixels, which can differ from window units on high-density displays.
  SDL_GL_GetDrawableSize(window, &w, &h);
  Screen::SetResolution(w, h);
  // A square counts as landscape.
  bool portrait = h > w;
  bool wasPortrait = Screen::orientation() == ScreenOrientation::Portrait ||
                     Screen::orientation() == ScreenOrientation::PortraitUpsideDown;
  // A shape that still matches keeps the orientation it was given (left or
  // right, upright or upside down).
  if (portrait != wasPortrait)
    Screen::SetOrientation(portrait ? ScreenOrientation::Portrait : ScreenOrientation::LandscapeLeft);
}

bool Window::PollEvents() {
  bool open = true;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) open = false;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) FollowSize();
    if (e.type == SDL_WINDOWEVENT) {
      switch (e.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED: minimised = true; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: minimised = false; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: unfocused = true; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: unfocused = false; break;
        default: break;
      }
    }
    if (e.type == SDL_APP_WILLENTERBACKGROUND) background = true;
    if (e.type == SDL_APP_DIDENTERFOREGROUND) background = false;
    // Input gets every event, including those handled above.
    Input::HandleDeviceEvent(e);
  }
  // Set once after the queue is drained, so focus lost and regained within one poll causes no
  // pause.
  if (followsFocus) Application::SetPaused(minimised || unfocused || background);
  return open;
}

void Window::Present() { SDL_GL_SwapWindow(window); }

Picture Window::ReadPixels() const {
  Picture p;
  p.width = Screen::width();
  p.height = Screen::height();
  std::vector<std::uint8_t> bottomUp(static_cast<std::size_t>(p.width * p.height * 4));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, p.width, p.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  // The GPU counts rows from the bottom; pictures count them from the top.
  p.rgba.resize(bottomUp.size());
  const std::size_t row = static_cast<std::size_t>(p.width) * 4;
  // Row y lands at height - 1 - y: with three rows, 0 goes to 2 and 2 to 0.
  for (int y = 0; y < p.height; ++y)
    std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * row), row,
                p.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(p.height - 1 - y) * row));
  for (std::size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;  // what the screen shows is opaque
  return p;
}

}  // namespace engine
