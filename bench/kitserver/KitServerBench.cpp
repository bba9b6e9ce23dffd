// The kit server against nginx on loopback, serving the demo catalogue: each
// of the five form paths against a static file holding the same reply bytes,
// and a 1 MB creative file against the same file, with 16 and with 256
// concurrent keep-alive clients (wrk). Both servers run side by side,
// measured in turns, and each path's requests per second and 99th percentile
// latency are a ratio to nginx's. Then the kit server holding 10,000 idle
// connections, and the kit server on PostgreSQL: against itself on SQLite,
// and three instances on one database against one.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <thread>

#include "bench/common/Results.h"
#include "kitserver/Catalogue.h"
#include "kitserver/KitServer.h"
#include "kitserver/PostgresStorage.h"
#include "kitserver/SqliteStorage.h"
#include "tests/kitserver/Postgres.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace kitserver;

constexpr int kRounds = 5;               // turns per server
constexpr const char* kDuration = "2s";  // per turn
constexpr int kIdleConnections = 10000;
// Each idle connection comes from one of these loopback addresses, so that
// none holds more than the server lets one address open.
constexpr int kIdleAddresses = 50;
// Each of the instances on one database, and its wrk, get this many threads:
// three of them side by side keep six threads busy, which fit on 8 cores.
constexpr int kInstanceThreads = 1;

int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Runs a program to its end and returns what it printed.
std::string Capture(std::vector<std::string> args) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  if (rc == 0) ::waitpid(pid, nullptr, 0);
  return out;
}

struct WrkResult {
  double requestsPerSecond = 0;
  double p99Ms = 0;
  bool allOk = false;
};

struct Load {
  int threads = 4;
  int connections = 16;
};

WrkResult Wrk(const std::string& url, const fs::path& script, Load load) {
  std::vector<std::string> args{
      "wrk",      "-t" + std::to_string(load.threads), "-c" + std::to_string(load.connections), "-d", kDuration,
      "--latency"};
  if (!script.empty()) args.insert(args.end(), {"-s", script.string()});
  args.push_back(url);
  std::string out = Capture(args);
  WrkResult r;
  std::smatch m;
  if (std::regex_search(out, m, std::regex(R"(Requests/sec:\s+([0-9.]+))"))) r.requestsPerSecond = std::stod(m[1]);
  if (std::regex_search(out, m, std::regex(R"(\n\s*99%\s+([0-9.]+)(us|ms|s)\b)")))
    r.p99Ms = std::stod(m[1]) * (m[2] == "us" ? 0.001 : m[2] == "s" ? 1000 : 1);
  r.allOk = r.requestsPerSecond > 0 && out.find("Non-2xx") == std::string::npos &&
            out.find("Socket errors") == std::string::npos;
  if (!r.allOk) std::fprintf(stderr, "wrk %s:\n%s\n", url.c_str(), out.c_str());
  return r;
}

// A kit server on its own thread, on a free loopback port.
class Instance {
 public:
  Instance(Storage& storage, ServerOptions options) : server(storage, std::move(options)) {
    port = server.Bind();
    thread = std::thread([this] { server.Run(); });
  }
  ~Instance() {
    server.Stop();
    thread.join();
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  std::string Url(const std::string& path) const { return fmt::format("http://127.0.0.1:{}{}", port, path); }
  int Port() const { return port; }
  int AdminPort() const { return server.AdminPort(); }

 private:
  KitServer server;
  int port = 0;
  std::thread thread;
};

// A kit server with the demo catalogue and a 1 MB creative, and nginx serving the
// same bytes as static files, both on free loopback ports.
class Bench {
 public:
  Bench() {
    char pattern[] = "/tmp/kitserver-bench-XXXXXX";
    dir = ::mkdtemp(pattern);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);

    CatalogueFile demo = ReadCatalogueFile(fs::path(SR_BENCH_ASSETS_DIR) / "demo-catalogue/catalogue.json");
    CopyCreativeFiles(demo.catalogue, demo.filesFolder, dir / "creatives");
    demo.catalogue.projects.front().creatives.push_back({AdTypes::VIDEO, "1/bench-1mb.mp4"});
    catalogue = demo.catalogue;
    storage = std::make_unique<SqliteStorage>(dir / "kit.db");
    storage->ReplaceCatalogue(catalogue);

