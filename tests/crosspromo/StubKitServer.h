#pragma once
// A loopback stand-in for the kit server's cross-promotion paths: it answers
// with the texts a test sets, serves the creative files a test puts in it
// and records the forms and downloads it was asked for.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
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
      validators.push_back(req.get_header_value("If-None-Match"));
      auto it = files.find(link);
      if (it == files.end()) {
        res.status = 404;
        res.set_content("Not Found", "text/plain");
        return;
      }
      if (auto tag = tags.find(link); tag != tags.end()) {
        res.set_header("ETag", tag->second);
        if (validators.back() == tag->second) {
          res.status = 304;
          return;
        }
      }
      if (trickle.piece == 0) {
        res.set_content(it->second, "application/octet-stream");
        return;
      }
      mostAtOnce = std::max(mostAtOnce, ++atOnce);
      res.set_content_provider(
          it->second.size(), "application/octet-stream",
          [this, bytes = it->second, trickle = trickle](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset >= trickle.silentAfter) {
              // Silent until the client gives up or the server stops.
              while (!stopping && sink.is_writable()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
              return false;
            }
            std::this_thread::sleep_for(trickle.pause);
            const std::size_t n = std::min(trickle.piece, bytes.size() - offset);
            return sink.write(bytes.data() + offset, n);
          },
          [this](bool) {
            std::lock_guard guard(mutex);
            --atOnce;
          });
    });
    // One request per connection, so stopping never waits for an idle one.
    server.set_keep_alive_max_count(1);
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~StubKitServer() {
    stopping = true;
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
  // Files are sent `piece` bytes at a time, `pause` apart, and nothing more
  // once `silentAfter` bytes are out.
  struct Trickle {
    std::size_t piece = 0;  // 0: each file at once
    std::chrono::milliseconds pause{0};
    std::size_t silentAfter = std::numeric_limits<std::size_t>::max();
  };
  void SetTrickle(Trickle t) {
    std::lock_guard lock(mutex);
    trickle = t;
  }
  // With a tag, the file is sent with it as its ETag, and a request whose
  // If-None-Match names it is answered 304 without a body.
  void AddFile(const std::string& link, std::string bytes, std::string etag = {}) {
    std::lock_guard lock(mutex);
    files[link] = std::move(bytes);
    if (etag.empty())
      tags.erase(link);
    else
      tags[link] = std::move(etag);
  }
  std::vector<std::string> ProjectForms() {
    std::lock_guard lock(mutex);
    return projectForms;
  }
  std::vector<std::string> CreativeForms() {
    std::lock_guard lock(mutex);
    return creativeForms;
  }
  // The most trickled files that were being sent at the same time.
  int MostAtOnce() {
    std::lock_guard lock(mutex);
    return mostAtOnce;
  }
  std::vector<std::string> Downloads() {
    std::lock_guard lock(mutex);
    return downloads;
  }
  // The If-None-Match of each download request, empty when it had none.
  std::vector<std::string> Validators() {
    std::lock_guard lock(mutex);
    return validators;
  }

 private:
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;
  std::string projectReply;
  std::string creativeReply;
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> tags;
  Trickle trickle;
  int atOnce = 0, mostAtOnce = 0;
  std::atomic<bool> stopping = false;
  std::vector<std::string> projectForms;
  std::vector<std::string> creativeForms;
  std::vector<std::string> downloads;
  std::vector<std::string> validators;
};

}  // namespace crosspromo_test
