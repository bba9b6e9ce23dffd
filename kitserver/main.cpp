// kitserver: the publisher back end the game talks to, and its admin commands.
#include <fmt/format.h>
#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>

#include "kitserver/Catalogue.h"
#include "kitserver/Dashboard.h"
#include "kitserver/KitServer.h"
#include "kitserver/Report.h"
#include "kitserver/Signature.h"
#include "kitserver/Storage.h"

namespace fs = std::filesystem;
using namespace kitserver;

namespace {

constexpr const char* kDbHelp =
    "Database: a SQLite file (a path or sqlite:PATH, created with its schema when missing) or a PostgreSQL "
    "connection string (postgresql://user@host:port/dbname, or host=... dbname=...)";

bool IsPostgres(const StorageLocation& db) { return db.kind == StorageLocation::Kind::Postgres; }

// The creatives folder: the option, else for SQLite the one the last import
// used or a folder beside the database, for PostgreSQL (which holds the files
// itself) this user's folder of local copies: never one that another user
// could have filled.
fs::path CreativesFolder(Storage& storage, const StorageLocation& db, const std::string& option) {
  // Made absolute because a SQLite import remembers this folder: a relative path would point
  // elsewhere once serve starts from another directory.
  if (!option.empty()) return fs::absolute(option);
  if (IsPostgres(db)) {
    // A variable that is set but empty counts as unset, here and for HOME below; otherwise the
    // folder would become relative to the working directory.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
      return fs::path(cache) / "kitserver-creatives";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".cache" / "kitserver-creatives";
    throw std::runtime_error("--creatives must name the folder of the local creative copies (there is no HOME)");
  }
  // Set by an earlier import; nullopt leaves the folder named after the database.
  if (auto stored = storage.Setting(kCreativesSetting)) return *stored;
  const fs::path file = db.target;
  // With the working directory /srv, "data/kit.db" gives /srv/data/kit-creatives.
  return fs::absolute(file).parent_path() / (file.stem().string() + "-creatives");
}

// The admin token: the file's first line when `file` is given, else the
// environment's KITSERVER_ADMIN_TOKEN; never a command-line argument, which
// every user of the machine can read. Only its digest is kept.
std::optional<Sha256> AdminTokenDigest(const std::string& file) {
  std::string token;
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    // A file of zero bytes already fails here, since getline() finds nothing to extract; one that
    // starts with a blank line gets through and is refused below as empty.
    if (!in || !std::getline(in, token))
      throw std::runtime_error(fmt::format("cannot read the admin token file {}", file));
    while (!token.empty() && std::isspace(static_cast<unsigned char>(token.back()))) token.pop_back();
    // An empty token must not pass: its digest would be a valid value and would switch the
    // dashboard on.
    if (token.empty()) throw std::runtime_error(fmt::format("the admin token file {} is empty", file));
  } else if (const char* env = std::getenv("KITSERVER_ADMIN_TOKEN"); env && *env) {
    // Taken as it stands; only a token from a file loses its trailing white space, such as the
    // carriage return of a CRLF line.
    token = env;
  } else {
    // No token is not an error: Serve() then runs without the dashboard.
    return std::nullopt;
  }
  return DigestOf(token);
}