    std::string video(1 << 20, '\0');
    std::mt19937 gen(7);
    for (char& c : video) c = static_cast<char>(gen());
    Write(dir / "creatives/1/bench-1mb.mp4", video);
    Write(dir / "www/veltoads/ads/1/bench-1mb.mp4", video);

    accessLog = std::fopen((dir / "kitserver-access.log").c_str(), "w");
    kit = std::make_unique<Instance>(*storage, Options());

    std::ifstream in(fs::path(SR_BENCH_ASSETS_DIR) / "Resources/VeltoInteractive/DaviRozIda/DAZSettings.json");
    const std::string signature = "&Signature=" + httplib::detail::encode_query_param(
                                                      nlohmann::json::parse(in)["UserSignature"].get<std::string>());
    httplib::Client client("127.0.0.1", kit->Port());
    for (auto& [path, form] : forms) {
      form += signature;
      auto res = client.Post(path, form, "application/x-www-form-urlencoded");
      if (!res || res->status != 200 || res->body.find("Invalid") != std::string::npos) return;
      Write(dir / ("www" + path), res->body);
      Write(dir / (path.substr(path.rfind('/') + 1) + ".lua"),
            "wrk.method = \"POST\"\nwrk.body = \"" + form +
                "\"\nwrk.headers[\"Content-Type\"] = \"application/x-www-form-urlencoded\"\n");
    }
    replies = true;
    StartNginx();
  }

