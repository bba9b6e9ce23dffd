#pragma once
// The kit server's HTTP side: the five form endpoints, the creative files,
// the consent region answer and the brands' privacy pages, with request
// limits, timeouts and an access log line per request.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kitserver/Storage.h"

namespace kitserver {

// How the region query is answered, so that both consent flows can be tried
// locally.
enum class RegionAnswer { InEEA, OutsideEEA, Unavailable };

struct ServerOptions {
  std::string bind = "127.0.0.1";
  int port = 8080;  // 0 picks a free port
  std::filesystem::path creatives;
  RegionAnswer region = RegionAnswer::OutsideEEA;
  int threads = 32;  // a keep-alive connection holds one while it is open
  // URL-encoded forms are held to 8192 bytes by the HTTP library whatever this says.
  std::size_t maxBodyBytes = 8192;
  std::size_t maxFormFields = 512;
  std::chrono::seconds timeout{5};  // for reading, writing and idle keep-alive
  // A creative file must go out at this many bytes per second at least,
  // after the first `timeout`: a client that reads more slowly is cut off,
  // so that it cannot hold a request thread for long.
  std::size_t minSendRate = 32 * 1024;
  // Receives one line per request; empty: no access log.
  std::function<void(std::string_view)> accessLog;
};

// Path of the region answer.
inline constexpr const char* kRegionPath = "/getconfig/pubvendors";
// Path prefix of the privacy pages, followed by a brand name.
inline constexpr const char* kPrivacyPath = "/privacy/";

class KitServer {
 public:
  KitServer(Storage& storage, ServerOptions options);
  ~KitServer();
  KitServer(const KitServer&) = delete;
  KitServer& operator=(const KitServer&) = delete;

  // Binds the listening socket and returns the port. Throws std::runtime_error.
  int Bind();
  // Serves until Stop(); requests in progress are finished first.
  void Run();
  // Safe from any thread, also before Run().
  void Stop();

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
