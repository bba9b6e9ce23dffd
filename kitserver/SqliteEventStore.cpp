#include "kitserver/SqliteEventStore.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include "kitserver/Storage.h"

namespace kitserver {

namespace {

std::string ErrorText(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// Resets a statement whatever way its scope ends.
struct Reset {
  sqlite3_stmt* stmt;
  ~Reset() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
};

void BindText(sqlite3* db, sqlite3_stmt* stmt, int index, const std::string& text) {
  if (sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC) != SQLITE_OK)
    throw StorageError(ErrorText(db));
}

std::string Text(sqlite3_stmt* stmt, int column) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

bool Step(sqlite3* db, sqlite3_stmt* stmt) {
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw StorageError(ErrorText(db));
}

}  // namespace

SqliteEventStore::SqliteEventStore(const std::filesystem::path& file) {
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    std::string error = ErrorText(db);
    sqlite3_close(db);
    throw StorageError(fmt::format("cannot open {}: {}", file.string(), error));
  }
  sqlite3_busy_timeout(db, 5000);
  // The file is in WAL mode (the catalogue's storage sets it): NORMAL keeps
  // every committed batch through a crash of the server and costs no sync
  // per batch; a power cut may take the last ones, which is what a device
  // retrying a batch it never saw answered covers.
  Exec("PRAGMA synchronous = NORMAL");
  // Batches rewrite the same last pages of the tables again and again: fewer,
  // larger checkpoints write each of them once instead of once per thousand
  // pages of log.
  Exec("PRAGMA wal_autocheckpoint = 16384");
  insert = Prepare(
      "INSERT INTO analytics_events (id, project, install, session, time, category, status, name1, name2, event_id,"
      " creative) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) ON CONFLICT (install, id) DO NOTHING");
  expire = Prepare("DELETE FROM analytics_events WHERE time < ?1");
  drops = Prepare("INSERT INTO analytics_drops (project, time, dropped) VALUES (?1, ?2, ?3)");
  secret = Prepare("SELECT secret FROM analytics_secrets WHERE project = ?1");
}

SqliteEventStore::~SqliteEventStore() {
  for (sqlite3_stmt* s : {insert, expire, drops, secret}) sqlite3_finalize(s);
  sqlite3_close(db);
}

sqlite3_stmt* SqliteEventStore::Prepare(const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
    throw StorageError(fmt::format("{} (is the database at the current schema?)", ErrorText(db)));
  return stmt;
}

void SqliteEventStore::Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : ErrorText(db);
    sqlite3_free(error);
    throw StorageError(message);
  }
}

std::optional<std::string> SqliteEventStore::AnalyticsSecret(std::int32_t project) {
  std::lock_guard lock(mutex);
  Reset reset{secret};
  sqlite3_bind_int(secret, 1, project);
  if (!Step(db, secret)) return std::nullopt;
  return Text(secret, 0);
}

