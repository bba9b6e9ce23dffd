#pragma once
// The analytics tables of the kit server's SQLite file: the projects'
// secrets (part of the catalogue) and the delivered events. An event's id is
// random, so the events are kept by install first: a batch, one install's,
// lands on a few neighbouring pages instead of a hundred pages anywhere.
#include <string_view>

namespace kitserver {

inline constexpr std::string_view kAnalyticsMigration = R"sql(
CREATE TABLE analytics_secrets (
  project INTEGER PRIMARY KEY REFERENCES projects (id) ON DELETE CASCADE,
  secret TEXT NOT NULL
);
CREATE TABLE analytics_events (
  id TEXT NOT NULL,
  project INTEGER NOT NULL,
  install TEXT NOT NULL,
  session TEXT NOT NULL,
  time INTEGER NOT NULL,
  category INTEGER NOT NULL,
  status TEXT NOT NULL,
  name1 TEXT NOT NULL,
  name2 TEXT NOT NULL,
  event_id TEXT NOT NULL,
  creative TEXT NOT NULL,
  PRIMARY KEY (install, id)
) WITHOUT ROWID;
CREATE INDEX analytics_events_by_time ON analytics_events (time);
CREATE TABLE analytics_drops (
  project INTEGER NOT NULL,
  time INTEGER NOT NULL,
  dropped INTEGER NOT NULL
);
)sql";

}  // namespace kitserver
