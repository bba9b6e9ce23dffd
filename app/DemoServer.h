#pragma once
// The kit server inside the game, for a run that needs no other program: it
// imports the shipped demo catalogue into a fresh database in the data
// folder, serves it on a free loopback port from a thread of its own, and
// stops when the game ends.
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace kitserver {
class EventStore;
class KitServer;
class Storage;
}  // namespace kitserver

class DemoServer {
 public:
  // region: "outside", "eea" or "unavailable" (how the region query is answered).
  // Throws std::runtime_error when the catalogue cannot be imported or no port bound.
  DemoServer(const std::filesystem::path& folder, const std::filesystem::path& catalogue, const std::string& region);
  ~DemoServer();
  DemoServer(const DemoServer&) = delete;
  DemoServer& operator=(const DemoServer&) = delete;

  // "http://127.0.0.1:<port>/"
  const std::string& url() const { return url_; }

 private:
  std::unique_ptr<kitserver::Storage> storage;
  std::unique_ptr<kitserver::EventStore> events;  // the game's analytics, beside the catalogue
  std::unique_ptr<kitserver::KitServer> server;
  std::thread thread;
  std::string url_;
};
