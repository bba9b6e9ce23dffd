#include "kitserver/KitServer.h"

#include <fcntl.h>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>

#include "kitserver/Dashboard.h"
#include "kitserver/Endpoints.h"
#include "kitserver/Signature.h"
#include "shared/Vocabulary.h"

namespace kitserver {

namespace fs = std::filesystem;

namespace {

// A read-only view of a whole file, shared by the replies that send it.
class MappedFile {
 public:
  // The file's identity: a replaced or rewritten file is mapped afresh.
  struct Identity {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    bool operator==(const Identity& o) const {
      return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
             modified.tv_nsec == o.modified.tv_nsec;
    }
  };

  static std::shared_ptr<MappedFile> Open(int fd, const Identity& identity) {
    auto file = std::make_shared<MappedFile>();
    file->identity = identity;
    file->size = static_cast<std::size_t>(identity.size);
    if (file->size > 0) {
      void* data = ::mmap(nullptr, file->size, PROT_READ, MAP_SHARED, fd, 0);
      if (data == MAP_FAILED) return nullptr;
      file->data = static_cast<const char*>(data);
    }
    file->etag = "\"" + ToHex(DigestOf(std::string_view(file->data, file->size))) + "\"";
    file->lastModified = fmt::format("{:%a, %d %b %Y %H:%M:%S} GMT", fmt::gmtime(identity.modified.tv_sec));
    return file;
  }
  MappedFile() = default;
  ~MappedFile() {
    if (data) ::munmap(const_cast<char*>(data), size);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  Identity identity{};
  const char* data = nullptr;
  std::size_t size = 0;
  std::string etag;  // the quoted SHA-256 of the bytes
  std::string lastModified;
};

// Creative files stay mapped between requests: mapping and unmapping a
// file for every download costs more than sending it.
class MappedFiles {
 public:
  std::shared_ptr<MappedFile> Get(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return nullptr;
    struct stat st {};
    std::shared_ptr<MappedFile> file;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      MappedFile::Identity identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
      {
        std::lock_guard lock(mutex);
        auto it = files.find(path.native());
        if (it != files.end() && it->second->identity == identity) file = it->second;
      }
      if (!file && (file = MappedFile::Open(fd, identity))) {
        std::lock_guard lock(mutex);
        if (files.size() >= kMaxFiles) files.erase(files.begin());
        files[path.native()] = file;
      }
    }
    ::close(fd);
    return file;
  }

 private:
  static constexpr std::size_t kMaxFiles = 256;
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<MappedFile>> files;
};

// The replies of one form path by request body, as computed at one version
// of the storage: the first reply stored at a later version drops them all,
// and so does one that would take the cache beyond kMaxBytes.
class ReplyCache {
 public:
  std::shared_ptr<const Reply> Find(const std::string& body, std::uint64_t version) {
    std::shared_lock lock(mutex);
    if (version != filledAt) return nullptr;
    auto it = replies.find(body);
    return it == replies.end() ? nullptr : it->second;
  }

  void Store(const std::string& body, std::uint64_t version, std::shared_ptr<const Reply> reply) {
    const std::size_t size = kEntryBytes + body.size() + reply->body.size();
    std::lock_guard lock(mutex);
    if (version < filledAt) return;  // computed before a change that another request has seen
    if (version > filledAt || bytes + size > kMaxBytes) {
      replies.clear();
      bytes = 0;
      filledAt = version;
    }
    if (replies.emplace(body, std::move(reply)).second) bytes += size;
  }

 private:
  static constexpr std::size_t kMaxBytes = 1 << 20;
  static constexpr std::size_t kEntryBytes = 256;  // what an entry costs besides its texts
  std::shared_mutex mutex;
  std::uint64_t filledAt = 0;
  std::size_t bytes = 0;
  std::unordered_map<std::string, std::shared_ptr<const Reply>> replies;
};

// The path as it may appear in a log line: printable ASCII only.
std::string Printable(std::string_view path) {
  std::string out;
  for (unsigned char c : path.substr(0, 256)) {
    if (c > 0x20 && c < 0x7f && c != '%')
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  if (path.size() > 256) out += "...";
  return out;
}

// The path of a request target: before any query, percent escapes decoded.
std::string PathOf(std::string_view target) {
  target = target.substr(0, target.find('?'));
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string path;
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] == '%' && i + 2 < target.size() && hex(target[i + 1]) >= 0 && hex(target[i + 2]) >= 0) {
      path += static_cast<char>(hex(target[i + 1]) * 16 + hex(target[i + 2]));
      i += 2;
    } else {
      path += target[i];
    }
  }
  return path;
}

// Whether an If-None-Match header names `etag` (or any tag, "*"); a weak
// tag W/"x" matches "x".
bool NamesTag(std::string_view header, std::string_view etag) {
  while (!header.empty()) {
    const std::size_t comma = header.find(',');
    std::string_view tag = header.substr(0, comma);
    while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    if (tag == "*" || tag == etag) return true;
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  return false;
}

bool IsPrivacyBrand(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalpha(c); });
}

}  // namespace

