#pragma once
// The analytics events in the catalogue's PostgreSQL database, which several
// kit servers share (the tables come with the catalogue's schema, so open
// the database with PostgresStorage first). A batch is one transaction of
// one multi-row insert; the events change no catalogue version, so a batch
// costs the other servers nothing.
#include <string>

#include "kitserver/ConnectionPool.h"
#include "kitserver/EventStore.h"
#include "kitserver/PostgresConnection.h"

namespace kitserver {

class PostgresEventStore final : public EventStore {
 public:
  // `conninfo`: any libpq connection string. Throws StorageError.
  explicit PostgresEventStore(std::string conninfo);

  std::optional<std::string> AnalyticsSecret(std::int32_t project) override;
  StoreResult Store(std::span<const AnalyticsEvent> events, std::int32_t project, std::uint64_t dropped,
                    std::int64_t receivedMs, std::int64_t keepSinceMs) override;
  Report Figures(const ReportQuery& query) override;

 private:
  std::string conninfo;
  ConnectionPool<pg::Connection> pool;
};

}  // namespace kitserver
