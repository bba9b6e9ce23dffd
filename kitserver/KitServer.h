#pragma once
// The kit server's HTTP side: the five form endpoints, the creative files,
// the consent region answer and the brands' privacy pages, with request
// limits, timeouts and an access log line per request.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "kitserver/Collector.h"
#include "kitserver/EventStore.h"
#include "kitserver/Storage.h"

namespace kitserver {

// How the region query is answered, so that both consent flows can be tried
// locally.
enum class RegionAnswer { InEEA, OutsideEEA, Unavailable };

struct ServerOptions {
  std::string bind = "127.0.0.1";
  int port = 8080;  // 0 picks a free port
  // Lets other processes listen on the same port too (each gets a share of
  // the connections); without it a port in use is refused.
  bool reusePort = false;
  std::filesystem::path creatives;
  RegionAnswer region = RegionAnswer::OutsideEEA;
  // Threads answering requests; an open connection holds none of them.
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // How long a thread that ran out of work keeps polling for more before it
  // sleeps (half of the threads at most at once); zero: it sleeps at once.
  std::chrono::microseconds busyPoll{100};
  std::size_t maxBodyBytes = 8192;       // a form's body, however it is framed
  std::size_t maxHeadBytes = 16 * 1024;  // request line and header fields; more is answered 431
  std::size_t maxFormFields = 512;
  // The whole request head must have arrived within this, counted from the
  // connection or from its first byte on a kept-alive one.
  std::chrono::seconds headTimeout{10};
  std::chrono::seconds bodyTimeout{10};  // the whole body, once the head is in
  // For idle keep-alive connections, and the base of each reply's deadline.
  std::chrono::seconds timeout{5};
  // A reply must go out at this many bytes per second at least, after the
  // first `timeout`: a client that reads more slowly is cut off.
  std::size_t minSendRate = 32 * 1024;
  // Open connections one client address may hold; more are closed at once.
  std::size_t maxConnectionsPerAddress = 256;
  // A database out of reach for longer than this turns forms into server
  // errors instead of replies from before the loss.
  std::chrono::seconds staleLimit{5};
  // On SIGTERM or Stop(), replies in progress have this long to finish.
  std::chrono::seconds stopGrace{10};
  // The operator's address for /metrics; empty: none.
  std::string adminBind;
  int adminPort = 0;  // 0 picks a free port
  // The digest of the admin token: with it (and an event store) the admin
  // address serves the dashboard to whoever gives the token; without it the
  // dashboard is off.
  std::optional<Sha256> adminTokenDigest;
  // Analytics events older than this are dropped by the collector.
  std::chrono::hours retention = CollectorOptions{}.retention;
  // Receives the access log, one line per request: whole lines, each ending
  // in a newline, several at a time. Each request thread gathers its own and
  // hands them over 100 ms after the first at most, at 64 KiB, and at once
  // while the server stops; so it is called from several threads. Empty: no
  // access log.
  std::function<void(std::string_view)> accessLog;
};

// What a "Range" header asks of a file of `size` bytes: a header that is not
// one range of bytes is answered with the whole file; a range that starts
// at or past the end cannot be satisfied; one that runs past it is cut there.
struct RangeAnswer {
  enum class Kind { Whole, Part, Unsatisfiable };
  Kind kind = Kind::Whole;
  std::size_t first = 0;
  std::size_t length = 0;
};
RangeAnswer AnswerRange(std::string_view header, std::size_t size);

// Path of the region answer.
inline constexpr const char* kRegionPath = "/getconfig/pubvendors";
// 200 while the database answers, 503 otherwise, for load balancers.
inline constexpr const char* kHealthPath = "/healthz";
// On the admin address only: the server's counts in the Prometheus text format;
// beside it, with an admin token, the dashboard (kitserver/Dashboard.h).
inline constexpr const char* kMetricsPath = "/metrics";
// The games' analytics batches (POST, signed), served when the server has an
// event store.
inline constexpr const char* kCollectPath = "/analytics/collect";
// Path prefix of the privacy pages, followed by a brand name.
inline constexpr const char* kPrivacyPath = "/privacy/";

class KitServer {
 public:
  // Without an event store the analytics path is not served.
  KitServer(Storage& storage, ServerOptions options, EventStore* events = nullptr);
  ~KitServer();
  KitServer(const KitServer&) = delete;
  KitServer& operator=(const KitServer&) = delete;

  // Binds the listening socket and returns the port. Throws std::runtime_error
  // ("port N is already in use").
  int Bind();
  // Serves on `threads` threads (this one among them) until Stop(); requests
  // in progress are finished first.
  void Run();
  // Stops taking connections; waiting ones close, replies in progress
  // finish within the stop grace. Safe from any thread, also before Run().
  void Stop();
  // The admin address's port after Bind(); -1 without one.
  int AdminPort() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

// A creative's relative path ("12/icon.png") resolved inside `root`; empty
// when it is absolute, has an empty, "." or ".." part, a backslash or a
// control character, or leads (through links) outside `root`.
std::filesystem::path ResolveCreative(const std::filesystem::path& root, std::string_view relative);

// The content type of a creative file by its extension.
std::string_view ContentTypeOf(const std::filesystem::path& file);

}  // namespace kitserver
