/*
 * Keeps the application's identity, frame-rate target, quit and pause flags and URL opener in one
 * state object obtained through RuntimeStatic. The accessors for these go through State(), which
 * reads the identity settings on first use, so no separate setup call is needed. The two folder
 * paths skip it and ask the current runtime directly.
 */
#include "engine/core/Application.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/RuntimeImpl.h"

namespace engine {
namespace {

// Identity from assets/ProjectSettings/Application.json.
struct Identity {
  // These values stand when the settings file can't be opened.
  std::string productName = "Smash Runner";
  std::string version = "0.1.0";
  std::string identifier = "com.zazuridavuz.smashrunner";
  std::string companyName = "ZazuriDavuz";
  void Fields(FieldVisitor& v) {
    v("productName", productName);
    v("version", version);
    v("identifier", identifier);
    v("companyName", companyName);
  }
};

class LoggingOpener : public UrlOpener {
 public:
  void Open(const std::string& url) override { Debug::Log("Open URL: " + url); }
};

struct ApplicationState {
  bool loaded = false;
  Identity identity;
  int targetFrameRate = -1;
  bool quitting = false;
  bool paused = false;
  std::unique_ptr<UrlOpener> opener;
};

ApplicationState& State() {
  auto& s = RuntimeStatic<ApplicationState>();
  if (!s.loaded) {
    // Set before the read, so a missing file is tried once and not again on every call.
    s.loaded = true;
    std::ifstream in(Runtime::Current().AssetsDir() / "ProjectSettings" / "Application.json");
    if (in) {
      std::stringstream ss;
      ss << in.rdbuf();
      JsonUtility::FromJsonOverwrite(ss.str(), s.identity);
    }
  }
  return s;
}
}  // namespace

namespace Application {
const std::string& productName() { return State().identity.productName; }
const std::string& version() { return State().identity.version; }
const std::string& identifier() { return State().identity.identifier; }
const std::string& companyName() { return State().identity.companyName; }
std::filesystem::path persistentDataPath() { return Runtime::Current().DataDir(); }
std::filesystem::path assetsPath() { return Runtime::Current().AssetsDir(); }
int targetFrameRate() { return State().targetFrameRate; }
void SetTargetFrameRate(int fps) { State().targetFrameRate = fps; }
void SetUrlOpener(std::unique_ptr<UrlOpener> opener) { State().opener = std::move(opener); }
void OpenURL(const std::string& url) {
  auto& s = State();
  // With no opener set, or after SetUrlOpener(nullptr), URLs are only logged.
  if (!s.opener) s.opener = std::make_unique<LoggingOpener>();
  s.opener->Open(url);
}
// Only raises a flag; the caller carries on running.
void Quit() { State().quitting = true; }
bool IsQuitting() { return State().quitting; }
void SetPaused(bool paused) {
  if (State().paused == paused) return;
  // Stored before the notification, so isPaused() already gives the new value to code that
  // ApplicationPause runs.
  State().paused = paused;
  Internals().ApplicationPause(paused);
}
bool isPaused() { return State().paused; }
}  // namespace Application

}  // namespace engine
