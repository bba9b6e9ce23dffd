// Web requests against an in-process loopback server: form encoding, bodies,
// error statuses, timeouts that never hold up frames, the cap on a reply's
// size, and disposal.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/net/WebRequest.h"

namespace {
using namespace engine;
using Result = WebRequest::Result;

// The pieces add up to 16 * 16384 = 262144 bytes and take 16 * 50 ms = 0.8 s. The stall test needs
// the pause well below its 0.3 s limit and the whole well above it, so change these together with
// that test.
constexpr std::size_t kTricklePiece = 16 * 1024;
constexpr std::size_t kTricklePieces = 16;
constexpr auto kTricklePause = std::chrono::milliseconds(50);

// A loopback HTTP server on a free port, recording the last request body.
class LoopbackServer {
 public:
  // Routes are registered before the thread starts, and the constructor returns only once the
  // server is running, so a test may send a request straight away.
  LoopbackServer() {
    server.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      // Handlers run on the server's threads while the test reads through Body() and
      // ContentType(), hence the lock on both sides.
      std::lock_guard lock(mutex);
      lastBody = req.body;
      lastContentType = req.get_header_value("Content-Type");
      res.set_content("ok", "text/plain");
    });
    server.Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
      // The length is given because the bytes contain a zero: built from the bare literal, the
      // string would end after the first four.
      res.set_content(std::string("\x89PNG\0\x01\xff", 7), "image/png");
    });
    server.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("Invalid signature", "text/plain");
    });
    server.Get(R"(/files/(.*))", [](const httplib::Request& req, httplib::Response& res) {
      // The path comes back decoded and without its query, so a test can see what the server
      // understood rather than what was sent.
      res.set_content(req.path, "text/plain");
    });
    server.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/bytes"); });
    // A file validated by its tag: 304 without a body when the client has it.
    server.Get("/tagged", [](const httplib::Request& req, httplib::Response& res) {
      // Set before the tag is compared, so that the 304 and the 200 both carry it.
      res.set_header("ETag", "\"abc\"");
      if (req.get_header_value("If-None-Match") == "\"abc\"") {
        res.status = 304;
        return;
      }
      res.set_content("the file", "application/octet-stream");
    });
    server.Get("/moved-tagged", [](const httplib::Request&, httplib::Response& res) {
      // Differs from the tag of /tagged, so a client that reported the headers of the first
      // response instead of the last would be noticed.
      res.set_header("ETag", "\"of the redirect\"");
      res.set_redirect("/tagged");
    });
    // kTricklePieces pieces, kTricklePause apart.
    server.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Connection", "close");  // stopping the server never waits for it
      // The length is announced up front and the provider is called until that much is written.
      // Each call sleeps first, so even the first piece comes 50 ms late.
      res.set_content_provider(kTricklePieces * kTricklePiece, "application/octet-stream",
                               [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                 std::this_thread::sleep_for(kTricklePause);
                                 const std::string piece(kTricklePiece, 't');
                                 return sink.write(piece.data(), piece.size());
                               });
    });
    // /hops/N: N redirects, then the bytes.
    server.Get(R"(/hops/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      const int left = std::stoi(req.matches[1]);
      // /hops/3 leads to /hops/2, /hops/1 and then /bytes, which makes three redirects.
      res.set_redirect(left > 1 ? "/hops/" + std::to_string(left - 1) : "/bytes");
    });
    // /redirect/STATUS?to=URL, for any method.
    auto redirect = [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect(req.get_param_value("to"), std::stoi(req.matches[1]));
    };
    server.Get(R"(/redirect/(\d+))", redirect);
    server.Post(R"(/redirect/(\d+))", redirect);
    // Binding happens here rather than on the thread, so the port is known before Url() can be
    // called.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    // Stopping makes listen_after_bind return, which lets the join finish. The join is required:
    // destroying a std::thread that is still joinable ends the process.
    server.stop();
    thread.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  std::string Body() {
    std::lock_guard lock(mutex);
    return lastBody;
  }
  std::string ContentType() {
    std::lock_guard lock(mutex);
    return lastContentType;
  }

 private:
  httplib::Server server;
  int port = 0;
  std::thread thread;
  std::mutex mutex;
  std::string lastBody, lastContentType;
};

