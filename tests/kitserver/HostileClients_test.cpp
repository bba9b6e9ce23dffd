// Clients that misbehave: paths that try to leave the creatives folder in
// every spelling, malformed and oversized forms, metacharacters in every
// place, slow clients, and signatures that must not tell whether a project
// exists. After each, the server still answers a normal request.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <regex>
#include <set>

#include "shared/SharedUtils.h"
#include "tests/kitserver/Harness.h"

namespace kitserver::test {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Fields = std::vector<std::pair<std::string, std::string>>;
using VeltoInteractive::Shared::SharedUtils;

// An open connection to the server, written to and read from by hand.
class Connection {
 public:
  // A `receiveBuffer` of some bytes keeps the system from taking in a large
  // reply at once on the client's behalf.
  explicit Connection(int port, int receiveBuffer = 0) : fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Connection() { ::close(fd); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Send(std::string_view bytes) {
    return connected && ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Whether the server has closed the connection (reading what it sent).
  bool Closed(int waitMs = 0) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return false;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) reply.append(buf, static_cast<std::size_t>(n));
    return n == 0 || (n < 0 && errno != EAGAIN);
  }
  // Everything until the server closes the connection (at most `seconds`).
  std::string ReadAll(int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!Closed(50) && std::chrono::steady_clock::now() < deadline) {
    }
    return reply;
  }

  int fd;
  bool connected = false;
  std::string reply;
};

// The server still gives a normal answer.
void ExpectHealthy(const Server& server) {
  EXPECT_EQ(Json::parse(server.Reply("/daz/fetchproject.php", Identity(12, "Google")))["TestAds"], true);
}

std::string Form(const Fields& fields) {
  std::string body;
  for (const auto& [k, v] : fields) {
    if (!body.empty()) body += '&';
    body += httplib::detail::encode_query_param(k) + "=" + httplib::detail::encode_query_param(v);
  }
  return body;
}

