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
  std::string bind = options.bind, adminBind = options.adminBind;
  fs::path creativesFolder = options.creatives;
  KitServer server(storage, std::move(options));
  int port = server.Bind();
  auto host = [](const std::string& address) {
    return address.find(':') == std::string::npos ? address : "[" + address + "]";  // an IPv6 address
  };
  std::printf("kitserver listening on http://%s:%d/\n", host(bind).c_str(), port);
  if (server.AdminPort() >= 0)
    std::printf("kitserver metrics on http://%s:%d/metrics\n", host(adminBind).c_str(), server.AdminPort());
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

int Export(const fs::path& db, const std::string& out) {
  SqliteStorage storage(db);
  // Naming the creatives folder lets the export be imported elsewhere as it stands.
  std::string json = CatalogueToJson(storage.ReadCatalogue(), CreativesFolder(storage, db, ""));
  if (out.empty() || out == "-") {
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
  }
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file << json;
  if (!file.flush()) throw std::runtime_error(fmt::format("cannot write {}", out));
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
  int headTimeout = static_cast<int>(options.headTimeout.count());
  int stopGrace = static_cast<int>(options.stopGrace.count());
  options.adminBind = "127.0.0.1";
  int bodyTimeout = static_cast<int>(options.bodyTimeout.count());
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
  serve->add_flag("--reuse-port", options.reusePort,
                  "Share the port with other servers started with this flag too (each takes part of the "
                  "connections); without it a port in use is refused");
  serve
      ->add_option("--threads", options.threads,
                   "Request threads (default: the machine's cores); an open "
                   "connection holds none")
      ->capture_default_str()
      ->check(CLI::Range(1, 1024));
  serve->add_option("--max-fields", options.maxFormFields, "Most fields in one form")
      ->capture_default_str()
      ->check(CLI::Range(8, 4096));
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
  serve
      ->add_option("--admin-bind", options.adminBind, "Address of the operator's /metrics (Prometheus text); off: none")
      ->capture_default_str();
  serve->add_option("--admin-port", options.adminPort, "Port of /metrics; 0 picks a free one (the address is printed)")
      ->capture_default_str()
      ->check(CLI::Range(0, 65535));
  serve
      ->add_option("--stop-grace", stopGrace,
                   "Seconds the replies in progress have to finish on SIGTERM or SIGINT, after which they are cut")
      ->capture_default_str()
      ->check(CLI::Range(0, 300));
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

  CLI11_PARSE(app, argc, argv);
  options.timeout = std::chrono::seconds(timeout);
  options.headTimeout = std::chrono::seconds(headTimeout);
  options.stopGrace = std::chrono::seconds(stopGrace);
  if (options.adminBind == "off") options.adminBind.clear();
  options.bodyTimeout = std::chrono::seconds(bodyTimeout);
  options.region = regions.at(region);
  try {
    if (*serve) return Serve(db, std::move(options), creatives, region, accessLog);
    if (*import) return Import(file, db, creatives);
    return Export(db, out);
  } catch (const CatalogueError& e) {
    std::fprintf(stderr, "kitserver import: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kitserver: %s\n", e.what());
    return 1;
  }
}