  ~Bench() {
    if (nginx > 0) {
      ::kill(nginx, SIGTERM);
      ::waitpid(nginx, nullptr, 0);
    }
    kit.reset();
    std::fclose(accessLog);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // The options of every kit server here: `serve`'s defaults, an admin
  // address, and an access log in a file.
  ServerOptions Options() {
    ServerOptions options;
    options.port = 0;
    options.adminBind = "127.0.0.1";
    options.creatives = dir / "creatives";
    options.accessLog = [this](std::string_view lines) { std::fwrite(lines.data(), 1, lines.size(), accessLog); };
    return options;
  }

  const Instance& Kit() const { return *kit; }
  std::string NginxUrl(const std::string& path) const { return fmt::format("http://127.0.0.1:{}{}", nginxPort, path); }
  fs::path PostScript(const std::string& path) const { return dir / (path.substr(path.rfind('/') + 1) + ".lua"); }
  bool Ready() const { return replies && nginx > 0; }
  const Catalogue& DemoCatalogue() const { return catalogue; }
  fs::path Folder() const { return dir; }

  // The form of each path, as the game sends it (less the signature).
  std::map<std::string, std::string> forms{
      {"/daz/fetchproject.php", "ProjectId=1&Version=0.1.0&Platform=Google"},
      {"/daz/fetchadplacements.php", "ProjectId=1&Platform=Google"},
      {"/em/fetchServerAdIds.php", "ProjectId=1&Platform=Google"},
      {"/veltoads/scripts/fetchcpproject.php", "ProjectId=1&Platform=Google&Brand=ZazuriDavuz&Category=Action"},
      {"/veltoads/scripts/fetchcpadurl.php",
       "ProjectId1=2&ProjectId2=3&ProjectId3=4&ProjectId4=5&Platform=Google&Count=4"}};

 private:
  void StartNginx() {
    nginxPort = FreePort();
    std::string conf = fmt::format(R"(
{user}
worker_processes auto;
daemon off;
pid {dir}/nginx.pid;
error_log {dir}/nginx-error.log;
events {{ worker_connections 1024; }}
http {{
  access_log {dir}/nginx-access.log;
  client_body_temp_path {dir}/tmp-body;
  proxy_temp_path {dir}/tmp-proxy;
  fastcgi_temp_path {dir}/tmp-fastcgi;
  uwsgi_temp_path {dir}/tmp-uwsgi;
  scgi_temp_path {dir}/tmp-scgi;
  sendfile on;
  tcp_nopush on;
  types {{ video/mp4 mp4; }}
  default_type text/plain;
  server {{
    listen 127.0.0.1:{port};
    root {dir}/www;
  }}
}}
)",
                                   fmt::arg("user", ::geteuid() == 0 ? "user root;" : ""),
                                   fmt::arg("dir", dir.string()), fmt::arg("port", nginxPort));
    Write(dir / "nginx.conf", conf);
    std::vector<std::string> args{"nginx", "-p", dir.string(), "-c", (dir / "nginx.conf").string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const char* paths[] = {"/usr/sbin/nginx", "/usr/local/sbin/nginx"};
    for (const char* path : paths)
      if (fs::exists(path) && posix_spawn(&nginx, path, nullptr, nullptr, argv.data(), environ) == 0) break;
    // Wait until it answers.
    httplib::Client client("127.0.0.1", nginxPort);
    for (int i = 0; i < 100; ++i) {
      if (auto res = client.Get("/daz/fetchproject.php"); res && res->status == 200) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::fprintf(stderr, "nginx did not start; see %s/nginx-error.log\n", dir.c_str());
  }

  fs::path dir;
  Catalogue catalogue;
  bool replies = false;  // every path answered, its reply written for nginx
  std::unique_ptr<SqliteStorage> storage;
  std::FILE* accessLog = nullptr;
  std::unique_ptr<Instance> kit;
  int nginxPort = 0;
  pid_t nginx = -1;
};

Bench& Shared() {
  static Bench bench;
  return bench;
}

// Both servers in turns; the best turn of each counts, so that a passing
// disturbance on the machine does not decide the ratio: requests per second,
// and at 256 clients the 99th percentile latency of forms.
void Compare(benchmark::State& state, const std::string& path, bool post, int connections, double target) {
  Bench& bench = Shared();
  if (!bench.Ready()) state.SkipWithError("the kit server or nginx did not start (are wrk and nginx installed?)");
  double kit = 0, nginx = 0, kitP99 = 0, nginxP99 = 0;
  bool ok = bench.Ready();
  const Load load{4, connections};
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; ok && round < kRounds; ++round) {
      WrkResult n = Wrk(bench.NginxUrl(path), {}, load);
      WrkResult k = Wrk(bench.Kit().Url(path), post ? bench.PostScript(path) : fs::path(), load);
      ok = n.allOk && k.allOk;
      nginx = std::max(nginx, n.requestsPerSecond);
      kit = std::max(kit, k.requestsPerSecond);
      nginxP99 = round == 0 ? n.p99Ms : std::min(nginxP99, n.p99Ms);
      kitP99 = round == 0 ? k.p99Ms : std::min(kitP99, k.p99Ms);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["kitserver_rps"] = kit;
  state.counters["nginx_rps"] = nginx;
  state.counters["kitserver_p99_ms"] = kitP99;
  state.counters["nginx_p99_ms"] = nginxP99;
  if (!ok) state.SkipWithError("some requests failed");
  benchresults::Record(fmt::format("6. kit server / nginx req/s, -c{}, {}", connections, path),
                       ok && nginx > 0 ? kit / nginx : 0, "", benchresults::Bound::AtLeast, target);
  if (post && connections >= 256)
    benchresults::Record(fmt::format("6. kit server / nginx p99 latency, -c{}, {}", connections, path),
                         ok && nginxP99 > 0 ? kitP99 / nginxP99 : 1e9, "", benchresults::Bound::AtMost, 1.5);
}

// The form paths answer from the database what nginx reads from a file.
void BM_FormPath(benchmark::State& state, const std::string& path) { Compare(state, path, true, 16, 1.0); }
void BM_FormPath256(benchmark::State& state, const std::string& path) { Compare(state, path, true, 256, 1.0); }
void BM_CreativeFile1MB(benchmark::State& state) { Compare(state, "/veltoads/ads/1/bench-1mb.mp4", false, 16, 0.9); }

// A number the admin address's /metrics tells; -1 when it does not answer.
double Metric(int adminPort, const std::string& name) {
  httplib::Client client("127.0.0.1", adminPort);
  auto res = client.Get("/metrics");
  if (!res || res->status != 200) return -1;
  std::smatch m;
  if (!std::regex_search(res->body, m, std::regex("\n" + name + " ([0-9.e+]+)"))) return -1;
  return std::stod(m[1]);
}

std::size_t ResidentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6)) * 1024;
  return 0;
}

