#pragma once
// Analytics batches in the form the game sends them (one JSON event a line
// of its outbox, joined under "events"), and a database to collect them in,
// for the collector's tests, benchmark and fuzz target.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kitserver/Storage.h"

namespace kitserver::test {

// 32 hex digits, as the game's random ids; `kind` keeps events, installs and
// sessions apart.
inline std::string HexId(std::uint64_t n, std::uint64_t kind = 0) {
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(kind),
                static_cast<unsigned long long>(n));
  return text;
}

struct EventSpec {
  std::uint64_t id;
  std::string time = "2026-12-24T10:00:00.000Z";
  std::uint64_t session = 1;
  // Progression when `status` is set, else design.
  std::string status;
  std::vector<std::string> progression;
  std::string eventId;
  std::string creative;  // design: the creative file, when the game names one
};

inline nlohmann::ordered_json Event(const EventSpec& s, std::int32_t project) {
  nlohmann::ordered_json e = {{"id", HexId(s.id)},           {"time", s.time},
                              {"install", HexId(7, 0xa)},    {"session", HexId(s.session, 0xb)},
                              {"project", project}};
  if (!s.status.empty()) {
    e["category"] = "progression";
    e["status"] = s.status;
    e["progression"] = s.progression;
  } else {
    e["category"] = "design";
    e["eventId"] = s.eventId;
    if (!s.creative.empty()) e["creative"] = s.creative;
  }
  return e;
}

inline std::string Batch(const std::vector<EventSpec>& events, std::int32_t project, std::uint64_t dropped = 0) {
  std::string body = "{\"dropped\":" + std::to_string(dropped) + ",\"events\":[";
  for (std::size_t i = 0; i < events.size(); ++i) body += (i ? "," : "") + Event(events[i], project).dump();
  return body + "]}";
}

// The database at `location` holding one project, number 1, that signs its
// analytics with `secret`, and the store of its events.
struct OneProjectAnalytics {
  OneProjectAnalytics(const StorageLocation& location, const std::string& secret)
      : storage(OpenStorage(location)) {
    Catalogue catalogue;
    Project project;
    project.project = 1;
    project.name = "Smash Runner";
    project.analyticsSecret = secret;
    catalogue.projects.push_back(project);
    storage->ReplaceCatalogue(catalogue);
    events = OpenEventStore(location);
  }
  std::unique_ptr<Storage> storage;
  std::unique_ptr<EventStore> events;
};

}  // namespace kitserver::test
