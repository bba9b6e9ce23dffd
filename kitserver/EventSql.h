#pragma once
// The SQL of the analytics events, once for both backends (SqlDialect.h). A
// figure added to the report is a field of Report (EventStore.h) and an entry
// of FigureQueries() here, and both backends run it.
#include <cstddef>
#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "kitserver/EventStore.h"
#include "kitserver/SqlDialect.h"

namespace kitserver {

// One row of a figure query, whichever backend read it.
class FigureRow {
 public:
  virtual ~FigureRow() = default;
  virtual std::int64_t Int(int column) const = 0;
  virtual std::string Text(int column) const = 0;
};

// A query of the report: ?1 is the first time counted (milliseconds since
// the epoch), ?2 the project, NULL for every one. `read` adds a row to the
// report; `finish`, when set, runs once after the last row.
struct FigureQuery {
  const char* sql;
  void (*read)(const FigureRow& row, Report& report);
  void (*finish)(Report& report) = nullptr;
};
std::span<const FigureQuery> FigureQueries();

// The most events one insert statement takes; a longer batch takes several.
inline constexpr std::size_t kEventsPerInsert = 100;

// The statements in one backend's spelling. The texts stay where they are
// for the life of the process: connections cache statements by address.
class EventStatements {
 public:
  explicit EventStatements(SqlDialect dialect);
  EventStatements(const EventStatements&) = delete;
  EventStatements& operator=(const EventStatements&) = delete;

  // ?1 project → the secret.
  std::string secret;
  // ?1 project, ?2 time received, ?3 events the device dropped.
  std::string drops;
  // ?1 the oldest time kept.
  std::string expire;
  // FigureQueries()' texts, in their order.
  std::vector<std::string> figures;
  // The insert of n events (1 ≤ n ≤ kEventsPerInsert): kEventColumns
  // parameters an event, in the order BindEvent() gives them; an event whose
  // (install, id) is stored already is left out.
  const char* Insert(std::size_t n) const;

 private:
  SqlDialect dialect;
  // Insert()'s texts, made when first asked for.
  mutable std::mutex insertsMutex;
  mutable std::array<std::string, kEventsPerInsert + 1> inserts;
};
const EventStatements& Statements(SqlDialect dialect);

inline constexpr int kEventColumns = 11;
// Calls bind(column, value) for each column of `e`, 0-based, as text or as a
// number (std::string_view or std::int64_t).
template <class Bind>
void BindEvent(const AnalyticsEvent& e, Bind&& bind) {
  bind(0, std::string_view(e.id));
  bind(1, static_cast<std::int64_t>(e.project));
  bind(2, std::string_view(e.install));
  bind(3, std::string_view(e.session));
  bind(4, e.timeMs);
  bind(5, static_cast<std::int64_t>(e.category == AnalyticsEvent::Category::Progression ? 0 : 1));
  bind(6, std::string_view(e.status));
  bind(7, std::string_view(e.name1));
  bind(8, std::string_view(e.name2));
  bind(9, std::string_view(e.eventId));
  bind(10, std::string_view(e.creative));
}

}  // namespace kitserver
