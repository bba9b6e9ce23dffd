#pragma once
// Web requests (GET, and POST of a URL-encoded form) that progress once per
// frame, before time advances, and never block the frame. A routine waits
// for one with `co_await engine::WaitFor(*request)`.
//
//   WWWForm form;
//   form.AddField("ProjectId", 12);
//   auto request = WebRequest::Post(baseUrl + "daz/fetchproject.php", form);
//   request->SendWebRequest();
//   co_await WaitFor(*request);
//   if (request->result() == WebRequest::Result::Success) Use(request->text());
//   request->Dispose();
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// Form fields, sent URL-encoded in the order they were added.
class WWWForm {
 public:
  void AddField(const std::string& name, const std::string& value);
  void AddField(const std::string& name, int value);
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
  // "name=value&name=value", names and values percent-encoded.
  std::string Encoded() const;

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// Timeouts in seconds; 0 means none (never used for the defaults of
// connect and total). A stall ends a transfer on which no byte has come for
// that long, however long the whole takes: the limit for large downloads.
struct WebTimeouts {
  float connect = 5.0f;
  float total = 15.0f;
  float stall = 0.0f;
};

class WebRequest {
 public:
  enum class Result { InProgress, Success, ConnectionError, ProtocolError };

  // The largest reply body a request keeps unless told otherwise: room for
  // any text the kit server sends, not for a download of media.
  static constexpr std::size_t kDefaultMaxReplyBytes = 4u << 20;

  // A GET follows up to five redirects, on its scheme or up to https; a
  // POST follows none. A redirect not followed ends as a protocol error.
  static std::shared_ptr<WebRequest> Get(std::string url);
  static std::shared_ptr<WebRequest> Post(std::string url, const WWWForm& form);
  // A POST of `body` as it is, with these header lines ("Name", "value"),
  // which should include its "Content-Type".
  static std::shared_ptr<WebRequest> Post(std::string url, std::string body,
                                          std::vector<std::pair<std::string, std::string>> headers);

  // The timeouts new requests of this runtime start with.
  static void SetDefaultTimeouts(WebTimeouts timeouts);
  static WebTimeouts DefaultTimeouts();
  // The PEM file of the authorities HTTPS servers are verified against, for
  // a server with a private authority; empty: the system's.
  static void SetCertificateAuthorities(std::filesystem::path pemFile);

  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // Taken into account when the request is sent.
  void SetTimeouts(WebTimeouts t) { timeouts_ = t; }
  const WebTimeouts& timeouts() const { return timeouts_; }
  // A reply whose body would grow beyond this many bytes ends the request as
  // a connection error, "Reply larger than N bytes", with no body kept.
  void SetMaxReplyBytes(std::size_t bytes) { maxReplyBytes_ = bytes; }
  std::size_t maxReplyBytes() const { return maxReplyBytes_; }
  // A header sent with the request ("If-None-Match", a validator); set
  // before sending. A name set again takes the new value.
  void SetRequestHeader(const std::string& name, const std::string& value);

  // Starts the transfer; it then progresses once per frame. Sending twice
  // does nothing.
  void SendWebRequest();
  bool isDone() const { return result_ != Result::InProgress; }
  // Blocks, driving every transfer of the runtime, until this request is done
  // or `seconds` have passed (false: it is still in progress). For the last
  // moments of a process, when no frame is coming; never from a frame.
  bool Await(float seconds);
  Result result() const { return result_; }
  // Empty on success; the transfer's failure or the status line otherwise.
  const std::string& error() const { return error_; }
  // A 2xx status is a success, and so is 304 Not Modified, one without a body;
  // a redirect that was not followed and every error status are not.
  long responseCode() const { return responseCode_; }
  // The value of a header of the final response (after any redirects), its
  // name in any case; empty when the response had none.
  std::string GetResponseHeader(std::string_view name) const;
  const std::string& url() const { return url_; }  // as sent, percent-encoded
  // The body, also after an HTTP error status.
  std::string text() const { return std::string(body_.begin(), body_.end()); }
  const std::vector<std::uint8_t>& data() const { return body_; }
  // Stops a transfer in flight (it then ends as a connection error) and
  // releases the connection.
  void Dispose();

  struct Transfer;  // the transfer in flight, driven by the frame pump

 private:
  WebRequest(std::string url, bool post, std::string body);
  friend struct Transfer;

  std::string url_;
  bool post_ = false;
  std::string postBody_;
  std::vector<std::pair<std::string, std::string>> requestHeaders_;
  std::vector<std::pair<std::string, std::string>> responseHeaders_;
  WebTimeouts timeouts_;
  std::size_t maxReplyBytes_ = kDefaultMaxReplyBytes;
  Result result_ = Result::InProgress;
  std::string error_;
  long responseCode_ = 0;
  std::vector<std::uint8_t> body_;
  std::unique_ptr<Transfer> transfer_;
};

}  // namespace engine