// A socket listening on a free loopback port.
int ListenOnLoopback(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port stays 0 and the kernel picks a free one when binding.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(fd, 8);
  socklen_t len = sizeof addr;
  // Reads back the port the kernel chose; it comes in network byte order.
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  // The caller owns the descriptor and has to close it.
  return fd;
}

// A socket that listens but never accepts: the connection is made by the
// kernel and then nothing is ever answered.
class SilentServer {
 public:
  SilentServer() { fd = ListenOnLoopback(&port); }
  // Closing also gives up the port, which the test of unreachable addresses uses to get one where
  // nobody listens.
  ~SilentServer() { close(fd); }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

 private:
  int fd = -1;
  int port = 0;
};

// Answers every connection with one 200 reply of `bytes` filler bytes, framed
// as told, then closes it; a reply without end is sent until the client
// hangs up.
class FillerServer {
 public:
  enum class Framing { Sized, Unsized, Chunked };
  // As a size it means "never stop": Answer does not count down from it.
  static constexpr std::size_t kEndless = std::numeric_limits<std::size_t>::max();

  // The thread starts last because Serve reads the framing, the size and the descriptor without a
  // lock.
  FillerServer(Framing how, std::size_t size) : framing(how), bytes(size) {
    fd = ListenOnLoopback(&port);
    thread = std::thread([this] { Serve(); });
  }
  ~FillerServer() {
    // The flag goes up before the wake-up, so the loop finds it set when accept fails. The
    // descriptor is closed only after the join, as its number could otherwise be reused while the
    // thread still accepts on it.
    stopping = true;
    shutdown(fd, SHUT_RDWR);  // wakes the accept
    thread.join();
    close(fd);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

 private:
  // Connections are answered one at a time; a second one waits in the listen queue until the first
  // is closed.
  void Serve() {
    while (!stopping) {
      int client = accept(fd, nullptr, nullptr);
      // Back to the loop's condition, which is how the shutdown in the destructor ends the thread.
      if (client < 0) continue;
      Answer(client);
      close(client);
    }
  }

  // send may take only part of the bytes, so the rest is offered again until nothing is left.
  // False means that the connection is gone and the caller should give up on this client.
  static bool Send(int client, std::string_view bytes) {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL turns writing to a closed connection into an error result; without it SIGPIPE
      // would kill the test process when a client hangs up at its cap.
      ssize_t sent = send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  void Answer(int client) {
    std::string request;
    char buffer[4096];
    // Reads up to the blank line that ends the headers. The search covers everything gathered so
    // far, because the four characters may be split over two reads.
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t got = recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    // "Connection: close" matters for the unsized framing, where the end of the connection is the
    // only sign that the body is complete.
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
    // An endless sized reply announces 100 * 2^20 = 104857600 bytes, so that a client can refuse
    // it from the header alone.
    if (framing == Framing::Sized)
      head += "Content-Length: " + std::to_string(bytes == kEndless ? std::size_t{100} << 20 : bytes) + "\r\n";
    if (framing == Framing::Chunked) head += "Transfer-Encoding: chunked\r\n";
    if (!Send(client, head + "\r\n")) return;
    const std::string piece(16 * 1024, 'x');
    // 100000 bytes go out as six pieces of 16384 and a last one of 1696. With kEndless `left` is
    // never lowered, so only a failed Send or the destructor's flag ends the loop.
    for (std::size_t left = bytes; left > 0 && !stopping;) {
      const std::string_view part(piece.data(), std::min(left, piece.size()));
      if (bytes != kEndless) left -= part.size();
      if (framing != Framing::Chunked) {
        if (!Send(client, part)) return;
        continue;
      }
      char size[32];
      // A chunk is its size in hexadecimal, the data, and a line end after each: a full piece is
      // announced as 4000, the 1696 bytes as 6a0.
      std::snprintf(size, sizeof size, "%zx\r\n", part.size());
      if (!Send(client, size) || !Send(client, part) || !Send(client, "\r\n")) return;
    }
    // The chunk of size zero marks the end of a chunked body; without it the client would take the
    // reply as cut short.
    if (framing == Framing::Chunked) Send(client, "0\r\n\r\n");
  }

  Framing framing;
  std::size_t bytes;
  int fd = -1;
  int port = 0;
  // Written by the destructor and read by the serving thread, hence atomic.
  std::atomic<bool> stopping = false;
  std::thread thread;
};

std::filesystem::path TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "sr-net-XXXXXX").string();
  // mkdtemp writes the name it chose over the X's, so it needs the string's own writable buffer.
  // The directory exists on return, and whoever asked for it removes it.
  return mkdtemp(tmpl.data());
}