// Runs the server until a signal stops it. The order matters: signals are blocked first, then the
// token is read, the store opened, its creatives folder found and the event store opened on the
// migrated tables. Only then is the server built, bound and run. Errors before Run() leave as
// exceptions, which main() turns into a message and an exit code.
int Serve(const StorageLocation& db, const StorageOptions& storageOptions, ServerOptions options,
          const std::string& creatives, const std::string& region, const std::string& accessLog,
          const std::string& adminTokenFile) {
  // Signals are taken by one thread, which stops the server cleanly; every
  // other thread (the request pool too) inherits the blocked mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  // Has to come before anything that may start a thread: a thread created earlier would keep the
  // signals unblocked, and SIGTERM delivered to it would end the process at once by its default
  // action.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Read before the store is opened, so that a bad token file ends the start before a database is
  // created or migrated.
  options.adminTokenDigest = AdminTokenDigest(adminTokenFile);
  std::unique_ptr<Storage> opened = OpenStorage(db, storageOptions);
  Storage& storage = *opened;
  options.creatives = CreativesFolder(storage, db, creatives);
  // Only a warning, because the other answers do not need the folder. For PostgreSQL it is a store
  // of local copies filled on demand, so its absence at the start is normal.
  if (!IsPostgres(db) && !fs::is_directory(options.creatives))
    std::fprintf(stderr, "kitserver: the creatives folder %s does not exist; no creative file will be found\n",
                 options.creatives.c_str());
  std::FILE* log = nullptr;
  // "off" matches neither branch and leaves `log` null, so no access log callback is set.
  if (accessLog == "-") {
    log = stdout;
  } else if (accessLog != "off") {
    // Append mode keeps the lines of earlier runs.
    log = std::fopen(accessLog.c_str(), "a");
    if (!log) throw std::runtime_error(fmt::format("cannot open the access log {}", accessLog));
  }
  if (log) {
    // The server hands over whole lines in batches: each is written at once.
    options.accessLog = [log](std::string_view lines) {
      std::fwrite(lines.data(), 1, lines.size(), log);
      std::fflush(log);
    };
  }
  // Copied now because `options` is moved into the server below, while the messages after that
  // still need these values. `dashboard` is worked out before the move for the same reason.
  std::string bind = options.bind, adminBind = options.adminBind;
  fs::path creativesFolder = options.creatives;
  // The analytics events live beside the catalogue.
  std::unique_ptr<EventStore> events = OpenEventStore(db);
  // The dashboard needs both a token and an admin address. With an address but no token, /metrics
  // is still offered alone.
  const bool dashboard = options.adminTokenDigest && !adminBind.empty();
  if (options.adminTokenDigest && !dashboard)
    std::fprintf(stderr, "kitserver: no dashboard: the admin address is off\n");
  // The server is handed the storage and the events without owning them. Both are declared before
  // it and so are destroyed after it; keep that order.
  KitServer server(storage, std::move(options), events.get());
  // Bind() comes before the messages because it gives the real port: with --port 0 the number is
  // known only now.
  int port = server.Bind();
  auto host = [](const std::string& address) {
    return address.find(':') == std::string::npos ? address : "[" + address + "]";  // an IPv6 address
  };
  std::printf("kitserver listening on http://%s:%d/\n", host(bind).c_str(), port);
  // A negative port stands for no admin listener.
  if (server.AdminPort() >= 0)
    std::printf("kitserver metrics on http://%s:%d/metrics\n", host(adminBind).c_str(), server.AdminPort());
  if (dashboard) std::printf("kitserver dashboard on http://%s:%d/\n", host(adminBind).c_str(), server.AdminPort());
  std::printf("kitserver: %s, creatives from %s, region answer %s\n", storage.Name().c_str(),
              creativesFolder.c_str(), region.c_str());
  // Standard output is fully buffered when it goes to a pipe or file; without the flush a script
  // waiting for the port would not see it yet.
  std::fflush(stdout);

  // sigwait() takes the signal on an ordinary thread, so printing and Stop() are allowed here, as
  // they would not be in a signal handler. The main thread meanwhile sits in Run(). The signal set
  // is captured by copy, the server by reference.
  std::thread([&server, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    // The set holds just two signals, so whatever is not SIGTERM is SIGINT.
    std::printf("kitserver stopping (%s)\n", signal == SIGTERM ? "SIGTERM" : "SIGINT");
    std::fflush(stdout);
    server.Stop();
  }).detach();
  server.Run();
  std::printf("kitserver stopped\n");
  std::fflush(stdout);
  // Standard output is left open: it was not opened here, and the C runtime flushes it at exit.
  if (log && log != stdout) std::fclose(log);
  return 0;
}

