#pragma once
// A loopback stand-in for the kit server's cross-promotion paths: it answers
// with the texts a test sets, serves the creative files a test puts in it
// and records the forms and downloads it was asked for.
#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace crosspromo_test {

class StubKitServer {
 public:
  StubKitServer() {
    server.Post("/veltoads/scripts/fetchcpproject.php", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      projectForms.push_back(req.body);
      res.set_content(projectReply, "text/plain");
    });
    server.Post("/veltoads/scripts/fetchcpadurl.php", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      creativeForms.push_back(req.body);
      res.set_content(creativeReply, "text/plain");
    });
    server.Get(R"(/veltoads/ads/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      const std::string link = req.matches[1];
      downloads.push_back(link);
      auto it = files.find(link);
      if (it == files.end()) {
        res.status = 404;
        res.set_content("Not Found", "text/plain");
        return;
      }
      res.set_content(it->second, "application/octet-stream");
    });
    // One request per connection, so stopping never waits for an idle one.
    server.set_keep_alive_max_count(1);
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~StubKitServer() {
    server.stop();
    thread.join();
  }
  StubKitServer(const StubKitServer&) = delete;
  StubKitServer& operator=(const StubKitServer&) = delete;

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

  void SetReplies(std::string projects, std::string creatives) {
    std::lock_guard lock(mutex);
    projectReply = std::move(projects);
    creativeReply = std::move(creatives);
  }
  void AddFile(const std::string& link, std::string bytes) {
    std::lock_guard lock(mutex);
    files[link] = std::move(bytes);
  }
  std::vector<std::string> ProjectForms() {
    std::lock_guard lock(mutex);
    return projectForms;
  }
  std::vector<std::string> CreativeForms() {
    std::lock_guard lock(mutex);
    return creativeForms;
  }
  std::vector<std::string> Downloads() {
    std::lock_guard lock(mutex);
    return downloads;
  }

 private:
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;
  std::string projectReply;
  std::string creativeReply;
  std::map<std::string, std::string> files;
  std::vector<std::string> projectForms;
  std::vector<std::string> creativeForms;
  std::vector<std::string> downloads;
};

}  // namespace crosspromo_test