// Frames advance only when a test steps the runtime, so a test sends, steps until the request is
// done and only then looks at the outcome. Each test gets a new server, whose recorded body starts
// out empty.
class WebRequestTest : public ::testing::Test {
 protected:
  WebRequestTest() : runtime({.dataDir = TempDir()}) {
    SceneManager::CreateScene("Test");
  }
  // The body of the destructor runs before the members are destroyed, so the runtime can still be
  // asked for its directory.
  ~WebRequestTest() override { std::filesystem::remove_all(runtime.Options().dataDir); }

  // Steps frames until the request is done (at most ~10 s of wall clock);
  // answers the number of frames it took.
  int StepUntilDone(const WebRequest& r) {
    int frames = 0;
    // Running out of time is not reported here: the loop just ends, and the caller's check of the
    // result is what fails.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!r.isDone() && std::chrono::steady_clock::now() < deadline) {
      runtime.Step();
      ++frames;
      // Gives the servers' threads time to run and keeps the loop from spinning through thousands
      // of frames.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return frames;
  }

  LoopbackServer server;  // outlives the runtime, whose connections it would wait for
  Runtime runtime;
};

TEST_F(WebRequestTest, PostSendsTheFormFieldsInOrderUrlEncoded) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> fields;
    std::string body;
  };
  // The second case shows that fields keep the order they were added in. In the third, & and =
  // must be escaped or they would split the field, + because a form decoder reads it as a space,
  // and ü becomes its two UTF-8 bytes, C3 BC. An empty value keeps its "=", and a form without
  // fields gives an empty body.
  const std::vector<Case> cases = {
      {{{"Signature", "abc"}, {"ProjectId", "12"}, {"Platform", "Google"}},
       "Signature=abc&ProjectId=12&Platform=Google"},
      {{{"Platform", "UDP"}, {"Signature", "abc"}}, "Platform=UDP&Signature=abc"},
      {{{"a b", "x&y=z"}, {"Version", "1.0+beta/ü"}}, "a%20b=x%26y%3Dz&Version=1.0%2Bbeta%2F%C3%BC"},
      {{{"Empty", ""}}, "Empty="},
      {{{"Long", std::string(5000, 'x')}}, "Long=" + std::string(5000, 'x')},
      {{}, ""},
  };
  for (const auto& c : cases) {
    WWWForm form;
    for (const auto& [name, value] : c.fields) form.AddField(name, value);
    auto request = WebRequest::Post(server.Url("/echo"), form);
    request->SendWebRequest();
    StepUntilDone(*request);
    EXPECT_EQ(request->result(), Result::Success) << request->error();
    // The server records the body before it answers, so after a successful reply this is the body
    // of the current case and not of the one before.
    EXPECT_EQ(server.Body(), c.body);
    EXPECT_EQ(server.ContentType(), "application/x-www-form-urlencoded");
    EXPECT_EQ(request->text(), "ok");
  }
}

TEST_F(WebRequestTest, IntegerFieldsAreSentAsDecimalText) {
  WWWForm form;
  form.AddField("ProjectId", -1);
  form.AddField("Count", 2048);
  // Encoded() gives the body without sending anything; the minus sign is left unescaped.
  EXPECT_EQ(form.Encoded(), "ProjectId=-1&Count=2048");
}

TEST_F(WebRequestTest, GetReadsBinaryBodiesWholeAndFollowsRedirects) {
  for (const char* path : {"/bytes", "/moved"}) {
    auto request = WebRequest::Get(server.Url(path));
    request->SendWebRequest();
    StepUntilDone(*request);
    ASSERT_EQ(request->result(), Result::Success) << path << ": " << request->error();
    // For /moved this is the status of the final response, not of the redirect.
    EXPECT_EQ(request->responseCode(), 200);
    // The zero in the middle checks that the body is taken by length and not as a terminated
    // string.
    EXPECT_EQ(request->data(), (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0, 1, 0xff})) << path;
    EXPECT_TRUE(request->error().empty());
  }
}

