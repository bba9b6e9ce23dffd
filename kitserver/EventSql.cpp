/*
 * Holds the SQL of the event store and turns rows of its figure queries into the report. Each
 * entry of kFigures pairs a query with the function that reads its rows and, where rows must be
 * combined, one that runs after the last. EventStatements spells these texts for one backend in
 * the same order, so a figure's text and its reader share an index. Statements() keeps one such
 * object per backend, and the insert texts are filled in on demand under a lock.
 */
#include "kitserver/EventSql.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <tuple>

#include <fmt/format.h>

namespace kitserver {

namespace {

// Events and drops count on their day in UTC: the whole days since the
// epoch, named by the reader.
std::string DayName(std::int64_t day) {
  // Day 19723 becomes "2024-01-01". The zero padding makes the names sort as text in date order,
  // which MergeCrossPromo() relies on.
  const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(day))};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

// Progression events of one name that is a level number are the levels;
// those of a scene name (one or two names) are scene loads. The mediation
// network's ads on the screen are its "DaroRorazarad:Displayed:…" events.
constexpr const char* kDaily = R"sql(
WITH e AS (SELECT project, time / 86400000 AS day, session, status,
                  category = 0 AND name2 = '' AND name1 <> '' AND ltrim(name1, '0123456789') = '' AS level,
                  category = 1 AND substr(event_id, 1, 24) = 'DaroRorazarad:Displayed:' AS network_ad
           FROM analytics_events WHERE time >= ?1 AND (CAST(?2 AS INTEGER) IS NULL OR project = ?2)),
d AS (SELECT project, time / 86400000 AS day, SUM(dropped) AS dropped FROM analytics_drops
      WHERE time >= ?1 AND (CAST(?2 AS INTEGER) IS NULL OR project = ?2) GROUP BY 1, 2),
f AS (SELECT project, day, COUNT(DISTINCT session) AS sessions,
             COUNT(*) FILTER (WHERE level AND status = 'Start') AS started,
             COUNT(*) FILTER (WHERE level AND status = 'Complete') AS won,
             COUNT(*) FILTER (WHERE level AND status = 'Fail') AS failed,
             COUNT(*) FILTER (WHERE network_ad) AS network_ads
      FROM e GROUP BY 1, 2)
SELECT f.project, f.day, f.sessions, f.started, f.won, f.failed, COALESCE(d.dropped, 0), f.network_ads
FROM f LEFT JOIN d ON d.project = f.project AND d.day = f.day ORDER BY f.project, f.day)sql";

// Columns are taken by position, so the SELECT list of kDaily, these indexes and the order of the
// fields in the row must change together. Rows come from days with events; the drops are joined to
// them and count as 0 where there are none.
void ReadDaily(const FigureRow& r, Report& report) {
  report.days.push_back({static_cast<std::int32_t>(r.Int(0)), DayName(r.Int(1)), r.Int(2), r.Int(3), r.Int(4),
                         r.Int(5), r.Int(6), r.Int(7)});
}

// The cross-promotion events, counted per name; the name is
// "VeltoAds:<Displayed|Clicked>:<store>:<format>:<game>" (the game's name may
// hold colons), taken apart by the reader.
constexpr const char* kCrossPromo = R"sql(
SELECT project, time / 86400000, event_id, creative, COUNT(*) FROM analytics_events
WHERE time >= ?1 AND (CAST(?2 AS INTEGER) IS NULL OR project = ?2) AND category = 1
  AND substr(event_id, 1, 9) = 'VeltoAds:'
GROUP BY 1, 2, 3, 4)sql";

void ReadCrossPromo(const FigureRow& r, Report& report) {
  // Kept in a local because the views cut from it below point into its text.
  const std::string name = r.Text(2);
  // The query lets through only names with this nine-character prefix; substr() would throw on a
  // shorter one.
  std::string_view rest = std::string_view(name).substr(9);  // after "VeltoAds:"
  // Cuts off the text before the next colon and leaves `rest` after it.
  // "VeltoAds:Clicked:S:F:Game: Two" yields "Clicked", "S" and "F", and the uncut rest, "Game:
  // Two", is the game. Without a colon `rest` stays as it was.
  auto field = [&rest]() -> std::optional<std::string_view> {
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view value = rest.substr(0, colon);
    rest.remove_prefix(colon + 1);
    return value;
  };
  const auto action = field();
  if (!action || (*action != "Displayed" && *action != "Clicked")) return;
  const auto store = field();
  const auto format = field();
  // The store must be present for the name to be well formed, but it is not kept, so rows of
  // different stores can end up with the same key.
  if (!store || !format) return;
  const std::int64_t count = r.Int(4);
  report.crossPromo.push_back({static_cast<std::int32_t>(r.Int(0)), DayName(r.Int(1)), std::string(rest),
                               std::string(*format), r.Text(3), *action == "Displayed" ? count : 0,
                               *action == "Clicked" ? count : 0});
}