fs::path ResolveCreative(const fs::path& root, std::string_view relative) {
  if (relative.empty() || relative.size() > 512 || relative.front() == '/') return {};
  std::size_t begin = 0;
  while (begin <= relative.size()) {
    std::size_t end = relative.find('/', begin);
    if (end == std::string_view::npos) end = relative.size();
    std::string_view part = relative.substr(begin, end - begin);
    if (part.empty() || part == "." || part == "..") return {};
    for (unsigned char c : part)
      if (c < 0x20 || c == 0x7f || c == '\\') return {};
    begin = end + 1;
  }
  std::error_code ec;
  fs::path base = fs::canonical(root, ec);
  if (ec) return {};
  fs::path file = fs::weakly_canonical(base / fs::path(relative), ec);
  if (ec) return {};
  // Links inside the folder may not lead out of it.
  auto [baseEnd, fileIt] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
  if (baseEnd != base.end() || fileIt == file.end()) return {};
  return file;
}

std::string_view ContentTypeOf(const fs::path& file) {
  std::string ext = file.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".gif") return "image/gif";
  if (ext == ".webp") return "image/webp";
  if (ext == ".mp4") return "video/mp4";
  if (ext == ".webm") return "video/webm";
  return "application/octet-stream";
}

RangeAnswer AnswerRange(std::string_view header, std::size_t size) {
  using Kind = RangeAnswer::Kind;
  constexpr std::string_view kUnit = "bytes=";
  if (!header.starts_with(kUnit) || header.find(',') != std::string_view::npos) return {};
  std::string_view spec = header.substr(kUnit.size());
  const std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return {};
  auto number = [](std::string_view text) -> std::optional<std::size_t> {
    std::size_t n = 0;
    if (text.empty() || text.size() > 18) return std::nullopt;
    for (char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
  };
  std::string_view from = spec.substr(0, dash), to = spec.substr(dash + 1);
  if (from.empty()) {  // the last N bytes
    auto n = number(to);
    if (!n) return {};
    if (*n == 0 || size == 0) return {Kind::Unsatisfiable};
    const std::size_t length = std::min(*n, size);
    return {Kind::Part, size - length, length};
  }
  auto first = number(from);
  std::optional<std::size_t> last = to.empty() ? std::optional<std::size_t>(size - 1) : number(to);
  if (!first || !last || (!to.empty() && *last < *first)) return {};
  if (*first >= size) return {Kind::Unsatisfiable};
  const std::size_t end = std::min(*last, size - 1);
  return {Kind::Part, *first, end - *first + 1};
}

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
// A connection stays on its loop: its socket and timers name that loop's
// executor as it is, which saves the type-erased executor's copies in every
// operation.
using Socket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;
using Stream = beast::basic_stream<tcp, asio::io_context::executor_type>;

// Bytes of a refused request still read, and thrown away, after the
// refusal, so that the client reads the refusal instead of a reset.
constexpr std::size_t kLingerBytes = 4u << 20;
constexpr std::size_t kReadPiece = 16 * 1024;
constexpr std::size_t kIdleRead = 512;
// What an idle connection's buffer may keep of the last request's: enough
// for a usual request, so that a kept-alive client's next one needs no new
// buffer, and little beside the connection's own cost.
constexpr std::size_t kIdleBuffer = 4 * 1024;
constexpr auto kLingerTime = std::chrono::seconds(2);

enum class Route { NotFound, Form, Collect, Creative, Region, Privacy, Health, Metrics, Dashboard, DashboardCreative };

// The rules a connection or request is refused or cut off by.
enum class Rule {
  PerAddressCap,
  HeadTimeout,
  HeadTooLarge,
  BadRequest,
  BodyNotTaken,
  BodyTooLarge,
  BodyTimeout,
  SendTooSlow
};
constexpr std::array<const char*, 8> kRuleNames{"per_address_cap", "head_timeout",   "head_too_large", "bad_request",
                                                "body_not_taken",  "body_too_large", "body_timeout",   "send_too_slow"};

// What the operator's /metrics tells, in the Prometheus text format.
class Metrics {
 public:
  void Request(std::string_view path, int status, double seconds) {
    std::lock_guard lock(mutex);
    ++requests[{path, status}];
    std::size_t bucket = 0;
    while (bucket < kBuckets.size() && seconds > kBuckets[bucket]) ++bucket;
    ++latency[bucket];
    latencySum += seconds;
  }
  void Refused(Rule rule) { ++refused[static_cast<std::size_t>(rule)]; }
  void Opened() { ++open; }
  void Closed() { --open; }
  void CacheHit() { ++cacheHits; }
  void CacheMiss() { ++cacheMisses; }

  std::string Text() const {
    std::string out =
        "# HELP kitserver_requests_total Requests answered, by path and status.\n"
        "# TYPE kitserver_requests_total counter\n";
    std::lock_guard lock(mutex);
    for (const auto& [key, n] : requests)
      out += fmt::format("kitserver_requests_total{{path=\"{}\",status=\"{}\"}} {}\n", key.first, key.second, n);
    out +=
        "# HELP kitserver_request_duration_seconds From a request's first byte to the end of its reply.\n"
        "# TYPE kitserver_request_duration_seconds histogram\n";
    std::uint64_t count = 0;
    for (std::size_t i = 0; i <= kBuckets.size(); ++i) {
      count += latency[i];
      out += fmt::format("kitserver_request_duration_seconds_bucket{{le=\"{}\"}} {}\n",
                         i < kBuckets.size() ? fmt::format("{}", kBuckets[i]) : std::string("+Inf"), count);
    }
    out += fmt::format("kitserver_request_duration_seconds_sum {}\nkitserver_request_duration_seconds_count {}\n",
                       latencySum, count);
    out += fmt::format(
        "# HELP kitserver_open_connections Connections open now.\n# TYPE kitserver_open_connections gauge\n"
        "kitserver_open_connections {}\n",
        open.load());
    out +=
        "# HELP kitserver_refused_total Connections and requests refused or cut off, by rule.\n"
        "# TYPE kitserver_refused_total counter\n";
    for (std::size_t i = 0; i < kRuleNames.size(); ++i)
      out += fmt::format("kitserver_refused_total{{rule=\"{}\"}} {}\n", kRuleNames[i], refused[i].load());
    out += fmt::format(
        "# HELP kitserver_reply_cache_hits_total Form replies answered from the reply cache.\n"
        "# TYPE kitserver_reply_cache_hits_total counter\nkitserver_reply_cache_hits_total {}\n"
        "# HELP kitserver_reply_cache_misses_total Form replies computed from the database.\n"
        "# TYPE kitserver_reply_cache_misses_total counter\nkitserver_reply_cache_misses_total {}\n",
        cacheHits.load(), cacheMisses.load());
    return out;
  }

 private:
  static constexpr std::array<double, 10> kBuckets{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.1, 0.5, 2.5, 10};
  mutable std::mutex mutex;
  std::map<std::pair<std::string_view, int>, std::uint64_t> requests;  // paths are the server's own constants
  std::array<std::uint64_t, kBuckets.size() + 1> latency{};
  double latencySum = 0;
  std::atomic<std::int64_t> open{0};
  std::array<std::atomic<std::uint64_t>, kRuleNames.size()> refused{};
  std::atomic<std::uint64_t> cacheHits{0}, cacheMisses{0};
};

}  // namespace