// A GET follows up to five redirects, to any host on the same scheme; a
// longer chain ends as a protocol error.
TEST_F(WebRequestTest, AGetFollowsAtMostFiveRedirects) {
  LoopbackServer other;
  struct Case {
    std::string url;
    Result result;
  };
  // /hops/5 uses up the five redirects and /hops/6 needs one more. The count runs on across hosts:
  // a 307 to the other server's /hops/4 makes 1 + 4 = 5 and passes, while a 301 to its /hops/5
  // makes 1 + 5 = 6 and fails.
  for (const Case& c :
       std::vector<Case>{{server.Url("/hops/5"), Result::Success},
                         {server.Url("/hops/6"), Result::ProtocolError},
                         {server.Url("/hops/40"), Result::ProtocolError},
                         {server.Url("/redirect/302?to=" + other.Url("/bytes")), Result::Success},
                         {server.Url("/redirect/307?to=" + other.Url("/hops/4")), Result::Success},
                         {server.Url("/redirect/301?to=" + other.Url("/hops/5")), Result::ProtocolError}}) {
    auto request = WebRequest::Get(c.url);
    request->SendWebRequest();
    StepUntilDone(*request);
    EXPECT_EQ(request->result(), c.result) << c.url << ": " << request->error();
    if (c.result == Result::Success)
      EXPECT_EQ(request->data(), (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0, 1, 0xff})) << c.url;
    else
      EXPECT_FALSE(request->error().empty());
  }
}

// A form with its signature is sent only to the address it was posted to:
// whatever a redirect says, nothing is sent where it points, on this host or
// another, and the post ends as a protocol error.
TEST_F(WebRequestTest, AFormIsNeverSentWhereARedirectPoints) {
  LoopbackServer other;
  // 307 and 308 ask a client to repeat the same method and body at the new address, while 301 to
  // 303 are commonly followed with a GET. The post has to stop at all five, for a target on the
  // same server as well as on another.
  for (int status : {301, 302, 303, 307, 308})
    for (const std::string& target : {server.Url("/echo"), other.Url("/echo")}) {
      WWWForm form;
      form.AddField("Signature", "secret-signature");
      auto request = WebRequest::Post(server.Url("/redirect/" + std::to_string(status) + "?to=" + target), form);
      request->SendWebRequest();
      StepUntilDone(*request);
      EXPECT_EQ(request->result(), Result::ProtocolError) << status << " to " << target;
      // The redirect's own status is reported, since that response is the last one of the
      // exchange.
      EXPECT_EQ(request->responseCode(), status);
      // Nothing else in this test posts to /echo, so an empty body on both servers means that
      // neither received the form.
      EXPECT_EQ(server.Body(), "") << status << " to " << target;
      EXPECT_EQ(other.Body(), "") << status << " to " << target;
    }
}

TEST_F(WebRequestTest, RequestHeadersAreSentAndTheFinalResponsesHeadersRead) {
  struct Case {
    const char* path;
    const char* validator;  // nullptr: none sent
    long status;
    std::string body;
  };
  // In the last case the 304 can only come from /tagged, so it also shows that the request header
  // is sent again after a redirect.
  for (const Case& c : {Case{"/tagged", nullptr, 200, "the file"}, Case{"/tagged", "\"abc\"", 304, ""},
                        Case{"/tagged", "\"old\"", 200, "the file"}, Case{"/moved-tagged", "\"abc\"", 304, ""}}) {
    auto request = WebRequest::Get(server.Url(c.path));
    if (c.validator) {
      // Header names ignore case, so the second call has to replace this value. Were "stale" still
      // the one the server reads, it would answer 200 with the file instead of 304.
      request->SetRequestHeader("If-None-Match", "\"stale\"");
      request->SetRequestHeader("if-none-match", c.validator);  // the same header, set again
    }
    request->SendWebRequest();
    StepUntilDone(*request);
    const std::string what = std::string(c.path) + " " + (c.validator ? c.validator : "-");
    // A 304 counts as a success with an empty body, unlike the statuses from 400 up.
    ASSERT_EQ(request->result(), Result::Success) << what << ": " << request->error();
    EXPECT_EQ(request->responseCode(), c.status) << what;
    EXPECT_EQ(request->text(), c.body) << what;
    // The server writes the name as "ETag", so the lookup must ignore case. After /moved-tagged
    // the value must be the target's, not the redirect's.
    EXPECT_EQ(request->GetResponseHeader("etag"), "\"abc\"") << what;
    EXPECT_EQ(request->GetResponseHeader("X-Missing"), "") << what;
  }
}

