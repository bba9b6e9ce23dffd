#pragma once
// What the start-up tests share: a loopback server answering each path with
// a body the test sets and recording every request, a server that accepts
// connections and never answers, a runtime with the recording services, and
// stepping frames until something has happened.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/services/AdMediation.h"
#include "engine/services/Analytics.h"
#include "engine/services/Attribution.h"
#include "engine/services/FakeAdMediation.h"
#include "engine/services/Services.h"
#include "shared/BuildSettings.h"
#include "shared/SharedUtils.h"
#include "tests/shared/TestDir.h"

namespace sr_test {

class ReplyServer {
 public:
  struct Request {
    std::string method;
    std::string path;
    std::string body;
  };

  ReplyServer() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock lock(mutex);
      requests.push_back({req.method, req.path, req.body});
      auto it = replies.find(req.path);
      if (it == replies.end()) {
        res.status = 404;
        res.set_content("Not Found", "text/plain");
        return;
      }
      const Reply reply = it->second;
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::duration<double>(reply.delaySeconds));
      res.status = reply.status;
      res.set_content(reply.body, "text/plain");
    };
    server.set_keep_alive_max_count(1);  // no idle connection holds up the server's stop
    server.Get(".*", handler);
    server.Post(".*", handler);
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ReplyServer() {
    server.stop();
    thread.join();
  }

  // path: "/daz/fetchproject.php"; a slow server answers after `delaySeconds`.
  void Answer(const std::string& path, std::string body, int status = 200, double delaySeconds = 0) {
    std::lock_guard lock(mutex);
    replies[path] = {status, std::move(body), delaySeconds};
  }
  std::string BaseURL() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
  std::vector<Request> Requests() const {
    std::lock_guard lock(mutex);
    return requests;
  }
  std::vector<Request> RequestsTo(const std::string& path) const {
    std::vector<Request> out;
    for (auto& r : Requests())
      if (r.path == path) out.push_back(r);
    return out;
  }

 private:
  struct Reply {
    int status;
    std::string body;
    double delaySeconds;
  };
  httplib::Server server;
  std::thread thread;
  int port = 0;
  mutable std::mutex mutex;
  std::map<std::string, Reply> replies;
  std::vector<Request> requests;
};

// Connections are taken by the kernel's backlog and never served.
class SilentServer {
 public:
  SilentServer() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~SilentServer() { ::close(fd); }
  std::string BaseURL() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

 private:
  int fd = -1;
  int port = 0;
};

// A runtime with the recording services, logging on and a log capture.
class StartupTest : public RuntimeTest {
 protected:
  StartupTest() {
    VeltoInteractive::Shared::SharedUtils::EnableLogs() = true;
    VeltoInteractive::Shared::BuildSettings::SetKitServerURL(server.BaseURL());
    VeltoInteractive::Shared::BuildSettings::SetRegionURL(server.BaseURL() + "region");
  }

  // Steps frames until `done` holds; false after `seconds` of wall-clock time.
  bool StepUntil(const std::function<bool()>& done, double seconds = 5.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      rt.Step();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  void StepFrames(int frames) {
    for (int i = 0; i < frames; ++i) rt.Step();
  }
  bool Logged(const std::string& line) const { return log.Contains(line); }
  // Where a line first appears in the log; -1 when it never does.
  int LogIndex(const std::string& text) const {
    const auto& entries = log.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].message.find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
  }

  ReplyServer server;
  engine::LogCapture log;
  engine::services::FakeAdMediation& network = engine::services::Install<engine::services::FakeAdMediation>();
  engine::services::FakeAnalytics& analytics = engine::services::Install<engine::services::FakeAnalytics>();
  engine::services::FakeAttribution& attribution = engine::services::Install<engine::services::FakeAttribution>();
};

}  // namespace sr_test