// How many bytes of access log lines a loop gathers before it hands them
// over, and how long the first of them waits at most.
constexpr std::size_t kLogBatchBytes = 64 * 1024;
constexpr auto kLogBatchDelay = std::chrono::milliseconds(100);

struct KitServer::Impl {
  // One event loop per request thread, each connection on one of them: no
  // loop is shared between threads, so none waits for another's lock. Its
  // access log lines are gathered on it too, so that the log's writer is
  // called for a batch of lines, not for each request under one lock.
  struct Loop {
    asio::io_context context{1};
    std::string logLines;  // whole lines, each ending in a newline
    asio::steady_timer logTimer{context};
  };

  struct FormPath {
    const char* path;
    Reply (Endpoints::*endpoint)(const Form&);
    std::unique_ptr<ReplyCache> cache = std::make_unique<ReplyCache>();
  };

  Impl(Storage& store, ServerOptions o, EventStore* eventStore)
      : options(std::move(o)),
        storage(store),
        events(eventStore),
        endpoints(store, static_cast<int>(options.maxFormFields)),
        dashboard(eventStore && options.adminTokenDigest ? std::make_unique<Dashboard>(store, *eventStore) : nullptr),
        loops(MakeLoops(std::max(1, options.threads))),
        acceptor(loops.front()->context),
        adminAcceptor(loops.front()->context),
        control(asio::make_strand(loops.front()->context)),
        graceTimer(control) {
    forms.push_back({Paths::kFetchProject, &Endpoints::FetchProject});
    forms.push_back({Paths::kFetchAdPlacements, &Endpoints::FetchAdPlacements});
    forms.push_back({Paths::kFetchServerAdIds, &Endpoints::FetchServerAdIds});
    forms.push_back({Paths::kFetchCrossPromoProjects, &Endpoints::FetchCrossPromoProjects});
    forms.push_back({Paths::kFetchCrossPromoAdUrls, &Endpoints::FetchCrossPromoAdUrls});
  }

  // The same form gets the same reply until the storage changes: a reply
  // that refused nothing is kept for it.
  std::shared_ptr<const Reply> Answer(const FormPath& form, std::string_view contentType, const std::string& body) {
    auto text = [](int status, std::string_view reply) {
      return std::make_shared<const Reply>(Reply{status, "text/plain; charset=utf-8", std::string(reply)});
    };
    if (!body.empty() && !contentType.starts_with("application/x-www-form-urlencoded"))
      return text(415, Replies::kNotAForm);
    try {
      if (const auto since = storage.UnreachableSince(); since && Clock::now() - *since > options.staleLimit)
        return text(500, Replies::kServerError);
      const std::uint64_t version = storage.Version();
      if (auto cached = form.cache->Find(body, version)) {
        metrics.CacheHit();
        return cached;
      }
      metrics.CacheMiss();
      std::optional<Form> fields = Form::Parse(body, options.maxFormFields);
      if (!fields) return text(413, Replies::kTooManyFields);
      auto reply = std::make_shared<const Reply>((endpoints.*form.endpoint)(*fields));
      form.cache->Store(body, version, reply);
      return reply;
    } catch (const Refusal& refusal) {
      return text(200, refusal.reply);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kitserver: %s failed: %s\n", form.path, e.what());
      return text(500, Replies::kServerError);
    }
  }

  Reply RegionReply() const {
    switch (options.region) {
      case RegionAnswer::InEEA:
        return {200, "application/json", R"({"is_request_in_eea_or_unknown":true})"};
      case RegionAnswer::OutsideEEA:
        return {200, "application/json", R"({"is_request_in_eea_or_unknown":false})"};
      case RegionAnswer::Unavailable:
        break;
    }
    return {503, "text/plain", "Service Unavailable"};
  }

