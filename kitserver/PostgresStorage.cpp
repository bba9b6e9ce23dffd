/*
 * Keeps the catalogue, the settings and the creative files in PostgreSQL, and brings the schema up
 * to date when opened. Reads borrow a pooled connection through Read(), which may run them twice;
 * writes run once and raise the version counter after they commit. A listener thread with its own
 * connection raises the same counter when a change is announced, so a caller can compare versions
 * to know when to read again. CreativeFile() does so to refresh its map from links to digests, and
 * keeps local copies of the files within a byte budget.
 */
#include "kitserver/PostgresStorage.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string_view>
#include <utility>

#include "kitserver/CatalogueRows.h"
#include "kitserver/Signature.h"

namespace fs = std::filesystem;

namespace kitserver {

using pg::Connection;
using pg::Param;
using pg::Result;

namespace {

// Migrations in order; a database at schema n has run the first n. Never
// edit one that has shipped: add the next.
struct Migration {
  std::string_view what;
  // Run through Exec(), which takes several statements at once; a prepared statement could hold
  // just one.
  std::string_view sql;
};
// Entry n takes a database from schema n to n + 1. The triggers fire once per statement, but
// PostgreSQL folds equal notifications of one transaction into one, so replacing a whole catalogue
// does not flood the listeners.
constexpr Migration kMigrations[] = {
    {"the catalogue, settings and creative file tables, and change notifications", R"sql(
CREATE TABLE kitserver_schema (version integer NOT NULL);
INSERT INTO kitserver_schema VALUES (0);
CREATE TABLE projects (
  id integer PRIMARY KEY,
  name text NOT NULL,
  brand integer NOT NULL,
  category integer NOT NULL,
  signature_sha256 bytea NOT NULL CHECK (length(signature_sha256) = 32),
  test_ads boolean NOT NULL,
  show_ads boolean NOT NULL,
  show_cross_promo boolean NOT NULL,
  enable_log boolean NOT NULL,
  campaign_type integer NOT NULL,
  campaign_override integer NOT NULL
);
CREATE INDEX projects_by_signature ON projects (signature_sha256);
CREATE INDEX projects_by_brand ON projects (brand);
CREATE INDEX projects_by_category ON projects (category);
CREATE TABLE releases (
  project integer NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  platform integer NOT NULL,
  store_url text NOT NULL,
  PRIMARY KEY (project, platform)
);
CREATE INDEX releases_by_platform ON releases (platform, project);
CREATE TABLE placements (
  project integer NOT NULL,
  platform integer NOT NULL,
  position integer NOT NULL,
  placement integer NOT NULL,
  placement_type integer NOT NULL,
  use integer NOT NULL,
  PRIMARY KEY (project, platform, position),
  FOREIGN KEY (project, platform) REFERENCES releases (project, platform) ON DELETE CASCADE
);
CREATE TABLE banners (
  project integer NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  position integer NOT NULL,
  platform integer NOT NULL,
  banner_size integer NOT NULL,
  banner_position integer NOT NULL,
  PRIMARY KEY (project, position)
);
CREATE TABLE identifiers (
  project integer NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  position integer NOT NULL,
  platform integer NOT NULL,
  network text NOT NULL,
  ad_key text NOT NULL,
  PRIMARY KEY (project, position)
);
CREATE TABLE promotions (
  project integer NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  position integer NOT NULL,
  promoted integer NOT NULL,
  PRIMARY KEY (project, position)
);
CREATE TABLE promo_texts (
  project integer NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  position integer NOT NULL,
  message text NOT NULL,
  PRIMARY KEY (project, position)
);
CREATE TABLE creative_files (
  sha256 bytea PRIMARY KEY CHECK (length(sha256) = 32),
  data bytea NOT NULL
);
-- Images and videos are compressed already.
ALTER TABLE creative_files ALTER COLUMN data SET STORAGE EXTERNAL;
CREATE TABLE creatives (
  project integer NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  position integer NOT NULL,
  ad_type integer NOT NULL,
  file_link text NOT NULL,
  sha256 bytea REFERENCES creative_files (sha256),
  PRIMARY KEY (project, position),
  UNIQUE (ad_type, file_link)
);
CREATE INDEX creatives_by_file ON creatives (sha256);
CREATE TABLE settings (
  key text PRIMARY KEY,
  value text NOT NULL
);
-- Whoever changes the data, every listening server hears of it when the
-- change commits, and not before.
CREATE FUNCTION kitserver_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_notify('kitserver_changes', '');
  RETURN NULL;
END $$;
CREATE TRIGGER projects_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON projects
  FOR EACH STATEMENT EXECUTE FUNCTION kitserver_changed();
CREATE TRIGGER releases_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON releases
  FOR EACH STATEMENT EXECUTE FUNCTION kitserver_changed();
CREATE TRIGGER placements_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON placements
  FOR EACH STATEMENT EXECUTE FUNCTION kitserver_changed();
CREATE TRIGGER banners_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON banners
  FOR EACH STATEMENT EXECUTE FUNCTION kitserver_changed();
CREATE TRIGGER identifiers_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON identifiers
  FOR EACH STATEMENT EXECUTE FUNCTION kitserver_changed();
CREATE TRIGGER promotions_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON promotions
  FOR EACH STATEMENT EXECUTE FUNCTION kitserver_changed();
CREATE TRIGGER promo_texts_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON promo_texts
  FOR EACH STATEMENT EXECUTE FUNCTION kitserver_changed();
CREATE TRIGGER creatives_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON creatives
  FOR EACH STATEMENT EXECUTE FUNCTION kitserver_changed();
CREATE TRIGGER settings_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON settings
  FOR EACH STATEMENT EXECUTE FUNCTION kitserver_changed();
)sql"},
    {"the projects' analytics secrets", R"sql(
CREATE TABLE analytics_secrets (
  project integer PRIMARY KEY REFERENCES projects (id) ON DELETE CASCADE,
  secret text NOT NULL
);
)sql"},
    // No change notification: the events are not the catalogue, and a batch
    // must not make every server read its catalogue again.
    {"the analytics events", R"sql(
CREATE TABLE analytics_events (
  id text NOT NULL,
  project integer NOT NULL,
  install text NOT NULL,
  session text NOT NULL,
  time bigint NOT NULL,
  category integer NOT NULL,
  status text NOT NULL,
  name1 text NOT NULL,
  name2 text NOT NULL,
  event_id text NOT NULL,
  creative text NOT NULL,
  PRIMARY KEY (install, id)
);
CREATE INDEX analytics_events_by_time ON analytics_events (time);
CREATE TABLE analytics_drops (
  project integer NOT NULL,
  time bigint NOT NULL,
  dropped bigint NOT NULL
);
)sql"},
};

// Must equal the channel name in kitserver_changed() above, or the listener would hear nothing.
constexpr const char* kChannel = "kitserver_changes";
// Two servers opening a fresh database at once take turns at creating it.
constexpr std::int64_t kSchemaLock = 0x6b6974736572;

// The tables hold enums as plain integers, written with EnumToInt() in Replace(); this turns one
// back.
template <class E>
E Enum(std::int32_t number) {
  return static_cast<E>(number);
}

// The numbers as a PostgreSQL array literal, for `$1::integer[]`.
std::string ArrayOf(std::span<const std::int32_t> numbers) {
  // The brace is the first character, so a size above 1 means a number is already there: 4 and 17
  // give {4,17}. An empty list gives {}, which unnest turns into no rows.
  std::string text = "{";
  for (std::int32_t n : numbers) text += (text.size() > 1 ? "," : "") + std::to_string(n);
  return text + "}";
}

// No value means the file could not be opened; an empty file gives an empty string, which is
// digested and stored like any other. Binary mode keeps the digest one of the exact bytes.
std::optional<std::string> ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// The name of a creative's local copy: its digest, and the link's extension
// so that the server can tell its content type.
std::string CopyName(const Sha256& digest, std::string_view link) {
  std::string extension = fs::path(link).extension().string();
  for (char c : extension)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') extension.clear();
  // A link ending in .mp4 gives 64 hex digits and .mp4. Two links with equal bytes and equal
  // extensions share one copy.
  return ToHex(digest) + extension;
}

}  // namespace

// Runs a read on a pooled connection, and once more if that one was cut. So `read` must build its
// result inside the callback, or a second run would add to the first one's rows. Writes do not use
// it: a connection lost during COMMIT leaves open whether the change was made.
template <class F>
auto PostgresStorage::Read(F&& read) {
  return pg::ReadRetrying(pool, std::forward<F>(read));
}

namespace {
// Run() finds prepared statements by the address of their text, so these strings must outlive the
// connections.
const CatalogueStatements& Sql() { return CatalogueSql(SqlDialect::Postgres); }

// Runs one of the catalogue's statements for AssembleCatalogue().
auto Runner(Connection& conn) {
  // `row` gets a view into `r`, which is freed when this call returns, so it must copy what it
  // keeps. The connection is held by reference and must outlive the runner.
  return [&conn](const std::string& sql, std::optional<std::int32_t> project, auto&& row) {
    Result r = project ? conn.Run(sql.c_str(), {*project}) : conn.Run(sql.c_str());
    for (int i = 0; i < r.Rows(); ++i) row(pg::Row(r, i));
  };
}
}  // namespace

// The number of migrations, so adding an entry raises it by itself.
int PostgresStorage::SchemaVersion() { return static_cast<int>(std::size(kMigrations)); }

PostgresStorage::PostgresStorage(std::string conninfoText, StorageOptions storageOptions)
    : conninfo(std::move(conninfoText)),
      options(storageOptions),
      pool([this] { return std::make_unique<Connection>(conninfo); }) {
  // Opened directly and handed to the pool after the upgrade, so a database that is refused leaves
  // nothing in the pool.
  auto conn = std::make_unique<Connection>(conninfo);
  // Built from what libpq settled on, so defaults left out of conninfo show up here and a password
  // does not.
  name = fmt::format("PostgreSQL database {} on {}:{}", PQdb(conn->pg), PQhost(conn->pg), PQport(conn->pg));
  pg::InTransaction(*conn, "BEGIN", [&] {
    // Held until the transaction ends. A second server waits here and then finds the version the
    // first one committed, instead of creating the same tables.
    conn->Run("SELECT pg_advisory_xact_lock($1)", {kSchemaLock});
    // Read before anything is written: a newer server's database is left as it is.
    if (!conn->Run("SELECT to_regclass('kitserver_schema')").Null(0, 0)) {
      Result r = conn->Run("SELECT version FROM kitserver_schema");
      // A version table without a row counts as schema 0.
      upgrade.from = r.Rows() ? r.Int32(0, 0) : 0;
    }
    if (upgrade.from > SchemaVersion())
      throw StorageError(fmt::format("{} has schema {}, newer than this kitserver's {}: use a newer kitserver",
                                     name, upgrade.from, SchemaVersion()));
    // `to` is both the index of the next migration and the schema reached so far. From 1 it runs
    // entries 1 and 2, labelled schema 2 and schema 3, and stops at 3. PostgreSQL's DDL is
    // transactional, so a failing step undoes the earlier ones too.
    for (upgrade.to = upgrade.from; upgrade.to < SchemaVersion(); ++upgrade.to) {
      conn->Exec(kMigrations[upgrade.to].sql);
      upgrade.steps.push_back(fmt::format("schema {}: {}", upgrade.to + 1, kMigrations[upgrade.to].what));
    }
    // The version table exists by now, since the first migration makes it with its one row.
    // Nothing is written when the schema was current.
    if (upgrade.to != upgrade.from) conn->Run("UPDATE kitserver_schema SET version = $1", {upgrade.to});
  });
  pool.Add(std::move(conn));

  // Listening before the constructor returns: no change made after it goes unheard.
  auto listening = std::make_unique<Connection>(conninfo);
  listening->Exec(fmt::format("LISTEN {}", kChannel));
  // Listen() polls the read end, and the destructor writes to the other end to stop it.
  if (::pipe2(wake, O_CLOEXEC) != 0) throw StorageError("cannot make a pipe");
  // Started last, since the thread uses the pipe at once; it takes over the listening connection.
  listener = std::thread(&PostgresStorage::Listen, this, std::move(listening));
}

// Joins the listener before closing the pipe it polls: closed earlier, the descriptor numbers
// could be reused while the thread still waits on them.
PostgresStorage::~PostgresStorage() {
  char stop = 1;
  // A signal can interrupt the write before the byte is sent; without another try, join() would
  // wait for a thread that was never told to stop.
  while (::write(wake[1], &stop, 1) < 0 && errno == EINTR) {
  }
  listener.join();
  ::close(wake[0]);
  ::close(wake[1]);
}

void PostgresStorage::MarkUnreachable() {
  std::int64_t reachable = 0;
  // Sets the time only if it is still 0, which means reachable, so repeated failed attempts keep
  // the start of the outage.
  unreachableSince.compare_exchange_strong(reachable, std::chrono::steady_clock::now().time_since_epoch().count());
}

// Body of the listener thread, waiting on the connection's socket and the wake pipe together. A
// null `conn` means the connection is lost, and the loop then tries to open another until it
// succeeds or is told to stop. The connection stays out of the pool, since LISTEN belongs to one
// session and its notifications arrive there.
void PostgresStorage::Listen(std::unique_ptr<Connection> conn) {
  constexpr int kRetryMs = 250;
  for (;;) {
    if (!conn) {
      try {
        conn = std::make_unique<Connection>(conninfo);
        // Comes before the version goes up: a change committed after a caller's new read is then
        // announced, and one committed earlier is already in that read.
        conn->Exec(fmt::format("LISTEN {}", kChannel));
        unreachableSince = 0;
        ++version;  // changes may have been made while nobody listened
      } catch (const StorageError&) {
        // The connection may be open with its LISTEN failed; dropping it makes the next round
        // start from the beginning.
        conn.reset();
        MarkUnreachable();
        pollfd stop{wake[0], POLLIN, 0};
        // Doubles as the pause between attempts: it ends after 250 ms, or at once when the stop
        // byte is there.
        if (::poll(&stop, 1, kRetryMs) > 0) return;
        continue;
      }
    }
    pollfd fds[2] = {{PQsocket(conn->pg), POLLIN, 0}, {wake[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the socket, so a stop is not held up by a stream of notifications.
    if (fds[1].revents) return;
    // Takes in what has arrived. Without it PQnotifies() would find nothing new, and poll() would
    // return at once for the same unread data.
    if (!PQconsumeInput(conn->pg) || conn->Broken()) {
      conn.reset();
      MarkUnreachable();
      continue;
    }
    bool changed = false;
    // Drains the queue, so several waiting notifications raise the version once. libpq hands each
    // one over to the caller, who must free it.
    while (PGnotify* note = PQnotifies(conn->pg)) {
      PQfreemem(note);
      changed = true;
    }
    if (changed) ++version;
  }
}

// A number to compare for a difference, not a count of changes: one change made through this
// instance can raise it twice, after the commit and at its notification.
std::uint64_t PostgresStorage::Version() { return version.load(); }

// The stored ticks are the steady clock's, so the result compares with steady_clock::now() in this
// process and not with the time of day. No value means no outage is recorded.
std::optional<std::chrono::steady_clock::time_point> PostgresStorage::UnreachableSince() {
  std::int64_t since = unreachableSince.load();
  if (since == 0) return std::nullopt;
  return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(since));
}

// An unknown project gives no value, while a known one that is not out on the platform comes back
// with releasedOnPlatform false.
std::optional<ProjectSummary> PostgresStorage::FindProject(std::int32_t project, Platforms platform) {
  return Read([&](Connection& conn) -> std::optional<ProjectSummary> {
    Result r = conn.Run(
        "SELECT p.brand, p.category, p.signature_sha256, p.test_ads, p.show_ads, p.show_cross_promo, p.enable_log,"
        " p.campaign_type, p.campaign_override,"
        " EXISTS (SELECT 1 FROM releases r WHERE r.project = p.id AND r.platform = $2)"
        " FROM projects p WHERE p.id = $1",
        {project, VeltoInteractive::EnumToInt(platform)});
    if (r.Rows() == 0) return std::nullopt;
    ProjectSummary s;
    s.project = project;
    // Reads the settings from column 0 on, in the order of the SELECT; the EXISTS follows them at
    // 9, so a column added before it shifts that index.
    ReadProjectSettings(pg::Row(r, 0), 0, s);
    s.releasedOnPlatform = r.Bool(0, 9);
    return s;
  });
}

bool PostgresStorage::SignatureKnown(const Sha256& digest) {
  return Read([&](Connection& conn) {
    // Several projects may share a signature, as its index is not unique; one match is enough.
    return conn.Run("SELECT 1 FROM projects WHERE signature_sha256 = $1 LIMIT 1", {digest}).Rows() > 0;
  });
}

std::optional<std::vector<Placement>> PostgresStorage::Placements(std::int32_t project, Platforms platform) {
  return Read([&](Connection& conn) -> std::optional<std::vector<Placement>> {
    Result r = conn.Run(
        "SELECT placement, placement_type, use FROM placements WHERE project = $1 AND platform = $2"
        " ORDER BY position",
        {project, VeltoInteractive::EnumToInt(platform)});
    // No rows gives no value instead of an empty table, whether the project is unknown, lacks the
    // platform or has no placements there.
    if (r.Rows() == 0) return std::nullopt;
    std::vector<Placement> rows;
    for (int i = 0; i < r.Rows(); ++i)
      rows.push_back({Enum<PlacementNames>(r.Int32(i, 0)), Enum<PlacementTypes>(r.Int32(i, 1)), r.Int32(i, 2)});
    return rows;
  });
}

MediationValues PostgresStorage::Mediation(std::int32_t project) {
  return Read([&](Connection& conn) { return AssembleMediation(Sql(), project, Runner(conn)); });
}

// The scope picks one branch by number: 0 the project's own promotions, 1 the same brand, 2 the
// same category, 3 any project; another number matches none. The project itself is left out, and
// the others must be released on the platform. With scope 1 and brand 4, the other released
// projects of brand 4 come back by ascending id, and the category plays no part.
std::vector<std::int32_t> PostgresStorage::Promotable(const PromotionQuery& query) {
  return Read([&](Connection& conn) {
    Result r = conn.Run(
        "SELECT p.id FROM projects p JOIN releases r ON r.project = p.id AND r.platform = $2"
        " WHERE p.id <> $1 AND ("
        "  ($3 = 0 AND p.id IN (SELECT promoted FROM promotions WHERE project = $1))"
        "  OR ($3 = 1 AND p.brand = $4) OR ($3 = 2 AND p.category = $5) OR $3 = 3)"
        " ORDER BY p.id",
        {query.project, VeltoInteractive::EnumToInt(query.platform), static_cast<std::int32_t>(query.scope),
         VeltoInteractive::EnumToInt(query.brand), VeltoInteractive::EnumToInt(query.category)});
    std::vector<std::int32_t> projects;
    for (int i = 0; i < r.Rows(); ++i) projects.push_back(r.Int32(i, 0));
    return projects;
  });
}

// ORDINALITY numbers the ids as given, and sorting on that number keeps the caller's order: for 7
// and 3, the texts of 7 come first, by position. An id without texts adds no row, and one given
// twice gives its texts twice.
std::vector<PromoTextRecord> PostgresStorage::PromoTexts(std::span<const std::int32_t> projects) {
  return Read([&](Connection& conn) {
    Result r = conn.Run(
        "SELECT t.project, t.message FROM unnest($1::integer[]) WITH ORDINALITY j (id, n)"
        " JOIN promo_texts t ON t.project = j.id ORDER BY j.n, t.position",
        {ArrayOf(projects)});
    std::vector<PromoTextRecord> texts;
    for (int i = 0; i < r.Rows(); ++i) texts.push_back({r.Int32(i, 0), r.Text(i, 1)});
    return texts;
  });
}

// Ordered as in PromoTexts(). The inner join on releases supplies the store link and also leaves
// out creatives of projects not released on the platform.
std::vector<CreativeRecord> PostgresStorage::Creatives(std::span<const std::int32_t> projects, Platforms platform) {
  return Read([&](Connection& conn) {
    Result r = conn.Run(
        "SELECT p.name, c.project, c.ad_type, c.file_link, r.store_url"
        " FROM unnest($1::integer[]) WITH ORDINALITY j (id, n)"
        " JOIN creatives c ON c.project = j.id"
        " JOIN projects p ON p.id = c.project"
        " JOIN releases r ON r.project = c.project AND r.platform = $2"
        " ORDER BY j.n, c.position",
        {ArrayOf(projects), VeltoInteractive::EnumToInt(platform)});
    std::vector<CreativeRecord> records;
    for (int i = 0; i < r.Rows(); ++i)
      records.push_back({r.Text(i, 0), r.Int32(i, 1), Enum<AdTypes>(r.Int32(i, 2)), r.Text(i, 3), r.Text(i, 4)});
    return records;
  });
}

// Rewrites the whole catalogue inside the caller's transaction, which must be open, as LOCK TABLE
// needs one. `digests` maps file links to stored files; null means that links already in the
// database keep their digests. Settings and analytics events are left alone.
void PostgresStorage::Replace(Connection& conn, const Catalogue& catalogue,
                              const std::unordered_map<std::string, Sha256>* digests) {
  using VeltoInteractive::EnumToInt;
  // One writer at a time; readers go on with the old catalogue until the commit.
  conn.Exec("LOCK TABLE projects IN EXCLUSIVE MODE");
  std::unordered_map<std::string, Sha256> stored;
  // Must be read before the DELETE, which removes the creatives too. A link that is new has no
  // entry and gets a null digest below.
  if (!digests) {
    Result r = conn.Run("SELECT file_link, sha256 FROM creatives WHERE sha256 IS NOT NULL");
    for (int i = 0; i < r.Rows(); ++i) stored[r.Text(i, 0)] = r.Digest(i, 1);
    digests = &stored;
  }
  // Cascades to the tables that refer to projects, directly or through releases. creative_files is
  // not among them, so the bytes stay for the creatives inserted below.
  conn.Exec("DELETE FROM projects");
  for (const Project& p : catalogue.projects) {
    conn.Run(
        "INSERT INTO projects (id, name, brand, category, signature_sha256, test_ads, show_ads,"
        " show_cross_promo, enable_log, campaign_type, campaign_override)"
        " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)",
        {p.project, p.name, EnumToInt(p.brand), EnumToInt(p.category), p.signatureSha256, p.testAds, p.showAds,
         p.showCrossPromo, p.enableLog, EnumToInt(p.campaignType), EnumToInt(p.campaignOverride)});
    // Releases go in before placements, whose foreign key names project and platform: a placement
    // table for a platform without a store link fails and rolls everything back.
    for (const auto& [platform, url] : p.stores)
      conn.Run("INSERT INTO releases (project, platform, store_url) VALUES ($1, $2, $3)",
               {p.project, EnumToInt(platform), url});
    // The index is stored as position, since rows have no order of their own and the reads sort by
    // it. The cast is needed because a std::size_t would fit several Param constructors equally
    // well.
    for (const auto& [platform, table] : p.placements)
      for (std::size_t i = 0; i < table.size(); ++i)
        conn.Run(
            "INSERT INTO placements (project, platform, position, placement, placement_type, use)"
            " VALUES ($1, $2, $3, $4, $5, $6)",
            {p.project, EnumToInt(platform), static_cast<std::int64_t>(i), EnumToInt(table[i].placement),
             EnumToInt(table[i].placementType), table[i].use});
    for (std::size_t i = 0; i < p.banners.size(); ++i)
      conn.Run(
          "INSERT INTO banners (project, position, platform, banner_size, banner_position)"
          " VALUES ($1, $2, $3, $4, $5)",
          {p.project, static_cast<std::int64_t>(i), EnumToInt(p.banners[i].platform), p.banners[i].bannerSize,
           p.banners[i].bannerPosition});
    for (std::size_t i = 0; i < p.identifiers.size(); ++i)
      conn.Run(
          "INSERT INTO identifiers (project, position, platform, network, ad_key) VALUES ($1, $2, $3, $4, $5)",
          {p.project, static_cast<std::int64_t>(i), EnumToInt(p.identifiers[i].platform), p.identifiers[i].network,
           p.identifiers[i].adKey});
    for (std::size_t i = 0; i < p.promotes.size(); ++i)
      conn.Run("INSERT INTO promotions (project, position, promoted) VALUES ($1, $2, $3)",
               {p.project, static_cast<std::int64_t>(i), p.promotes[i]});
    for (std::size_t i = 0; i < p.promoTexts.size(); ++i)
      conn.Run("INSERT INTO promo_texts (project, position, message) VALUES ($1, $2, $3)",
               {p.project, static_cast<std::int64_t>(i), p.promoTexts[i]});
    // No row stands for no secret, so a lookup finds nothing instead of an empty text.
    if (!p.analyticsSecret.empty())
      conn.Run("INSERT INTO analytics_secrets (project, secret) VALUES ($1, $2)", {p.project, p.analyticsSecret});
    for (std::size_t i = 0; i < p.creatives.size(); ++i) {
      auto digest = digests->find(p.creatives[i].fileLink);
      conn.Run(
          "INSERT INTO creatives (project, position, ad_type, file_link, sha256) VALUES ($1, $2, $3, $4, $5)",
          {p.project, static_cast<std::int64_t>(i), EnumToInt(p.creatives[i].adType), p.creatives[i].fileLink,
           digest == digests->end() ? std::optional<Sha256>() : std::optional<Sha256>(digest->second)});
    }
  }
  // Files no creative names any more.
  conn.Exec(
      "DELETE FROM creative_files f WHERE NOT EXISTS (SELECT 1 FROM creatives c WHERE c.sha256 = f.sha256)");
}

// The version rises after the commit: raised earlier, a reader could load the old catalogue and
// take it for the new one. A failed replacement throws past it.
void PostgresStorage::ReplaceCatalogue(const Catalogue& catalogue) {
  auto conn = pool.Borrow();
  pg::InTransaction(*conn, "BEGIN", [&] { Replace(*conn, catalogue, nullptr); });
  ++version;  // at once for this instance; the notification follows
}

// Uploads the catalogue's files and replaces the catalogue in one transaction, returning how many
// files were new to the database. Files are first read to digest them, before the lock is taken,
// and the missing ones are read again to be sent. This holds one file in memory at a time and
// shortens the wait for other writers.
std::size_t PostgresStorage::Import(const CatalogueFile& file, const fs::path& /*creativesFolder*/) {
  std::unordered_map<std::string, Sha256> digests;
  for (const Project& p : file.catalogue.projects)
    for (const Creative& c : p.creatives) {
      auto bytes = ReadWhole(file.filesFolder / c.fileLink);
      if (!bytes) throw CatalogueError(fmt::format("cannot read {}", (file.filesFolder / c.fileLink).string()));
      digests[c.fileLink] = DigestOf(*bytes);
    }
  std::string wanted = "{";
  // Hex digits need no quoting in an array literal. Two links with equal files put a digest in
  // twice, which the IN below tolerates.
  for (const auto& [link, digest] : digests) wanted += (wanted.size() > 1 ? "," : "") + ToHex(digest);
  wanted += "}";

  std::size_t uploaded = 0;
  auto conn = pool.Borrow();
  pg::InTransaction(*conn, "BEGIN", [&] {
    // Taken before looking for present files: another writer's cleanup could otherwise delete one
    // between the look and the insert of the creative that names it. Replace() takes the lock
    // again, which does not block within the same transaction.
    conn->Exec("LOCK TABLE projects IN EXCLUSIVE MODE");
    std::set<std::string> present;
    Result r = conn->Run(
        "SELECT encode(sha256, 'hex') FROM creative_files"
        " WHERE sha256 IN (SELECT decode(h, 'hex') FROM unnest($1::text[]) h)",
        {wanted});
    for (int i = 0; i < r.Rows(); ++i) present.insert(r.Text(i, 0));
    for (const auto& [link, digest] : digests) {
      // The insert fails for a digest that is in the database or was sent for an earlier link, so
      // two new links with the same bytes upload once and count as 1.
      if (!present.insert(ToHex(digest)).second) continue;
      auto bytes = ReadWhole(file.filesFolder / link);
      // The digest is the key and was taken before the lock; bytes that differ now would be stored
      // under a wrong one.
      if (!bytes || DigestOf(*bytes) != digest)
        throw CatalogueError(fmt::format("{} changed while it was imported", (file.filesFolder / link).string()));
      conn->Run("INSERT INTO creative_files (sha256, data) VALUES ($1, $2)",
                {digest, Param::Binary(std::move(*bytes))});
      ++uploaded;
    }
    // Comes after the uploads, since creatives.sha256 refers to creative_files.
    Replace(*conn, file.catalogue, &digests);
  });
  ++version;
  return uploaded;
}

// Returns the path of a local copy, fetched from the database if needed, or an empty path when the
// link has no stored file. `copies` runs from the most to the least recently used, copyByFile
// points into it and copiedBytes is the sum of its sizes; they change together under copiesMutex.
// The mutex is released for queries and file writing, so the state must be checked again
// afterwards.
fs::path PostgresStorage::CreativeFile(const fs::path& creativesFolder, std::string_view link) {
  // Taken before the links are read. If a change is noticed meanwhile, digestsAt holds the older
  // number and the next call reads them again.
  const std::uint64_t now = Version();
  std::unique_lock lock(copiesMutex);
  if (creativesFolder != copiesFolder) {
    // Copies left by an earlier run are used again, the oldest out first.
    copies.clear();
    copyByFile.clear();
    copiedBytes = 0;
    copiesFolder = creativesFolder;
    std::error_code ec;
    fs::create_directories(copiesFolder, ec);
    std::vector<std::pair<fs::file_time_type, Copy>> found;
    for (const auto& entry : fs::directory_iterator(copiesFolder, ec)) {
      std::string fileName = entry.path().filename().string();
      // A copy's name starts with its digest, as CopyName() makes it. A leftover temporary starts
      // with a dot and is passed over.
      if (!entry.is_regular_file(ec) || fileName.size() < 64 || !FromHex(std::string_view(fileName).substr(0, 64)))
        continue;
      found.push_back({entry.last_write_time(ec), {fileName, entry.file_size(ec)}});
    }
    // Newest first, so that the back of the list, where eviction starts, holds the oldest.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& [time, copy] : found) {
      copiedBytes += copy.bytes;
      copies.push_back(std::move(copy));
      // List iterators stay valid while other entries come and go, so the map can keep them.
      copyByFile[copies.back().file] = std::prev(copies.end());
    }
  }
  if (digestsAt != now) {
    lock.unlock();
    auto links = Read([](Connection& conn) {
      std::unordered_map<std::string, Sha256> map;
      Result r = conn.Run("SELECT file_link, sha256 FROM creatives WHERE sha256 IS NOT NULL");
      for (int i = 0; i < r.Rows(); ++i) map[r.Text(i, 0)] = r.Digest(i, 1);
      return map;
    });
    lock.lock();
    digestByLink = std::move(links);
    digestsAt = now;
  }
  auto known = digestByLink.find(std::string(link));
  if (known == digestByLink.end()) return {};
  const Sha256 digest = known->second;
  const std::string fileName = CopyName(digest, link);
  const fs::path path = copiesFolder / fileName;
  if (auto c = copyByFile.find(fileName); c != copyByFile.end()) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
      // Moves the entry to the front without copying it, so the iterator in copyByFile stays
      // right.
      copies.splice(copies.begin(), copies, c->second);
      return path;
    }
    copiedBytes -= c->second->bytes;  // removed from outside
    copies.erase(c->second);
    copyByFile.erase(c);
  }
  // Kept for the unlocked part, since another call may switch copiesFolder.
  const fs::path folder = copiesFolder;
  lock.unlock();