TEST_F(WebRequestTest, AddressesWithSpacesOrAccentsReachTheServer) {
  struct Case {
    // `path` is what the caller passes, `sent` what url() shows after escaping, and `received`
    // what the server has after decoding.
    std::string path, sent, received;
  };
  // An address that is already escaped must stay as it is: escaping its % again would give %2520,
  // and the server would see a literal %20. The characters ?, = and & keep their meaning, so the
  // query does not become part of the path.
  const std::vector<Case> cases = {
      {"/files/12/icon 1.png", "/files/12/icon%201.png", "/files/12/icon 1.png"},
      {"/files/12/caf\xC3\xA9.png", "/files/12/caf%C3%A9.png", "/files/12/caf\xC3\xA9.png"},
      {"/files/12/already%20escaped.png", "/files/12/already%20escaped.png", "/files/12/already escaped.png"},
      {"/files/12/a.png?v=1&w=2", "/files/12/a.png?v=1&w=2", "/files/12/a.png"},
  };
  for (const auto& c : cases) {
    auto request = WebRequest::Get(server.Url(c.path));
    // Checked before sending, because the escaping is done when the request is created.
    EXPECT_EQ(request->url(), server.Url(c.sent));
    request->SendWebRequest();
    StepUntilDone(*request);
    EXPECT_EQ(request->result(), Result::Success) << c.path << ": " << request->error();
    EXPECT_EQ(request->text(), c.received);
  }
}

TEST_F(WebRequestTest, AnHttpErrorStatusIsAProtocolErrorWithTheBodyStillReadable) {
  for (int status : {400, 404, 500, 503}) {
    auto request = WebRequest::Get(server.Url("/status/" + std::to_string(status)));
    request->SendWebRequest();
    StepUntilDone(*request);
    EXPECT_EQ(request->result(), Result::ProtocolError) << status;
    EXPECT_EQ(request->responseCode(), status);
    // Only the start is compared, such as "HTTP/1.1 404"; the wording after the number is left
    // open.
    EXPECT_TRUE(request->error().starts_with("HTTP/1.1 " + std::to_string(status))) << request->error();
    EXPECT_EQ(request->text(), "Invalid signature");
  }
}

TEST_F(WebRequestTest, AServerThatNeverAnswersEndsAsAConnectionErrorWhileFramesKeepRunning) {
  SilentServer silent;
  auto request = WebRequest::Get(silent.Url());
  // The kernel completes the connection, so the connect limit is met and it is the total of 0.4 s
  // that ends the request.
  request->SetTimeouts({.connect = 0.2f, .total = 0.4f});
  request->SendWebRequest();
  // With a sleep of 1 ms per frame, 0.4 s has room for a few hundred frames, so the bound of 20
  // below leaves plenty of slack for a slow machine.
  int frames = StepUntilDone(*request);
  EXPECT_EQ(request->result(), Result::ConnectionError);
  EXPECT_FALSE(request->error().empty());
  // No status line ever arrived, so the code stays 0.
  EXPECT_EQ(request->responseCode(), 0);
  // The wait was spread over many frames, none of them held by the transfer.
  EXPECT_GT(frames, 20);
}

TEST_F(WebRequestTest, DefaultTimeoutsAreProcessWideAndTakenByNewRequests) {
  EXPECT_EQ(WebRequest::DefaultTimeouts().connect, 5.0f);
  EXPECT_EQ(WebRequest::DefaultTimeouts().total, 15.0f);
  // Has to come before Get: the request below already carries the new total before it is sent.
  WebRequest::SetDefaultTimeouts({.connect = 0.1f, .total = 0.3f});
  SilentServer silent;
  auto request = WebRequest::Get(silent.Url());
  EXPECT_EQ(request->timeouts().total, 0.3f);
  request->SendWebRequest();
  StepUntilDone(*request);
  EXPECT_EQ(request->result(), Result::ConnectionError);
}

