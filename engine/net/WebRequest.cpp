#include "engine/net/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "engine/core/RuntimeImpl.h"

namespace engine {

namespace {

struct NetSettings {
  WebTimeouts timeouts;
  std::filesystem::path authorities;
};

// Drives every transfer of the runtime through one multi handle, without
// waiting, at the start of each frame.
class NetSystem : public RuntimeSystem {
 public:
  NetSystem() {
    static std::once_flag global;
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi = curl_multi_init();
  }
  ~NetSystem() override;
  void EarlyFrame() override;
  // Drives the transfers, waiting up to `wait` for one of them to make progress.
  void Drive(std::chrono::milliseconds wait);
  void Add(WebRequest::Transfer* t);
  void Remove(WebRequest::Transfer* t);

  CURLM* multi = nullptr;
  std::unordered_map<CURL*, WebRequest::Transfer*> transfers;
};

NetSystem& System() { return Internals().System<NetSystem>(5); }

// Addresses are built from server data (creative file names may hold spaces
// or accents): bytes a URL cannot carry are percent-encoded, everything else,
// including existing escapes, is kept.
std::string EscapeUrl(const std::string& url) {
  static constexpr char hex[] = "0123456789ABCDEF";
  static constexpr std::string_view unsafe = "\"<>\\^`{|}";
  std::string out;
  for (unsigned char c : url) {
    if (c <= 0x20 || c >= 0x7f || unsafe.find(static_cast<char>(c)) != std::string_view::npos) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

constexpr long kMaxRedirects = 5;

bool SameName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) ==
                                                              std::tolower(static_cast<unsigned char>(y)); });
}

long Millis(float seconds) { return seconds > 0 ? static_cast<long>(seconds * 1000.0f) : 0L; }

}  // namespace

struct WebRequest::Transfer {
  WebRequest* owner = nullptr;
  NetSystem* system = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string statusLine;
  bool tooLarge = false;  // the body went past the request's cap
  bool stalled = false;   // no byte came for the stall timeout
  curl_off_t received = 0;
  std::chrono::steady_clock::time_point lastByte = std::chrono::steady_clock::now();
  char errorBuffer[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }

  // Appends to the body, which never holds, nor reserves, more than the cap:
  // room for the announced length, or for an unannounced body the cap, is
  // made at once, and a byte past the cap ends the transfer. One allocation
  // whose pages only the bytes that come touch: growing by copies would leave
  // each freed smaller buffer with the process.
  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    auto& body = t->owner->body_;
    const size_t n = size * count;
    const size_t cap = t->owner->maxReplyBytes_;
    if (n > cap - body.size()) {
      t->tooLarge = true;
      return 0;  // fewer bytes taken than given: curl stops with a write error
    }
    if (body.size() + n > body.capacity()) {
      curl_off_t announced = -1;
      curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      const bool fits = announced > 0 && static_cast<size_t>(announced) >= body.size() + n;
      body.reserve(std::min(fits ? static_cast<size_t>(announced) : cap, cap));
    }
    body.insert(body.end(), data, data + n);
    return n;
  }

  // Keeps the status line and the headers of the last response (after any
  // redirects).
  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    auto* t = static_cast<Transfer*>(self);
    if (line.starts_with("HTTP/")) {
      t->statusLine = line;
      t->owner->body_.clear();  // the body of a redirect is not the answer
      t->owner->responseHeaders_.clear();
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      t->owner->responseHeaders_.emplace_back(line.substr(0, colon), value);
    }
    return size * count;
  }

  // Called by curl while the transfer runs, also when nothing comes.
  static int OnProgress(void* self, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(self);
    const auto clock = std::chrono::steady_clock::now();
    if (now != t->received) {
      t->received = now;
      t->lastByte = clock;
      return 0;
    }
    const std::chrono::duration<float> quiet = clock - t->lastByte;
    t->stalled = quiet.count() >= t->owner->timeouts_.stall;
    return t->stalled ? 1 : 0;  // non-zero: curl stops the transfer
  }

  void Finish(CURLcode code) {
    WebRequest& r = *owner;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &r.responseCode_);
    if (tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      r.result_ = Result::ConnectionError;
      r.error_ = "Reply larger than " + std::to_string(r.maxReplyBytes_) + " bytes";
      r.body_ = std::vector<std::uint8_t>();  // the memory goes too
    } else if (code == CURLE_TOO_MANY_REDIRECTS || (code == CURLE_UNSUPPORTED_PROTOCOL && r.responseCode_ >= 300)) {
      r.result_ = Result::ProtocolError;  // a redirect that is not followed
      r.error_ = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    } else if (stalled) {
      r.result_ = Result::ConnectionError;
      char text[64];
      std::snprintf(text, sizeof text, "No data received for %g s", static_cast<double>(r.timeouts_.stall));
      r.error_ = text;
      r.body_ = std::vector<std::uint8_t>();
    } else if (code != CURLE_OK) {
      r.result_ = Result::ConnectionError;
      r.error_ = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    } else if (r.responseCode_ >= 300 && r.responseCode_ != 304) {  // 304: the copy asked about is current
      r.result_ = Result::ProtocolError;
      r.error_ = statusLine.empty() ? "HTTP/1.1 " + std::to_string(r.responseCode_) : statusLine;
    } else {
      r.result_ = Result::Success;
    }
  }

  void Abort(const char* why) {
    if (owner->result_ != Result::InProgress) return;
    owner->result_ = Result::ConnectionError;
    owner->error_ = why;
  }
};

