#pragma once
// Where the kit server keeps the analytics events the games deliver, beside
// the catalogue: each event once (by its id), for as long as the retention
// setting says. Every method may be called from several request threads.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kitserver {

// One event as the game raised it, checked.
struct AnalyticsEvent {
  std::string id;  // the game's random id: a batch sent twice counts once
  std::int32_t project = 0;
  std::string install, session;
  std::int64_t timeMs = 0;  // since the epoch, UTC
  enum class Category { Progression, Design } category = Category::Design;
  std::string status;        // progression: "Start", "Complete" or "Fail"
  std::string name1, name2;  // progression names (the second may be empty)
  std::string eventId;       // design: the colon-separated name
  std::string creative;      // design: the creative file the event is about, when the game says
};

struct StoreResult {
  std::size_t stored = 0;      // new events
  std::size_t duplicates = 0;  // ids already stored
};

// What `kitserver report` prints.
struct ReportQuery {
  std::optional<std::int32_t> project;
  std::int64_t sinceMs = 0;
};
struct DailyFigures {
  std::int32_t project;
  std::string day;  // "2026-12-24", UTC
  std::int64_t sessions, levelsStarted, levelsWon, levelsFailed, droppedOnDevices;
  std::int64_t networkAdsShown;  // the mediation network's ads on the screen ("DaroRorazarad:Displayed:…")
};
struct CrossPromoFigures {
  std::int32_t project;
  std::string day;
  std::string promotedGame, format, creative;
  std::int64_t impressions, clicks;
};
struct Report {
  std::vector<DailyFigures> days;
  std::vector<CrossPromoFigures> crossPromo;
};

class EventStore {
 public:
  virtual ~EventStore() = default;
  // The project's analytics secret; nullopt when the project has none (or
  // does not exist), so nothing of it is taken.
  virtual std::optional<std::string> AnalyticsSecret(std::int32_t project) = 0;
  // Stores the batch's new events in one transaction and drops those older
  // than `keepSinceMs`; `dropped` is what the device says it had to drop,
  // counted only when the batch brings something new (a resent batch says
  // it again).
  virtual StoreResult Store(std::span<const AnalyticsEvent> events, std::int32_t project, std::uint64_t dropped,
                            std::int64_t receivedMs, std::int64_t keepSinceMs) = 0;
  virtual Report Figures(const ReportQuery& query) = 0;
};

}  // namespace kitserver
