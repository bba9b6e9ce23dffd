#pragma once
// The catalogue in one SQLite file. The file and its schema are created on
// first use; the schema carries its migration number in `user_version`.
// Request threads each borrow a connection of their own from a small pool.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "kitserver/ConnectionPool.h"
#include "kitserver/SqliteConnection.h"
#include "kitserver/Storage.h"

namespace kitserver {

class SqliteStorage final : public Storage {
 public:
  // Opens (creating when missing) and migrates the database. Throws StorageError.
  explicit SqliteStorage(const std::filesystem::path& databaseFile);
  ~SqliteStorage() override;

  // The migration number a fresh database reaches.
  static int SchemaVersion();

  // Counts the commits made here, at once, and the ones of other connections
  // and processes seen through `PRAGMA data_version`, which is asked at most
  // once every kRecheck: another writer's commit shows within that.
  std::uint64_t Version() override;
  std::optional<ProjectSummary> FindProject(std::int32_t project, Platforms platform) override;
  bool SignatureKnown(const Sha256& digest) override;
  std::optional<std::vector<Placement>> Placements(std::int32_t project, Platforms platform) override;
  MediationValues Mediation(std::int32_t project) override;
  std::vector<std::int32_t> Promotable(const PromotionQuery& query) override;
  std::vector<PromoTextRecord> PromoTexts(std::span<const std::int32_t> projects) override;
  std::vector<CreativeRecord> Creatives(std::span<const std::int32_t> projects, Platforms platform) override;
  void ReplaceCatalogue(const Catalogue& catalogue) override;
  Catalogue ReadCatalogue() override;
  std::size_t Import(const CatalogueFile& imported, const std::filesystem::path& creativesFolder) override;
  // Any regular file inside the folder, as the folder holds it.
  std::filesystem::path CreativeFile(const std::filesystem::path& creativesFolder, std::string_view link) override;
  // A file at hand is never out of reach.
  std::optional<std::chrono::steady_clock::time_point> UnreachableSince() override;
  std::optional<std::string> Setting(const std::string& key) override;
  void SetSetting(const std::string& key, const std::string& value) override;
  const SchemaUpgrade& Schema() const override;
  std::string Name() const override;

 private:
  std::filesystem::path file;
  SchemaUpgrade upgrade;
  std::atomic<std::uint64_t> version{0};
  ConnectionPool<SqliteConnection> pool;
  static constexpr std::chrono::milliseconds kRecheck{1};
  // Version()'s own connection, which never writes, and when it last asked
  // (steady_clock ticks).
  std::mutex checkMutex;
  std::unique_ptr<SqliteConnection> checker;
  std::atomic<std::int64_t> lastCheck{0};
};

}  // namespace kitserver