TEST_F(WebRequestTest, AStallTimeoutEndsOnlyATransferOnWhichNothingComes) {
  LoopbackServer trickling;
  // The trickle takes 0.8 s, longer than the whole a total limit would allow,
  // with never more than 50 ms between pieces.
  auto slow = WebRequest::Get(trickling.Url("/trickle"));
  // A total of 0 sets no limit on the whole transfer. The stall limit is counted from the last
  // data received: the 50 ms pauses stay far below 0.3 s, though the transfer as a whole takes
  // longer than that.
  slow->SetTimeouts({.connect = 1.0f, .total = 0.0f, .stall = 0.3f});
  slow->SendWebRequest();
  StepUntilDone(*slow);
  EXPECT_EQ(slow->result(), Result::Success) << slow->error();
  EXPECT_EQ(slow->data().size(), kTricklePieces * kTricklePiece);

  SilentServer silent;
  auto quiet = WebRequest::Get(silent.Url());
  // The same limits, but here no byte follows the connection, so the stall limit ends the request.
  quiet->SetTimeouts({.connect = 1.0f, .total = 0.0f, .stall = 0.3f});
  quiet->SendWebRequest();
  StepUntilDone(*quiet);
  EXPECT_EQ(quiet->result(), Result::ConnectionError);
  // The message names the stall limit, which tells this ending apart from the connect and total
  // timeouts.
  EXPECT_EQ(quiet->error(), "No data received for 0.3 s");
  EXPECT_TRUE(quiet->data().empty());
}

TEST_F(WebRequestTest, UnreachableOrMalformedAddressesAreConnectionErrors) {
  int closedPort;
  {
    SilentServer s;  // a port that is free once closed
    // Cutting off the prefix leaves the port and a slash, and stoi stops reading at the slash.
    closedPort = std::stoi(s.Url().substr(std::string("http://127.0.0.1:").size()));
  }
  // Three ways to fail without a reply: a refused connection, text that is no address, and a
  // scheme other than http or https. The last must yield no data even though the file it names can
  // be read locally.
  for (std::string url : {"http://127.0.0.1:" + std::to_string(closedPort) + "/", std::string("not a url"),
                          std::string("file:///etc/passwd")}) {
    auto request = WebRequest::Get(url);
    request->SendWebRequest();
    StepUntilDone(*request);
    EXPECT_EQ(request->result(), Result::ConnectionError) << url;
    EXPECT_FALSE(request->error().empty()) << url;
    EXPECT_TRUE(request->data().empty()) << url;
  }
}

TEST_F(WebRequestTest, DisposingOrDroppingARequestInFlightIsSafe) {
  SilentServer silent;
  auto disposed = WebRequest::Get(silent.Url());
  disposed->SendWebRequest();
  auto dropped = WebRequest::Get(silent.Url());
  dropped->SendWebRequest();
  runtime.Step();
  disposed->Dispose();
  // Dispose ends the request at once, with no further frame needed.
  EXPECT_TRUE(disposed->isDone());
  EXPECT_EQ(disposed->result(), Result::ConnectionError);
  // Lets go of the test's reference without a Dispose; the frames that follow must cope with the
  // request having been given up in flight.
  dropped.reset();
  runtime.Run(3);
  disposed->Dispose();  // twice is harmless
  disposed->SendWebRequest();  // a finished request is not sent again
  EXPECT_EQ(disposed->result(), Result::ConnectionError);
}

