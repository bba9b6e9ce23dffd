#pragma once
// A loopback stand-in for the analytics collector: it checks each batch's
// signature under the key a test gives it, counts each event id once, and
// answers 202, 403 for a wrong signature, or the status a test sets while it
// plays a collector that is down.
#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Json.h"
#include "engine/crypto/Hmac.h"

namespace analytics_test {

class StubCollector {
 public:
  explicit StubCollector(std::string key) : secret(std::move(key)) {
    server.Post("/analytics/collect", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      Attempt attempt;
      attempt.at = std::chrono::steady_clock::now();
      attempt.project = req.get_header_value("X-Analytics-Project");
      attempt.body = req.body;
      attempts.push_back(attempt);
      if (downStatus) {
        res.status = downStatus;
        return;
      }
      if (!engine::HmacSha256HexMatches(this->secret, req.body, req.get_header_value("X-Analytics-Signature"))) {
        res.status = 403;
        return;
      }
      auto batch = engine::ParseJson(req.body);
      if (!batch || !batch->is_object()) {
        res.status = 400;
        return;
      }
      dropped.push_back((*batch)["dropped"].get<std::uint64_t>());
      batches.push_back((*batch)["events"].size());
      for (const auto& event : (*batch)["events"]) {
        ++received[event["id"].get<std::string>()];
        events.push_back(event);
      }
      res.status = 202;
    });
    server.set_keep_alive_max_count(1);
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~StubCollector() {
    server.stop();
    thread.join();
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/analytics/collect"; }

  struct Attempt {
    std::chrono::steady_clock::time_point at;
    std::string project, body;
  };

  std::mutex mutex;
  std::string secret;
  int downStatus = 0;  // answered instead while non-zero
  std::vector<Attempt> attempts;
  std::vector<std::uint64_t> dropped;      // of each accepted batch
  std::vector<std::size_t> batches;        // events of each accepted batch
  std::map<std::string, int> received;     // times each event id arrived
  std::vector<engine::Json> events;        // every accepted event, in order

 private:
  httplib::Server server;
  std::thread thread;
  int port = 0;
};

}  // namespace analytics_test
