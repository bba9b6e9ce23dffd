#pragma once
// The catalogue in a PostgreSQL database that several kit servers share. The
// schema is created and upgraded on first use; its migration number is kept
// in `kitserver_schema`. Every change to the tables, whoever makes it,
// notifies the channel "kitserver_changes" in its own transaction; one
// listening connection per instance turns those notifications into Version(),
// so a reply kept in memory costs no round trip to the database.
// The creative files live in the database by their SHA-256; each instance
// keeps copies of the ones it served in a local folder.
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kitserver/ConnectionPool.h"
#include "kitserver/PostgresConnection.h"
#include "kitserver/Storage.h"

namespace kitserver {

class PostgresStorage final : public Storage {
 public:
  // `conninfo`: any libpq connection string. Connects, creates or upgrades
  // the schema, and starts listening. Throws StorageError.
  explicit PostgresStorage(std::string conninfo, StorageOptions options = {});
  ~PostgresStorage() override;

  // The migration number a fresh database reaches.
  static int SchemaVersion();

  // Counts the notifications received, the reconnections of the listener
  // (changes may have passed unheard meanwhile) and the changes made here.
  std::uint64_t Version() override;
  std::optional<std::chrono::steady_clock::time_point> UnreachableSince() override;
  std::optional<ProjectSummary> FindProject(std::int32_t project, Platforms platform) override;
  bool SignatureKnown(const Sha256& digest) override;
  std::optional<std::vector<Placement>> Placements(std::int32_t project, Platforms platform) override;
  MediationValues Mediation(std::int32_t project) override;
  std::vector<std::int32_t> Promotable(const PromotionQuery& query) override;
  std::vector<PromoTextRecord> PromoTexts(std::span<const std::int32_t> projects) override;
  std::vector<CreativeRecord> Creatives(std::span<const std::int32_t> projects, Platforms platform) override;
  // Creatives whose link was stored before keep their file.
  void ReplaceCatalogue(const Catalogue& catalogue) override;
  Catalogue ReadCatalogue() override;
  std::size_t Import(const CatalogueFile& file, const std::filesystem::path& creativesFolder) override;
  std::filesystem::path CreativeFile(const std::filesystem::path& creativesFolder, std::string_view link) override;
  std::optional<std::string> Setting(const std::string& key) override;
  void SetSetting(const std::string& key, const std::string& value) override;
  const SchemaUpgrade& Schema() const override;
  std::string Name() const override;

 private:
  // Runs `read` on a pooled connection, once more on a fresh one when the
  // pooled one turns out to have been cut (the database restarted).
  template <class F>
  auto Read(F&& read);
  void Replace(pg::Connection& conn, const Catalogue& catalogue,
               const std::unordered_map<std::string, Sha256>* digests);
  void Listen(std::unique_ptr<pg::Connection> conn);
  void MarkUnreachable();

  std::string conninfo;
  StorageOptions options;
  SchemaUpgrade upgrade;
  std::string name;
  std::atomic<std::uint64_t> version{1};
  // steady_clock ticks since the database was lost; 0 while reachable.
  std::atomic<std::int64_t> unreachableSince{0};
  ConnectionPool<pg::Connection> pool;

  // The local copies of creative files, most recently used first.
  struct Copy {
    std::string file;  // name inside the folder
    std::uint64_t bytes;
  };
  std::mutex copiesMutex;
  std::filesystem::path copiesFolder;
  std::list<Copy> copies;
  std::unordered_map<std::string, std::list<Copy>::iterator> copyByFile;
  std::uint64_t copiedBytes = 0;
  std::unordered_map<std::string, Sha256> digestByLink;
  std::uint64_t digestsAt = 0;  // the Version() digestByLink was read at; 0: never

  int wake[2] = {-1, -1};  // a pipe that stops the listener
  std::thread listener;
};

}  // namespace kitserver
