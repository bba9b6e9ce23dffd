/*
 * Joins one long-lived loopback server to short-lived runtimes. A target sets reply bodies,
 * NewRuntime points the kit's addresses at the server, and RunUntil steps frames while the
 * server's threads look up a body by request path. The scratch folder, the server and its replies
 * last for the whole process, so a reply set for one input stays until it is replaced; the data
 * folder is emptied on each NewRuntime call.
 */
#include "fuzz/FuzzSupport.h"

#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "engine/core/Log.h"
#include "engine/services/AdMediation.h"
#include "engine/services/Analytics.h"
#include "engine/services/Attribution.h"
#include "engine/services/FakeAdMediation.h"
#include "engine/services/Services.h"
#include "shared/BuildSettings.h"

namespace fuzz {

void QuietLogs() {
  engine::SetLogSink([](engine::LogLevel, std::string_view) {});
}

const std::filesystem::path& Scratch() {
  static const std::filesystem::path folder = [] {
    // The process id keeps fuzzers running side by side apart; a folder left under a reused id is
    // cleared first.
    auto path = std::filesystem::temp_directory_path() / ("sr_fuzz_" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Scratch(), ec);
    });
    return path;
  }();
  return folder;
}

void WriteFile(const std::filesystem::path& file, std::string_view text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

struct ReplyServer::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  // Guards replies and fallback, which the target's thread writes while server threads read them.
  std::mutex mutex;
  std::map<std::string, std::string> replies;
  std::string fallback;
};

ReplyServer::ReplyServer() : impl(std::make_unique<Impl>()) {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    // The server is stopped at exit before the HTTP library's own statics go;
    // some of them are made with the first request, so the stop is registered
    // after them (exit runs its handlers in reverse order).
    static std::once_flag stopAtExit;
    std::call_once(stopAtExit, [] { std::atexit([] { Get().Stop(); }); });
    std::lock_guard lock(impl->mutex);
    auto it = impl->replies.find(req.path);
    res.set_content(it == impl->replies.end() ? impl->fallback : it->second, "text/plain");
  };
  // One request per connection: connections left open by the runtimes of
  // earlier inputs would take up the server's threads.
  impl->server.set_keep_alive_max_count(1);
  impl->server.Get(".*", handler);
  impl->server.Post(".*", handler);
  // Binding before the thread starts fixes the port, so BaseURL is valid once the constructor
  // returns.
  impl->port = impl->server.bind_to_any_port("127.0.0.1");
  impl->thread = std::thread([this] { impl->server.listen_after_bind(); });
  while (!impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ReplyServer& ReplyServer::Get() {
  // Never deleted, so no static destructor can destroy the server while its thread still runs.
  static ReplyServer* server = new ReplyServer();
  return *server;
}

void ReplyServer::Stop() {
  // Makes listen_after_bind return; without it the join would wait forever.
  impl->server.stop();
  impl->thread.join();
}

std::string ReplyServer::BaseURL() const { return "http://127.0.0.1:" + std::to_string(impl->port) + "/"; }

void ReplyServer::Answer(const std::string& path, std::string body) {
  std::lock_guard lock(impl->mutex);
  // Keys need the leading slash and no query, because they are compared with req.path.
  impl->replies[path] = std::move(body);
}

void ReplyServer::SetFallback(std::string body) {
  std::lock_guard lock(impl->mutex);
  impl->fallback = std::move(body);
}

std::unique_ptr<engine::Runtime> NewRuntime(const std::filesystem::path& assetsDir) {
  const auto data = Scratch() / "data";
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
  auto rt = std::make_unique<engine::Runtime>(
      engine::RuntimeOptions{.dataDir = data, .assetsDir = assetsDir, .seed = 1});
  const std::string base = ReplyServer::Get().BaseURL();
  VeltoInteractive::Shared::BuildSettings::SetKitServerURL(base);
  VeltoInteractive::Shared::BuildSettings::SetRegionURL(base + "region");
  engine::services::Install<engine::services::FakeAdMediation>();
  engine::services::Install<engine::services::FakeAnalytics>();
  engine::services::Install<engine::services::FakeAttribution>();
  return rt;
}

// The condition is tested before each step, so one that already holds runs no frame. The time
// limit is also tested only between steps, and the caller isn't told which of the two ended the
// loop.
void RunUntil(engine::Runtime& rt, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done() && std::chrono::steady_clock::now() < end) {
    rt.Step();
    std::this_thread::yield();
  }
}

// The two-second limit applies here too, so the routine may still be running on return.
void RunToEnd(engine::Runtime& rt, const engine::Coroutine& routine) {
  RunUntil(rt, [&] { return !routine.IsRunning(); });
}

}  // namespace fuzz