  static Reply PrivacyPage(std::string_view brandName) {
    auto brand = VeltoInteractive::EnumFromName<Brands>(brandName);
    if (!brand) return NotFound();
    std::string name = VeltoInteractive::EnumName(*brand);
    return {200, "text/html; charset=utf-8",
            fmt::format("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>{0} Privacy Policy"
                        "</title></head>\n<body><h1>{0} Privacy Policy</h1>\n<p>This local page stands in "
                        "for the privacy policy of {0}.</p></body></html>\n",
                        name)};
  }

  static Reply NotFound() { return {404, "text/plain", "Not Found"}; }

  // For load balancers: whether the database answers.
  Reply Health() {
    try {
      if (storage.UnreachableSince()) return {503, "text/plain", "database unreachable"};
      storage.Version();
      return {200, "text/plain", "ok"};
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kitserver: the health check failed: %s\n", e.what());
      return {503, "text/plain", "database unreachable"};
    }
  }

  Reply DashboardPage(std::string_view path, std::string_view query) {
    try {
      return dashboard->Page(path, query);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kitserver: the dashboard failed: %s\n", e.what());
      return {500, "text/plain; charset=utf-8", std::string(Replies::kServerError)};
    }
  }

  // The path a request is counted under: one of the server's own, never what
  // a client made up.
  static std::string_view PathLabel(Route route, const FormPath* form) {
    switch (route) {
      case Route::Form:
        return form->path;
      case Route::Collect:
        return kCollectPath;
      case Route::Creative:
        return Paths::kCreatives;
      case Route::Region:
        return kRegionPath;
      case Route::Privacy:
        return kPrivacyPath;
      case Route::Health:
        return kHealthPath;
      case Route::Metrics:
        return kMetricsPath;
      case Route::Dashboard:
        return "dashboard";
      case Route::DashboardCreative:
        return DashboardPaths::kCreatives;
      case Route::NotFound:
        break;
    }
    return "other";
  }

  // One request's end, on its loop: its access log line and its count.
  void Finished(Loop& loop, const std::string& client, std::string_view method, std::string_view path,
                std::string_view label, int status, Clock::time_point start, std::string_view extra = {}) {
    auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start);
    metrics.Request(label, status, elapsed.count() / 1000);
    if (!options.accessLog) return;
    const bool first = loop.logLines.empty();
    fmt::format_to(std::back_inserter(loop.logLines), "{:%Y-%m-%dT%H:%M:%SZ} {} {} {} {} {:.3f}ms{}\n",
                   fmt::gmtime(std::time(nullptr)), client, method.empty() ? "-" : Printable(method),
                   path.empty() ? "-" : Printable(path), status, elapsed.count(), extra);
    // While stopping, each line goes at once: the loop may end with it.
    if (loop.logLines.size() >= kLogBatchBytes || stopping) return HandOverLog(loop);
    if (!first) return;
    loop.logTimer.expires_after(kLogBatchDelay);
    loop.logTimer.async_wait([this, &loop](beast::error_code ec) {
      if (!ec) HandOverLog(loop);
    });
  }

  void HandOverLog(Loop& loop) {
    options.accessLog(loop.logLines);
    loop.logLines.clear();
    loop.logTimer.cancel();
  }

  // Counts a new connection of `address`; false when it holds its share.
  bool Admit(const std::string& address) {
    std::lock_guard lock(connectionsMutex);
    std::size_t& open = connections[address];
    if (open >= options.maxConnectionsPerAddress) {
      if (open == 0) connections.erase(address);
      return false;
    }
    ++open;
    return true;
  }
  void Release(const std::string& address) {
    std::lock_guard lock(connectionsMutex);
    auto it = connections.find(address);
    if (it != connections.end() && --it->second == 0) connections.erase(it);
  }

  class Session;
  void RunLoop(asio::io_context& context);
  bool PollForWork(asio::io_context& context, int pollers, Clock::time_point& pollAgain);
  void Accept(tcp::acceptor& from, bool admin);
  void BeginStop();
  void Ended();

  ServerOptions options;
  Storage& storage;
  EventStore* events;  // none: the analytics path is not served
  Endpoints endpoints;
  std::unique_ptr<Dashboard> dashboard;  // none: the admin address serves /metrics alone
  MappedFiles mappedFiles;
  std::vector<FormPath> forms;
  Metrics metrics;
  static std::vector<std::unique_ptr<Loop>> MakeLoops(int n) {
    std::vector<std::unique_ptr<Loop>> made;
    for (int i = 0; i < n; ++i) made.push_back(std::make_unique<Loop>());
    return made;
  }
  Loop& NextLoop() { return *loops[nextLoop++ % loops.size()]; }
  std::vector<std::unique_ptr<Loop>> loops;
  std::size_t nextLoop = 0;     // only the first loop, which accepts, moves it
  std::atomic<int> polling{0};  // loops polling for work before they sleep
  // Keep the loops running while they have no connection, until the stop.
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
  tcp::acceptor acceptor, adminAcceptor;
  // Stopping, and the grace period of the replies in progress.
  asio::strand<asio::io_context::executor_type> control;
  asio::steady_timer graceTimer;
  std::atomic<bool> stopping{false};
  // Held by Stop() while it posts: the stop it asks for may end Run() and the
  // caller of Run() destroy the server before Stop() has returned.
  std::mutex stopCallMutex;
  std::mutex sessionsMutex;
  std::list<Session*> sessions;  // each takes itself out when it ends
  std::mutex connectionsMutex;
  std::unordered_map<std::string, std::size_t> connections;
};

