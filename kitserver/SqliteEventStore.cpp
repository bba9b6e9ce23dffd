#include "kitserver/SqliteEventStore.h"

#include <fmt/format.h>

#include "kitserver/EventSql.h"
#include "kitserver/Storage.h"

namespace kitserver {

namespace {

const EventStatements& Sql() { return Statements(SqlDialect::Sqlite); }

std::unique_ptr<SqliteConnection> OpenWriter(const std::filesystem::path& file) {
  auto conn = std::make_unique<SqliteConnection>(file);
  // The file is in WAL mode (the catalogue's storage sets it): NORMAL keeps
  // every committed batch through a crash of the server and costs no sync
  // per batch; a power cut may take the last ones, which is what a device
  // retrying a batch it never saw answered covers.
  conn->Exec("PRAGMA synchronous = NORMAL");
  // Batches rewrite the same last pages of the tables again and again: fewer,
  // larger checkpoints write each of them once instead of once per thousand
  // pages of log.
  conn->Exec("PRAGMA wal_autocheckpoint = 16384");
  return conn;
}

class Row final : public FigureRow {
 public:
  explicit Row(const SqliteConnection::Statement& s) : stmt(s) {}
  std::int64_t Int(int column) const override { return stmt.Int64(column); }
  std::string Text(int column) const override { return stmt.Text(column); }

 private:
  const SqliteConnection::Statement& stmt;
};

}  // namespace

SqliteEventStore::SqliteEventStore(const std::filesystem::path& file)
    : readers([file] { return std::make_unique<SqliteConnection>(file); }) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    throw StorageError(fmt::format("cannot open {}: there is no such file", file.string()));
  writer = OpenWriter(file);
  try {
    writer->Prepare(Sql().secret.c_str());
    writer->Prepare(Sql().Insert(1));
  } catch (const StorageError& e) {
    throw StorageError(fmt::format("{} (is the database at the current schema?)", e.what()));
  }
}

std::optional<std::string> SqliteEventStore::AnalyticsSecret(std::int32_t project) {
  auto conn = readers.Borrow();
  auto stmt = conn->Prepare(Sql().secret.c_str());
  stmt.Bind(1, project);
  if (!stmt.Step()) return std::nullopt;
  return stmt.Text(0);
}

StoreResult SqliteEventStore::Store(std::span<const AnalyticsEvent> events, std::int32_t project,
                                    std::uint64_t dropped, std::int64_t receivedMs, std::int64_t keepSinceMs) {
  std::lock_guard write(writeMutex);
  SqliteConnection* conn = writer.get();
  StoreResult result;
  InTransaction(*conn, "BEGIN IMMEDIATE", [&] {
    // One event a statement: SQLite runs a prepared single-row insert faster
    // than one of many rows, and there is no round trip to save.
    const char* insert = Sql().Insert(1);
    for (const AnalyticsEvent& e : events) {
      auto stmt = conn->Prepare(insert);
      BindEvent(e, [&](int column, auto value) {
        if constexpr (std::is_same_v<decltype(value), std::string_view>)
          stmt.BindKept(column + 1, value);
        else
          stmt.Bind(column + 1, value);
      });
      stmt.Run();
      result.stored += static_cast<std::size_t>(conn->Changes());
    }
    result.duplicates = events.size() - result.stored;
    if (dropped > 0 && result.stored > 0)
      conn->Prepare(Sql().drops.c_str())
          .Bind(1, project)
          .Bind(2, receivedMs)
          .Bind(3, static_cast<std::int64_t>(dropped))
          .Run();
    conn->Prepare(Sql().expire.c_str()).Bind(1, keepSinceMs).Run();
  });
  return result;
}

Report SqliteEventStore::Figures(const ReportQuery& query) {
  auto conn = readers.Borrow();
  Report report;
  // One read transaction: every figure of one moment.
  InTransaction(*conn, "BEGIN", [&] {
    const auto queries = FigureQueries();
    for (std::size_t q = 0; q < queries.size(); ++q) {
      auto stmt = conn->Prepare(Sql().figures[q].c_str());
      stmt.Bind(1, query.sinceMs);
      if (query.project)
        stmt.Bind(2, *query.project);
      else
        stmt.BindNull(2);
      const Row row(stmt);
      while (stmt.Step()) queries[q].read(row, report);
      if (queries[q].finish) queries[q].finish(report);
    }
  });
  return report;
}

}  // namespace kitserver
