// kitserver: the publisher back end the game talks to, and its admin commands.
#include <fmt/format.h>
#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>

#include "kitserver/Catalogue.h"
#include "kitserver/KitServer.h"
#include "kitserver/Report.h"
#include "kitserver/SqliteEventStore.h"
#include "kitserver/SqliteStorage.h"

namespace fs = std::filesystem;
using namespace kitserver;

namespace {

constexpr const char* kCreativesSetting = "creatives";

// The creatives folder: the option, else the one the last import used, else
// a folder beside the database.
fs::path CreativesFolder(Storage& storage, const fs::path& db, const std::string& option) {
  if (!option.empty()) return fs::absolute(option);
  if (auto stored = storage.Setting(kCreativesSetting)) return *stored;
  return fs::absolute(db).parent_path() / (db.stem().string() + "-creatives");
}

int Serve(const fs::path& db, ServerOptions options, const std::string& creatives, const std::string& region,
          const std::string& accessLog) {
  // Signals are taken by one thread, which stops the server cleanly; every
  // other thread (the request pool too) inherits the blocked mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  SqliteStorage storage(db);
  options.creatives = CreativesFolder(storage, db, creatives);
  if (!fs::is_directory(options.creatives))
    std::fprintf(stderr, "kitserver: the creatives folder %s does not exist; no creative file will be found\n",
                 options.creatives.c_str());
  std::FILE* log = nullptr;
  if (accessLog == "-") {
    log = stdout;
  } else if (accessLog != "off") {
    log = std::fopen(accessLog.c_str(), "a");
    if (!log) throw std::runtime_error(fmt::format("cannot open the access log {}", accessLog));
  }
  if (log) {
    std::setvbuf(log, nullptr, _IOLBF, 1 << 16);
    options.accessLog = [log](std::string_view line) {
      std::fprintf(log, "%.*s\n", static_cast<int>(line.size()), line.data());
    };
  }
  std::string bind = options.bind;
  fs::path creativesFolder = options.creatives;
  KitServer server(storage, std::move(options));
  int port = server.Bind();
  std::string host = bind.find(':') == std::string::npos ? bind : "[" + bind + "]";  // an IPv6 address
  std::printf("kitserver listening on http://%s:%d/\n", host.c_str(), port);
  std::printf("kitserver: database %s, creatives from %s, region answer %s\n", db.c_str(), creativesFolder.c_str(),
              region.c_str());
  std::fflush(stdout);

  std::thread([&server, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::printf("kitserver stopping (%s)\n", signal == SIGTERM ? "SIGTERM" : "SIGINT");
    std::fflush(stdout);
    server.Stop();
  }).detach();
  server.Run();
  std::printf("kitserver stopped\n");
  std::fflush(stdout);
  if (log && log != stdout) std::fclose(log);
  return 0;
}

int Import(const fs::path& file, const fs::path& db, const std::string& creativesOption) {
  CatalogueFile catalogue = ReadCatalogueFile(file);
  SqliteStorage storage(db);
  fs::path creatives = CreativesFolder(storage, db, creativesOption);
  CopyCreativeFiles(catalogue.catalogue, catalogue.filesFolder, creatives);
  storage.ReplaceCatalogue(catalogue.catalogue);
  storage.SetSetting(kCreativesSetting, creatives.string());
  std::size_t files = 0;
  for (const Project& p : catalogue.catalogue.projects) files += p.creatives.size();
  std::printf("kitserver: imported %zu projects and %zu creative files into %s (creatives in %s)\n",
              catalogue.catalogue.projects.size(), files, db.c_str(), creatives.c_str());
  return 0;
}

int Export(const fs::path& db, const std::string& out, bool withSecrets) {
  SqliteStorage storage(db);
  // Naming the creatives folder lets the export be imported elsewhere as it stands.
  std::string json = CatalogueToJson(storage.ReadCatalogue(), CreativesFolder(storage, db, ""), withSecrets);
  if (out.empty() || out == "-") {
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
  }
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file << json;
  if (!file.flush()) throw std::runtime_error(fmt::format("cannot write {}", out));
  return 0;
}

int PrintReport(const fs::path& db, std::optional<std::int32_t> project, const std::string& since,
                const std::string& format) {
  SqliteStorage storage(db);  // brings the file to the current schema
  SqliteEventStore events(db);
  const auto from = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now() - *ParseSince(since));
  const Report report = events.Figures(
      {project, std::chrono::duration_cast<std::chrono::milliseconds>(from.time_since_epoch()).count()});
  const std::string text = FormatReport(
      report, format == "json" ? ReportFormat::Json : format == "csv" ? ReportFormat::Csv : ReportFormat::Table);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "kitserver: the publisher back end of the game kit (project switches, placement tables, mediation "
      "identifiers, cross-promotion catalogue and creative files), stored in SQLite."};
  app.require_subcommand(1);

  std::string db;
  std::string creatives;

  ServerOptions options;
  std::string accessLog = "-";
  int timeout = static_cast<int>(options.timeout.count());
  auto* serve = app.add_subcommand("serve", "Answer the game's requests over HTTP until SIGTERM or SIGINT.");
  serve->add_option("--db", db, "SQLite database file (created with its schema when missing)")->required();
  serve->add_option("--bind", options.bind, "Address to listen on")->capture_default_str();
  serve->add_option("--port", options.port, "Port to listen on; 0 picks a free one (the address is printed)")
      ->capture_default_str()
      ->check(CLI::Range(0, 65535));
  serve->add_option("--creatives", creatives,
                    "Folder of the creative files served under veltoads/ads/ (default: the folder of the last "
                    "import, else <db name>-creatives beside the database)");
  const std::map<std::string, RegionAnswer> regions{
      {"eea", RegionAnswer::InEEA}, {"outside", RegionAnswer::OutsideEEA}, {"unavailable", RegionAnswer::Unavailable}};
  std::string region = "outside";
  serve
      ->add_option("--region", region,
                   "Answer of the consent region query at /getconfig/pubvendors: eea, outside or unavailable (503)")
      ->capture_default_str()
      ->check(CLI::IsMember({"eea", "outside", "unavailable"}));
  serve->add_option("--threads", options.threads, "Request threads (each open keep-alive connection holds one)")
      ->capture_default_str()
      ->check(CLI::Range(1, 1024));
  serve->add_option("--max-fields", options.maxFormFields, "Most fields in one form")
      ->capture_default_str()
      ->check(CLI::Range(8, 4096));
  serve->add_option("--timeout", timeout, "Seconds a client may take to send or receive, and idle keep-alive")
      ->capture_default_str()
      ->check(CLI::Range(1, 300));
  serve->add_option("--access-log", accessLog, "Access log: - (standard output), off, or a file to append to")
      ->capture_default_str();

  std::string file;
  auto* import = app.add_subcommand(
      "import",
      "Replace the whole catalogue with FILE.json (projects, placements, identifiers, cross-promotion) "
      "and copy its creative files into the creatives folder.");
  import->add_option("FILE.json", file, "Catalogue file; creative files are read from its \"Files\" folder")
      ->required();
  import->add_option("--db", db, "SQLite database file (created when missing)")->required();
  import->add_option("--creatives", creatives,
                     "Folder the creative files are copied to (default: the one of the last import, else "
                     "<db name>-creatives beside the database); serve uses it afterwards");

  std::string out;
  auto* exportCmd =
      app.add_subcommand("export",
                         "Write the stored catalogue as a catalogue file (signatures as digests only), its \"Files\" "
                         "naming the creatives folder, so that `import` reads it back as it stands.");
  exportCmd->add_option("--db", db, "SQLite database file")->required()->check(CLI::ExistingFile);
  exportCmd->add_option("--out", out, "Output file (default: standard output)");
  bool withSecrets = false;
  exportCmd->add_flag("--with-secrets", withSecrets,
                      "Also write the projects' analytics secrets (a backup to import again; keep it private)");

  std::optional<std::int32_t> reportProject;
  std::string since = "7d", format = "table";
  auto* report = app.add_subcommand(
      "report", "Print the analytics figures per project and day: sessions, levels started, won and failed, and "
                "cross-promotion impressions, clicks and click-through rate per promoted game, format and creative.");
  report->add_option("--db", db, "SQLite database file")->required()->check(CLI::ExistingFile);
  report->add_option("--project", reportProject, "Only this project");
  report->add_option("--since", since, "How far back, whole days (UTC) from the first: Nd or Nh")
      ->capture_default_str()
      ->check([](const std::string& s) { return ParseSince(s) ? std::string() : "must be like 7d or 36h"; });
  report->add_option("--format", format, "table, csv or json")
      ->capture_default_str()
      ->check(CLI::IsMember({"table", "csv", "json"}));

  CLI11_PARSE(app, argc, argv);
  options.timeout = std::chrono::seconds(timeout);
  options.region = regions.at(region);
  try {
    if (*serve) return Serve(db, std::move(options), creatives, region, accessLog);
    if (*import) return Import(file, db, creatives);
    if (*report) return PrintReport(db, reportProject, since, format);
    return Export(db, out, withSecrets);
  } catch (const CatalogueError& e) {
    std::fprintf(stderr, "kitserver import: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kitserver: %s\n", e.what());
    return 1;
  }
}