// Another process holds the idle connections (this one holds the server's
// ends): each sends nothing, as a client that connected and went quiet.
const char* const kIdleClients = R"(
import socket, sys
count, addresses, port = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
held = []
for i in range(count):
    s = socket.socket()
    s.bind(("127.0.0.%d" % (2 + i % addresses), 0))
    s.connect(("127.0.0.1", port))
    held.append(s)
print(len(held), flush=True)
sys.stdin.read()
)";

// While 10,000 connections sit idle: a form is still answered, and the
// process's resident memory (the server's, and the benchmark's little) stays
// small.
void BM_IdleConnections(benchmark::State& state) {
  Bench& bench = Shared();
  if (!bench.Ready()) state.SkipWithError("the kit server or nginx did not start (are wrk and nginx installed?)");
  bool answered = false;
  double open = 0, residentMb = 0;
  for (auto _ : state) {
    if (!bench.Ready()) break;
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) break;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::vector<std::string> args{"python3",
                                  "-c",
                                  kIdleClients,
                                  std::to_string(kIdleConnections),
                                  std::to_string(kIdleAddresses),
                                  std::to_string(bench.Kit().Port())};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    char line[32] = {};
    const bool connected =
        rc == 0 && ::read(fromChild[0], line, sizeof line - 1) > 0 && std::atoi(line) == kIdleConnections;
    if (connected) {
      // Until the server has taken them all in.
      for (int i = 0;
           i < 100 && (open = Metric(bench.Kit().AdminPort(), "kitserver_open_connections")) < kIdleConnections; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      httplib::Client client("127.0.0.1", bench.Kit().Port());
      client.set_read_timeout(std::chrono::seconds(2));
      const auto& [path, form] = *bench.forms.begin();
      auto res = client.Post(path, form, "application/x-www-form-urlencoded");
      answered = res && res->status == 200;
      residentMb = static_cast<double>(ResidentBytes()) / (1 << 20);
    } else {
      std::fprintf(stderr, "could not open %d connections: %s\n", kIdleConnections, line);
    }
    ::close(toChild[1]);
    ::close(fromChild[0]);
    if (rc == 0) ::waitpid(pid, nullptr, 0);
  }
  state.counters["open"] = open;
  state.counters["resident_mb"] = residentMb;
  benchresults::Record("6. kit server with 10,000 idle connections: a form answered", answered ? 1 : 0, "",
                       benchresults::Bound::AtLeast, 1);
  benchresults::Record("6. kit server with 10,000 idle connections: resident memory",
                       answered && open >= kIdleConnections ? residentMb : 1e9, "MB", benchresults::Bound::AtMost, 200);
}

// The demo catalogue in a database of a PostgreSQL server of the
// benchmark's own; empty when none could be started.
const std::string& PostgresDatabase() {
  static const std::string conninfo = [] {
    try {
      std::string database = test::PostgresServer::Get().NewDatabase();
      PostgresStorage(database).ReplaceCatalogue(Shared().DemoCatalogue());
      return database;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "no PostgreSQL: %s\n", e.what());
      return std::string();
    }
  }();
  return conninfo;
}

