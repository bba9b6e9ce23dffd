#include "engine/services/Analytics.h"

#include <chrono>
#include <ctime>
#include <fstream>

#include "engine/core/Application.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/services/Services.h"

namespace engine::services {

template <>
std::unique_ptr<Analytics> MakeDesktop<Analytics>() {
  return std::make_unique<DesktopAnalytics>();
}

const char* Name(ProgressionStatus status) {
  switch (status) {
    case ProgressionStatus::Start: return "Start";
    case ProgressionStatus::Complete: return "Complete";
    case ProgressionStatus::Fail: return "Fail";
  }
  return "Start";
}

namespace {

// "2026-12-22T20:31:05.042Z"
std::string UtcTimestamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  char out[40];
  std::snprintf(out, sizeof out, "%s.%03dZ", text, static_cast<int>(millis));
  return out;
}

// One line of JSON. Names come from the game and its server: bytes that are
// not UTF-8 are replaced rather than losing the event.
std::string Line(const Json& event) { return event.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

DesktopAnalytics::DesktopAnalytics() : path_(Application::persistentDataPath() / FileName) {}

void DesktopAnalytics::Initialize(const std::string& gameKey, const std::string& secretKey) {
  if (gameKey.empty() || secretKey.empty()) {
    Debug::LogError("Analytics (desktop): game key or secret key missing, not started");
    return;
  }
  initialized_ = true;
  Debug::Log("Analytics (desktop): started, events go to " + path_.string());
}

void DesktopAnalytics::Append(const std::string& line) {
  if (!initialized_) {
    Debug::LogWarning("Analytics (desktop): event before start dropped");
    return;
  }
  std::ofstream out(path_, std::ios::app | std::ios::binary);
  out << line << '\n';
  if (!out) Debug::LogError("Analytics (desktop): cannot write " + path_.string());
}

void DesktopAnalytics::NewProgressionEvent(ProgressionStatus status, const std::string& progression01,
                                           const std::string& progression02) {
  Json event = {{"time", UtcTimestamp()}, {"category", "progression"}, {"status", Name(status)}};
  Json names = Json::array({progression01});
  if (!progression02.empty()) names.push_back(progression02);
  event["progression"] = std::move(names);
  Append(Line(event));
}

void DesktopAnalytics::NewDesignEvent(const std::string& eventName) {
  Json event = {{"time", UtcTimestamp()}, {"category", "design"}, {"eventId", eventName}};
  Append(Line(event));
}

}  // namespace engine::services
