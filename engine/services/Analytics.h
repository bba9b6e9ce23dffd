#pragma once
// The analytics service: started with the game's keys, it takes progression
// events (start, complete, fail; one or two names) and free-form design
// events whose names are colon-separated.
#include <filesystem>
#include <string>
#include <vector>

namespace engine::services {

enum class ProgressionStatus { Start, Complete, Fail };
const char* Name(ProgressionStatus status);

class Analytics {
 public:
  using Interface = Analytics;
  virtual ~Analytics() = default;
  virtual void Initialize(const std::string& gameKey, const std::string& secretKey) = 0;
  // An empty second name makes a one-level progression.
  virtual void NewProgressionEvent(ProgressionStatus status, const std::string& progression01,
                                   const std::string& progression02 = {}) = 0;
  virtual void NewDesignEvent(const std::string& eventName) = 0;
};

// Appends each event as one JSON line with a UTC timestamp to
// "analytics.jsonl" in the persistent data folder. Events before a start
// with both keys are dropped, as the service does; the keys are never
// written anywhere.
class DesktopAnalytics : public Analytics {
 public:
  static constexpr const char* FileName = "analytics.jsonl";

  DesktopAnalytics();
  void Initialize(const std::string& gameKey, const std::string& secretKey) override;
  void NewProgressionEvent(ProgressionStatus status, const std::string& progression01,
                           const std::string& progression02 = {}) override;
  void NewDesignEvent(const std::string& eventName) override;

  bool initialized() const { return initialized_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  void Append(const std::string& line);

  std::filesystem::path path_;
  bool initialized_ = false;
};

// Records events as text: "Progression Fail 7", "Progression Start Menu 2",
// "Design VeltoAds:Clicked:Google:ICON:Game".
class FakeAnalytics : public Analytics {
 public:
  std::string gameKey, secretKey;
  bool initialized = false;
  std::vector<std::string> events;

  void Initialize(const std::string& game, const std::string& secret) override {
    gameKey = game;
    secretKey = secret;
    initialized = true;
  }
  void NewProgressionEvent(ProgressionStatus status, const std::string& progression01,
                           const std::string& progression02 = {}) override {
    std::string e = std::string("Progression ") + Name(status) + " " + progression01;
    if (!progression02.empty()) e += " " + progression02;
    events.push_back(std::move(e));
  }
  void NewDesignEvent(const std::string& eventName) override { events.push_back("Design " + eventName); }
};

}  // namespace engine::services
