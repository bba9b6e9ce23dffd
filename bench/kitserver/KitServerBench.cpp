// The kit server against nginx on loopback, serving the demo catalogue: each
// of the five form paths against a static file holding the same reply bytes,
// and a 1 MB creative file against the same file, each with 16 concurrent
// keep-alive clients (wrk). Both servers run side by side, measured in turns,
// and each path's requests per second are a ratio to nginx's.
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
#include "kitserver/SqliteStorage.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace kitserver;

constexpr int kConnections = 16;
constexpr int kRounds = 2;               // turns per server
constexpr const char* kDuration = "2s";  // per turn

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
  bool allOk = false;
};

WrkResult Wrk(const std::string& url, const fs::path& script) {
  std::vector<std::string> args{"wrk", "-t4", "-c" + std::to_string(kConnections), "-d", kDuration};
  if (!script.empty()) args.insert(args.end(), {"-s", script.string()});
  args.push_back(url);
  std::string out = Capture(args);
  WrkResult r;
  std::smatch m;
  if (std::regex_search(out, m, std::regex(R"(Requests/sec:\s+([0-9.]+))"))) r.requestsPerSecond = std::stod(m[1]);
  r.allOk = r.requestsPerSecond > 0 && out.find("Non-2xx") == std::string::npos &&
            out.find("Socket errors") == std::string::npos;
  if (!r.allOk) std::fprintf(stderr, "wrk %s:\n%s\n", url.c_str(), out.c_str());
  return r;
}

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
    storage = std::make_unique<SqliteStorage>(dir / "kit.db");
    storage->ReplaceCatalogue(demo.catalogue);

    std::string video(1 << 20, '\0');
    std::mt19937 gen(7);
    for (char& c : video) c = static_cast<char>(gen());
    Write(dir / "creatives/1/bench-1mb.mp4", video);
    Write(dir / "www/veltoads/ads/1/bench-1mb.mp4", video);

    accessLog = std::fopen((dir / "kitserver-access.log").c_str(), "w");
    ServerOptions options;
    options.port = 0;
    options.creatives = dir / "creatives";
    options.accessLog = [this](std::string_view line) {
      std::fprintf(accessLog, "%.*s\n", static_cast<int>(line.size()), line.data());
    };
    server = std::make_unique<KitServer>(*storage, options);
    kitPort = server->Bind();
    thread = std::thread([this] { server->Run(); });

    std::ifstream in(fs::path(SR_BENCH_ASSETS_DIR) / "Resources/VeltoInteractive/DaviRozIda/DAZSettings.json");
    const std::string signature = "&Signature=" + httplib::detail::encode_query_param(
                                                      nlohmann::json::parse(in)["UserSignature"].get<std::string>());
    httplib::Client client("127.0.0.1", kitPort);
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
    server->Stop();
    thread.join();
    std::fclose(accessLog);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  std::string KitUrl(const std::string& path) const { return fmt::format("http://127.0.0.1:{}{}", kitPort, path); }
  std::string NginxUrl(const std::string& path) const { return fmt::format("http://127.0.0.1:{}{}", nginxPort, path); }
  fs::path PostScript(const std::string& path) const { return dir / (path.substr(path.rfind('/') + 1) + ".lua"); }
  bool Ready() const { return replies && nginx > 0; }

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
  bool replies = false;  // every path answered, its reply written for nginx
  std::unique_ptr<SqliteStorage> storage;
  std::unique_ptr<KitServer> server;
  std::thread thread;
  std::FILE* accessLog = nullptr;
  int kitPort = 0;
  int nginxPort = 0;
  pid_t nginx = -1;
};

Bench& Shared() {
  static Bench bench;
  return bench;
}

// Both servers in turns; the best turn of each counts, so that a passing
// disturbance on the machine does not decide the ratio.
void Compare(benchmark::State& state, const std::string& path, bool post, double target) {
  Bench& bench = Shared();
  if (!bench.Ready()) state.SkipWithError("the kit server or nginx did not start (are wrk and nginx installed?)");
  double kit = 0, nginx = 0;
  bool ok = bench.Ready();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; ok && round < kRounds; ++round) {
      WrkResult n = Wrk(bench.NginxUrl(path), {});
      WrkResult k = Wrk(bench.KitUrl(path), post ? bench.PostScript(path) : fs::path());
      ok = n.allOk && k.allOk;
      nginx = std::max(nginx, n.requestsPerSecond);
      kit = std::max(kit, k.requestsPerSecond);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["kitserver_rps"] = kit;
  state.counters["nginx_rps"] = nginx;
  if (!ok) state.SkipWithError("some requests failed");
  benchresults::Record("6. kit server / nginx req/s, " + path, ok && nginx > 0 ? kit / nginx : 0, "",
                       benchresults::Bound::AtLeast, target);
}

// The form paths answer from the database what nginx reads from a file.
void BM_FormPath(benchmark::State& state, const std::string& path) { Compare(state, path, true, 0.5); }
void BM_CreativeFile1MB(benchmark::State& state) { Compare(state, "/veltoads/ads/1/bench-1mb.mp4", false, 0.7); }

BENCHMARK_CAPTURE(BM_FormPath, project, "/daz/fetchproject.php")->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_FormPath, placements, "/daz/fetchadplacements.php")->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_FormPath, identifiers, "/em/fetchServerAdIds.php")->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_FormPath, promotions, "/veltoads/scripts/fetchcpproject.php")->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_FormPath, creatives, "/veltoads/scripts/fetchcpadurl.php")->Iterations(1)->UseManualTime();
BENCHMARK(BM_CreativeFile1MB)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