std::string PostRequest(const std::string& path, const std::string& body,
                        const std::string& type = "application/x-www-form-urlencoded") {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Spellings of a way out of the creatives folder beyond the plain ones:
// overlong and full-width dots, double and triple encodings, backslashes,
// parameters, prefixes before the creatives path, other methods.
TEST(HostileClientsTest, NoSpellingOfAPathLeavesTheCreativesFolder) {
  Server server;
  WriteFile(server.Dir() / "secret.txt", "SECRET");
  const std::string up = "../../secret.txt";  // from creatives/15/
  const std::vector<std::string> paths{
      "/veltoads/ads/15/%c0%ae%c0%ae/%c0%ae%c0%ae/secret.txt",
      "/veltoads/ads/15/%c0%ae%c0%ae%c0%af%c0%ae%c0%ae%c0%afsecret.txt",
      "/veltoads/ads/15/%e0%80%ae%e0%80%ae/%e0%80%ae%e0%80%ae/secret.txt",
      "/veltoads/ads/15/%ef%bc%8e%ef%bc%8e%ef%bc%8f%ef%bc%8e%ef%bc%8e%ef%bc%8fsecret.txt",
      "/veltoads/ads/15/..%2f..%2fsecret.txt",
      "/veltoads/ads/15/.%2e/.%2e/secret.txt",
      "/veltoads/ads/15/%2e./%2e./secret.txt",
      "/veltoads/ads/15/%252e%252e%252f%252e%252e%252fsecret.txt",
      "/veltoads/ads/15/%25252e%25252e/%25252e%25252e/secret.txt",
      "/veltoads/ads/15/%u002e%u002e/%u002e%u002e/secret.txt",
      "/veltoads/ads/15/..\\..\\secret.txt",
      "/veltoads/ads/15/%5c..%5c..%5csecret.txt",
      "/veltoads/ads/15/....//....//secret.txt",
      "/veltoads/ads/15/..;/..;/secret.txt",
      "/veltoads/ads/15/../..%00/secret.txt",
      "/veltoads/ads/15/icon.png/" + up,
      "/veltoads/ads/15/" + up + "?x=1",
      "/veltoads/ads/15/" + up + "#frag",
      "/veltoads/ads/15?/" + up,
      "/veltoads/./ads/../../secret.txt",
      "/veltoads/ads/../ads/15/" + up,
      "//veltoads/ads/15/" + up,
      "/veltoads/ads/%2e%2e%2f%2e%2e%2f%2e%2e%2f" + server.Dir().filename().string() + "/secret.txt",
      "/veltoads/ads/" + std::string(300, '.') + "/secret.txt",
      "/veltoads/ads/15/" + std::string(9000, 'a'),
      "/VELTOADS/ADS/15/" + up,
      "http://127.0.0.1/veltoads/ads/15/" + up,
  };
  for (const std::string method : {"GET", "HEAD", "POST"})
    for (const std::string& path : paths) {
      const std::string response = server.Raw(method + " " + path +
                                              " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                              "Content-Length: 0\r\nConnection: close\r\n\r\n");
      EXPECT_THAT(response, Not(HasSubstr("SECRET"))) << method << " " << path;
      EXPECT_THAT(response, AnyOf(StartsWith("HTTP/1.1 400"), StartsWith("HTTP/1.1 404"), StartsWith("HTTP/1.1 405"),
                                  StartsWith("HTTP/1.1 414"), StartsWith("HTTP/1.1 413"), StartsWith("HTTP/1.1 415")))
          << method << " " << path;
    }
  ExpectHealthy(server);
}

// Bodies that are no proper form, or forms beyond the limits: refused or
// read as data, never a crash or a server error.
TEST(HostileClientsTest, MalformedAndOversizedFormsAreRefused) {
  Server server;
  std::string tenThousandFields;
  for (int i = 0; i < 10000; ++i) tenThousandFields += "ProjectId" + std::to_string(i) + "=15&";
  std::string tenThousandEmpty(10000, '&');
  std::string manySeparators(8000, ';');
  struct Case {
    std::string what;
    std::string request;
    std::string status;  // the status line's start the server must answer with; empty: none or a refusal
  };
  const std::string path = "/veltoads/scripts/fetchcpadurl.php";
  const std::string identity = "Signature=" + SignatureOf(12) + "&Platform=Google";
  const std::vector<Case> cases{
      {"10,000 fields", PostRequest(path, tenThousandFields + identity), "HTTP/1.1 413"},
      {"10,000 empty fields", PostRequest(path, tenThousandEmpty), "HTTP/1.1 413"},
      {"8,000 semicolons", PostRequest(path, manySeparators + "&" + identity + "&Count=0"), "HTTP/1.1 200"},
      {"a megabyte of form", PostRequest(path, std::string(1 << 20, 'a')), "HTTP/1.1 413"},
      {"a body longer than it says", PostRequest(path, identity + "&Count=0").substr(0) + "garbage", "HTTP/1.1 200"},
      {"broken escapes", PostRequest(path, "ProjectId1=%zz&Count=%&%4=" + identity), "HTTP/1.1 200"},
      {"no equals signs", PostRequest(path, "ProjectId1&Count&" + identity), "HTTP/1.1 200"},
      {"bytes that are not UTF-8", PostRequest(path, "ProjectId1=%ff%fe%c0&Count=1&" + identity), "HTTP/1.1 200"},
      {"nul bytes", PostRequest(path, "ProjectId1=15%00&Count=1%00&" + identity), "HTTP/1.1 200"},
      {"a count far beyond the fields", PostRequest(path, "Count=2147483647&" + identity), "HTTP/1.1 200"},
      {"a negative count", PostRequest(path, "Count=-5&" + identity), "HTTP/1.1 200"},
      {"a form as multipart", PostRequest(path, "--x\r\n\r\n--x--", "multipart/form-data; boundary=x"), "HTTP/1.1 4"},
      {"a negative length",
       "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\nConnection: close\r\n\r\nCount=0", "HTTP/1.1 4"},
      {"a length that is no number",
       "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: ten\r\nConnection: close\r\n\r\nCount=0", "HTTP/1.1 "},
      {"a length beyond 64 bits",
       "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999999\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 4"},
      {"a chunked body beyond the limit",
       "POST " + path +
           " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\n\r\n4000\r\n" +
           std::string(0x4000, 'a') + "\r\n0\r\n\r\n",
       "HTTP/1.1 413"},
      {"a chunked form within the limit",
       "POST /daz/fetchproject.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n"
       "Content-Type: application/x-www-form-urlencoded\r\n\r\n" +
           [] {
             const std::string form = Form(Identity(12, "Google"));
             const std::size_t half = form.size() / 2;
             return fmt::format("{:x}\r\n{}\r\n{:x}\r\n{}\r\n0\r\n\r\n", half, form.substr(0, half), form.size() - half,
                                form.substr(half));
           }(),
       "HTTP/1.1 200"},
      {"a broken chunk",
       "POST " + path + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\nzz\r\nab\r\n",
       "HTTP/1.1 400"},
      {"10,000 header fields",
       [] {
         std::string r = "GET /veltoads/ads/15/icon.png HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
         for (int i = 0; i < 10000; ++i) r += "X-" + std::to_string(i) + ": a\r\n";
         return r + "\r\n";
       }(),
       "HTTP/1.1 "},
      {"a header line of 100 kB",
       "GET /veltoads/ads/15/icon.png HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(100000, 'a') +
           "\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 4"},
      {"a request line that is no HTTP", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", ""},
  };
  for (const Case& c : cases) {
    const std::string response = server.Raw(c.request);
    if (c.status.empty())
      EXPECT_THAT(response, AnyOf(::testing::IsEmpty(), StartsWith("HTTP/1.1 4"))) << c.what;
    else
      EXPECT_THAT(response, StartsWith(c.status)) << c.what << ": " << response.substr(0, 200);
    EXPECT_THAT(response, Not(StartsWith("HTTP/1.1 5"))) << c.what;
    ExpectHealthy(server);
  }
}

// Quotes, comment marks and statement separators in field names, in the
// numbered project fields and in creative paths are data too.
TEST(HostileClientsTest, SqlMetacharactersInNamesAndPathsAreOnlyData) {
  Server server;
  const std::vector<std::string> payloads{"' OR '1'='1", "1; DROP TABLE projects; --", "\" OR \"\"=\"", "%' --"};
  const std::string good = server.Reply("/daz/fetchproject.php", Identity(12, "Google"));
  for (const std::string& p : payloads) {
    Fields named = Identity(12, "Google");
    named.push_back({"ProjectId" + p, "15"});
    named.push_back({p, p});
    EXPECT_EQ(server.Reply("/daz/fetchproject.php", named), good) << p;

    Fields numbered{{"ProjectId1", "15"},
                    {"ProjectId2", p},
                    {"Signature", SignatureOf(12)},
                    {"Platform", "Google"},
                    {"Count", "2"}};
    EXPECT_TRUE(SharedUtils::HasError_EM(server.Reply("/veltoads/scripts/fetchcpadurl.php", numbered))) << p;

    auto res = server.Client().Get(("/veltoads/ads/15/" + httplib::detail::encode_query_param(p)).c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404) << p;
  }
  EXPECT_EQ(server.Reply("/daz/fetchproject.php", Identity(12, "Google")), good);
  auto icon = server.Client().Get("/veltoads/ads/15/icon.png");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->body, CreativeBytes("15/icon.png"));
}

// Hundreds of clients trickling their request heads a byte at a time, far
// more than the server has threads, cannot hold it: while they are all
// connected a normal request is answered within a client's short wait, and
// each of them is cut off at the head deadline.
TEST(HostileClientsTest, TricklingClientsCannotHoldTheServer) {
  ServerOptions options;
  options.threads = 2;
  options.headTimeout = std::chrono::seconds(3);
  options.maxConnectionsPerAddress = 1000;
  Server server(BaseCatalogue(), options);
  const std::string request = PostRequest("/daz/fetchproject.php", Form(Identity(12, "Google")));
  std::vector<std::unique_ptr<Connection>> slow;
  for (int i = 0; i < 300; ++i) {
    slow.push_back(std::make_unique<Connection>(server.Port()));
    ASSERT_TRUE(slow.back()->connected);
  }
  httplib::Client client("127.0.0.1", server.Port());
  client.set_connection_timeout(1, 0);
  client.set_read_timeout(1, 0);
  const auto start = std::chrono::steady_clock::now();
  std::size_t sent = 0;
  auto drip = [&] {
    for (auto& c : slow) c->Send(request.substr(sent, 1));
    ++sent;
  };
  // Ten bytes a second each: none of the heads can be whole by the deadline.
  int answered = 0, asked = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
    drip();
    auto res = client.Post("/daz/fetchproject.php", Form(Identity(12, "Google")), "application/x-www-form-urlencoded");
    ++asked;
    if (res && res->status == 200) ++answered;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(answered, asked) << "a normal client waited behind the trickling ones";
  std::vector<bool> closed(slow.size(), false);
  while (std::chrono::steady_clock::now() - start < options.headTimeout + std::chrono::seconds(3) &&
         std::count(closed.begin(), closed.end(), true) < static_cast<long>(slow.size())) {
    drip();
    for (std::size_t i = 0; i < slow.size(); ++i) closed[i] = closed[i] || slow[i]->Closed(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(std::count(closed.begin(), closed.end(), true), static_cast<long>(slow.size()))
      << "trickling clients kept their connections past the head deadline";
  ExpectHealthy(server);
}

// One address holds a bounded number of open connections: one more is
// closed at once, and a place that frees is taken again.
TEST(HostileClientsTest, AnAddressHoldsABoundedNumberOfConnections) {
  ServerOptions options;
  options.maxConnectionsPerAddress = 4;
  options.headTimeout = options.timeout = std::chrono::seconds(30);
  Server server(BaseCatalogue(), options);
  std::vector<std::unique_ptr<Connection>> held;
  for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<Connection>(server.Port()));
  // The server has taken them all in once a request on the last is answered.
  ASSERT_TRUE(held.back()->Send("GET /getconfig/pubvendors HTTP/1.1\r\nHost: x\r\n\r\n"));
  while (held.back()->reply.find("is_request_in_eea_or_unknown") == std::string::npos && !held.back()->Closed(50)) {
  }
  Connection extra(server.Port());
  EXPECT_TRUE(extra.Closed(2000)) << "a fifth connection was kept";
  EXPECT_TRUE(extra.reply.empty());
  for (auto& c : held) EXPECT_FALSE(c->Closed(0));
  held.clear();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (server.Raw("GET /getconfig/pubvendors HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").empty() &&
         std::chrono::steady_clock::now() < deadline) {
  }
  ExpectHealthy(server);
}

// Clients that read a large creative a trickle at a time, never slowly
// enough for the write timeout, are cut off at their reply's deadline: they
// hold every request thread, yet a normal client is served meanwhile.
TEST(HostileClientsTest, SlowReadersAreCutOffAtTheirDeadline) {
  ServerOptions options;
  options.threads = 4;
  options.minSendRate = 8 << 20;  // with the two-second timeout: three seconds for the file
  Server server(BaseCatalogue(), options);
  std::string bytes(8 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);
  WriteFile(server.Creatives() / "15" / "big.mp4", bytes);

  const std::string request = "GET /veltoads/ads/15/big.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::vector<std::unique_ptr<Connection>> slow;
  for (int i = 0; i < options.threads; ++i) {
    slow.push_back(std::make_unique<Connection>(server.Port(), 16 * 1024));
    ASSERT_TRUE(slow.back()->Send(request));
  }
  std::atomic<bool> served{false};
  std::thread normal([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // behind the slow ones
    httplib::Client client("127.0.0.1", server.Port());
    client.set_read_timeout(10, 0);
    auto res = client.Get("/veltoads/ads/15/big.mp4");
    EXPECT_TRUE(res && res->body == bytes) << "a normal download did not arrive whole";
    served = true;
  });
  // 16 kB every 50 ms each: the whole file would take half a minute. The
  // trickle goes on past every slow reader's deadline, so that none can read
  // the rest at full speed before its cut-off.
  const auto start = std::chrono::steady_clock::now();
  const auto pastDeadlines = start + std::chrono::seconds(4);
  while ((!served || std::chrono::steady_clock::now() < pastDeadlines) &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    for (auto& c : slow)
      for (int k = 0; k < 4; ++k) c->Closed(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  normal.join();
  // What the system had taken in before the cut arrives still, then the end.
  for (auto& c : slow) {
    c->ReadAll(10);
    EXPECT_TRUE(c->Closed(0)) << "a slow reader kept its connection";
    EXPECT_THAT(c->reply, StartsWith("HTTP/1.1 200"));
    EXPECT_LT(c->reply.size(), bytes.size());
  }
  const std::vector<std::string> log = server.Log(slow.size() + 1);
  const std::regex cutOff(" GET /veltoads/ads/15/big\\.mp4 200 [0-9.]+ms cut off after [0-9]+ of 8388608 bytes$");
  EXPECT_EQ(
      std::count_if(log.begin(), log.end(), [&](const std::string& line) { return std::regex_search(line, cutOff); }),
      static_cast<long>(slow.size()))
      << ::testing::PrintToString(log);
  ExpectHealthy(server);
}

// Waits (at most `seconds`) until the server has closed every connection;
// answers whether it did.
bool AllClosed(std::vector<std::unique_ptr<Connection>>& connections, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::vector<bool> closed(connections.size(), false);
  while (std::chrono::steady_clock::now() < deadline) {
    bool all = true;
    for (std::size_t i = 0; i < connections.size(); ++i) {
      if (!closed[i]) closed[i] = connections[i]->Closed(10);
      all = all && closed[i];
    }
    if (all) return true;
  }
  return false;
}

// A body the server has no use for is refused from the request head alone,
// before any of it is read: one on a GET or HEAD, however framed, and a form
// announced beyond the limit. The server's own timeouts are long, so only a
// refusal made at once is seen within the client's wait.
TEST(HostileClientsTest, BodiesThatAreNotTakenAreRefusedBeforeTheyAreRead) {
  ServerOptions options;
  options.timeout = options.headTimeout = options.bodyTimeout = std::chrono::seconds(60);
  Server server(BaseCatalogue(), options);
  const std::vector<std::string> heads{
      "GET /veltoads/ads/15/icon.png HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n",
      "HEAD /veltoads/ads/15/icon.png HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n",
      "GET /veltoads/ads/15/icon.png HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n",
      "GET /getconfig/pubvendors HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n",
      "HEAD /privacy/Tavemark HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n",
      "POST /daz/fetchproject.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: 100000000\r\n\r\n",
  };
  std::vector<std::unique_ptr<Connection>> clients;
  for (int round = 0; round < 8; ++round)
    for (const std::string& head : heads) {
      clients.push_back(std::make_unique<Connection>(server.Port()));
      ASSERT_TRUE(clients.back()->Send(head));
    }
  EXPECT_TRUE(AllClosed(clients, 10)) << "a connection was kept, waiting for a body";
  for (std::size_t i = 0; i < clients.size(); ++i)
    EXPECT_THAT(clients[i]->reply, StartsWith("HTTP/1.1 4")) << heads[i % heads.size()];
  ExpectHealthy(server);
}

// Eight clients sending endless chunked forms at once: each is cut off at
// the form limit, long before its body would have filled the server's memory.
TEST(HostileClientsTest, ChunkedFormsStopAtTheFormLimit) {
  ServerOptions options;
  options.timeout = options.headTimeout = options.bodyTimeout = std::chrono::seconds(60);
  Server server(BaseCatalogue(), options);
  const std::string head =
      "POST /daz/fetchproject.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\n\r\n";
  const std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
  constexpr std::size_t kGiveUpAfter = 32u << 20;
  struct Client {
    std::unique_ptr<Connection> connection;
    std::string pending;
    std::size_t sent = 0;
    bool cut = false;
  };
  std::vector<Client> clients(8);
  for (Client& c : clients) {
    c.connection = std::make_unique<Connection>(server.Port());
    c.pending = head;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto busy = [&] {
    return std::any_of(clients.begin(), clients.end(),
                       [&](const Client& c) { return !c.cut && c.sent < kGiveUpAfter; });
  };
  while (busy() && std::chrono::steady_clock::now() < deadline) {
    for (Client& c : clients) {
      if (c.cut || c.sent >= kGiveUpAfter) continue;
      if (c.pending.empty()) c.pending = chunk;
      const ssize_t n = ::send(c.connection->fd, c.pending.data(), c.pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        c.pending.erase(0, static_cast<std::size_t>(n));
        c.sent += static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EAGAIN) {
        c.cut = true;
      }
      c.cut = c.cut || c.connection->Closed(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (Client& c : clients) {
    EXPECT_TRUE(c.cut) << "the server took " << c.sent << " bytes of a chunked form";
    // The refusal may be lost to the reset of a connection closed with unread bytes.
    if (!c.connection->reply.empty()) {
      EXPECT_THAT(c.connection->reply, StartsWith("HTTP/1.1 413"));
    }
  }
  ExpectHealthy(server);
}

// Each access log line is about its own request, also one refused before it
// could be read: none shows another's client, path or duration, and none
// leaves a field empty.
TEST(HostileClientsTest, EachLogLineNamesItsOwnRequest) {
  ServerOptions options;
  options.threads = 1;                      // every request on the same thread
  Server server(BaseCatalogue(), options);  // two-second timeout
  const std::string request = PostRequest("/daz/fetchproject.php", Form(Identity(12, "Google")));
  {
    Connection slow(server.Port());
    ASSERT_TRUE(slow.Send(request.substr(0, request.size() - 3)));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(slow.Send(request.substr(request.size() - 3)));
    EXPECT_THAT(slow.ReadAll(5), StartsWith("HTTP/1.1 200"));
  }
  const std::vector<std::string> refused{
      "GARBAGE\r\n\r\n",
      "GET /" + std::string(10000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
      "POST /daz/fetchproject.php HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999999\r\n\r\n",
      "GET /veltoads/ads/15/icon.png HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(20000, 'a') + "\r\n\r\n",
  };
  for (const std::string& r : refused) EXPECT_THAT(server.Raw(r), StartsWith("HTTP/1.1 4")) << r.substr(0, 40);
  const std::vector<std::string> log = server.Log(1 + refused.size());
  ASSERT_EQ(log.size(), 1 + refused.size()) << ::testing::PrintToString(log);
  const std::regex line(R"(^\S+Z (\S+) (\S+) (\S+) (\d{3}) ([0-9.]+)ms$)");
  std::smatch first;
  ASSERT_TRUE(std::regex_match(log[0], first, line)) << log[0];
  EXPECT_EQ(first[1], "127.0.0.1");
  EXPECT_EQ(first[3], "/daz/fetchproject.php");
  const double slowMs = std::stod(first[5]);
  EXPECT_GE(slowMs, 1000.0);
  for (std::size_t i = 1; i < log.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(log[i], m, line)) << log[i];
    EXPECT_EQ(m[1], "127.0.0.1") << log[i];
    EXPECT_THAT(m[4].str(), StartsWith("4")) << log[i];
    EXPECT_NE(m[3], "/daz/fetchproject.php") << log[i];
    EXPECT_LT(std::stod(m[5]), slowMs / 2) << "the duration of an earlier request: " << log[i];
  }
}

// A signature that matches no project gets the same reply whether the
// project it names exists or not.
TEST(HostileClientsTest, ABadSignatureDoesNotTellWhetherTheProjectExists) {
  Server server;
  const std::vector<std::string> paths{"/daz/fetchproject.php", "/daz/fetchadplacements.php",
                                       "/em/fetchServerAdIds.php", "/veltoads/scripts/fetchcpproject.php"};
  for (const std::string& path : paths)
    for (const std::string& signature : {std::string("guess-0123456789abcdef0123456789abcdef"), std::string()}) {
      std::set<std::string> replies;
      for (const char* project : {"12", "15", "404", "0", "-1", "2147483647"})
        for (const char* platform : {"Google", "Apple"})
          replies.insert(server.Reply(path, {{"ProjectId", project},
                                             {"Signature", signature},
                                             {"Platform", platform},
                                             {"Brand", "OsprinGames"},
                                             {"Category", "Arcade"}}));
      EXPECT_EQ(replies, std::set<std::string>{"Invalid Signature"}) << path;
    }
  // The creative list names no project of its caller: a bad signature is
  // refused before any project is looked at.
  EXPECT_EQ(server.Reply("/veltoads/scripts/fetchcpadurl.php",
                         {{"ProjectId1", "15"}, {"Signature", "guess"}, {"Platform", "Google"}, {"Count", "1"}}),
            "Invalid Signature");
}

}  // namespace
}  // namespace kitserver::test