StoreResult SqliteEventStore::Store(std::span<const AnalyticsEvent> events, std::int32_t project,
                                    std::uint64_t dropped, std::int64_t receivedMs, std::int64_t keepSinceMs) {
  std::lock_guard lock(mutex);
  StoreResult result;
  Exec("BEGIN IMMEDIATE");
  try {
    for (const AnalyticsEvent& e : events) {
      Reset reset{insert};
      BindText(db, insert, 1, e.id);
      sqlite3_bind_int(insert, 2, e.project);
      BindText(db, insert, 3, e.install);
      BindText(db, insert, 4, e.session);
      sqlite3_bind_int64(insert, 5, e.timeMs);
      sqlite3_bind_int(insert, 6, e.category == AnalyticsEvent::Category::Progression ? 0 : 1);
      BindText(db, insert, 7, e.status);
      BindText(db, insert, 8, e.name1);
      BindText(db, insert, 9, e.name2);
      BindText(db, insert, 10, e.eventId);
      BindText(db, insert, 11, e.creative);
      Step(db, insert);
      if (sqlite3_changes(db) > 0)
        ++result.stored;
      else
        ++result.duplicates;
    }
    if (dropped > 0 && result.stored > 0) {
      Reset reset{drops};
      sqlite3_bind_int(drops, 1, project);
      sqlite3_bind_int64(drops, 2, receivedMs);
      sqlite3_bind_int64(drops, 3, static_cast<sqlite3_int64>(dropped));
      Step(db, drops);
    }
    {
      Reset reset{expire};
      sqlite3_bind_int64(expire, 1, keepSinceMs);
      Step(db, expire);
    }
    Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return result;
}

Report SqliteEventStore::Figures(const ReportQuery& query) {
  std::lock_guard lock(mutex);
  Report report;
  // Progression events of one name that is a level number are the levels;
  // those of a scene name (one or two names) are scene loads.
  sqlite3_stmt* daily = Prepare(R"sql(
    WITH e AS (SELECT * FROM analytics_events WHERE time >= ?1 AND (?2 IS NULL OR project = ?2)),
    d AS (SELECT project, date(time / 1000, 'unixepoch') AS day, SUM(dropped) AS dropped FROM analytics_drops
          WHERE time >= ?1 AND (?2 IS NULL OR project = ?2) GROUP BY 1, 2),
    f AS (SELECT project, date(time / 1000, 'unixepoch') AS day,
            COUNT(DISTINCT session) AS sessions,
            SUM(category = 0 AND name2 = '' AND name1 <> '' AND name1 NOT GLOB '*[^0-9]*' AND status = 'Start') AS started,
            SUM(category = 0 AND name2 = '' AND name1 <> '' AND name1 NOT GLOB '*[^0-9]*' AND status = 'Complete') AS won,
            SUM(category = 0 AND name2 = '' AND name1 <> '' AND name1 NOT GLOB '*[^0-9]*' AND status = 'Fail') AS failed,
            SUM(category = 1 AND event_id GLOB 'DaroRorazarad:Displayed:*') AS network_ads
          FROM e GROUP BY 1, 2)
    SELECT f.project, f.day, f.sessions, f.started, f.won, f.failed, COALESCE(d.dropped, 0), f.network_ads
    FROM f LEFT JOIN d ON d.project = f.project AND d.day = f.day ORDER BY f.project, f.day)sql");
  // "VeltoAds:<Displayed|Clicked>:<store>:<format>:<game>"; the game's name may hold colons.
  sqlite3_stmt* promo = Prepare(R"sql(
    WITH e AS (SELECT project, date(time / 1000, 'unixepoch') AS day, creative, substr(event_id, 10) AS rest
               FROM analytics_events
               WHERE time >= ?1 AND (?2 IS NULL OR project = ?2) AND category = 1
                 AND (event_id GLOB 'VeltoAds:Displayed:*' OR event_id GLOB 'VeltoAds:Clicked:*')),
    a AS (SELECT project, day, creative, substr(rest, 1, instr(rest, ':') - 1) AS action,
                 substr(rest, instr(rest, ':') + 1) AS rest FROM e),
    s AS (SELECT project, day, creative, action, substr(rest, instr(rest, ':') + 1) AS rest FROM a),
    t AS (SELECT project, day, creative, action, substr(rest, 1, instr(rest, ':') - 1) AS format,
                 substr(rest, instr(rest, ':') + 1) AS game FROM s WHERE instr(rest, ':') > 0)
    SELECT project, day, game, format, creative, SUM(action = 'Displayed'), SUM(action = 'Clicked')
    FROM t GROUP BY project, day, game, format, creative ORDER BY project, day, game, format, creative)sql");
  auto run = [&](sqlite3_stmt* stmt, auto&& row) {
    Reset reset{stmt};
    sqlite3_bind_int64(stmt, 1, query.sinceMs);
    if (query.project)
      sqlite3_bind_int(stmt, 2, *query.project);
    else
      sqlite3_bind_null(stmt, 2);
    while (Step(db, stmt)) row(stmt);
  };
  try {
    Exec("BEGIN");
    run(daily, [&](sqlite3_stmt* s) {
      report.days.push_back({sqlite3_column_int(s, 0), Text(s, 1), sqlite3_column_int64(s, 2),
                             sqlite3_column_int64(s, 3), sqlite3_column_int64(s, 4), sqlite3_column_int64(s, 5),
                             sqlite3_column_int64(s, 6), sqlite3_column_int64(s, 7)});
    });
    run(promo, [&](sqlite3_stmt* s) {
      report.crossPromo.push_back({sqlite3_column_int(s, 0), Text(s, 1), Text(s, 2), Text(s, 3), Text(s, 4),
                                   sqlite3_column_int64(s, 5), sqlite3_column_int64(s, 6)});
    });
    Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_finalize(daily);
    sqlite3_finalize(promo);
    throw;
  }
  sqlite3_finalize(daily);
  sqlite3_finalize(promo);
  return report;
}

}  // namespace kitserver