// Reads the file completely before opening the store, so a faulty catalogue throws while the
// database is still untouched and not even created. Storage::Import() then replaces the catalogue
// and stores the creative files together.
int Import(const fs::path& file, const StorageLocation& db, const std::string& creativesOption) {
  CatalogueFile catalogue = ReadCatalogueFile(file);
  std::unique_ptr<Storage> storage = OpenStorage(db);
  // PostgreSQL keeps the files itself.
  const fs::path creatives = IsPostgres(db) ? fs::path() : CreativesFolder(*storage, db, creativesOption);
  // For PostgreSQL this counts the uploads alone, and can be far below `files`: of 7 creatives, 5
  // of them already in the database, 2 are uploaded.
  const std::size_t stored = storage->Import(catalogue, creatives);
  std::size_t files = 0;
  // Counts catalogue entries, not distinct files: projects with 3 and 4 creatives give 7 even if
  // two entries share a file.
  for (const Project& p : catalogue.catalogue.projects) files += p.creatives.size();
  if (IsPostgres(db))
    std::printf("kitserver: imported %zu projects and %zu creative files into %s (%zu uploaded: the files whose "
                "digest it lacked)\n",
                catalogue.catalogue.projects.size(), files, storage->Name().c_str(), stored);
  else
    std::printf("kitserver: imported %zu projects and %zu creative files into %s (creatives in %s)\n",
                catalogue.catalogue.projects.size(), files, storage->Name().c_str(), creatives.c_str());
  return 0;
}

// Opening the store is what migrates it; the rest only reports what Schema() recorded. A failed
// upgrade therefore throws from OpenStorage() and nothing is printed here.
int Migrate(const StorageLocation& db) {
  std::unique_ptr<Storage> storage = OpenStorage(db);
  const SchemaUpgrade& upgrade = storage->Schema();
  // No steps means that the schema was current. A database created just now has steps to list.
  if (upgrade.steps.empty()) {
    std::printf("kitserver: %s is at schema %d already; nothing to do\n", storage->Name().c_str(), upgrade.to);
    return 0;
  }
  std::printf("kitserver: %s upgraded from schema %d to %d\n", storage->Name().c_str(), upgrade.from, upgrade.to);
  for (const std::string& step : upgrade.steps) std::printf("  %s\n", step.c_str());
  return 0;
}

// With PostgreSQL the creative files are written beside the export, under
// their links, so that it stands on its own as SQLite's folder does.
fs::path ExportCreatives(Storage& storage, const Catalogue& catalogue, const std::string& out) {
  // Standard output has no folder to put files beside, so this is refused before anything is
  // fetched.
  if (out.empty() || out == "-")
    throw std::runtime_error("an export of a PostgreSQL database needs --out: its creative files go beside it");
  // From /srv, an --out of "backup/kit.json" gives /srv/backup/kit-files.
  const fs::path folder = fs::absolute(out).parent_path() / (fs::path(out).stem().string() + "-files");
  // Fetched by digest into a folder of the export's own, then put under their links.
  const fs::path copies = folder / ".fetched";
  for (const Project& p : catalogue.projects)
    for (const Creative& c : p.creatives) {
      // The folder of copies has a size budget, and a later fetch may push this copy out. That is
      // why each file is copied to its link right away and not in a second pass.
      fs::path file = storage.CreativeFile(copies, c.fileLink);
      // Stops at the first missing file: an export lacking one could not be imported again. What
      // was copied so far stays on disk.
      if (file.empty()) throw std::runtime_error(fmt::format("the database holds no file for {}", c.fileLink));
      // Links carry folders: "12/icon.png" needs the folder 12 first, as copy_file() creates none.
      fs::create_directories((folder / c.fileLink).parent_path());
      // Without overwriting, a second export to the same name would throw at the first file
      // already there.
      fs::copy_file(file, folder / c.fileLink, fs::copy_options::overwrite_existing);
    }
  // Leaves only the files under their links. With no creatives at all nothing was created, and
  // remove_all() accepts a missing folder.
  fs::remove_all(copies);
  return folder;
}