  std::optional<std::string> bytes = Read([&](Connection& conn) -> std::optional<std::string> {
    // Asks for a binary result, so the column arrives as raw bytes and not as hex text.
    Result r = conn.Run("SELECT data FROM creative_files WHERE sha256 = $1", {digest}, true);
    if (r.Rows() == 0) return std::nullopt;
    // Copied, because Bytes() points into the result, which is freed on return.
    return std::string(r.Bytes(0, 0));
  });
  if (!bytes) return {};
  // Written aside and renamed: a copy being sent is never rewritten.
  std::random_device rd;
  // In the same folder, so the rename stays within one file system and swaps the file in one step.
  // The random part keeps two callers fetching the same file apart.
  const fs::path temporary = folder / fmt::format(".{}.{:08x}", fileName, rd());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    // Flushed here so that a full disk is noticed before the rename gives the copy its final name.
    if (!out.flush()) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw StorageError(fmt::format("cannot write {}", temporary.string()));
    }
  }
  std::error_code ec;
  fs::rename(temporary, folder / fileName, ec);
  if (ec) {
    fs::remove(temporary, ec);
    throw StorageError(fmt::format("cannot write {}", (folder / fileName).string()));
  }

  lock.lock();
  // The list now describes another folder, so this copy is returned without being counted.
  if (folder != copiesFolder) return folder / fileName;
  // Another caller may have fetched the same file meanwhile; adding it again would count its size
  // twice.
  if (!copyByFile.count(fileName)) {
    copies.push_front({fileName, bytes->size()});
    copyByFile[fileName] = copies.begin();
    copiedBytes += bytes->size();
  }
  // The budget holds all but the newest copy, which is about to be sent.
  while (copiedBytes > options.creativeCacheBytes && copies.size() > 1) {
    // With a budget of 10 MB, old copies of 4 and 5 MB and a new one of 6, the total is 15.
    // Dropping the 4 leaves 11, still too much, so the 5 goes too. `oldest` refers into the list,
    // so pop_back() must come last.
    const Copy& oldest = copies.back();
    fs::remove(copiesFolder / oldest.file, ec);
    copiedBytes -= oldest.bytes;
    copyByFile.erase(oldest.file);
    copies.pop_back();
  }
  return folder / fileName;
}

