#include "kitserver/KitServer.h"

#include <fcntl.h>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <httplib.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <regex>
#include <shared_mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "kit/Vocabulary.h"
#include "kitserver/Endpoints.h"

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

// "/daz/fetchproject.php" as a pattern matching exactly that path.
std::string Exactly(std::string_view path) {
  std::string pattern;
  for (char c : path) {
    if (c == '.') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

bool IsForm(const httplib::Request& req) {
  if (req.body.empty()) return true;
  std::string type = req.get_header_value("Content-Type");
  return type.rfind("application/x-www-form-urlencoded", 0) == 0;
}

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

// The request this thread is answering: when it started, and how much of
// its reply had gone when the reply was cut off at its deadline.
struct RequestInProgress {
  std::chrono::steady_clock::time_point start;
  bool cutOff = false;
  std::size_t sent = 0;
  std::size_t size = 0;
};
thread_local RequestInProgress current;

// A creative file goes out in pieces of this size, the deadline checked before each.
constexpr std::size_t kSendPiece = 64 * 1024;

constexpr std::size_t kKeepAliveRequests = 20;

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

struct KitServer::Impl {
  Impl(Storage& storage, ServerOptions o)
      : options(std::move(o)), storage(storage), endpoints(storage, static_cast<int>(options.maxFormFields)) {}

  void Route() {
    const int threads = options.threads;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    server.set_payload_max_length(options.maxBodyBytes);
    server.set_tcp_nodelay(true);
    server.set_socket_options([this](socket_t sock) {
      httplib::default_socket_options(sock);
      listening = sock;
    });
    auto seconds = static_cast<time_t>(options.timeout.count());
    server.set_read_timeout(seconds, 0);
    server.set_write_timeout(seconds, 0);
    server.set_keep_alive_timeout(seconds);
    // A kept-alive connection holds its request thread until it closes: after
    // a few requests it is closed, so that busy clients take turns with the
    // ones waiting for a thread.
    server.set_keep_alive_max_count(kKeepAliveRequests);

    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
      current = {std::chrono::steady_clock::now()};
      return httplib::Server::HandlerResponse::Unhandled;
    });
    if (options.accessLog)
      server.set_logger([this](const httplib::Request& req, const httplib::Response& res) { LogRequest(req, res); });

    FormRoute(Paths::kFetchProject, &Endpoints::FetchProject);
    FormRoute(Paths::kFetchAdPlacements, &Endpoints::FetchAdPlacements);
    FormRoute(Paths::kFetchServerAdIds, &Endpoints::FetchServerAdIds);
    FormRoute(Paths::kFetchCrossPromoProjects, &Endpoints::FetchCrossPromoProjects);
    FormRoute(Paths::kFetchCrossPromoAdUrls, &Endpoints::FetchCrossPromoAdUrls);
    server.Get(Exactly(Paths::kCreatives) + "(.+)",
               [this](const httplib::Request& req, httplib::Response& res) { ServeCreative(req, res); });
    server.Get(Exactly(kRegionPath), [this](const httplib::Request&, httplib::Response& res) { AnswerRegion(res); });
    server.Get(Exactly(kPrivacyPath) + "([A-Za-z]+)",
               [](const httplib::Request& req, httplib::Response& res) { PrivacyPage(req, res); });
  }

  void FormRoute(const char* path, Reply (Endpoints::*endpoint)(const Form&)) {
    auto cache = std::make_shared<ReplyCache>();
    server.Post(Exactly(path), [this, endpoint, cache](const httplib::Request& req, httplib::Response& res) {
      std::shared_ptr<const Reply> reply = Answer(req, endpoint, *cache);
      res.status = reply->status;
      res.set_content(reply->body, reply->contentType);
    });
  }

  // The same form gets the same reply until the storage changes: a reply
  // that refused nothing is kept for it.
  std::shared_ptr<const Reply> Answer(const httplib::Request& req, Reply (Endpoints::*endpoint)(const Form&),
                                      ReplyCache& cache) {
    auto text = [](int status, std::string_view body) {
      return std::make_shared<const Reply>(Reply{status, "text/plain; charset=utf-8", std::string(body)});
    };
    if (!IsForm(req)) return text(415, Replies::kNotAForm);
    try {
      const std::uint64_t version = storage.Version();
      if (auto cached = cache.Find(req.body, version)) return cached;
      std::optional<Form> form = Form::Parse(req.body, options.maxFormFields);
      if (!form) return text(413, Replies::kTooManyFields);
      auto reply = std::make_shared<const Reply>((endpoints.*endpoint)(*form));
      cache.Store(req.body, version, reply);
      return reply;
    } catch (const Refusal& refusal) {
      return text(200, refusal.reply);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kitserver: %s failed: %s\n", req.path.c_str(), e.what());
      return text(500, Replies::kServerError);
    }
  }

  void ServeCreative(const httplib::Request& req, httplib::Response& res) {
    fs::path file = storage.CreativeFile(options.creatives, req.matches[1].str());
    std::shared_ptr<MappedFile> mapped = file.empty() ? nullptr : mappedFiles.Get(file);
    if (!mapped) {
      res.status = 404;
      res.set_content("Not Found", "text/plain");
      return;
    }
    std::string type(ContentTypeOf(file));
    if (mapped->size == 0) {
      res.set_content("", type.c_str());
      return;
    }
    // The write timeout holds for each write only: a client reading a trickle
    // at a time would keep the thread for as long as it liked.
    const auto deadline = current.start + options.timeout +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(
                              static_cast<double>(mapped->size) / static_cast<double>(options.minSendRate)));
    res.set_content_provider(mapped->size, type.c_str(),
                             [mapped, deadline](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               if (std::chrono::steady_clock::now() > deadline) {
                                 current.cutOff = true;
                                 current.sent = offset;
                                 current.size = mapped->size;
                                 return false;
                               }
                               return sink.write(mapped->data + offset, std::min(length, kSendPiece));
                             });
  }

  void AnswerRegion(httplib::Response& res) const {
    switch (options.region) {
      case RegionAnswer::InEEA:
        res.set_content(R"({"is_request_in_eea_or_unknown":true})", "application/json");
        return;
      case RegionAnswer::OutsideEEA:
        res.set_content(R"({"is_request_in_eea_or_unknown":false})", "application/json");
        return;
      case RegionAnswer::Unavailable:
        res.status = 503;
        res.set_content("Service Unavailable", "text/plain");
        return;
    }
  }

  static void PrivacyPage(const httplib::Request& req, httplib::Response& res) {
    auto brand = VeltoInteractive::EnumFromName<Brands>(req.matches[1].str());
    if (!brand) {
      res.status = 404;
      res.set_content("Not Found", "text/plain");
      return;
    }
    std::string name = VeltoInteractive::EnumName(*brand);
    res.set_content(fmt::format("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>{0} Privacy Policy"
                                "</title></head>\n<body><h1>{0} Privacy Policy</h1>\n<p>This local page stands in "
                                "for the privacy policy of {0}.</p></body></html>\n",
                                name),
                    "text/html; charset=utf-8");
  }

  void LogRequest(const httplib::Request& req, const httplib::Response& res) const {
    auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - current.start);
    std::string line = fmt::format("{:%Y-%m-%dT%H:%M:%SZ} {} {} {} {} {:.3f}ms", fmt::gmtime(std::time(nullptr)),
                                   req.remote_addr, req.method, Printable(req.path), res.status, elapsed.count());
    if (current.cutOff) line += fmt::format(" cut off after {} of {} bytes", current.sent, current.size);
    options.accessLog(line);
  }

  ServerOptions options;
  Storage& storage;
  Endpoints endpoints;
  MappedFiles mappedFiles;
  httplib::Server server;
  socket_t listening = -1;
  std::atomic<bool> running{false};
  std::atomic<bool> stopRequested{false};
};

KitServer::KitServer(Storage& storage, ServerOptions options)
    : impl(std::make_unique<Impl>(storage, std::move(options))) {
  impl->Route();
}

KitServer::~KitServer() = default;

int KitServer::Bind() {
  int port = impl->options.port == 0
                 ? impl->server.bind_to_any_port(impl->options.bind)
                 : (impl->server.bind_to_port(impl->options.bind, impl->options.port) ? impl->options.port : -1);
  // The library listens with a queue of five connections: a burst of clients
  // would overflow it and see their connections dropped.
  if (port < 0 || ::listen(impl->listening, SOMAXCONN) != 0)
    throw std::runtime_error(fmt::format("cannot listen on {}:{}", impl->options.bind, impl->options.port));
  return port;
}

void KitServer::Run() {
  impl->running = true;
  if (!impl->stopRequested) impl->server.listen_after_bind();
  impl->running = false;
}

void KitServer::Stop() {
  impl->stopRequested = true;
  // Between Run's check and the listening loop's start, stop() would be lost.
  while (impl->running && !impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl->server.stop();
}

}  // namespace kitserver
