// 200 clients at once for a minute, half of them keeping their connection
// open between requests as the game's HTTP client does: every request is
// answered in full and the server's memory stays flat.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/kitserver/Harness.h"

namespace kitserver::test {
namespace {

// The expected bodies are settled first, given by hand or taken from one unloaded pass over the
// request list. Client threads then walk that same list and compare each answer with them, while
// the main thread samples memory. The list is not written once the threads start, so they read it
// without a lock; the tallies are atomic and the first error's text has a mutex. Server and
// clients share one process, so the memory measured is that of both.
constexpr int kClients = 200;
constexpr auto kRun = std::chrono::seconds(60);
constexpr auto kWarmUp = std::chrono::seconds(15);

// The resident memory of this process, in kB.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  // A line such as "VmRSS:   5120 kB" gives 5120: stol skips the blanks and stops at the unit.
  // Without such a line the result is -1.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

struct Request {
  std::string path;
  std::string form;  // empty: a GET
  // Left empty, it is filled with the server's own answer before the load starts.
  std::string reply;
};

TEST(ManyClientsTest, TwoHundredClientsForAMinuteWithoutAnErrorAndFlatMemory) {
  // The lines are written and counted, not kept: half a million of them
  // would be this process's own growth.
  std::atomic<long> logged{0};
  ServerOptions options;
  // One call may bring several lines, so newlines are counted. The counter is declared before the
  // server, and so outlives the callback that refers to it.
  options.accessLog = [&logged](std::string_view lines) { logged += std::count(lines.begin(), lines.end(), '\n'); };
  Server server(BaseCatalogue(), options);
  // Two fields give "ProjectId=12&Version=1". Only the values are encoded; keys go in as written.
  auto form = [](const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (const auto& [k, v] : fields)
      body += (body.empty() ? "" : "&") + k + "=" + httplib::detail::encode_query_param(v);
    return body;
  };
  std::vector<Request> requests{
      {"/daz/fetchproject.php",
       form({{"ProjectId", "12"}, {"Signature", SignatureOf(12)}, {"Version", "1"}, {"Platform", "Google"}}),
       {}},
      {"/daz/fetchadplacements.php", form(Identity(12, "Google")), {}},
      {"/em/fetchServerAdIds.php", form(Identity(12, "Google")), {}},
      {"/veltoads/scripts/fetchcpproject.php",
       form({{"ProjectId", "12"},
             {"Signature", SignatureOf(12)},
             {"Platform", "Google"},
             {"Brand", "OsprinGames"},
             {"Category", "Arcade"}}),
       {}},
      {"/veltoads/scripts/fetchcpadurl.php",
       form({{"ProjectId1", "15"},
             {"ProjectId2", "17"},
             {"Signature", SignatureOf(12)},
             {"Platform", "Google"},
             {"Count", "2"}}),
       {}},
      {"/veltoads/ads/15/icon.png", {}, CreativeBytes("15/icon.png")},
      {"/veltoads/ads/17/trailer.webm", {}, CreativeBytes("17/trailer.webm")},
      {"/daz/fetchproject.php", form(Identity(12, "Nowhere")), "Invalid Request: Platform is not a known name"},
  };
  for (Request& r : requests)
    if (r.reply.empty()) {
      auto res = server.Client().Post(r.path.c_str(), r.form, "application/x-www-form-urlencoded");
      // Must come before the threads start: a failed ASSERT returns from the test, and destroying
      // a joinable thread ends the program.
      ASSERT_TRUE(res && res->status == 200) << r.path;
      r.reply = res->body;
    }

  std::atomic<bool> stop{false};
  std::atomic<long> answered{0}, failed{0};
  std::mutex firstErrorMutex;
  std::string firstError;
  auto fail = [&](const std::string& what) {
    ++failed;
    std::lock_guard lock(firstErrorMutex);
    if (firstError.empty()) firstError = what;
  };
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i)
    clients.emplace_back([&, i] {
      httplib::Client client("127.0.0.1", server.Port());
      client.set_keep_alive(i % 2 == 0);
      client.set_connection_timeout(5, 0);
      client.set_read_timeout(10, 0);
      // Each client starts at its own offset, so the eight requests are mixed at any moment:
      // client 0 begins with entry 0, client 9 with entry 1.
      for (std::size_t n = static_cast<std::size_t>(i); !stop; ++n) {
        const Request& r = requests[n % requests.size()];
        const auto sent = std::chrono::steady_clock::now();
        auto res = r.form.empty() ? client.Get(r.path.c_str())
                                  : client.Post(r.path.c_str(), r.form, "application/x-www-form-urlencoded");
        // No response at all is handled first, since the next branch reads through res.
        if (!res)
          fail(r.path + ": " + httplib::to_string(res.error()) + " after " +
               std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count()) +
               " s, keep-alive " + std::to_string(i % 2 == 0));
        else if (res->status != 200 || res->body != r.reply)
          fail(r.path + ": status " + std::to_string(res->status) + " " + res->body.substr(0, 80));
        else
          ++answered;
        // The pause caps a client at 50 requests a second, so all of them at 10000.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });

  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(kWarmUp);
  // The baseline is taken under full load, so threads and buffers set up during the warm-up don't
  // count as growth.
  const long settled = ResidentKb();
  long highest = settled;
  while (std::chrono::steady_clock::now() - start < kRun) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    highest = std::max(highest, ResidentKb());
  }
  stop = true;
  // The clients use this function's locals by reference, so they must end before it does.
  for (std::thread& t : clients) t.join();
  // The last lines come with their request thread's next batch.
  for (int i = 0; i < 200 && logged < answered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  EXPECT_EQ(failed, 0) << "first: " << firstError;
  EXPECT_GT(answered, kClients * 60L) << "every client is answered many times";
  // At least, not equal: the first pass is logged too but isn't in answered.
  EXPECT_GE(logged, answered) << "a request without its access log line";
  EXPECT_LT(highest - settled, 16 * 1024) << "kB of growth after the warm-up: " << settled << " -> " << highest;
}

}  // namespace
}  // namespace kitserver::test
