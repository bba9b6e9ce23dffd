/*
 * Stores batches of analytics events in PostgreSQL and computes report figures from them, over
 * pooled connections. A write borrows a connection and runs one transaction; nothing repeats it,
 * so a lost connection reaches the caller as an exception. Reads go through ReadRetrying(), so
 * their callbacks can run twice and build their result afresh. The SQL texts must keep their
 * addresses, because a connection finds its prepared statements by them.
 */
#include "kitserver/PostgresEventStore.h"

#include <fmt/format.h>

#include <vector>

#include "kitserver/EventSql.h"

namespace kitserver {

namespace {

const EventStatements& Sql() { return Statements(SqlDialect::Postgres); }

class Row final : public FigureRow {
 public:
  Row(const pg::Result& r, int i) : row(r, i) {}
  std::int64_t Int(int column) const override { return row.Int64(column); }
  std::string Text(int column) const override { return row.Text(column); }

 private:
  pg::Row row;
};

}  // namespace

PostgresEventStore::PostgresEventStore(std::string conninfoText)
    : conninfo(std::move(conninfoText)), pool([this] { return std::make_unique<pg::Connection>(conninfo); }) {
  auto conn = std::make_unique<pg::Connection>(conninfo);
  // to_regclass gives null for a missing table instead of an error, so a database without the
  // schema is refused here and not at the first batch.
  if (conn->Run("SELECT to_regclass('analytics_events')").Null(0, 0))
    throw StorageError("the database has no analytics tables (is it at the current schema?)");
  pool.Add(std::move(conn));
}

std::optional<std::string> PostgresEventStore::AnalyticsSecret(std::int32_t project) {
  return pg::ReadRetrying(pool, [&](pg::Connection& conn) -> std::optional<std::string> {
    pg::Result r = conn.Run(Sql().secret.c_str(), {project});
    if (r.Rows() == 0) return std::nullopt;
    return r.Text(0, 0);
  });
}

StoreResult PostgresEventStore::Store(std::span<const AnalyticsEvent> events, std::int32_t project,
                                      std::uint64_t dropped, std::int64_t receivedMs, std::int64_t keepSinceMs) {
  auto conn = pool.Borrow();
  StoreResult result;
  pg::InTransaction(*conn, "BEGIN", [&] {
    std::vector<pg::Param> params;
    for (std::size_t at = 0; at < events.size(); at += kEventsPerInsert) {
      const auto chunk = events.subspan(at, std::min(kEventsPerInsert, events.size() - at));
      params.clear();
      params.reserve(chunk.size() * kEventColumns);
      // Values are appended in the order BindEvent() passes them and its index is ignored, so that
      // order must be the insert's column order.
      for (const AnalyticsEvent& e : chunk) BindEvent(e, [&](int, auto value) { params.emplace_back(value); });
      result.stored += static_cast<std::size_t>(conn->Run(Sql().Insert(chunk.size()), params).Affected());
    }
    result.duplicates = events.size() - result.stored;
    // Drops are recorded only with a batch that stored something: one sent again, with no new row,
    // does not count them twice.
    if (dropped > 0 && result.stored > 0)
      conn->Run(Sql().drops.c_str(), {project, receivedMs, static_cast<std::int64_t>(dropped)});
    conn->Run(Sql().expire.c_str(), {keepSinceMs});
  });
  return result;
}

Report PostgresEventStore::Figures(const ReportQuery& query) {
  return pg::ReadRetrying(pool, [&](pg::Connection& conn) {
    Report report;
    // One snapshot: every figure of one moment.
    pg::InTransaction(conn, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", [&] {
      const auto queries = FigureQueries();
      // Query q and the statement figures[q] belong together by index.
      for (std::size_t q = 0; q < queries.size(); ++q) {
        const pg::Result r = conn.Run(Sql().figures[q].c_str(), {query.sinceMs, query.project});
        for (int i = 0; i < r.Rows(); ++i) queries[q].read(Row(r, i), report);
        if (queries[q].finish) queries[q].finish(report);
      }
    });
    return report;
  });
}

}  // namespace kitserver