// One client connection: it reads a request head within its deadline,
// refuses from the head alone what it will not read, reads a form's body up
// to the limit, and writes the reply within its own deadline.
class KitServer::Impl::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Impl& owner, Loop& ownLoop, Socket socket, std::string peer, bool onAdmin)
      : server(owner),
        loop(ownLoop),
        stream(std::move(socket)),
        client(std::move(peer)),
        admin(onAdmin),
        buffer(owner.options.maxHeadBytes + kReadPiece) {
    server.metrics.Opened();
  }
  ~Session() {
    server.metrics.Closed();
    server.Release(client);
    bool last = false;
    {
      std::lock_guard lock(server.sessionsMutex);
      if (listed) server.sessions.erase(place);
      last = server.sessions.empty();
    }
    if (last) server.Ended();
  }

  void Start() {
    {
      std::lock_guard lock(server.sessionsMutex);
      place = server.sessions.insert(server.sessions.end(), this);
      listed = true;
    }
    start = Clock::now();
    ReadHead();
  }

  // On the server's stop: a connection waiting for a request closes now,
  // one answering closes after its reply.
  void StopIfIdle() {
    asio::post(stream.get_executor(), [self = shared_from_this()] {
      if (self->idle) self->Close();
    });
  }
  // At the end of the grace period: replies still in progress are cut.
  void StopNow() {
    asio::post(stream.get_executor(), [self = shared_from_this()] { self->Close(); });
  }

 private:
  const ServerOptions& Options() const { return server.options; }

  // A kept-alive connection waits for its next request as long as the idle
  // timeout; the request's head deadline counts from its first byte.
  void WaitForRequest() {
    idle = true;
    if (server.stopping) return Close();
    if (buffer.size() > 0) {
      start = Clock::now();
      return ReadHead();
    }
    // An idle connection keeps no large buffer.
    if (buffer.capacity() > kIdleBuffer) buffer.shrink_to_fit();
    stream.expires_after(Options().timeout);
    stream.async_read_some(buffer.prepare(kIdleRead), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      if (ec) return self->Close();
      self->buffer.commit(n);
      self->start = Clock::now();
      self->ReadHead();
    });
  }

  void ReadHead() {
    idle = true;
    method.clear();
    path.clear();
    route = Route::NotFound;
    form = nullptr;
    head.emplace();
    head->header_limit(static_cast<std::uint32_t>(Options().maxHeadBytes));
    // The largest body any path takes; each path's own limit is set once it is known.
    head->body_limit(server.events ? std::max(Options().maxBodyBytes, CollectorOptions::kMaxBodyBytes)
                                   : Options().maxBodyBytes);
    stream.expires_after(Options().headTimeout);
    http::async_read_header(stream, buffer, *head,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHead(ec); });
  }

  void OnHead(beast::error_code ec) {
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
      return Refuse(Rule::HeadTooLarge, 431, "Request Header Fields Too Large");
    if (ec == http::error::body_limit)  // announced beyond the form limit
      return Refuse(Rule::BodyTooLarge, 413, "");
    if (ec == beast::error::timeout) {
      // A head that did not arrive whole in time; a connection that sent
      // nothing at all is no request.
      if (head->got_some() || buffer.size() > 0) {
        server.metrics.Refused(Rule::HeadTimeout);
        Finish(408);
      }
      return Close();
    }
    if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
        ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor) {
      if (buffer.size() > 0 || head->got_some()) Finish(400);
      return Close();
    }
    idle = false;
    if (ec) return Refuse(Rule::BadRequest, 400, "Bad Request");

    const auto& req = head->get();
    method = std::string(req.method_string());
    const std::string_view target(req.target().data(), req.target().size());
    path = PathOf(target);
    keepAlive = req.keep_alive();
    const bool isGet = req.method() == http::verb::get, isHead = req.method() == http::verb::head;
    const bool hasBody = head->chunked() || head->content_length().value_or(0) > 0;
    // A body the server has no use for is refused before it is read.
    if ((isGet || isHead) && hasBody) return Refuse(Rule::BodyNotTaken, 400, "Bad Request");

    if (admin) {
      if (isGet && path == kMetricsPath)
        route = Route::Metrics;
      else if (server.dashboard)
        route = path.starts_with(DashboardPaths::kCreatives) ? Route::DashboardCreative : Route::Dashboard;
      // The dashboard only shows: whatever would change something is refused unread.
      if (server.dashboard && !isGet && !isHead) {
        keepAlive = keepAlive && !hasBody;
        lingerAfter = hasBody;
        return Send({405, "text/plain", "Method Not Allowed", {{"Allow", "GET, HEAD"}}});
      }
    } else if (req.method() == http::verb::post) {
      for (const FormPath& f : server.forms)
        if (path == f.path) form = &f;
      if (form) route = Route::Form;
      if (server.events && path == kCollectPath) route = Route::Collect;
    } else if (isGet || isHead) {
      if (path.starts_with(Paths::kCreatives) && path.size() > std::strlen(Paths::kCreatives))
        route = Route::Creative;
      else if (path == kRegionPath)
        route = Route::Region;
      else if (path == kHealthPath)
        route = Route::Health;
      else if (path.starts_with(kPrivacyPath) &&
               IsPrivacyBrand(std::string_view(path).substr(std::strlen(kPrivacyPath))))
        route = Route::Privacy;
    }
    const bool takesBody = route == Route::Form || route == Route::Collect;
    if (hasBody && !takesBody) return Refuse(Rule::BodyNotTaken, 404, "Not Found");
    if (takesBody) {
      if (head->content_length().value_or(0) > BodyLimit()) return Refuse(Rule::BodyTooLarge, 413, "");
      return ReadBody();
    }
    headOnly = isHead;
    if (route == Route::Dashboard || route == Route::DashboardCreative) {
      const auto authorization = req[http::field::authorization];
      if (!AdminAuthorized(std::string_view(authorization.data(), authorization.size()), *Options().adminTokenDigest))
        return Send(AdminUnauthorized());
    }
    if (route == Route::Dashboard) {
      const std::size_t question = target.find('?');
      return Send(server.DashboardPage(
          path, question == std::string_view::npos ? std::string_view() : target.substr(question + 1)));
    }
    if (route == Route::Creative || route == Route::DashboardCreative) {
      const auto range = req[http::field::range], ifNoneMatch = req[http::field::if_none_match];
      const char* prefix = route == Route::Creative ? Paths::kCreatives : DashboardPaths::kCreatives;
      return SendCreative(std::string_view(path).substr(std::strlen(prefix)),
                          std::string_view(range.data(), range.size()),
                          std::string_view(ifNoneMatch.data(), ifNoneMatch.size()));
    }
    if (route == Route::Region) return Send(server.RegionReply());
    if (route == Route::Health) return Send(server.Health());
    if (route == Route::Metrics) return Send({200, "text/plain; version=0.0.4", server.metrics.Text()});
    if (route == Route::Privacy) return Send(PrivacyPage(std::string_view(path).substr(std::strlen(kPrivacyPath))));
    Send(NotFound());
  }

  std::size_t BodyLimit() const {
    return route == Route::Collect ? CollectorOptions::kMaxBodyBytes : Options().maxBodyBytes;
  }

  void ReadBody() {
    body.emplace(std::move(*head));
    body->body_limit(BodyLimit());
    stream.expires_after(Options().bodyTimeout);
    http::async_read(stream, buffer, *body,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnBody(ec); });
  }

  void OnBody(beast::error_code ec) {
    if (ec == http::error::body_limit) return Refuse(Rule::BodyTooLarge, 413, "");
    if (ec == beast::error::timeout) {
      server.metrics.Refused(Rule::BodyTimeout);
      Finish(408);
      return Close();
    }
    if (ec) return Refuse(Rule::BadRequest, 400, "Bad Request");
    const auto& req = body->get();
    headOnly = false;
    if (route == Route::Collect) {
      const auto project = req["X-Analytics-Project"], signature = req["X-Analytics-Signature"];
      CollectorReply reply = Collect(*server.events, std::string_view(project.data(), project.size()),
                                     std::string_view(signature.data(), signature.size()), req.body(),
                                     CollectorOptions{.retention = Options().retention});
      const bool json = reply.status == 202;
      return Send({reply.status, json ? "application/json" : "text/plain; charset=utf-8", std::move(reply.body)});
    }
    const auto type = req[http::field::content_type];
    Send(server.Answer(*form, std::string_view(type.data(), type.size()), req.body()));
  }

  // A refusal ends the connection.
  void Refuse(Rule rule, int code, std::string_view text) {
    server.metrics.Refused(rule);
    keepAlive = false;
    lingerAfter = true;
    headOnly = false;
    Send({code, "text/plain", std::string(text)});
  }

  // The reply's deadline: the timeout, and a second for every minSendRate
  // bytes of it.
  Clock::duration SendDeadline(std::size_t bytes) const {
    return std::chrono::duration_cast<Clock::duration>(
        Options().timeout +
        std::chrono::duration<double>(static_cast<double>(bytes) /
                                      static_cast<double>(std::max<std::size_t>(1, Options().minSendRate))));
  }

  void Send(Reply reply) { Send(std::make_shared<const Reply>(std::move(reply))); }

  // The head is written here as Beast writes an HTTP/1.1 response with these
  // fields, and the body goes out of the reply itself, which a cached reply
  // shares with every connection that asks for it: no response object, no
  // copy of the body. A HEAD request is told the body's length.
  void Send(std::shared_ptr<const Reply> reply) {
    const bool again = keepAlive && !server.stopping;
    status = reply->status;
    headText.clear();
    const auto reason = http::obsolete_reason(static_cast<http::status>(status));
    fmt::format_to(std::back_inserter(headText), "HTTP/1.1 {} {}\r\nContent-Type: {}\r\n", status,
                   std::string_view(reason.data(), reason.size()), reply->contentType);
    for (const auto& [name, value] : reply->headers)
      fmt::format_to(std::back_inserter(headText), "{}: {}\r\n", name, value);
    fmt::format_to(std::back_inserter(headText), "Content-Length: {}\r\n{}\r\n", reply->body.size(),
                   again ? "" : "Connection: close\r\n");
    sending = std::move(reply);
    const std::array<asio::const_buffer, 2> buffers{
        asio::buffer(headText), asio::buffer(sending->body.data(), headOnly ? 0 : sending->body.size())};
    stream.expires_after(SendDeadline(sending->body.size()));
    asio::async_write(stream, buffers, [self = shared_from_this(), again](beast::error_code ec, std::size_t) {
      self->Written(ec, again, {});
    });
  }

  // A creative file straight from its mapping. A client that has it (its
  // If-None-Match names the file's tag) is answered 304 without it.
  void SendCreative(std::string_view link, std::string_view rangeHeader, std::string_view ifNoneMatch) {
    fs::path file;
    try {
      file = server.storage.CreativeFile(Options().creatives, link);
    } catch (const StorageError& e) {
      std::fprintf(stderr, "kitserver: %s failed: %s\n", Paths::kCreatives, e.what());
      return Send(Reply{500, "text/plain; charset=utf-8", std::string(Replies::kServerError)});
    }
    mapped = file.empty() ? nullptr : server.mappedFiles.Get(file);
    if (!mapped) return Send(NotFound());
    RangeAnswer range = AnswerRange(rangeHeader, mapped->size);
    http::response<http::empty_body> res(http::status::ok, 11);
    res.set(http::field::content_type, std::string(ContentTypeOf(file)));
    res.set(http::field::accept_ranges, "bytes");
    res.set(http::field::etag, mapped->etag);
    res.set(http::field::last_modified, mapped->lastModified);
    std::size_t first = 0, length = mapped->size;
    const bool unchanged = NamesTag(ifNoneMatch, mapped->etag);
    if (unchanged) {
      res.result(http::status::not_modified);
      length = 0;
    } else if (range.kind == RangeAnswer::Kind::Unsatisfiable) {
      res.result(http::status::range_not_satisfiable);
      res.set(http::field::content_range, fmt::format("bytes */{}", mapped->size));
      length = 0;
    } else if (range.kind == RangeAnswer::Kind::Part) {
      res.result(http::status::partial_content);
      first = range.first;
      length = range.length;
      res.set(http::field::content_range, fmt::format("bytes {}-{}/{}", first, first + length - 1, mapped->size));
    }
    if (!unchanged) res.content_length(length);
    res.keep_alive(keepAlive && !server.stopping);
    status = res.result_int();
    std::ostringstream text;
    text << res.base();
    headText = text.str();
    if (headOnly) length = 0;
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(headText), asio::buffer(mapped->data + first, length)};
    stream.expires_after(SendDeadline(length));
    const bool again = res.keep_alive();
    asio::async_write(stream, buffers, [self = shared_from_this(), again, length](beast::error_code ec, std::size_t n) {
      std::string cut;
      if (ec == beast::error::timeout) {
        self->server.metrics.Refused(Rule::SendTooSlow);
        cut = fmt::format(" cut off after {} of {} bytes", n > self->headText.size() ? n - self->headText.size() : 0,
                          length);
      }
      self->Written(ec, again, cut);
    });
  }

  void Written(beast::error_code ec, bool again, std::string_view cut) {
    Finish(status, cut);
    mapped.reset();
    sending.reset();
    body.reset();
    if (ec) return Close();
    if (lingerAfter) return Linger();
    if (!again) return Linger();
    WaitForRequest();
  }

  // A connection that ends after its reply: what the client still sends is
  // read for a while and thrown away, so that it reads the reply instead of
  // a reset.
  void Linger() {
    beast::error_code ignored;
    stream.socket().shutdown(Socket::shutdown_send, ignored);
    buffer.clear();
    stream.expires_after(kLingerTime);
    Drain();
  }

  void Drain() {
    static char discard[64 * 1024];
    stream.async_read_some(asio::buffer(discard), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      self->drained += n;
      if (ec || self->drained >= kLingerBytes) return self->Close();
      self->Drain();
    });
  }

  void Finish(int code, std::string_view extra = {}) {
    server.Finished(loop, client, method, path, PathLabel(route, form), code, start, extra);
  }

  void Close() {
    idle = false;
    beast::error_code ignored;
    stream.socket().close(ignored);
  }

  Impl& server;
  Loop& loop;
  Stream stream;
  std::string client;
  bool admin;  // on the admin address: /metrics and the dashboard
  beast::flat_buffer buffer;
  std::optional<http::request_parser<http::empty_body>> head;
  std::optional<http::request_parser<http::string_body>> body;
  std::shared_ptr<MappedFile> mapped;
  std::shared_ptr<const Reply> sending;  // the reply on its way
  std::string headText;
  const FormPath* form = nullptr;
  Route route = Route::NotFound;
  Clock::time_point start;
  std::string method, path;
  int status = 0;
  bool keepAlive = true, headOnly = false, lingerAfter = false;
  std::atomic<bool> idle{true};
  std::size_t drained = 0;
  std::list<Session*>::iterator place;
  bool listed = false;
};