// One instance on PostgreSQL against the same instance on SQLite: the reply
// cache keeps the database out of the form paths.
void BM_PostgresForm(benchmark::State& state, const std::string& path) {
  Bench& bench = Shared();
  const std::string& database = PostgresDatabase();
  if (!bench.Ready() || database.empty()) state.SkipWithError("the kit server, nginx or PostgreSQL did not start");
  double sqlite = 0, postgres = 0;
  bool ok = bench.Ready() && !database.empty();
  for (auto _ : state) {
    if (!ok) break;
    PostgresStorage storage(database);
    Instance kit(storage, bench.Options());
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; ok && round < kRounds; ++round) {
      WrkResult s = Wrk(bench.Kit().Url(path), bench.PostScript(path), {});
      WrkResult p = Wrk(kit.Url(path), bench.PostScript(path), {});
      ok = s.allOk && p.allOk;
      sqlite = std::max(sqlite, s.requestsPerSecond);
      postgres = std::max(postgres, p.requestsPerSecond);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["sqlite_rps"] = sqlite;
  state.counters["postgres_rps"] = postgres;
  if (!ok) state.SkipWithError("some requests failed");
  benchresults::Record("6. kit server on PostgreSQL / on SQLite req/s, " + path,
                       ok && sqlite > 0 ? postgres / sqlite : 0, "", benchresults::Bound::AtLeast, 0.9);
}

// Three instances on one database, each with its own wrk, against one alone;
// each instance and its wrk have the same few threads, so that three fit on
// the machine side by side.
void BM_PostgresInstances(benchmark::State& state) {
  Bench& bench = Shared();
  const std::string& database = PostgresDatabase();
  const unsigned cores = std::thread::hardware_concurrency();
  if (!bench.Ready() || database.empty()) state.SkipWithError("the kit server, nginx or PostgreSQL did not start");
  if (cores < 8) {
    std::printf("three kit servers on one PostgreSQL: skipped, this machine has %u cores (fewer than 8)\n", cores);
    state.SkipWithError("fewer than 8 cores");
    return;
  }
  const std::string path = "/daz/fetchproject.php";
  const Load load{kInstanceThreads, 16};
  double one = 0, three = 0;
  bool ok = bench.Ready() && !database.empty();
  for (auto _ : state) {
    if (!ok) break;
    std::vector<std::unique_ptr<PostgresStorage>> storages;
    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < 3; ++i) {
      storages.push_back(std::make_unique<PostgresStorage>(database));
      ServerOptions options = bench.Options();
      options.threads = kInstanceThreads;
      instances.push_back(std::make_unique<Instance>(*storages.back(), std::move(options)));
    }
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; ok && round < kRounds; ++round) {
      WrkResult alone = Wrk(instances.front()->Url(path), bench.PostScript(path), load);
      std::array<WrkResult, 3> side;
      std::vector<std::thread> drivers;
      for (std::size_t i = 0; i < side.size(); ++i)
        drivers.emplace_back([&, i] { side[i] = Wrk(instances[i]->Url(path), bench.PostScript(path), load); });
      for (std::thread& t : drivers) t.join();
      ok = alone.allOk && std::all_of(side.begin(), side.end(), [](const WrkResult& r) { return r.allOk; });
      one = std::max(one, alone.requestsPerSecond);
      double total = 0;
      for (const WrkResult& r : side) total += r.requestsPerSecond;
      three = std::max(three, total);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["one_rps"] = one;
  state.counters["three_rps"] = three;
  if (!ok) state.SkipWithError("some requests failed");
  benchresults::Record(fmt::format("6. three kit servers on one PostgreSQL / one, req/s, {} cores", cores),
                       ok && one > 0 ? three / one : 0, "", benchresults::Bound::AtLeast, 2.5);
}

BENCHMARK_CAPTURE(BM_FormPath, project, "/daz/fetchproject.php")->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_FormPath, placements, "/daz/fetchadplacements.php")->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_FormPath, identifiers, "/em/fetchServerAdIds.php")->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_FormPath, promotions, "/veltoads/scripts/fetchcpproject.php")->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_FormPath, creatives, "/veltoads/scripts/fetchcpadurl.php")->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_FormPath256, project, "/daz/fetchproject.php")->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_FormPath256, placements, "/daz/fetchadplacements.php")->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_FormPath256, identifiers, "/em/fetchServerAdIds.php")->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_FormPath256, promotions, "/veltoads/scripts/fetchcpproject.php")->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_FormPath256, creatives, "/veltoads/scripts/fetchcpadurl.php")->Iterations(1)->UseManualTime();
BENCHMARK(BM_CreativeFile1MB)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleConnections)->Iterations(1);
BENCHMARK_CAPTURE(BM_PostgresForm, project, "/daz/fetchproject.php")->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_PostgresForm, placements, "/daz/fetchadplacements.php")->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_PostgresForm, identifiers, "/em/fetchServerAdIds.php")->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_PostgresForm, promotions, "/veltoads/scripts/fetchcpproject.php")->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_PostgresForm, creatives, "/veltoads/scripts/fetchcpadurl.php")->Iterations(1)->UseManualTime();
BENCHMARK(BM_PostgresInstances)->Iterations(1)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
