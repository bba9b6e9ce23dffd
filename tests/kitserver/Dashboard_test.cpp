// The publisher's dashboard on the admin address: the token it asks for,
// what it refuses, the figures it shows and how it shows names that came
// from the games.
#include "kitserver/Dashboard.h"

#include <fmt/chrono.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/crypto/Hmac.h"
#include "kitserver/Collector.h"
#include "kitserver/SqliteEventStore.h"
#include "tests/kitserver/AnalyticsBatch.h"
#include "tests/kitserver/Harness.h"

namespace kitserver::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Signs the events that Admin::Store posts for project 12. It has nothing to do with the token
// below, which opens the dashboard.
constexpr const char* kSecret = "project twelve's analytics key";
// The password of the dashboard. The server is given only its digest, while the tests send the
// token itself.
constexpr const char* kToken = "a publisher's admin token 0123456789";

// "user:password" as a Basic Authorization header.
std::string Basic(const std::string& credentials) {
  constexpr const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out = "Basic ";
  // Takes three bytes at a time as one 24-bit number and cuts it into four digits of six bits
  // each.
  for (std::size_t i = 0; i < credentials.size(); i += 3) {
    // The cast to an unsigned byte comes first, since a char above 127 may be negative and would
    // then set all the higher bits as well.
    std::uint32_t bits = static_cast<std::uint8_t>(credentials[i]) << 16;
    if (i + 1 < credentials.size()) bits |= static_cast<std::uint8_t>(credentials[i + 1]) << 8;
    if (i + 2 < credentials.size()) bits |= static_cast<std::uint8_t>(credentials[i + 2]);
    // A group of n bytes gives n + 1 digits, and '=' fills up the four. For "p:" the size is 2, so
    // places 0 to 2 get digits and place 3 the sign.
    for (std::size_t k = 0; k < 4; ++k) out += i + k <= credentials.size() ? kDigits[(bits >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// A kit server with its admin address, its event store and, unless the
// test says otherwise, an admin token.
class Admin {
 public:
  // Sets up in the order the parts need each other: the catalogue and its creative files, the
  // event store on the same database, the options, and the server last.
  explicit Admin(std::optional<std::string> token = kToken, bool withEvents = true, Json catalogue = BaseCatalogue())
      : storage(dir.Path() / "kit.db") {
    catalogue["Projects"][0]["AnalyticsSecret"] = kSecret;  // project 12
    CatalogueFile file = ReadCatalogueFile(WriteCatalogue(dir.Path() / "source", catalogue));
    CopyCreativeFiles(file.catalogue, file.filesFolder, dir.Path() / "creatives");
    storage.ReplaceCatalogue(file.catalogue);
    events = std::make_unique<SqliteEventStore>(dir.Path() / "kit.db");
    ServerOptions options;
    // Port 0 lets the system pick a free one, so tests can run side by side.
    options.port = 0;
    options.adminBind = "127.0.0.1";
    options.creatives = dir.Path() / "creatives";
    // Without a token the digest stays unset, which is one of the two ways to have no dashboard.
    // The other is the null event store passed below.
    if (token) options.adminTokenDigest = DigestOf(*token);
    server = std::make_unique<KitServer>(storage, options, withEvents ? events.get() : nullptr);
    // Binding happens here and not in the thread, so the port is known when the constructor
    // returns. Only the serving loop, which blocks until Stop, runs beside the test.
    server->Bind();
    thread = std::thread([this] { server->Run(); });
  }
  ~Admin() {
    // Stop makes Run return, and the join waits for it. Both must come before the members go: the
    // thread uses the server, and destroying a thread that is still joinable ends the program.
    server->Stop();
    thread.join();
  }

  // Project 12's events as the game posts them, each a design event with
  // its creative file; a time `daysAgo` before now.
  void Store(const std::vector<std::tuple<std::string, std::string, int>>& designEvents) {
    std::string body = "{\"dropped\":0,\"events\":[";
    // The ids go on from the last call. Starting at 1 again would make a second batch look like a
    // resend, and its events would be dropped as duplicates.
    std::uint64_t id = next;
    for (const auto& [eventId, creative, daysAgo] : designEvents) {
      const auto time = std::chrono::system_clock::now() - std::chrono::hours(24 * daysAgo);
      Json e = Event(
          {.id = id,
           .time = fmt::format("{:%Y-%m-%dT%H:%M:%S}.000Z", fmt::gmtime(std::chrono::system_clock::to_time_t(time))),
           .eventId = eventId},
          12);
      if (!creative.empty()) e["creative"] = creative;
      // Compares the id before raising it: only the first event still equals "next", so only that
      // one goes without a comma in front. For this reason "next" may change only after the loop.
      body += (id++ == next ? "" : ",") + e.dump();
    }
    next = id;
    body += "]}";
    // No time is given here, unlike in the collector's tests, as the dashboard counts its period
    // back from the real clock.
    const CollectorReply reply = Collect(*events, "12", engine::HmacSha256Hex(kSecret, body), body, {});
    // A failed ASSERT returns from this function only; the test that called it goes on.
    ASSERT_EQ(reply.status, 202) << reply.body;
  }

  // Fetches a page from the admin address, with the right token unless told otherwise. An empty
  // authorization sends no header at all, which is not the same as an empty one. The result is
  // null when no answer came, so tests check it before reading the status.
  httplib::Result Get(const std::string& path,
                      const std::string& authorization = Basic("publisher:" + std::string(kToken))) {
    httplib::Client client("127.0.0.1", server->AdminPort());
    // A server that hangs fails the test after five seconds and doesn't block the whole run.
    client.set_read_timeout(5, 0);
    httplib::Headers headers;
    if (!authorization.empty()) headers.emplace("Authorization", authorization);
    return client.Get(path, headers);
  }

 private:
  // The folder comes first, so it outlives the databases in it, and the server comes after the
  // storage and the events it was given, so it is destroyed before them.
  TempDir dir;
  SqliteStorage storage;
  std::unique_ptr<SqliteEventStore> events;
  std::unique_ptr<KitServer> server;
  std::thread thread;
  std::uint64_t next = 1;

 public:
  const fs::path& Dir() const { return dir.Path(); }
  int AdminPort() const { return server->AdminPort(); }
};

// Tries each path with each faulty header, then with the right token under some other user name,
// which the server doesn't look at. The unknown project 999 also answers 401 until the token is
// right and only then 404, so a stranger can't learn which projects exist.
TEST(DashboardTest, EveryPathAsksForTheTokenAndOnlyTheTokenOpensIt) {
  Admin admin;
  const std::string token = kToken;
  // Mostly near misses: the token with one character more or less, in the wrong half of the pair,
  // without the colon, or under another scheme. A check by prefix, or one that searches the header
  // for the token, would let some of them in.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"none", ""},
      {"a wrong password", Basic("publisher:" + token + "x")},
      {"the token cut short", Basic("publisher:" + token.substr(0, token.size() - 1))},
      {"the token as the user name", Basic(token + ":")},
      {"no colon", Basic(token)},
      {"the token as a bearer", "Bearer " + token},
      {"not base64", "Basic !!!" + token},
  };
  for (const char* path : {"/", "/project/12", "/creatives/15/icon.png", "/dashboard.css", "/project/999"}) {
    for (const auto& [what, header] : refused) {
      auto res = admin.Get(path, header);
      ASSERT_TRUE(res) << path << ", " << what;
      EXPECT_EQ(res->status, 401) << path << ", " << what;
      EXPECT_EQ(res->get_header_value("WWW-Authenticate"), R"(Basic realm="kitserver dashboard", charset="UTF-8")");
      // The name of project 12, which the refusal must not give away.
      EXPECT_THAT(res->body, Not(HasSubstr("Smash Runner"))) << path << ", " << what;
    }
    auto res = admin.Get(path, Basic("anyone at all:" + token));
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, std::string(path) == "/project/999" ? 404 : 200) << path;
  }
  auto picture = admin.Get("/creatives/15/icon.png");
  ASSERT_TRUE(picture);
  // Compared byte for byte, so a picture that was altered on the way, or a page sent in its place,
  // would fail.
  EXPECT_EQ(picture->body, CreativeBytes("15/icon.png"));
  EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
}

// The headers tell the browser what to load, and the body must keep to it. An inline style would
// be ignored by the browser without an error on the server, so the test looks for one in the text.
TEST(DashboardTest, PagesComeWithAPolicyThatLetsInOnlyTheServersOwnFiles) {
  Admin admin;
  for (const char* path : {"/", "/project/12", "/dashboard.css"}) {
    auto res = admin.Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"),
              "default-src 'none'; img-src 'self'; media-src 'self'; style-src 'self'; base-uri 'none'; "
              "form-action 'none'; frame-ancestors 'none'")
        << path;
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
    EXPECT_THAT(res->body, Not(HasSubstr("<script"))) << path;
    EXPECT_THAT(res->body, Not(HasSubstr("style=\""))) << path << ": an inline style the policy would block";
    // Rules out every absolute address, with or without a scheme. Even an XML namespace written
    // into a drawing would fail this.
    EXPECT_THAT(res->body, Not(HasSubstr("//"))) << path << ": nothing from elsewhere";
  }
}

// Read-only: what would change something is refused with the methods it
// takes, whether or not it carries the token or a body.
TEST(DashboardTest, AnythingButGetAndHeadIsRefused) {
  Admin admin;
  // A client of its own, since Admin::Get can send nothing but GET.
  httplib::Client client("127.0.0.1", admin.AdminPort());
  const httplib::Headers headers = {{"Authorization", Basic(std::string("p:") + kToken)}};
  for (const char* path : {"/", "/project/12", "/metrics", "/creatives/15/icon.png"}) {
    // Four methods on each of four paths, /metrics among them. Each must get 405 with the
    // permitted methods in Allow, so a route added for one method only would show up here.
    for (const std::function<httplib::Result()>& send : std::vector<std::function<httplib::Result()>>{
             [&] { return client.Post(path, headers, "x=1", "application/x-www-form-urlencoded"); },
             [&] { return client.Put(path, headers, "", "text/plain"); }, [&] { return client.Delete(path, headers); },
             [&] { return client.Patch(path, headers, "{}", "application/json"); }}) {
      auto res = send();
      ASSERT_TRUE(res) << path;
      EXPECT_EQ(res->status, 405) << path;
      EXPECT_EQ(res->get_header_value("Allow"), "GET, HEAD") << path;
    }
  }
  // HEAD is answered with the status of GET and no body.
  auto head = client.Head("/project/12", headers);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_TRUE(head->body.empty());
}

// Without a token, or without events to show, there is no dashboard and the
// admin address is what it was: /metrics alone.
TEST(DashboardTest, WithoutATokenOrEventsTheAdminAddressServesMetricsAlone) {
  // The tuple type is written out because the two entries differ: one has no token and the other a
  // plain string, and a braced list needs a single type.
  for (const auto& [what, token, withEvents] :
       {std::tuple<const char*, std::optional<std::string>, bool>{"no token", std::nullopt, true},
        {"no event store", kToken, false}}) {
    Admin admin(token, withEvents);
    // Asked with and without credentials. The page must be 404 both times: a 401 would show that
    // there is a dashboard to log in to. The metrics answer 200 even without a header.
    for (const std::string& auth : {std::string(), Basic(std::string("p:") + kToken)}) {
      auto page = admin.Get("/project/12", auth);
      ASSERT_TRUE(page) << what;
      EXPECT_EQ(page->status, 404) << what;
      auto metrics = admin.Get(kMetricsPath, auth);
      ASSERT_TRUE(metrics) << what;
      EXPECT_EQ(metrics->status, 200) << what;
    }
  }
}

// The figures per creative and per day are the store's, each creative
// with its picture when the catalogue has its file.
TEST(DashboardTest, TheProjectPageShowsTheFiguresPerCreativeAndPerDay) {
  // The events add up to 4 + 2 + 1 = 7 impressions and 1 click: today 4 and 1, two days ago 3 and
  // 0. All the figures below come from these.
  Admin admin;
  std::vector<std::tuple<std::string, std::string, int>> events;
  for (int i = 0; i < 4; ++i) events.emplace_back("VeltoAds:Displayed:Google:ICON:Brick Brawl", "15/icon.png", 0);
  events.emplace_back("VeltoAds:Clicked:Google:ICON:Brick Brawl", "15/icon.png", 0);
  for (int i = 0; i < 2; ++i) events.emplace_back("VeltoAds:Displayed:Google:VIDEO:Brick Brawl", "15/clip.mp4", 2);
  events.emplace_back("VeltoAds:Displayed:Google:ICON:Tile Tumble", "", 2);
  admin.Store(events);

  auto res = admin.Get("/project/12");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  const std::string& page = res->body;
  EXPECT_THAT(page, HasSubstr("<h1>12 · Smash Runner</h1>"));
  EXPECT_THAT(page, HasSubstr("<dd class=\"impressions\">7</dd>"));
  EXPECT_THAT(page, HasSubstr("<dd class=\"clicks\">1</dd>"));
  // The row joins the event's creative with the catalogue's file of the same name. One click on
  // four impressions makes 25.0%, while the whole project has 1 of 7, the 14.3% on the front page.
  EXPECT_THAT(page, HasSubstr("<tr><td class=\"picture\"><img src=\"/creatives/15/icon.png\" alt=\"15/icon.png\"></td>"
                              "<td class=\"creative\">15/icon.png</td><td class=\"game\">Brick Brawl</td>"
                              "<td class=\"format\">ICON</td><td class=\"n impressions\">4</td>"
                              "<td class=\"n clicks\">1</td><td class=\"n ctr\">25.0%</td>"));
  EXPECT_THAT(page, HasSubstr("<video src=\"/creatives/15/clip.mp4\""));
  // An event without a creative still gets its row, with a note in place of the file name, or its
  // impression would be missing from the sum of the rows.
  EXPECT_THAT(page, HasSubstr("<td class=\"creative\"><span class=\"none\">(not named)</span></td>"
                              "<td class=\"game\">Tile Tumble</td>"));
  // The UTC date so many days back, worked out the same way as the times in Store, so that both
  // name the same day.
  const auto day = [](int daysAgo) {
    return fmt::format("{:%Y-%m-%d}", fmt::gmtime(std::chrono::system_clock::to_time_t(
                                          std::chrono::system_clock::now() - std::chrono::hours(24 * daysAgo))));
  };
  EXPECT_THAT(page, ::testing::ContainsRegex("<tr data-day=\"" + day(0) +
                                             "\">.*<td class=\"n impressions\">4</td><td class=\"n clicks\">1</td>"));
  EXPECT_THAT(page, ::testing::ContainsRegex("<tr data-day=\"" + day(2) +
                                             "\">.*<td class=\"n impressions\">3</td><td class=\"n clicks\">0</td>"));
  EXPECT_THAT(page, HasSubstr("<title>" + day(0) + ": 4 impressions</title>"));

  auto overview = admin.Get("/");
  ASSERT_TRUE(overview);
  EXPECT_THAT(overview->body,
              ::testing::ContainsRegex("<tr data-project=\"12\">.*Smash Runner.*<td class=\"n impressions\">7</td>"
                                       "<td class=\"n clicks\">1</td><td class=\"n ctr\">14.3%</td>"));
  // Project 22 has sent no event. It is listed because the front page goes by the catalogue and
  // not by the events.
  EXPECT_THAT(overview->body, HasSubstr("<tr data-project=\"22\">")) << "every project of the catalogue";

  // Events older than the period are left out; a longer one takes them in.
  admin.Store({{"VeltoAds:Displayed:Google:ICON:Brick Brawl", "15/icon.png", 20}});
  EXPECT_THAT(admin.Get("/project/12")->body, HasSubstr("<dd class=\"impressions\">7</dd>"));
  EXPECT_THAT(admin.Get("/project/12?since=30d")->body, HasSubstr("<dd class=\"impressions\">8</dd>"));
  // No number, a number too high, a number too low and nothing at all. Each is refused with 400,
  // and the page doesn't fall back to the default period.
  for (const char* since : {"forever", "3651d", "0d", ""})
    EXPECT_EQ(admin.Get(std::string("/project/12?since=") + since)->status, 400) << since;
}

// Names reach the database from the catalogue and from every game that
// holds the analytics key: each is shown as text, never read as markup.
TEST(DashboardTest, NamesFromTheDatabaseAreShownAsText) {
  // Markup goes in by four ways: the project's name through the catalogue, and the format, the
  // game and the creative through signed events.
  Json catalogue = BaseCatalogue();
  catalogue["Projects"][0]["Name"] = "<script>alert('name')</script> & \"Co\"";
  Admin admin(kToken, true, catalogue);
  // The game's name holds no colon, so the whole script tag arrives in one field. The creative
  // begins with a quote and a bracket, which would close the attribute it is shown in if they were
  // not escaped.
  admin.Store(
      {{"VeltoAds:Displayed:Google:<b>ICON</b>:<script>alert(1)</script>", "\"><img src=x onerror=alert(2)>", 0},
       {"VeltoAds:Clicked:Google:<b>ICON</b>:<script>alert(1)</script>", "\"><img src=x onerror=alert(2)>", 0}});
  for (const char* path : {"/", "/project/12"}) {
    auto res = admin.Get(path);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    // The server's own pages hold no script, so a single "<script" must have come from the data.
    EXPECT_THAT(res->body, Not(HasSubstr("<script"))) << path;
    EXPECT_THAT(res->body, Not(HasSubstr("<b>"))) << path;
    EXPECT_THAT(res->body, Not(HasSubstr("<img src=x"))) << path;
    // This name contains all five characters with a meaning in HTML: both brackets, both quotes
    // and the ampersand. The ampersand has to be replaced first or in the same pass, or "&lt;"
    // would turn into "&amp;lt;".
    EXPECT_THAT(res->body, HasSubstr("&lt;script&gt;alert(&#39;name&#39;)&lt;/script&gt; &amp; &quot;Co&quot;"))
        << path;
  }
  const std::string page = admin.Get("/project/12")->body;
  EXPECT_THAT(page, HasSubstr("<td class=\"game\">&lt;script&gt;alert(1)&lt;/script&gt;</td>"
                              "<td class=\"format\">&lt;b&gt;ICON&lt;/b&gt;</td>"));
  // The words of the handler may stay in the page. What counts is that the quote and the brackets
  // around them are escaped, so they can't become an attribute.
  EXPECT_THAT(page, HasSubstr("<td class=\"creative\">&quot;&gt;&lt;img src=x onerror=alert(2)&gt;</td>"));
}

}  // namespace
}  // namespace kitserver::test