// Gathers everything first, catalogue, creative files and JSON text, and writes the output last.
// An error on the way thus leaves an earlier export file as it was.
int Export(const StorageLocation& db, const std::string& out, bool withSecrets) {
  // Opening a missing SQLite file would create it, and a mistyped path would then yield an empty
  // export instead of an error.
  if (!IsPostgres(db) && !fs::is_regular_file(db.target))
    throw std::runtime_error(fmt::format("there is no database file {}", db.target));
  std::unique_ptr<Storage> storage = OpenStorage(db);
  Catalogue catalogue = storage->ReadCatalogue();
  // Naming the creatives folder lets the export be imported elsewhere as it stands.
  const fs::path files =
      IsPostgres(db) ? ExportCreatives(*storage, catalogue, out) : CreativesFolder(*storage, db, "");
  std::string json = CatalogueToJson(catalogue, files, withSecrets);
  // Only SQLite gets here without a file name; ExportCreatives() has already refused it for
  // PostgreSQL.
  if (out.empty() || out == "-") {
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
  }
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file << json;
  // One check covers all three failures: a stream that could not be opened or written stays in its
  // failed state, and flushing brings out errors such as a full disk.
  if (!file.flush()) throw std::runtime_error(fmt::format("cannot write {}", out));
  return 0;
}

// Opens the catalogue store only for its migration, then asks the event store for the figures and
// prints them in one piece. An empty `project` sets no limit to one project.
int PrintReport(const StorageLocation& db, std::optional<std::int32_t> project, const std::string& since,
                const std::string& format) {
  // As in Export(): a report must not create the database that it is asked about.
  if (!IsPostgres(db) && !fs::is_regular_file(db.target))
    throw std::runtime_error(fmt::format("there is no database file {}", db.target));
  const std::unique_ptr<Storage> storage = OpenStorage(db);  // brings the database to the current schema
  const std::unique_ptr<EventStore> events = OpenEventStore(db);
  // ParseSince() is dereferenced unchecked because the check on --since has already refused text
  // that it cannot parse. A new caller must make sure of the same.
  const Report report =
      events->Figures({project, PeriodStartMs(*ParseSince(since), std::chrono::system_clock::now())});
  // Whatever is neither json nor csv prints as a table; the check on --format admits just these
  // three words.
  const std::string text = FormatReport(
      report, format == "json" ? ReportFormat::Json : format == "csv" ? ReportFormat::Csv : ReportFormat::Table);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

}  // namespace

