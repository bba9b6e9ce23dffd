#pragma once
// Where the kit server keeps its catalogue. The endpoints and the admin
// commands see only this interface; SQLite and PostgreSQL are its backends,
// OpenStorage() below picks one.
// Every method may be called from several request threads at once.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kitserver/Catalogue.h"
#include "kitserver/EventStore.h"

namespace kitserver {

// A project as the request endpoints need it.
struct ProjectSummary : ProjectSettings {
  bool releasedOnPlatform = false;  // on the platform it was looked up with
};

// A project's own values but its number, from a row of the projects table
// whose columns from `first` on are brand, category, signature_sha256,
// test_ads, show_ads, show_cross_promo, enable_log, campaign_type and
// campaign_override. `row` answers Int32(column), Bool(column) and
// Digest(column).
template <class Row>
void ReadProjectSettings(const Row& row, int first, ProjectSettings& settings) {
  settings.brand = static_cast<Brands>(row.Int32(first));
  settings.category = static_cast<ProjectCategory>(row.Int32(first + 1));
  settings.signatureSha256 = row.Digest(first + 2);
  settings.testAds = row.Bool(first + 3);
  settings.showAds = row.Bool(first + 4);
  settings.showCrossPromo = row.Bool(first + 5);
  settings.enableLog = row.Bool(first + 6);
  settings.campaignType = static_cast<CampaignType>(row.Int32(first + 7));
  settings.campaignOverride = static_cast<CampaignType>(row.Int32(first + 8));
}

struct MediationValues {
  std::vector<BannerValues> banners;
  std::vector<Identifier> identifiers;
};

// Which projects a project may promote on one store: always others than
// itself, released on `platform`.
struct PromotionQuery {
  enum class Scope { Listed, Brand, Category, Universal };
  std::int32_t project = 0;
  Platforms platform = Platforms::Google;
  Scope scope = Scope::Listed;
  Brands brand = Brands::OsprinGames;
  ProjectCategory category = ProjectCategory::Arcade;
};

struct PromoTextRecord {
  std::int32_t project;
  std::string message;
};

struct CreativeRecord {
  std::string name;
  std::int32_t project;
  AdTypes adType;
  std::string fileLink;
  std::string downloadLink;
};

class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What opening a store did to its schema: the migrations from `from` to
// `to`, one line each in `steps`; none when it was current.
struct SchemaUpgrade {
  int from = 0;
  int to = 0;
  std::vector<std::string> steps;
};

// The setting that names the creatives folder of a SQLite store.
inline constexpr const char* kCreativesSetting = "creatives";

class Storage {
 public:
  virtual ~Storage() = default;

  // A number that grows whenever the stored data may have changed since the
  // last call, whether this process or another one writing the same store
  // changed it: an answer computed at one version is stale at a later one.
  // A change made through this object counts at once; one made elsewhere
  // shows within a moment (each backend says how it learns of them).
  virtual std::uint64_t Version() = 0;

  // Since when the database has been out of reach, nullopt while it is
  // reachable. Answered from what the backend already knows (PostgreSQL: the
  // state of its listening connection, which notices a lost database at once
  // and reconnects by itself), never by asking the database, so it may be
  // called for every request. While it holds a time, Version() may miss
  // changes: answers kept from before are stale once the loss lasts.
  virtual std::optional<std::chrono::steady_clock::time_point> UnreachableSince() = 0;

  virtual std::optional<ProjectSummary> FindProject(std::int32_t project, Platforms platform) = 0;
  // True when some project carries a signature with this digest.
  virtual bool SignatureKnown(const Sha256& digest) = 0;
  // The placement table of one release, in its order; nullopt when the
  // release has none.
  virtual std::optional<std::vector<Placement>> Placements(std::int32_t project, Platforms platform) = 0;
  // Banner values and identifiers of every store of the project.
  virtual MediationValues Mediation(std::int32_t project) = 0;
  // Project numbers in ascending order.
  virtual std::vector<std::int32_t> Promotable(const PromotionQuery& query) = 0;
  // Promo texts of those projects, grouped by project in the given order.
  virtual std::vector<PromoTextRecord> PromoTexts(std::span<const std::int32_t> projects) = 0;
  // Creatives of those projects released on `platform`, grouped by project
  // in the given order, each project's in catalogue order.
  virtual std::vector<CreativeRecord> Creatives(std::span<const std::int32_t> projects, Platforms platform) = 0;

  // Replaces everything with `catalogue` at once: readers see the old or
  // the new catalogue, never a mixture.
  virtual void ReplaceCatalogue(const Catalogue& catalogue) = 0;
  virtual Catalogue ReadCatalogue() = 0;

  // Replaces the catalogue with `file`'s as ReplaceCatalogue does, together
  // with its creative files (read from `file.filesFolder`) where
  // CreativeFile() finds them: SQLite copies them into `creativesFolder` and
  // remembers that folder; PostgreSQL stores them in the database by their
  // SHA-256, in the same transaction, uploading only the ones it lacks.
  // Returns how many files were copied or uploaded.
  virtual std::size_t Import(const CatalogueFile& file, const std::filesystem::path& creativesFolder) = 0;

  // The local file holding the creative at `link` ("12/icon.png"), empty when
  // there is none. SQLite: the file at `link` inside `creativesFolder`.
  // PostgreSQL: a copy in `creativesFolder` fetched from the database on
  // first use and kept while the folder stays within its size budget (least
  // recently used out first). The file keeps the link's extension; it is
  // replaced by renaming, never rewritten in place. Throws StorageError when
  // a file must be fetched and the database cannot be reached.
  virtual std::filesystem::path CreativeFile(const std::filesystem::path& creativesFolder, std::string_view link) = 0;

  // Small named values of the server itself (the creatives folder).
  virtual std::optional<std::string> Setting(const std::string& key) = 0;
  virtual void SetSetting(const std::string& key, const std::string& value) = 0;

  // What opening this store did to its schema (it upgrades itself on open).
  virtual const SchemaUpgrade& Schema() const = 0;
  // The store as messages name it: "SQLite database FILE", or "PostgreSQL
  // database NAME on HOST:PORT" (never a password).
  virtual std::string Name() const = 0;
};

// Where the `--db` text points: "sqlite:PATH" or a plain path is a SQLite
// file; "postgresql://…", "postgres://…" or a libpq key-value string
// ("host=… dbname=…") that is not an existing file is a PostgreSQL database.
struct StorageLocation {
  enum class Kind { Sqlite, Postgres };
  Kind kind = Kind::Sqlite;
  std::string target;  // the file path, or the libpq connection string
};
StorageLocation ParseStorageLocation(const std::string& text);

struct StorageOptions {
  // The most bytes of creative copies one instance keeps in its creatives
  // folder when the database holds the files.
  std::uint64_t creativeCacheBytes = 256ull << 20;
};

// Opens (creating and upgrading when needed) the store. Throws StorageError.
std::unique_ptr<Storage> OpenStorage(const StorageLocation& location, const StorageOptions& options = {});

// The analytics events kept beside the catalogue at `location`, in its
// tables: open the store with OpenStorage() first, which brings them to the
// current schema. Throws StorageError.
std::unique_ptr<EventStore> OpenEventStore(const StorageLocation& location);

}  // namespace kitserver