// A request thread that runs out of work polls for more a moment before it
// sleeps: under load the next request usually comes within that moment, and
// a thread that is awake costs the client that sends it no wake-up. At most
// half of the threads poll at once (none on a server of one), and one that
// lost its core meanwhile does not poll again for a while: the machine has
// other work for its cores.
void KitServer::Impl::RunLoop(asio::io_context& context) {
  const int pollers = static_cast<int>(loops.size()) / 2;
  Clock::time_point pollAgain;
  while (!context.stopped()) {
    if (context.poll() > 0 || PollForWork(context, pollers, pollAgain)) continue;
    context.run_one();
  }
}

// Polls `context` for up to the busy-poll time; true when work came.
bool KitServer::Impl::PollForWork(asio::io_context& context, int pollers, Clock::time_point& pollAgain) {
  constexpr auto kPreempted = std::chrono::microseconds(500);
  constexpr auto kBackOff = std::chrono::milliseconds(10);
  if (options.busyPoll.count() == 0 || pollers == 0 || Clock::now() < pollAgain) return false;
  if (polling.fetch_add(1) >= pollers) {
    polling.fetch_sub(1);
    return false;
  }
  bool more = false;
  for (auto last = Clock::now(), until = last + options.busyPoll; last < until;) {
    if ((more = context.poll() > 0)) break;
    const auto now = Clock::now();
    if (now - last > kPreempted) {
      pollAgain = now + kBackOff;
      break;
    }
    last = now;
  }
  polling.fetch_sub(1);
  return more;
}