NetSystem::~NetSystem() {
  // Requests that outlive their runtime end as aborted.
  for (auto& [easy, t] : transfers) {
    curl_multi_remove_handle(multi, easy);
    t->system = nullptr;
    t->Abort("Request aborted");
  }
  curl_multi_cleanup(multi);
}

void NetSystem::Add(WebRequest::Transfer* t) {
  transfers.emplace(t->easy, t);
  t->system = this;
  curl_multi_add_handle(multi, t->easy);
}

void NetSystem::Remove(WebRequest::Transfer* t) {
  curl_multi_remove_handle(multi, t->easy);
  transfers.erase(t->easy);
  t->system = nullptr;
}

void NetSystem::EarlyFrame() {
  if (transfers.empty()) return;
  int running = 0;
  curl_multi_perform(multi, &running);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    auto it = transfers.find(msg->easy_handle);
    if (it == transfers.end()) continue;
    WebRequest::Transfer* t = it->second;
    CURLcode code = msg->data.result;  // msg is invalid once the handle is removed
    Remove(t);
    t->Finish(code);
  }
}

void NetSystem::Drive(std::chrono::milliseconds wait) {
  EarlyFrame();
  if (transfers.empty()) return;
  curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
  EarlyFrame();
}

void WWWForm::AddField(const std::string& name, const std::string& value) { fields_.emplace_back(name, value); }

void WWWForm::AddField(const std::string& name, int value) { fields_.emplace_back(name, std::to_string(value)); }

std::string WWWForm::Encoded() const {
  auto escape = [](const std::string& s) {
    char* e = curl_easy_escape(nullptr, s.data(), static_cast<int>(s.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
  };
  std::string out;
  for (const auto& [name, value] : fields_) {
    if (!out.empty()) out += '&';
    out += escape(name) + '=' + escape(value);
  }
  return out;
}

WebRequest::WebRequest(std::string url, bool post, std::string body)
    : url_(EscapeUrl(url)), post_(post), postBody_(std::move(body)), timeouts_(DefaultTimeouts()) {}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
  return std::shared_ptr<WebRequest>(new WebRequest(std::move(url), false, {}));
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, const WWWForm& form) {
  return std::shared_ptr<WebRequest>(new WebRequest(std::move(url), true, form.Encoded()));
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::string body,
                                             std::vector<std::pair<std::string, std::string>> headers) {
  auto request = std::shared_ptr<WebRequest>(new WebRequest(std::move(url), true, std::move(body)));
  for (const auto& [name, value] : headers) request->SetRequestHeader(name, value);
  return request;
}

void WebRequest::SetDefaultTimeouts(WebTimeouts timeouts) { RuntimeStatic<NetSettings>().timeouts = timeouts; }

WebTimeouts WebRequest::DefaultTimeouts() { return RuntimeStatic<NetSettings>().timeouts; }

void WebRequest::SetCertificateAuthorities(std::filesystem::path pemFile) {
  RuntimeStatic<NetSettings>().authorities = std::move(pemFile);
}

WebRequest::~WebRequest() { Dispose(); }

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
  auto same = std::ranges::find_if(requestHeaders_, [&](const auto& header) { return SameName(header.first, name); });
  if (same != requestHeaders_.end())
    same->second = value;
  else
    requestHeaders_.emplace_back(name, value);
}

std::string WebRequest::GetResponseHeader(std::string_view name) const {
  for (const auto& [header, value] : responseHeaders_)
    if (SameName(header, name)) return value;
  return {};
}

void WebRequest::SendWebRequest() {
  if (transfer_ || result_ != Result::InProgress) return;
  transfer_ = std::make_unique<Transfer>();
  Transfer& t = *transfer_;
  t.owner = this;
  t.easy = curl_easy_init();
  if (!t.easy) {
    t.Abort("Cannot create the transfer");
    return;
  }
  CURL* e = t.easy;
  curl_easy_setopt(e, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, Millis(timeouts_.connect));
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, Millis(timeouts_.total));
  if (timeouts_.stall > 0) {
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  }
  // A reply announced longer than the cap is refused before its body comes.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(std::min<size_t>(maxReplyBytes_, std::numeric_limits<curl_off_t>::max())));
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const auto& ca = RuntimeStatic<NetSettings>().authorities; !ca.empty())
    curl_easy_setopt(e, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // A form carries its signature: it goes only where it was addressed, and
  // a redirect of it ends the request. A GET may follow a few, on the same
  // scheme or up to https, never down from it.
  if (!post_) {
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, url_.starts_with("https:") ? "https" : "http,https");
  }
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  for (const auto& [name, value] : requestHeaders_)
    t.headers = curl_slist_append(t.headers, (name + ": " + value).c_str());
  // Larger forms would otherwise wait for a "100 Continue" that simple
  // servers never send.
  if (post_) t.headers = curl_slist_append(t.headers, "Expect:");
  if (t.headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
  if (post_) {
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody_.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, postBody_.c_str());
  }
  System().Add(&t);
}

bool WebRequest::Await(float seconds) {
  using namespace std::chrono;
  const auto end = steady_clock::now() + duration_cast<steady_clock::duration>(duration<float>(seconds));
  while (!isDone()) {
    if (!transfer_ || !transfer_->system) return false;  // never sent
    const auto left = duration_cast<milliseconds>(end - steady_clock::now());
    if (left <= milliseconds(0)) return false;
    transfer_->system->Drive(std::min(left, milliseconds(50)));
  }
  return true;
}

void WebRequest::Dispose() {
  if (!transfer_) return;
  if (transfer_->system) {
    transfer_->system->Remove(transfer_.get());
    transfer_->Abort("Request aborted");
  }
  transfer_.reset();
}

}  // namespace engine
