#pragma once
// The analytics service: started with the game's keys, it takes progression
// events (start, complete, fail; one or two names) and free-form design
// events whose names are colon-separated.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/Json.h"

namespace engine {
class WebRequest;
}

namespace engine::services {

enum class ProgressionStatus { Start, Complete, Fail };
const char* Name(ProgressionStatus status);

// The player's answer to the question whether their data may be used.
enum class AnalyticsConsent { Undecided, Granted, Declined };

class Analytics {
 public:
  using Interface = Analytics;
  virtual ~Analytics() = default;
  virtual void Initialize(const std::string& gameKey, const std::string& secretKey) = 0;
  // The publisher's project the events are counted under.
  virtual void SetProject(std::int32_t project) = 0;
  // Events are kept and sent only while consent is granted; raised at any
  // other time they are dropped.
  virtual void SetConsent(AnalyticsConsent consent) = 0;
  // Forgets the install's id: later events count as another install's.
  virtual void NewInstall() = 0;
  // An empty second name makes a one-level progression.
  virtual void NewProgressionEvent(ProgressionStatus status, const std::string& progression01,
                                   const std::string& progression02 = {}) = 0;
  // `creative`: the creative file the event is about, if any.
  virtual void NewDesignEvent(const std::string& eventName, const std::string& creative = {}) = 0;
  // Called at the start of each frame: delivery makes progress.
  virtual void DispatchEvents() {}
  // Called once as the game quits, when no frame follows.
  virtual void Quit() {}
};

// Every event goes to an outbox in the persistent data folder first
// ("analytics-outbox.jsonl", one JSON event a line) and is delivered from
// there to the collector in signed batches, so that events of a game that is
// killed go out at its next start. Each event carries its own random id (the
// collector counts a batch sent twice once), the time, the install's random
// id, this run's session id, the project, and the event's category and names;
// nothing else about the player. A batch is at most `kBatchEvents` events,
// sent once that many wait or `kBatchSeconds` of real time after the last
// delivery, as a POST of {"dropped":N,"events":[...]} with the headers
// "X-Analytics-Project" and "X-Analytics-Signature" (HMAC-SHA256 of the body
// under the secret key, lower-case hex). A reply other than 2xx keeps the
// batch and retries after 1 s, 2 s, 4 s ... up to 5 min, with jitter. The
// outbox holds at most `kOutboxEvents` events and `kOutboxBytes` bytes: past
// either the oldest tenth goes, and the next batch says how many went in
// "dropped". Events before a start with both keys, before a project, or
// while consent is not granted are dropped; the keys are never written
// anywhere. As the game quits, what waits gets one last delivery of at most
// `kQuitSeconds`, so that a closed game does not hold its last events until
// the next start; what does not go stays in the outbox for it.
class DesktopAnalytics : public Analytics {
 public:
  static constexpr const char* OutboxFileName = "analytics-outbox.jsonl";
  // The ids of the outbox's events already delivered, one a line, while
  // others still wait: appending them costs little where rewriting the
  // outbox after each batch of a long backlog would hold up frames.
  static constexpr const char* DeliveredFileName = "analytics-outbox.delivered";
  // The install's id and the count of events dropped and not yet reported.
  static constexpr const char* StateFileName = "analytics-install.json";
  static constexpr std::size_t kBatchEvents = 100;
  static constexpr double kBatchSeconds = 10.0;
  static constexpr std::size_t kOutboxEvents = 10000;
  static constexpr std::size_t kOutboxBytes = 5u << 20;
  // Longer events (names from the server can be long) are dropped, so that a
  // full batch stays far below what a collector takes.
  static constexpr std::size_t kEventBytes = 8u << 10;
  static constexpr double kFirstRetrySeconds = 1.0;
  static constexpr double kLongestRetrySeconds = 300.0;
  static constexpr float kQuitSeconds = 2.0f;

  // Where batches go, for every desktop service of this runtime; empty: nowhere
  // (events wait in the outbox).
  static void SetCollectorUrl(std::string url);
  static const std::string& CollectorUrl();

  DesktopAnalytics();
  ~DesktopAnalytics() override;
  void Initialize(const std::string& gameKey, const std::string& secretKey) override;
  void SetProject(std::int32_t project) override;
  void SetConsent(AnalyticsConsent consent) override;
  void NewInstall() override;
  void NewProgressionEvent(ProgressionStatus status, const std::string& progression01,
                           const std::string& progression02 = {}) override;
  void NewDesignEvent(const std::string& eventName, const std::string& creative = {}) override;
  void DispatchEvents() override;
  void Quit() override;

  bool initialized() const { return initialized_; }
  const std::filesystem::path& outboxPath() const { return outbox_; }
  const std::string& installId() const { return install_; }
  std::size_t waiting() const { return queue_.size(); }
  std::size_t delivered() const { return delivered_; }
  // Told of every event as it enters the outbox (the session summary counts them).
  void SetOnRecorded(std::function<void(const Json&)> listener) { onRecorded_ = std::move(listener); }

 private:
  struct Entry {
    std::string id;
    std::int32_t project;
    std::string line;
  };
  void Record(Json event);
  void LoadOutbox();
  void LoadState();
  void SaveState();
  bool RewriteOutbox();
  void DropOldest();
  // A time limit > 0 bounds the request's connection and whole transfer.
  void Send(float timeLimit = 0);
  // False when the collector did not take the batch.
  bool Finish(double now, bool lastTry = false);

  std::filesystem::path outbox_, delivered_file_, state_;
  bool initialized_ = false;
  std::string secretKey_;
  std::int32_t project_ = -1;
  AnalyticsConsent consent_ = AnalyticsConsent::Undecided;
  std::string install_;
  std::string session_;
  std::uint64_t dropped_ = 0;  // dropped and not yet reported to the collector
  std::deque<Entry> queue_;
  std::size_t bytes_ = 0;  // of the outbox's lines
  std::shared_ptr<WebRequest> request_;
  std::unordered_set<std::string> inFlight_;
  std::uint64_t droppedInFlight_ = 0;
  double nextBatchAt_ = 0;
  double retryAt_ = 0;
  int failures_ = 0;
  std::size_t delivered_ = 0;
  std::function<void(const Json&)> onRecorded_;
};

// Records events as text: "Progression Fail 7", "Progression Start Menu 2",
// "Design VeltoAds:Clicked:Google:ICON:Game", and with a creative
// "Design VeltoAds:Clicked:Google:ICON:Game [12/icon.png]".
class FakeAnalytics : public Analytics {
 public:
  std::string gameKey, secretKey;
  bool initialized = false;
  std::int32_t project = -1;
  AnalyticsConsent consent = AnalyticsConsent::Undecided;
  int newInstalls = 0;
  std::vector<std::string> events;

  void Initialize(const std::string& game, const std::string& secret) override {
    gameKey = game;
    secretKey = secret;
    initialized = true;
  }
  void SetProject(std::int32_t p) override { project = p; }
  void SetConsent(AnalyticsConsent c) override { consent = c; }
  void NewInstall() override { ++newInstalls; }
  void NewProgressionEvent(ProgressionStatus status, const std::string& progression01,
                           const std::string& progression02 = {}) override {
    std::string e = std::string("Progression ") + Name(status) + " " + progression01;
    if (!progression02.empty()) e += " " + progression02;
    events.push_back(std::move(e));
  }
  void NewDesignEvent(const std::string& eventName, const std::string& creative = {}) override {
    events.push_back("Design " + eventName + (creative.empty() ? "" : " [" + creative + "]"));
  }
};

}  // namespace engine::services