void KitServer::Impl::Accept(tcp::acceptor& from, bool admin) {
  Loop& loop = NextLoop();
  from.async_accept(loop.context, [this, &from, admin, &loop](beast::error_code ec, Socket socket) {
    if (ec == asio::error::operation_aborted || !from.is_open()) return;
    if (!ec) {
      beast::error_code addressError;
      const tcp::endpoint peer = socket.remote_endpoint(addressError);
      std::string address = peer.address().to_string();
      if (addressError) {
        // the client is gone already
      } else if (!Admit(address)) {
        metrics.Refused(Rule::PerAddressCap);
      } else {
        socket.set_option(tcp::no_delay(true), addressError);
        std::make_shared<Session>(*this, loop, std::move(socket), std::move(address), admin)->Start();
      }
    }
    Accept(from, admin);
  });
}

// Runs on the control strand: no new connection is taken, waiting ones
// close, and replies in progress have the grace period to finish.
void KitServer::Impl::BeginStop() {
  beast::error_code ignored;
  acceptor.close(ignored);
  adminAcceptor.close(ignored);
  keepRunning.clear();  // each loop ends with its last connection
  std::vector<std::shared_ptr<Session>> open;
  {
    std::lock_guard lock(sessionsMutex);
    for (Session* s : sessions)
      if (auto session = s->weak_from_this().lock()) open.push_back(std::move(session));
  }
  if (open.empty()) return;
  for (auto& session : open) session->StopIfIdle();
  graceTimer.expires_after(options.stopGrace);
  graceTimer.async_wait([this](beast::error_code ec) {
    if (ec) return;  // every connection ended before
    std::lock_guard lock(sessionsMutex);
    for (Session* s : sessions)
      if (auto session = s->weak_from_this().lock()) session->StopNow();
  });
}