Catalogue PostgresStorage::ReadCatalogue() {
  auto conn = pool.Borrow();
  Catalogue catalogue;
  // One snapshot, so the export is one consistent catalogue.
  pg::InTransaction(*conn, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY",
                    [&] { catalogue = AssembleCatalogue(Sql(), Runner(*conn)); });
  return catalogue;
}

// No value for a key that has no row, as opposed to one set to an empty text.
std::optional<std::string> PostgresStorage::Setting(const std::string& key) {
  return Read([&](Connection& conn) -> std::optional<std::string> {
    Result r = conn.Run("SELECT value FROM settings WHERE key = $1", {key});
    if (r.Rows() == 0) return std::nullopt;
    return r.Text(0, 0);
  });
}

void PostgresStorage::SetSetting(const std::string& key, const std::string& value) {
  auto conn = pool.Borrow();
  // A single statement, so it commits by itself before the version rises. ON CONFLICT lets two
  // servers set the same new key at once without either failing on the primary key.
  conn->Run("INSERT INTO settings (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET value = $2",
            {key, value});
  ++version;
}

// Filled in by the constructor; equal `from` and `to` mean the schema was current.
const SchemaUpgrade& PostgresStorage::Schema() const { return upgrade; }

std::string PostgresStorage::Name() const { return name; }

}  // namespace kitserver
