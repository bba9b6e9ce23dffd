/*
 * Keeps the catalogue and the settings in one SQLite file. The constructor brings the schema up to
 * date before the first query; after that each call borrows a connection from the pool, and the
 * compound reads and writes run in one transaction. Lists are stored one row per entry with a
 * position column, which is how their order survives a round trip. Version() tells callers when
 * replies they keep have gone stale: it grows after writes made here and when the file's data
 * version shows a commit from elsewhere.
 */
#include "kitserver/SqliteStorage.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_map>

#include "kitserver/AnalyticsSchema.h"
#include "kitserver/CatalogueRows.h"
#include "kitserver/KitServer.h"

namespace kitserver {

namespace {

// Migrations in order; a database at `user_version` n has run the first n.
// Never edit one that has shipped: add the next.
struct Migration {
  // Shown in the upgrade steps, after the schema number.
  std::string_view what;
  // May hold many statements, since it is run through Exec().
  std::string_view sql;
};
// The entry at index n takes a database from schema n to n + 1, so the order is part of the
// format. Rows hang on their project by cascading foreign keys, and placements hang on a release,
// which must therefore be inserted first. promotions.promoted has no foreign key, so a project may
// name one that is inserted after it.
constexpr Migration kMigrations[] = {
    {"the catalogue and settings tables", R"sql(
CREATE TABLE projects (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  brand INTEGER NOT NULL,
  category INTEGER NOT NULL,
  signature_sha256 BLOB NOT NULL CHECK (length(signature_sha256) = 32),
  test_ads INTEGER NOT NULL,
  show_ads INTEGER NOT NULL,
  show_cross_promo INTEGER NOT NULL,
  enable_log INTEGER NOT NULL,
  campaign_type INTEGER NOT NULL,
  campaign_override INTEGER NOT NULL
);
CREATE INDEX projects_by_signature ON projects (signature_sha256);
CREATE INDEX projects_by_brand ON projects (brand);
CREATE INDEX projects_by_category ON projects (category);
CREATE TABLE releases (
  project INTEGER NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  platform INTEGER NOT NULL,
  store_url TEXT NOT NULL,
  PRIMARY KEY (project, platform)
);
CREATE INDEX releases_by_platform ON releases (platform, project);
CREATE TABLE placements (
  project INTEGER NOT NULL,
  platform INTEGER NOT NULL,
  position INTEGER NOT NULL,
  placement INTEGER NOT NULL,
  placement_type INTEGER NOT NULL,
  use INTEGER NOT NULL,
  PRIMARY KEY (project, platform, position),
  FOREIGN KEY (project, platform) REFERENCES releases (project, platform) ON DELETE CASCADE
);
CREATE TABLE banners (
  project INTEGER NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  platform INTEGER NOT NULL,
  banner_size INTEGER NOT NULL,
  banner_position INTEGER NOT NULL,
  PRIMARY KEY (project, position)
);
CREATE TABLE identifiers (
  project INTEGER NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  platform INTEGER NOT NULL,
  network TEXT NOT NULL,
  ad_key TEXT NOT NULL,
  PRIMARY KEY (project, position)
);
CREATE TABLE promotions (
  project INTEGER NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  promoted INTEGER NOT NULL,
  PRIMARY KEY (project, position)
);
CREATE TABLE promo_texts (
  project INTEGER NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  message TEXT NOT NULL,
  PRIMARY KEY (project, position)
);
CREATE TABLE creatives (
  project INTEGER NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  ad_type INTEGER NOT NULL,
  file_link TEXT NOT NULL,
  PRIMARY KEY (project, position),
  UNIQUE (ad_type, file_link)
);
CREATE TABLE settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)sql"},
    {"the analytics secrets and events", kAnalyticsMigration},
};

// Projects 9 and 4 become the text [9,4], which json_each() unfolds into rows whose key is the
// index in the list. One SQL text thus serves lists of any length, as the cache of prepared
// statements needs, and ordering by key keeps the caller's order. An empty list gives no rows.
std::string JsonList(std::span<const std::int32_t> numbers) {
  return nlohmann::json(std::vector<std::int32_t>(numbers.begin(), numbers.end())).dump();
}

template <class E>
E Enum(std::int32_t number) {
  return static_cast<E>(number);
}

const CatalogueStatements& Sql() { return CatalogueSql(SqlDialect::Sqlite); }

// Runs one of the catalogue's statements for AssembleCatalogue().
auto Runner(SqliteConnection& conn) {
  // The statement cache goes by address, so `sql` must be a string that stays in place as long as
  // the connection, not a temporary. Without a project nothing is bound, and SQLite reads an
  // unbound parameter as NULL.
  return [&conn](const std::string& sql, std::optional<std::int32_t> project, auto&& row) {
    auto stmt = conn.Prepare(sql.c_str());
    if (project) stmt.Bind(1, *project);
    while (stmt.Step()) row(stmt);
  };
}
}  // namespace

// The number of migrations is the schema number: with the two above, a current database is at 2.
int SqliteStorage::SchemaVersion() { return static_cast<int>(std::size(kMigrations)); }

SqliteStorage::SqliteStorage(const std::filesystem::path& databaseFile)
    : file(databaseFile), pool([databaseFile] { return std::make_unique<SqliteConnection>(databaseFile); }) {
  auto conn = std::make_unique<SqliteConnection>(databaseFile);
  // Checked before anything is written, the journal mode too: a newer
  // server's file is left exactly as it was.
  auto schemaOf = [&] {
    // A new file reports 0. The statement lives only inside this lambda, so it is reset before the
    // journal mode changes or the transaction begins.
    auto stmt = conn->Prepare("PRAGMA user_version");
    return stmt.Step() ? stmt.Int32(0) : 0;
  };
  if (schemaOf() > SchemaVersion())
    throw StorageError(fmt::format("{} has schema {}, newer than this kitserver's {}: use a newer kitserver",
                                   databaseFile.string(), schemaOf(), SchemaVersion()));
  // SQLite cannot switch to WAL inside a transaction, so this comes before BEGIN. The mode is
  // stored in the file and holds for later connections too.
  conn->Exec("PRAGMA journal_mode = WAL");
  // IMMEDIATE takes the write lock before the schema number is read again. Of two processes
  // starting together, the second waits, then reads the number the first one committed and has
  // nothing left to run.
  InTransaction(*conn, "BEGIN IMMEDIATE", [&] {
    // Another process may have upgraded it since the check above.
    upgrade.from = upgrade.to = schemaOf();
    if (upgrade.from > SchemaVersion())
      throw StorageError(fmt::format("{} has schema {}, newer than this kitserver's {}: use a newer kitserver",
                                     databaseFile.string(), upgrade.from, SchemaVersion()));
    // A new file runs entries 0 and 1 and reports "schema 1: ..." and "schema 2: ..."; a file at
    // schema 1 runs entry 1 only. If one fails, the rollback undoes all of them, so the file never
    // stays between two schemas.
    for (; upgrade.to < SchemaVersion(); ++upgrade.to) {
      conn->Exec(kMigrations[upgrade.to].sql);
      upgrade.steps.push_back(fmt::format("schema {}: {}", upgrade.to + 1, kMigrations[upgrade.to].what));
    }
    conn->Exec(fmt::format("PRAGMA user_version = {}", SchemaVersion()));
  });
  pool.Add(std::move(conn));
}

SqliteStorage::~SqliteStorage() = default;

std::uint64_t SqliteStorage::Version() {
  // `PRAGMA data_version` is a read transaction, which SQLite serialises
  // inside the process and locks the shared WAL index for: asked by every
  // request it would cost more than the reply. So one thread asks at a time,
  // at most once a millisecond, and the others take the last answer.
  const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
  // Both sides are in ticks of steady_clock, so the interval is converted to the clock's own unit
  // first.
  if (now - lastCheck.load() < std::chrono::steady_clock::duration(kRecheck).count()) return version;
  std::unique_lock lock(checkMutex, std::try_to_lock);
  if (!lock.owns_lock()) return version;  // another thread is asking
  // Set before asking, so that threads arriving during the query already leave at the test above.
  lastCheck = now;
  // Opened on the first check and then kept, because data_version values can be compared only when
  // they come from the same connection.
  if (!checker) checker = std::make_unique<SqliteConnection>(file);
  std::int64_t seen = -1;
  {
    auto stmt = checker->Prepare("PRAGMA data_version");
    if (stmt.Step()) seen = stmt.Int64(0);
  }
  // Changed since the last check, or never checked: whatever came before is
  // unknown.
  if (seen != checker->dataVersion) {
    // Only a difference counts, not its size: several commits between two checks raise the version
    // once.
    checker->dataVersion = seen;
    return ++version;
  }
  return version;
}

// A project without a release on this platform is still found, with releasedOnPlatform false;
// nullopt means that the project itself does not exist.
std::optional<ProjectSummary> SqliteStorage::FindProject(std::int32_t project, Platforms platform) {
  auto conn = pool.Borrow();
  // The nine columns from brand to campaign_override are read by position, starting at 0, and the
  // EXISTS flag is column 9. A column added in between moves the flag.
  auto stmt = conn->Prepare(
      "SELECT p.brand, p.category, p.signature_sha256, p.test_ads, p.show_ads, p.show_cross_promo, p.enable_log,"
      " p.campaign_type, p.campaign_override,"
      " EXISTS (SELECT 1 FROM releases r WHERE r.project = p.id AND r.platform = ?2)"
      " FROM projects p WHERE p.id = ?1");
  stmt.Bind(1, project).Bind(2, VeltoInteractive::EnumToInt(platform));
  if (!stmt.Step()) return std::nullopt;
  ProjectSummary s;
  s.project = project;
  ReadProjectSettings(stmt, 0, s);
  s.releasedOnPlatform = stmt.Bool(9);
  return s;
}

bool SqliteStorage::SignatureKnown(const Sha256& digest) {
  auto conn = pool.Borrow();
  // The index on the signature is not unique, so several projects may share one; the first match
  // settles the answer.
  auto stmt = conn->Prepare("SELECT 1 FROM projects WHERE signature_sha256 = ?1 LIMIT 1");
  stmt.Bind(1, digest);
  return stmt.Step();
}

std::optional<std::vector<Placement>> SqliteStorage::Placements(std::int32_t project, Platforms platform) {
  auto conn = pool.Borrow();
  auto stmt = conn->Prepare(
      "SELECT placement, placement_type, use FROM placements WHERE project = ?1 AND platform = ?2 ORDER BY position");
  stmt.Bind(1, project).Bind(2, VeltoInteractive::EnumToInt(platform));
  std::vector<Placement> rows;
  while (stmt.Step())
    rows.push_back({Enum<PlacementNames>(stmt.Int32(0)), Enum<PlacementTypes>(stmt.Int32(1)), stmt.Int32(2)});
  // A table without entries leaves no row behind, so an empty table, a missing release and an
  // unknown project all come back as nullopt.
  if (rows.empty()) return std::nullopt;
  return rows;
}

MediationValues SqliteStorage::Mediation(std::int32_t project) {
  auto conn = pool.Borrow();
  return AssembleMediation(Sql(), project, Runner(*conn));
}

std::vector<std::int32_t> SqliteStorage::Promotable(const PromotionQuery& query) {
  auto conn = pool.Borrow();
  // ?3 is the number of the scope: 0 takes the games listed in the project's own promotions, 1
  // those of the same brand, 2 those of the same category, 3 all games. The enumerators must keep
  // these numbers. In every scope the project itself is left out and a release on the platform is
  // required. The result is in id order, even for scope 0, where the promotions have positions of
  // their own.
  auto stmt = conn->Prepare(
      "SELECT p.id FROM projects p JOIN releases r ON r.project = p.id AND r.platform = ?2"
      " WHERE p.id <> ?1 AND ("
      "  (?3 = 0 AND p.id IN (SELECT promoted FROM promotions WHERE project = ?1))"
      "  OR (?3 = 1 AND p.brand = ?4) OR (?3 = 2 AND p.category = ?5) OR ?3 = 3)"
      " ORDER BY p.id");
  stmt.Bind(1, query.project)
      .Bind(2, VeltoInteractive::EnumToInt(query.platform))
      .Bind(3, static_cast<std::int64_t>(query.scope))
      .Bind(4, VeltoInteractive::EnumToInt(query.brand))
      .Bind(5, VeltoInteractive::EnumToInt(query.category));
  std::vector<std::int32_t> projects;
  while (stmt.Step()) projects.push_back(stmt.Int32(0));
  return projects;
}

std::vector<PromoTextRecord> SqliteStorage::PromoTexts(std::span<const std::int32_t> projects) {
  auto conn = pool.Borrow();
  auto stmt = conn->Prepare(
      "SELECT t.project, t.message FROM json_each(?1) j JOIN promo_texts t ON t.project = j.value"
      " ORDER BY j.key, t.position");
  // The list is a temporary string, so it needs the Bind() that copies; BindKept() would leave
  // SQLite with a dangling pointer.
  stmt.Bind(1, JsonList(projects));
  std::vector<PromoTextRecord> texts;
  while (stmt.Step()) texts.push_back({stmt.Int32(0), stmt.Text(1)});
  return texts;
}

std::vector<CreativeRecord> SqliteStorage::Creatives(std::span<const std::int32_t> projects, Platforms platform) {
  auto conn = pool.Borrow();
  // The join with releases supplies the store link and also drops projects that are not released
  // on the platform. For the list [9,4], the creatives of 9 come first, then those of 4, each
  // group by position.
  auto stmt = conn->Prepare(
      "SELECT p.name, c.project, c.ad_type, c.file_link, r.store_url FROM json_each(?1) j"
      " JOIN creatives c ON c.project = j.value"
      " JOIN projects p ON p.id = c.project"
      " JOIN releases r ON r.project = c.project AND r.platform = ?2"
      " ORDER BY j.key, c.position");
  stmt.Bind(1, JsonList(projects)).Bind(2, VeltoInteractive::EnumToInt(platform));
  std::vector<CreativeRecord> records;
  while (stmt.Step())
    records.push_back({stmt.Text(0), stmt.Int32(1), Enum<AdTypes>(stmt.Int32(2)), stmt.Text(3), stmt.Text(4)});
  return records;
}

void SqliteStorage::ReplaceCatalogue(const Catalogue& catalogue) {
  using VeltoInteractive::EnumToInt;
  auto conn = pool.Borrow();
  // Delete and inserts form one transaction: readers on other connections see the old catalogue
  // until the commit, and any failure brings it back whole.
  InTransaction(*conn, "BEGIN IMMEDIATE", [&] {
    // The cascades clear the tables that hang on projects, from releases to creatives. The
    // settings table has no such link and keeps its rows.
    conn->Prepare("DELETE FROM projects").Run();
    for (const Project& p : catalogue.projects) {
      // The project goes in before its details, whose foreign keys are checked at each insert. In
      // these chains the temporary Statement ends with the expression, so the same SQL is free
      // again for the next round.
      conn->Prepare(
              "INSERT INTO projects (id, name, brand, category, signature_sha256, test_ads, show_ads,"
              " show_cross_promo, enable_log, campaign_type, campaign_override)"
              " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)")
          .Bind(1, p.project)
          .Bind(2, p.name)
          .Bind(3, EnumToInt(p.brand))
          .Bind(4, EnumToInt(p.category))
          .Bind(5, p.signatureSha256)
          .Bind(6, p.testAds)
          .Bind(7, p.showAds)
          .Bind(8, p.showCrossPromo)
          .Bind(9, p.enableLog)
          .Bind(10, EnumToInt(p.campaignType))
          .Bind(11, EnumToInt(p.campaignOverride))
          .Run();
      for (const auto& [platform, url] : p.stores)
        conn->Prepare("INSERT INTO releases (project, platform, store_url) VALUES (?1, ?2, ?3)")
            .Bind(1, p.project)
            .Bind(2, EnumToInt(platform))
            .Bind(3, url)
            .Run();
      // Runs after the releases, since each placement refers to the pair of project and platform.
      // A platform that has placements but no entry in p.stores makes the insert fail. Positions
      // count from 0 within each platform.
      for (const auto& [platform, table] : p.placements)
        for (std::size_t i = 0; i < table.size(); ++i)
          conn->Prepare(
                  "INSERT INTO placements (project, platform, position, placement, placement_type, use)"
                  " VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
              .Bind(1, p.project)
              .Bind(2, EnumToInt(platform))
              .Bind(3, static_cast<std::int64_t>(i))
              .Bind(4, EnumToInt(table[i].placement))
              .Bind(5, EnumToInt(table[i].placementType))
              .Bind(6, table[i].use)
              .Run();
      // The position runs over all banners of the project, whatever their platform, because the
      // key is project and position only. The identifiers below are numbered the same way.
      for (std::size_t i = 0; i < p.banners.size(); ++i)
        conn->Prepare(
                "INSERT INTO banners (project, position, platform, banner_size, banner_position)"
                " VALUES (?1, ?2, ?3, ?4, ?5)")
            .Bind(1, p.project)
            .Bind(2, static_cast<std::int64_t>(i))
            .Bind(3, EnumToInt(p.banners[i].platform))
            .Bind(4, p.banners[i].bannerSize)
            .Bind(5, p.banners[i].bannerPosition)
            .Run();
      for (std::size_t i = 0; i < p.identifiers.size(); ++i)
        conn->Prepare(
                "INSERT INTO identifiers (project, position, platform, network, ad_key) VALUES (?1, ?2, ?3, ?4, ?5)")
            .Bind(1, p.project)
            .Bind(2, static_cast<std::int64_t>(i))
            .Bind(3, EnumToInt(p.identifiers[i].platform))
            .Bind(4, p.identifiers[i].network)
            .Bind(5, p.identifiers[i].adKey)
            .Run();
      for (std::size_t i = 0; i < p.promotes.size(); ++i)
        conn->Prepare("INSERT INTO promotions (project, position, promoted) VALUES (?1, ?2, ?3)")
            .Bind(1, p.project)
            .Bind(2, static_cast<std::int64_t>(i))
            .Bind(3, p.promotes[i])
            .Run();
      for (std::size_t i = 0; i < p.promoTexts.size(); ++i)
        conn->Prepare("INSERT INTO promo_texts (project, position, message) VALUES (?1, ?2, ?3)")
            .Bind(1, p.project)
            .Bind(2, static_cast<std::int64_t>(i))
            .Bind(3, p.promoTexts[i])
            .Run();
      if (!p.analyticsSecret.empty())
        conn->Prepare("INSERT INTO analytics_secrets (project, secret) VALUES (?1, ?2)")
            .Bind(1, p.project)
            .Bind(2, p.analyticsSecret)
            .Run();
      // A pair of ad type and link may occur once in the whole catalogue, not once per project. A
      // second one breaks the UNIQUE rule, and the exception undoes the entire replacement.
      for (std::size_t i = 0; i < p.creatives.size(); ++i)
        conn->Prepare("INSERT INTO creatives (project, position, ad_type, file_link) VALUES (?1, ?2, ?3, ?4)")
            .Bind(1, p.project)
            .Bind(2, static_cast<std::int64_t>(i))
            .Bind(3, EnumToInt(p.creatives[i].adType))
            .Bind(4, p.creatives[i].fileLink)
            .Run();
    }
  });
  // This connection's own commits do not change its data version.
  ++version;
}

Catalogue SqliteStorage::ReadCatalogue() {
  // A plain BEGIN takes no write lock, so in WAL mode an export does not hold up writers.
  auto conn = pool.Borrow();
  Catalogue catalogue;
  // One read transaction, so the export is one consistent catalogue.
  InTransaction(*conn, "BEGIN", [&] { catalogue = AssembleCatalogue(Sql(), Runner(*conn)); });
  return catalogue;
}

std::size_t SqliteStorage::Import(const CatalogueFile& imported, const std::filesystem::path& creativesFolder) {
  // The files are copied first: if that throws, the database has not been touched, and a new
  // catalogue is not visible before its files are in place.
  CopyCreativeFiles(imported.catalogue, imported.filesFolder, creativesFolder);
  ReplaceCatalogue(imported.catalogue);
  SetSetting(kCreativesSetting, creativesFolder.string());
  std::size_t files = 0;
  // Counts the catalogue's creative entries, not the files on disk: one link used under two ad
  // types counts twice.
  for (const Project& p : imported.catalogue.projects) files += p.creatives.size();
  return files;
}

std::filesystem::path SqliteStorage::CreativeFile(const std::filesystem::path& creativesFolder, std::string_view link) {
  std::filesystem::path creative = ResolveCreative(creativesFolder, link);
  std::error_code ec;
  // The overload with an error code answers false when the file cannot be examined, instead of
  // throwing, so the caller gets an empty path then too.
  return std::filesystem::is_regular_file(creative, ec) ? creative : std::filesystem::path();
}

// The database is a local file with no server connection to lose, so there is never a moment to
// report.
std::optional<std::chrono::steady_clock::time_point> SqliteStorage::UnreachableSince() { return std::nullopt; }

// Filled in by the constructor and not changed afterwards; `from` equals `to` and the steps are
// empty when the file was already current.
const SchemaUpgrade& SqliteStorage::Schema() const { return upgrade; }

std::string SqliteStorage::Name() const { return "SQLite database " + file.string(); }

std::optional<std::string> SqliteStorage::Setting(const std::string& key) {
  auto conn = pool.Borrow();
  auto stmt = conn->Prepare("SELECT value FROM settings WHERE key = ?1");
  stmt.Bind(1, key);
  // A missing key gives nullopt, so it can be told apart from a key stored with an empty value.
  if (!stmt.Step()) return std::nullopt;
  return stmt.Text(0);
}

void SqliteStorage::SetSetting(const std::string& key, const std::string& value) {
  auto conn = pool.Borrow();
  // Inserts the key or overwrites its value in one statement, which SQLite commits by itself, so
  // no transaction is opened here.
  conn->Prepare("INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = ?2")
      .Bind(1, key)
      .Bind(2, value)
      .Run();
  // Raised after the commit, so whoever sees the new version also reads the new value. It grows
  // even when the value stayed the same.
  ++version;
}

}  // namespace kitserver