// The last connection has ended: when stopping, the grace period is over.
void KitServer::Impl::Ended() {
  if (stopping) asio::post(control, [this] { graceTimer.cancel(); });
}

KitServer::KitServer(Storage& storage, ServerOptions options, EventStore* events)
    : impl(std::make_unique<Impl>(storage, std::move(options), events)) {}

KitServer::~KitServer() { std::lock_guard wait(impl->stopCallMutex); }

int KitServer::Bind() {
  Impl& s = *impl;
  beast::error_code ec;
  const auto address = asio::ip::make_address(s.options.bind, ec);
  if (ec) throw std::runtime_error(fmt::format("cannot listen on {}: not an address", s.options.bind));
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(s.options.port));
  s.acceptor.open(endpoint.protocol(), ec);
  if (!ec) s.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec && s.options.reusePort) {
    const int on = 1;
    if (::setsockopt(s.acceptor.native_handle(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0)
      ec.assign(errno, boost::system::system_category());
  }
  if (!ec) s.acceptor.bind(endpoint, ec);
  if (ec == asio::error::address_in_use)
    throw std::runtime_error(fmt::format("port {} is already in use", s.options.port));
  if (!ec) s.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec)
    throw std::runtime_error(fmt::format("cannot listen on {}:{}: {}", s.options.bind, s.options.port, ec.message()));
  if (!s.options.adminBind.empty()) {
    const auto adminAddress = asio::ip::make_address(s.options.adminBind, ec);
    if (ec) throw std::runtime_error(fmt::format("cannot listen on {}: not an address", s.options.adminBind));
    const tcp::endpoint adminEndpoint(adminAddress, static_cast<unsigned short>(s.options.adminPort));
    s.adminAcceptor.open(adminEndpoint.protocol(), ec);
    if (!ec) s.adminAcceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) s.adminAcceptor.bind(adminEndpoint, ec);
    if (ec == asio::error::address_in_use)
      throw std::runtime_error(fmt::format("port {} is already in use", s.options.adminPort));
    if (!ec) s.adminAcceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
      throw std::runtime_error(
          fmt::format("cannot listen on {}:{}: {}", s.options.adminBind, s.options.adminPort, ec.message()));
  }
  return s.acceptor.local_endpoint().port();
}

int KitServer::AdminPort() const {
  beast::error_code ec;
  return impl->adminAcceptor.is_open() ? impl->adminAcceptor.local_endpoint(ec).port() : -1;
}

void KitServer::Run() {
  Impl& s = *impl;
  if (s.stopping) return;
  s.Accept(s.acceptor, false);
  if (s.adminAcceptor.is_open()) s.Accept(s.adminAcceptor, true);
  std::vector<std::thread> threads;
  for (auto& loop : s.loops) s.keepRunning.push_back(asio::make_work_guard(loop->context));
  for (std::size_t i = 1; i < s.loops.size(); ++i) threads.emplace_back([&s, i] { s.RunLoop(s.loops[i]->context); });
  s.RunLoop(s.loops.front()->context);
  for (std::thread& t : threads) t.join();
}

void KitServer::Stop() {
  std::lock_guard posting(impl->stopCallMutex);
  impl->stopping = true;
  asio::post(impl->control, [impl = impl.get()] { impl->BeginStop(); });
}

}  // namespace kitserver
