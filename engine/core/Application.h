#pragma once
// Application identity, the data folders, opening URLs and quitting.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace engine {

// How a URL reaches the outside world; the desktop opener and a recording
// fake live in engine/services.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual void Open(const std::string& url) = 0;
};

namespace Application {
const std::string& productName();
const std::string& version();
const std::string& identifier();  // the bundle identifier
const std::string& companyName();
// The per-user persistent data folder, created on first use.
std::filesystem::path persistentDataPath();
// Read-only data shipped with the game (scenes, prefabs, resources).
std::filesystem::path assetsPath();
int targetFrameRate();
void SetTargetFrameRate(int fps);
void OpenURL(const std::string& url);
// Replaces how URLs are opened (the desktop opener, or a test fake).
void SetUrlOpener(std::unique_ptr<UrlOpener> opener);
void Quit();
bool IsQuitting();
// The application leaves the foreground (its window minimised or out of
// focus, a phone's system pause) or comes back to it. Each change reaches
// every component in play once, through OnApplicationPause. The window calls
// it from its events; headless runs and tests call it themselves.
void SetPaused(bool paused);
bool isPaused();
}  // namespace Application

}  // namespace engine
