// The kit server against nginx on loopback: the project record endpoint
// against a static file holding the same reply bytes, and a 1 MB creative
// file against the same file, each with 16 concurrent keep-alive clients
// (wrk). Both servers run side by side, measured in turns, and each pair is
// printed as a ratio to its target.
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
#include <random>
#include <regex>
#include <thread>

#include "kitserver/KitServer.h"
#include "kitserver/Signature.h"
#include "kitserver/SqliteStorage.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace kitserver;

constexpr int kConnections = 16;
constexpr int kRounds = 3;               // turns per server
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

// A kit server with one project and a 1 MB creative, and nginx serving the
// same bytes as static files, both on free loopback ports.
class Bench {
 public:
  Bench() {
    char pattern[] = "/tmp/kitserver-bench-XXXXXX";
    dir = ::mkdtemp(pattern);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);

    std::random_device rd;
    signature = fmt::format("bench-{:016x}{:016x}-signature", rd(), rd());
    Project p;
    p.project = 1;
    p.name = "Smash Runner";
    p.signatureSha256 = DigestOf(signature);
    p.showCrossPromo = true;
    p.campaignType = CampaignType::UniversalCampaign;
    p.stores[Platforms::Google] = "https://play.example/store?id=1";
    p.creatives.push_back({AdTypes::VIDEO, "1/clip.mp4"});
    storage = std::make_unique<SqliteStorage>(dir / "kit.db");
    storage->ReplaceCatalogue(Catalogue{{p}});

    std::string video(1 << 20, '\0');
    std::mt19937 gen(7);
    for (char& c : video) c = static_cast<char>(gen());
    Write(dir / "creatives/1/clip.mp4", video);
    Write(dir / "www/veltoads/ads/1/clip.mp4", video);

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

    form = "ProjectId=1&Signature=" + httplib::detail::encode_query_param(signature) + "&Version=0.1.0&Platform=Google";
    httplib::Client client("127.0.0.1", kitPort);
    auto res = client.Post("/daz/fetchproject.php", form, "application/x-www-form-urlencoded");
    record = res ? res->body : "";
    Write(dir / "www/record.json", record);
    Write(dir / "post.lua", "wrk.method = \"POST\"\nwrk.body = \"" + form +
                                "\"\nwrk.headers[\"Content-Type\"] = \"application/x-www-form-urlencoded\"\n");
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
  fs::path PostScript() const { return dir / "post.lua"; }
  bool Ready() const { return !record.empty() && nginx > 0; }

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
  types {{ application/json json; video/mp4 mp4; }}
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
      if (auto res = client.Get("/record.json"); res && res->status == 200) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::fprintf(stderr, "nginx did not start; see %s/nginx-error.log\n", dir.c_str());
  }

  fs::path dir;
  std::string signature;
  std::string form;
  std::string record;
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
void Compare(benchmark::State& state, const char* what, const std::string& kitPath, bool post,
             const std::string& nginxPath, double target) {
  Bench& bench = Shared();
  if (!bench.Ready()) {
    state.SkipWithError("the kit server or nginx did not start (are wrk and nginx installed?)");
    for (auto _ : state) {
    }
    return;
  }
  double kit = 0, nginx = 0;
  bool ok = true;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round) {
      WrkResult n = Wrk(bench.NginxUrl(nginxPath), {});
      WrkResult k = Wrk(bench.KitUrl(kitPath), post ? bench.PostScript() : fs::path());
      ok = ok && n.allOk && k.allOk;
      nginx = std::max(nginx, n.requestsPerSecond);
      kit = std::max(kit, k.requestsPerSecond);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  double ratio = nginx > 0 ? kit / nginx : 0;
  state.counters["kitserver_rps"] = kit;
  state.counters["nginx_rps"] = nginx;
  state.counters["ratio"] = ratio;
  state.counters["target"] = target;
  std::printf("%s: kitserver %.0f req/s, nginx %.0f req/s, ratio %.2f (target %.2f): %s\n", what, kit, nginx, ratio,
              target, ok && ratio >= target ? "within target" : "BELOW TARGET");
  std::fflush(stdout);
  if (!ok)
    state.SkipWithError("some requests failed");
  else if (ratio < target)
    state.SkipWithError("below target");
}

void BM_ProjectRecordVsStaticFile(benchmark::State& state) {
  Compare(state, "project record vs static file", "/daz/fetchproject.php", true, "/record.json", 0.5);
}
void BM_CreativeFile1MBVsNginx(benchmark::State& state) {
  Compare(state, "1 MB creative file vs nginx", "/veltoads/ads/1/clip.mp4", false, "/veltoads/ads/1/clip.mp4", 0.7);
}

BENCHMARK(BM_ProjectRecordVsStaticFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CreativeFile1MBVsNginx)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