// Declares the commands with their options, parses the command line, converts the plain numbers
// into the units of ServerOptions and runs the one command given. Returns 2 for an unknown command
// or a faulty catalogue, 1 for other errors; the parser picks its own code for wrong options.
int main(int argc, char** argv) {
  CLI::App app{
      "kitserver: the publisher back end of the game kit (project switches, placement tables, mediation "
      "identifiers, cross-promotion catalogue and creative files), stored in SQLite or PostgreSQL."};
  // Exactly one command must be given; the dispatch at the end relies on it.
  app.require_subcommand(1);

  // Shared by all commands: only one runs, so each can bind its --db to the same variable.
  // `creatives` is shared by serve and import in the same way.
  std::string db;
  std::string creatives;

  ServerOptions options;
  std::string accessLog = "-";
  // The durations are parsed as plain integers. They start from the defaults in ServerOptions, so
  // the help shows the real ones, and are turned back into durations after parsing; a new one
  // needs both halves.
  int timeout = static_cast<int>(options.timeout.count());
  int headTimeout = static_cast<int>(options.headTimeout.count());
  int busyPoll = static_cast<int>(options.busyPoll.count());
  int stopGrace = static_cast<int>(options.stopGrace.count());
  int staleLimit = static_cast<int>(options.staleLimit.count());
  // Hours to days: a default of 720 hours would show as 30, and 30 becomes 720 hours again below.
  int retentionDays = static_cast<int>(options.retention.count() / 24);
  // Must be set before --admin-bind is declared, because capture_default_str() records the value
  // of that moment for the help. Loopback keeps the admin address reachable from this machine only
  // unless the option says otherwise.
  options.adminBind = "127.0.0.1";
  int bodyTimeout = static_cast<int>(options.bodyTimeout.count());
  auto* serve = app.add_subcommand("serve", "Answer the game's requests over HTTP until SIGTERM or SIGINT.");
  serve->add_option("--db", db, kDbHelp)->required();
  StorageOptions storageOptions;
  // Bytes to MiB: 268435456 >> 20 is 256. The opposite shift follows after parsing.
  std::uint64_t cacheMiB = storageOptions.creativeCacheBytes >> 20;
  serve
      ->add_option("--creative-cache-mb", cacheMiB,
                   "With PostgreSQL: MiB of local creative copies kept in the creatives folder, least recently "
                   "used out first")
      ->capture_default_str();
  serve->add_option("--bind", options.bind, "Address to listen on")->capture_default_str();
  serve->add_option("--port", options.port, "Port to listen on; 0 picks a free one (the address is printed)")
      ->capture_default_str()
      ->check(CLI::Range(0, 65535));
  serve->add_option("--creatives", creatives,
                    "Folder of the creative files served under veltoads/ads/ (default: the folder of the last "
                    "import, else <db name>-creatives beside the database; with PostgreSQL the folder of local "
                    "copies, default ~/.cache/kitserver-creatives)");
  // The keys must match the words that --region admits: regions.at() below throws for a word
  // missing here.
  const std::map<std::string, RegionAnswer> regions{
      {"eea", RegionAnswer::InEEA}, {"outside", RegionAnswer::OutsideEEA}, {"unavailable", RegionAnswer::Unavailable}};
  // Kept as text next to the parsed answer, because Serve() prints the word itself.
  std::string region = "outside";
  serve
      ->add_option("--region", region,
                   "Answer of the consent region query at /getconfig/pubvendors: eea, outside or unavailable (503)")
      ->capture_default_str()
      ->check(CLI::IsMember({"eea", "outside", "unavailable"}));
  serve->add_flag("--reuse-port", options.reusePort,
                  "Share the port with other servers started with this flag too (each takes part of the "
                  "connections); without it a port in use is refused");
  serve
      ->add_option("--threads", options.threads,
                   "Request threads (default: the machine's cores); an open "
                   "connection holds none")
      ->capture_default_str()
      ->check(CLI::Range(1, 1024));
  serve
      ->add_option("--busy-poll", busyPoll,
                   "Microseconds a request thread out of work keeps polling for more before it sleeps, which "
                   "spares a busy server's clients the wake-ups (half of the threads at most at once); 0: "
                   "it sleeps at once")
      ->capture_default_str()
      ->check(CLI::Range(0, 10000));
  serve->add_option("--max-fields", options.maxFormFields, "Most fields in one form")
      ->capture_default_str()
      ->check(CLI::Range(8, 4096));
  // 1 << 20 is 1048576, so a limit between 1 KiB and 1 MiB is accepted.
  serve
      ->add_option("--max-form-bytes", options.maxBodyBytes,
                   "Largest form body, however it is framed; a larger one is answered 413 and not read")
      ->capture_default_str()
      ->check(CLI::Range(1024, 1 << 20));
  serve
      ->add_option("--max-head-bytes", options.maxHeadBytes,
                   "Largest request head (request line and header fields); a larger one is answered 431")
      ->capture_default_str()
      ->check(CLI::Range(1024, 1 << 20));
  serve->add_option("--head-timeout", headTimeout, "Seconds within which a request head must arrive whole")
      ->capture_default_str()
      ->check(CLI::Range(1, 300));
  serve->add_option("--body-timeout", bodyTimeout, "Seconds within which a form body must arrive whole")
      ->capture_default_str()
      ->check(CLI::Range(1, 300));
  serve
      ->add_option("--timeout", timeout,
                   "Seconds an idle keep-alive connection stays open, and the base of each reply's deadline")
      ->capture_default_str()
      ->check(CLI::Range(1, 300));
  serve
      ->add_option("--min-send-rate", options.minSendRate,
                   "Bytes per second a reply must go out at, after the timeout; a slower reader is cut off")
      ->capture_default_str()
      ->check(CLI::Range(1, 1 << 30));
  serve
      ->add_option("--max-connections-per-address", options.maxConnectionsPerAddress,
                   "Open connections one client address may hold; more are closed at once")
      ->capture_default_str()
      ->check(CLI::Range(1, 1 << 20));
  // Has no check, as any address may stand here; the word "off" is turned into an empty address
  // after parsing.
  serve
      ->add_option("--admin-bind", options.adminBind,
                   "Address of the operator's /metrics (Prometheus text) and the dashboard; off: none")
      ->capture_default_str();
  serve->add_option("--admin-port", options.adminPort,
                    "Port of /metrics and the dashboard; 0 picks a free one (the address is printed)")
      ->capture_default_str()
      ->check(CLI::Range(0, 65535));
  std::string adminTokenFile;
  // ExistingFile only looks whether the file is there. Whether it can be read and holds a token is
  // found out by AdminTokenDigest().
  serve
      ->add_option("--admin-token-file", adminTokenFile,
                   "File whose first line is the admin token that opens the dashboard on the admin address (HTTP "
                   "Basic, the token as the password); default: the environment variable KITSERVER_ADMIN_TOKEN; "
                   "without either the dashboard is off")
      ->check(CLI::ExistingFile);
  serve
      ->add_option("--stop-grace", stopGrace,
                   "Seconds the replies in progress have to finish on SIGTERM or SIGINT, after which they are cut")
      ->capture_default_str()
      ->check(CLI::Range(0, 300));
  serve
      ->add_option("--stale-after", staleLimit,
                   "Seconds the database may be out of reach before forms are answered with a server error instead "
                   "of replies from before the loss")
      ->capture_default_str()
      ->check(CLI::Range(0, 3600));
  serve
      ->add_option("--retention-days", retentionDays,
                   "Days the analytics events (served at analytics/collect) are kept beside the catalogue")
      ->capture_default_str()
      ->check(CLI::Range(1, 3650));
  serve->add_option("--access-log", accessLog, "Access log: - (standard output), off, or a file to append to")
      ->capture_default_str();

  std::string file;
  auto* import = app.add_subcommand(
      "import",
      "Replace the whole catalogue with FILE.json (projects, placements, identifiers, cross-promotion) "
      "and copy its creative files into the creatives folder.");
  import->add_option("FILE.json", file, "Catalogue file; creative files are read from its \"Files\" folder")
      ->required();
  import->add_option("--db", db, kDbHelp)->required();
  import->add_option("--creatives", creatives,
                     "Folder the creative files are copied to (default: the one of the last import, else "
                     "<db name>-creatives beside the database); serve uses it afterwards. PostgreSQL keeps the "
                     "files itself and uploads only those it lacks");

  std::string out;
  // Not named after its command as the others are, since `export` is a reserved word in C++.
  auto* exportCmd =
      app.add_subcommand("export",
                         "Write the stored catalogue as a catalogue file (signatures as digests only), its \"Files\" "
                         "naming the creatives folder, so that `import` reads it back as it stands.");
  exportCmd->add_option("--db", db, kDbHelp)->required();
  exportCmd->add_option("--out", out,
                        "Output file (default: standard output); with PostgreSQL required, and the creative "
                        "files are written to <out name>-files beside it");
  // Off unless asked for, so that an ordinary export carries no analytics secrets.
  bool withSecrets = false;
  exportCmd->add_flag("--with-secrets", withSecrets,
                      "Also write the projects' analytics secrets (a backup to import again; keep it private)");

  // Stays empty unless --project is given, which tells "no limit" apart from any project number.
  std::optional<std::int32_t> reportProject;
  // The checks run only on values given on the command line, so these defaults have to be valid by
  // themselves.
  std::string since = "7d", format = "table";
  auto* report = app.add_subcommand(
      "report", "Print the analytics figures per project and day: sessions, levels started, won and failed, and "
                "cross-promotion impressions, clicks and click-through rate per promoted game, format and creative.");
  report->add_option("--db", db, kDbHelp)->required();
  report->add_option("--project", reportProject, "Only this project");
  // A CLI11 check returns an empty string to accept and a message to refuse. "7d" passes;
  // PrintReport() then parses the same text again.
  report->add_option("--since", since, "How far back, whole days (UTC) from the first: Nd or Nh")
      ->capture_default_str()
      ->check([](const std::string& s) { return ParseSince(s) ? std::string() : "must be like 7d or 36h"; });
  report->add_option("--format", format, "table, csv or json")
      ->capture_default_str()
      ->check(CLI::IsMember({"table", "csv", "json"}));

  auto* migrate = app.add_subcommand(
      "migrate", "Upgrade the database to this kitserver's schema and print what was done (serve, import and "
                 "export do it too on first use); a database of a newer schema is refused, never written.");
  migrate->add_option("--db", db, kDbHelp)->required();

  // A word where the command goes that names none is a mistyped command.
  if (argc > 1 && argv[1][0] != '-') {
    // Built from the declared commands, so a new one appears in the message by itself: "serve,
    // import, export, report, migrate".
    std::string names;
    bool known = false;
    // The filter that accepts everything is needed: without one, get_subcommands() returns just
    // the commands already parsed, and before parsing there are none.
    for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
      names += (names.empty() ? "" : ", ") + sub->get_name();
      known = known || sub->get_name() == argv[1];
    }
    if (!known) {
      std::fprintf(stderr, "Unknown command \"%s\"; the commands are %s (see --help)\n", argv[1], names.c_str());
      return 2;
    }
  }
  // On a parse error, and for --help too, this macro prints the text and returns from main().
  // Below it the ranges and word lists have been checked.
  CLI11_PARSE(app, argc, argv);
  options.timeout = std::chrono::seconds(timeout);
  options.headTimeout = std::chrono::seconds(headTimeout);
  options.busyPoll = std::chrono::microseconds(busyPoll);
  options.stopGrace = std::chrono::seconds(stopGrace);
  options.staleLimit = std::chrono::seconds(staleLimit);
  // The longest period allowed, 3650 days, gives 87600 hours, which an int holds easily.
  options.retention = std::chrono::hours(24 * retentionDays);
  // An empty address is the form in which Serve() recognises that the admin side is off.
  if (options.adminBind == "off") options.adminBind.clear();
  options.bodyTimeout = std::chrono::seconds(bodyTimeout);
  options.region = regions.at(region);
  storageOptions.creativeCacheBytes = cacheMiB << 20;
  try {
    const StorageLocation location = ParseStorageLocation(db);
    // A command converts to true when it was the one parsed. Serve() is the only one to take
    // `options`, which is moved and must not be used afterwards.
    if (*serve)
      return Serve(location, storageOptions, std::move(options), creatives, region, accessLog, adminTokenFile);
    if (*import) return Import(file, location, creatives);
    if (*migrate) return Migrate(location);
    if (*report) return PrintReport(location, reportProject, since, format);
    // Needs no test: one command is required and the other four have been ruled out. A new command
    // needs its own line above this.
    return Export(location, out, withSecrets);
  } catch (const CatalogueError& e) {
    std::fprintf(stderr, "kitserver import: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kitserver: %s\n", e.what());
    return 1;
  }
}
