#pragma once
// The analytics events in the catalogue's SQLite file (its tables come with
// the catalogue's schema, so open the file with SqliteStorage first). One
// connection, taken in turn: a batch is one short transaction.
#include <filesystem>
#include <mutex>

#include "kitserver/EventStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kitserver {

class SqliteEventStore final : public EventStore {
 public:
  // Throws StorageError.
  explicit SqliteEventStore(const std::filesystem::path& file);
  ~SqliteEventStore() override;
  SqliteEventStore(const SqliteEventStore&) = delete;
  SqliteEventStore& operator=(const SqliteEventStore&) = delete;

  std::optional<std::string> AnalyticsSecret(std::int32_t project) override;
  StoreResult Store(std::span<const AnalyticsEvent> events, std::int32_t project, std::uint64_t dropped,
                    std::int64_t receivedMs, std::int64_t keepSinceMs) override;
  Report Figures(const ReportQuery& query) override;

 private:
  sqlite3_stmt* Prepare(const char* sql);
  void Exec(const char* sql);

  std::mutex mutex;
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* expire = nullptr;
  sqlite3_stmt* drops = nullptr;
  sqlite3_stmt* secret = nullptr;
};

}  // namespace kitserver
