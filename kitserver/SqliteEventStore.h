#pragma once
// The analytics events in the catalogue's SQLite file (its tables come with
// the catalogue's schema, so open the file with SqliteStorage first). Batches
// take turns at one writing connection, a batch one short transaction, while
// secrets and reports are read on connections of their own beside them.
#include <filesystem>
#include <mutex>

#include "kitserver/ConnectionPool.h"
#include "kitserver/EventStore.h"
#include "kitserver/SqliteConnection.h"

namespace kitserver {

class SqliteEventStore final : public EventStore {
 public:
  // Throws StorageError.
  explicit SqliteEventStore(const std::filesystem::path& file);

  std::optional<std::string> AnalyticsSecret(std::int32_t project) override;
  StoreResult Store(std::span<const AnalyticsEvent> events, std::int32_t project, std::uint64_t dropped,
                    std::int64_t receivedMs, std::int64_t keepSinceMs) override;
  Report Figures(const ReportQuery& query) override;

 private:
  ConnectionPool<SqliteConnection> readers;
  // Writers queue here rather than on the file's lock, which SQLite waits
  // for by sleeping.
  std::mutex writeMutex;
  std::unique_ptr<SqliteConnection> writer;
};

}  // namespace kitserver