// One row per project, day, game, format and creative, whatever the store,
// in that order.
void MergeCrossPromo(Report& report) {
  // The tuple refers to the row's fields without copying them; its order is both the sort order
  // and the test for equal rows.
  auto key = [](const CrossPromoFigures& f) {
    return std::tie(f.project, f.day, f.promotedGame, f.format, f.creative);
  };
  auto& rows = report.crossPromo;
  // Sorting puts equal keys side by side, so the loop need only compare a row with the last one
  // merged.
  std::sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  std::vector<CrossPromoFigures> merged;
  for (auto& row : rows) {
    // Displays of 40 and 25 from two stores and 3 clicks arrive as three rows and leave as one
    // with 65 impressions and 3 clicks.
    if (!merged.empty() && key(merged.back()) == key(row)) {
      merged.back().impressions += row.impressions;
      merged.back().clicks += row.clicks;
    } else {
      merged.push_back(std::move(row));
    }
  }
  rows = std::move(merged);
}

constexpr FigureQuery kFigures[] = {
    {kDaily, ReadDaily},
    {kCrossPromo, ReadCrossPromo, MergeCrossPromo},
};

}  // namespace

std::span<const FigureQuery> FigureQueries() { return kFigures; }

// The texts are spelled from `d`, not from `dialect`: members are initialised in the order of
// their declaration, and `dialect` comes after them.
EventStatements::EventStatements(SqlDialect d)
    : secret(Spelled("SELECT secret FROM analytics_secrets WHERE project = ?1", d)),
      drops(Spelled("INSERT INTO analytics_drops (project, time, dropped) VALUES (?1, ?2, ?3)", d)),
      expire(Spelled("DELETE FROM analytics_events WHERE time < ?1", d)),
      dialect(d) {
  for (const FigureQuery& q : kFigures) figures.push_back(Spelled(q.sql, d));
}

const char* EventStatements::Insert(std::size_t n) const {
  // Held for the look-up too, as another thread may be writing the same text. The returned pointer
  // outlives the lock because a filled text is not changed again.
  std::lock_guard lock(insertsMutex);
  // Indexed by the number of events itself, hence the one extra slot in the array; at() throws
  // above kEventsPerInsert.
  std::string& text = inserts.at(n);
  if (text.empty()) {
    text =
        "INSERT INTO analytics_events (id, project, install, session, time, category, status, name1, name2,"
        " event_id, creative) VALUES ";
    for (std::size_t row = 0; row < n; ++row) {
      text += row ? ", (" : "(";
      // Parameters are numbered from 1 across the whole statement: the second event's first column
      // is 1 * 11 + 0 + 1 = 12, written ?12 or $12. The column list above must keep the order of
      // BindEvent() and the count of kEventColumns.
      for (int column = 0; column < kEventColumns; ++column)
        text += fmt::format("{}{}{}", column ? ", " : "", dialect == SqlDialect::Sqlite ? '?' : '$',
                            row * kEventColumns + static_cast<std::size_t>(column) + 1);
      text += ")";
    }
    // Needs a unique index on these two columns. It also covers an event that occurs twice in one
    // batch.
    text += " ON CONFLICT (install, id) DO NOTHING";
  }
  return text.c_str();
}

const EventStatements& Statements(SqlDialect dialect) {
  // Both are built once, on the first call, which the language makes safe between threads, and
  // they keep their addresses afterwards.
  static const EventStatements sqlite(SqlDialect::Sqlite);
  static const EventStatements postgres(SqlDialect::Postgres);
  return dialect == SqlDialect::Sqlite ? sqlite : postgres;
}

}  // namespace kitserver