TEST_F(WebRequestTest, ARepliesBodyIsCappedWhateverItsFraming) {
  using Framing = FillerServer::Framing;
  // Not a power of two, so that growth by doubling would pass it.
  constexpr std::size_t cap = 100000;
  struct Case {
    const char* name;
    Framing framing;
    std::size_t bytes;
  };
  // Each framing is tried exactly at the cap, which is allowed, and one byte over it. A sized
  // reply can be judged from its announced length, whereas the other two can only be counted as
  // they come in.
  const std::vector<Case> cases = {
      {"sized, at the cap", Framing::Sized, cap},
      {"sized, one byte over", Framing::Sized, cap + 1},
      {"sized, 100 MB announced", Framing::Sized, FillerServer::kEndless},
      {"unsized, at the cap", Framing::Unsized, cap},
      {"unsized, one byte over", Framing::Unsized, cap + 1},
      {"unsized, without end", Framing::Unsized, FillerServer::kEndless},
      {"chunked, small", Framing::Chunked, 3000},
      {"chunked, at the cap", Framing::Chunked, cap},
      {"chunked, one byte over", Framing::Chunked, cap + 1},
      {"chunked, without end", Framing::Chunked, FillerServer::kEndless},
  };
  for (const Case& c : cases) {
    // A new server for each case, declared before the request so that it is destroyed after it.
    FillerServer filler(c.framing, c.bytes);
    auto request = WebRequest::Get(filler.Url());
    request->SetMaxReplyBytes(cap);
    request->SendWebRequest();
    StepUntilDone(*request);
    if (c.bytes <= cap) {
      EXPECT_EQ(request->result(), Result::Success) << c.name << ": " << request->error();
      EXPECT_EQ(request->data().size(), c.bytes) << c.name;
      // Doubling from 65536 would reserve 131072 bytes, more than the 100000 allowed, even though
      // the body itself fits.
      EXPECT_LE(request->data().capacity(), cap) << c.name << ": reserved beyond the cap";
      if (c.framing == Framing::Sized) {
        // Only the sized framing tells the length in advance, so only there can the buffer be
        // expected to fit exactly.
        EXPECT_EQ(request->data().capacity(), c.bytes) << c.name << ": not reserved from the announced length";
      }
    } else {
      // Going over the cap is a connection error although a 200 had arrived.
      EXPECT_EQ(request->result(), Result::ConnectionError) << c.name;
      EXPECT_EQ(request->error(), "Reply larger than 100000 bytes") << c.name;
      EXPECT_TRUE(request->data().empty()) << c.name;
      // An empty vector may still hold its memory, so the capacity is checked as well.
      EXPECT_EQ(request->data().capacity(), 0u) << c.name << ": the partial body is kept";
    }
  }
}

TEST_F(WebRequestTest, TheBodyOfAnErrorStatusIsCappedToo) {
  auto request = WebRequest::Get(server.Url("/status/404"));
  // The 404's body, "Invalid signature", has 17 bytes. Exceeding the cap outweighs the status, so
  // the result is a connection error and not the usual protocol error.
  request->SetMaxReplyBytes(4);
  request->SendWebRequest();
  StepUntilDone(*request);
  EXPECT_EQ(request->result(), Result::ConnectionError);
  EXPECT_EQ(request->error(), "Reply larger than 4 bytes");
  EXPECT_TRUE(request->text().empty());
}

class Fetcher : public Behaviour {
 public:
  std::vector<std::string> log;
  // The address is taken by value so that the coroutine holds its own copy. The request is a local
  // of the coroutine too, which keeps it alive while the routine is suspended.
  Routine Fetch(std::string url) {
    auto request = WebRequest::Get(std::move(url));
    request->SendWebRequest();
    log.push_back("sent");
    co_await WaitFor(*request);
    // The text is copied into the log before the request is disposed of.
    log.push_back(request->text());
    request->Dispose();
  }
};

TEST_F(WebRequestTest, ARoutineWaitsForTheRequestAndResumesWithItsBody) {
  auto* fetcher = GameObject::Create("fetcher")->AddComponent<Fetcher>();
  // The routine runs up to its first co_await inside this call, so "sent" is logged before any
  // frame is stepped.
  fetcher->StartCoroutine(fetcher->Fetch(server.Url("/status/404")));
  EXPECT_EQ(fetcher->log, std::vector<std::string>{"sent"});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The request is out of reach inside the routine, so the second log entry serves as the sign
  // that it has finished.
  while (fetcher->log.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    runtime.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // An error status resumes the routine just as a success does, with the body readable.
  EXPECT_EQ(fetcher->log, (std::vector<std::string>{"sent", "Invalid signature"}));
}

// Does without the fixture because the runtime has to be destroyed in the middle of the test,
// while the request is still held.
TEST(WebRequestLifetime, ARequestThatOutlivesItsRuntimeEndsAborted) {
  SilentServer silent;
  std::shared_ptr<WebRequest> request;
  {
    Runtime runtime({.dataDir = TempDir()});
    request = WebRequest::Get(silent.Url());
    request->SendWebRequest();
    runtime.Step();
    // Done while the runtime still exists, since its options hold the path.
    std::filesystem::remove_all(runtime.Options().dataDir);
  }
  // No frame is stepped after the block, so it is the end of the runtime that must have finished
  // the request. Dispose has to work afterwards as well.
  EXPECT_EQ(request->result(), Result::ConnectionError);
  request->Dispose();
}

}  // namespace
