// The form endpoints, over HTTP, against a server on a free loopback port.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "shared/SharedUtils.h"
#include "tests/kitserver/Harness.h"

namespace kitserver::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Fields = std::vector<std::pair<std::string, std::string>>;
using VeltoInteractive::Shared::SharedUtils;

// Splits a two-line reply; further lines must not exist.
std::pair<Json, Json> TwoLines(const std::string& body) {
  // EXPECT is used because ASSERT needs a function returning void. A body without a newline
  // therefore runs on: cut is npos, cut + 1 wraps to 0, and both parses get the whole body. A
  // newline at the very end would count as a second one and be reported.
  auto cut = body.find('\n');
  EXPECT_NE(cut, std::string::npos) << body;
  EXPECT_EQ(body.find('\n', cut + 1), std::string::npos) << body;
  return {Json::parse(body.substr(0, cut)), Json::parse(body.substr(cut + 1))};
}

// The identifier fetch's own reading of a refusal (letter case counts).
bool IdentifierFetchRefuses(const std::string& body) {
  // The words match anywhere in the body, even inside a value, so an identifier reply whose data
  // held "Failed" would count as refused. A bare "No Data" counts too, which is what a project
  // without identifiers gets.
  return body.find("Failed") != std::string::npos || body.find("Invalid") != std::string::npos ||
         body.find("No Data") != std::string::npos;
}

// GoogleTest builds a new fixture object for each TEST_F, so each test starts with its own server.
// The access log test relies on that when it expects exactly its own four lines.
class EndpointsTest : public ::testing::Test {
 protected:
  Server server;
};

// Posts through the client instead of server.Reply, because the status and Content-Type are
// checked as well as the body.
TEST_F(EndpointsTest, ProjectRecordHoldsTheLiveSwitchesAndCampaignValues) {
  auto res =
      server.Post("/daz/fetchproject.php",
                  {{"ProjectId", "12"}, {"Signature", SignatureOf(12)}, {"Version", "1.0.3"}, {"Platform", "Google"}});
  // The result is tested before it is dereferenced: it holds no response when the connection
  // fails, and ASSERT ends the test there.
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
  // Compared as text, so the order of the keys and the lack of spaces are fixed too. The record of
  // project 15 below is compared as parsed JSON, where key order doesn't matter.
  EXPECT_EQ(res->body, R"({"TestAds":true,"ShowAds":false,"ShowCrossPromo":true,"EnableLog":true,"CampaignType":3,)"
                       R"("CampaignOverride":2})");
  EXPECT_FALSE(SharedUtils::HasError_DAZ(res->body, false));

  // Fields left out of the catalogue take the defaults of the game's record.
  Json other = Json::parse(server.Reply("/daz/fetchproject.php", Identity(15, "Apple")));
  EXPECT_EQ(other, Json::parse(R"({"TestAds":false,"ShowAds":true,"ShowCrossPromo":true,"EnableLog":false,)"
                               R"("CampaignType":1,"CampaignOverride":0})"));
}

// The same project is asked with three stores and has a different table for each, so a reply that
// ignored Platform would fail for at least two of them.
TEST_F(EndpointsTest, PlacementTableIsTheOneOfTheRequestedStore) {
  struct Case {
    std::string platform;
    std::string data;
  };
  for (const Case& c : std::vector<Case>{
           {"Google", R"([{"Placement":"MainMenu","PlacementType":"Both","Use":1},)"
                      R"({"Placement":"LevelFailed","PlacementType":"CrossPromo","Use":0}])"},
           {"Amazon", R"([{"Placement":"PauseScreen","PlacementType":"Network","Use":1}])"},
           {"UDP", R"([{"Placement":"LevelComplete","PlacementType":"Network","Use":7}])"},
       }) {
    std::string body = server.Reply("/daz/fetchadplacements.php", Identity(12, c.platform));
    EXPECT_EQ(body, R"({"Data":)" + c.data + "}") << c.platform;
    // The table names the placement LevelFailed: read as the game does, it is no refusal.
    EXPECT_FALSE(SharedUtils::HasError_DAZ(body, true)) << c.platform;
  }
  // A release without a table is refused, so the game keeps its shipped table.
  std::string none = server.Reply("/daz/fetchadplacements.php", Identity(12, "Apple"));
  // Here the same check has to say the opposite of what it said in the loop: true for the refusal,
  // false for the table that contains the word LevelFailed.
  EXPECT_TRUE(SharedUtils::HasError_DAZ(none, true)) << none;
}

TEST_F(EndpointsTest, IdentifierFetchSendsBannerValuesThenIdentifiersOfEveryStore) {
  // The store in the request has to be a known one but doesn't filter the reply: all three get the
  // same two lines. Amazon shows it best, as it has neither a banner nor an identifier entry and
  // still receives the others' entries.
  for (std::string platform : {"Google", "UDP", "Amazon"}) {
    std::string body = server.Reply("/em/fetchServerAdIds.php",
                                    {{"Signature", SignatureOf(12)}, {"ProjectId", "12"}, {"Platform", platform}});
    EXPECT_FALSE(IdentifierFetchRefuses(body)) << body;
    auto [banners, ids] = TwoLines(body);
    EXPECT_EQ(banners, Json::parse(R"({"Data":[{"Platform":"Google","BannerSize":4,"BannerPosition":2},)"
                                   R"({"Platform":"Apple","BannerSize":3,"BannerPosition":1}]})"));
    // Arrays compare element by element, so the order of the identifiers is part of the check;
    // only the order of keys within an object is free.
    EXPECT_EQ(ids, Json::parse(R"({"Data":[{"Platform":"Google","Network":"ISKey","AdKey":"google-med-key"},)"
                               R"({"Platform":"Google","Network":"FBAppId","AdKey":"fb-1234"},)"
                               R"({"Platform":"Apple","Network":"ISKey","AdKey":"apple-med-key"},)"
                               R"({"Platform":"UDP","Network":"ISKey","AdKey":"udp-med-key"}]})"));
  }
}

TEST_F(EndpointsTest, ProjectWithoutIdentifiersAnswersNoData) {
  // Project 15 is a valid project on this store, as the project record test shows, so the reply
  // means an empty result and not a failed identity. It is one bare line, which TwoLines would
  // report.
  EXPECT_EQ(server.Reply("/em/fetchServerAdIds.php", Identity(15, "Google")), "No Data");
}

TEST_F(EndpointsTest, ProjectListFollowsTheCampaignTypeAndTheStore) {
  // One request and its two expected lines. The loop wraps ids and texts in a Data object, so the
  // cases hold just the arrays.
  struct Case {
    int project;
    std::string platform;
    std::string ids;    // line 1
    std::string texts;  // line 2
  };
  const std::string smash = R"({"Project":12,"PromoMessage":"Smash everything in your way!"})";
  const std::string brick =
      R"({"Project":15,"PromoMessage":"Bricks fly, you win."},{"Project":15,"PromoMessage":"Brawl through the block."})";
  const std::string tile = R"({"Project":17,"PromoMessage":"Tumble the tiles."})";
  for (const Case& c : std::vector<Case>{
           // Universal: every other project released on the store.
           {12, "Google", R"([{"Id":15},{"Id":17},{"Id":20},{"Id":21},{"Id":22}])", "[" + brick + "," + tile + "]"},
           {12, "Apple", R"([{"Id":15}])", "[" + brick + "]"},
           // Brand: OsprinGames; category: Arcade.
           {15, "Google", R"([{"Id":12}])", "[" + smash + "]"},
           {17, "Google", R"([{"Id":12}])", "[" + smash + "]"},
           // Local: the listed projects; none listed, an empty catalogue.
           {22, "Google", "[]", "[]"},
       }) {
    // The same Brand and Category are sent for each case, though the expected lists differ. What
    // decides is the project's catalogue entry: the metacharacter test below shows that altering
    // these two fields leaves the reply as it was.
    std::string body = server.Reply("/veltoads/scripts/fetchcpproject.php", {{"ProjectId", std::to_string(c.project)},
                                                                             {"Signature", SignatureOf(c.project)},
                                                                             {"Platform", c.platform},
                                                                             {"Brand", "OsprinGames"},
                                                                             {"Category", "Arcade"}});
    // This also covers the last case: two lines with empty Data arrays are a valid answer, not a
    // refusal.
    EXPECT_FALSE(SharedUtils::HasError_EM(body)) << body;
    auto [ids, texts] = TwoLines(body);
    EXPECT_EQ(ids, Json::parse(R"({"Data":)" + c.ids + "}")) << c.project << " " << c.platform;
    EXPECT_EQ(texts, Json::parse(R"({"Data":)" + c.texts + "}")) << c.project << " " << c.platform;
  }
}

TEST_F(EndpointsTest, ProjectListOfProjectsWithoutPromoTextsIsRefusedAsTheGameExpects) {
  // Unlike project 22 above, whose empty list is answered with two empty arrays, project 21 gets a
  // single line of plain text. The words are compared exactly because the game recognises this
  // outcome by its text.
  std::string body = server.Reply("/veltoads/scripts/fetchcpproject.php", {{"ProjectId", "21"},
                                                                           {"Signature", SignatureOf(21)},
                                                                           {"Platform", "Google"},
                                                                           {"Brand", "Tavemark"},
                                                                           {"Category", "Word"}});
  EXPECT_EQ(body, "No Promo Message Synced");
}

TEST_F(EndpointsTest, CreativeListHoldsTheRecordsOfTheNumberedProjects) {
  // Builds the numbered form the endpoint reads: {17, 15, 999, 17} becomes ProjectId1=17,
  // ProjectId2=15, ProjectId3=999, ProjectId4=17 and Count=4. Numbering starts at 1, and Count is
  // the length of the list with repeats and unknown ids included. The signature is that of project
  // 12, which none of the lists below names, so it isn't tied to the projects asked for.
  auto list = [&](const std::string& platform, std::vector<int> projects) {
    Fields fields;
    for (std::size_t i = 0; i < projects.size(); ++i)
      fields.push_back({"ProjectId" + std::to_string(i + 1), std::to_string(projects[i])});
    fields.push_back({"Signature", SignatureOf(12)});
    fields.push_back({"Platform", platform});
    fields.push_back({"Count", std::to_string(projects.size())});
    std::string body = server.Reply("/veltoads/scripts/fetchcpadurl.php", fields);
    EXPECT_FALSE(SharedUtils::HasError_EM(body)) << body;
    return Json::parse(body);
  };
  // Grouped by the requested order, each project's files in catalogue order;
  // an unknown project and a repeated one add nothing.
  EXPECT_EQ(list("Google", {17, 15, 999, 17}),
            Json::parse(R"({"Data":[)"
                        R"({"Name":"Tile Tumble","Project":17,"AdType":1,"FileLink":"17/icon.png",)"
                        R"("DownloadLink":"https://play.example/store?id=17"},)"
                        R"({"Name":"Tile Tumble","Project":17,"AdType":7,"FileLink":"17/trailer.webm",)"
                        R"("DownloadLink":"https://play.example/store?id=17"},)"
                        R"({"Name":"Brick Brawl","Project":15,"AdType":1,"FileLink":"15/icon.png",)"
                        R"("DownloadLink":"https://play.example/store?id=15"},)"
                        R"({"Name":"Brick Brawl","Project":15,"AdType":2,"FileLink":"15/full-b.jpg",)"
                        R"("DownloadLink":"https://play.example/store?id=15"},)"
                        R"({"Name":"Brick Brawl","Project":15,"AdType":2,"FileLink":"15/full-a.jpg",)"
                        R"("DownloadLink":"https://play.example/store?id=15"},)"
                        R"({"Name":"Brick Brawl","Project":15,"AdType":4,"FileLink":"15/clip.mp4",)"
                        R"("DownloadLink":"https://play.example/store?id=15"}]})"));
  // The store address is the one of the requested store; projects not
  // released there have no records.
  Json apple = list("Apple", {15, 17});
  // The count is checked first because the loop over the records would pass on an empty list. Four
  // is the number of files of project 15; project 17 adds none here, though it has two for the
  // other store.
  ASSERT_EQ(apple["Data"].size(), 4u);
  for (const Json& record : apple["Data"]) EXPECT_EQ(record["DownloadLink"], "https://apps.example/app/id15");
  // An empty list sends Count=0 and no ProjectId field at all. That is a valid request with an
  // empty answer, not a missing field.
  EXPECT_EQ(list("Google", {}), Json::parse(R"({"Data":[]})"));
}

TEST_F(EndpointsTest, CreativeListNeedsEveryNumberedField) {
  // The fields are sent exactly as written, without the numbering helper of the previous test, so
  // that a number can be left out or Count can disagree with the ids.
  struct Case {
    Fields fields;
    std::string reply;
  };
  const std::string sig = SignatureOf(12);
  // Count says which numbered fields must exist: with Count=2 and only ProjectId1 sent, the reply
  // names ProjectId2. The range of Count is checked before the ids are looked up, since the -1 and
  // 100000 cases send no ProjectId1 and are still refused for Count. A missing signature is
  // answered like a wrong one, not as a missing field.
  for (const Case& c : std::vector<Case>{
           {{{"ProjectId1", "15"}, {"Signature", sig}, {"Platform", "Google"}, {"Count", "2"}},
            "Invalid Request: ProjectId2 is missing"},
           {{{"ProjectId1", "15"}, {"Signature", sig}, {"Platform", "Google"}}, "Invalid Request: Count is missing"},
           {{{"ProjectId1", "x"}, {"Signature", sig}, {"Platform", "Google"}, {"Count", "1"}},
            "Invalid Request: ProjectId1 is not a number"},
           {{{"Signature", sig}, {"Platform", "Google"}, {"Count", "-1"}}, "Invalid Request: Count is out of range"},
           {{{"Signature", sig}, {"Platform", "Google"}, {"Count", "100000"}},
            "Invalid Request: Count is out of range"},
           {{{"ProjectId1", "15"}, {"Signature", sig + "x"}, {"Platform", "Google"}, {"Count", "1"}},
            "Invalid Signature"},
           {{{"ProjectId1", "15"}, {"Platform", "Google"}, {"Count", "1"}}, "Invalid Signature"},
       }) {
    std::string body = server.Reply("/veltoads/scripts/fetchcpadurl.php", c.fields);
    EXPECT_EQ(body, c.reply);
    EXPECT_TRUE(SharedUtils::HasError_EM(body)) << body;
  }
}

// Every refusal of every endpoint is read as a refusal by the game's own check
// of that reply.
TEST_F(EndpointsTest, RefusalsCarryTheErrorWordsTheGameLooksFor) {
  // Pairs a path with the check the game applies to that path's reply. The checks differ, so a
  // refusal has to be worded to satisfy the one belonging to its endpoint.
  struct Endpoint {
    std::string path;
    std::function<bool(const std::string&)> refused;
  };
  // The order matters: the last loop of this test takes the first three entries by index as the
  // endpoints that refuse a store without a release. A new endpoint belongs after them unless it
  // does the same. The creative list is absent because it reads numbered ids, and has its own test
  // above.
  const std::vector<Endpoint> endpoints{
      {"/daz/fetchproject.php", [](const std::string& b) { return SharedUtils::HasError_DAZ(b, false); }},
      {"/daz/fetchadplacements.php", [](const std::string& b) { return SharedUtils::HasError_DAZ(b, true); }},
      {"/em/fetchServerAdIds.php", IdentifierFetchRefuses},
      {"/veltoads/scripts/fetchcpproject.php", [](const std::string& b) { return SharedUtils::HasError_EM(b); }},
  };
  // The text in what goes only into failure messages; it isn't sent.
  struct Case {
    std::string what;
    Fields fields;
    std::string reply;
  };
  // Some cases pin the order of the checks. Project 404 comes with the signature of project 12 and
  // is answered as not found, so the project is looked up before the signature is compared. The
  // number 4294967308 is 2^32 + 12: cut to 32 bits it would become 12 and match the signature
  // sent, so it has to be refused as a number.
  const std::vector<Case> cases{
      {"wrong signature",
       {{"ProjectId", "12"}, {"Signature", SignatureOf(15)}, {"Platform", "Google"}},
       "Invalid Signature"},
      {"signature differing in its last letter",
       {{"ProjectId", "12"},
        {"Signature", SignatureOf(12).substr(0, SignatureOf(12).size() - 1) + "Q"},
        {"Platform", "Google"}},
       "Invalid Signature"},
      {"missing signature", {{"ProjectId", "12"}, {"Platform", "Google"}}, "Invalid Signature"},
      {"empty signature", {{"ProjectId", "12"}, {"Signature", ""}, {"Platform", "Google"}}, "Invalid Signature"},
      {"unknown project",
       {{"ProjectId", "404"}, {"Signature", SignatureOf(12)}, {"Platform", "Google"}},
       "Sorry, project not found (Invalid ProjectId)"},
      {"unsynced project",
       {{"ProjectId", "-1"}, {"Signature", SignatureOf(12)}, {"Platform", "Google"}},
       "Sorry, project not found (Invalid ProjectId)"},
      {"missing project",
       {{"Signature", SignatureOf(12)}, {"Platform", "Google"}},
       "Invalid Request: ProjectId is missing"},
      {"project beyond 32 bits",
       {{"ProjectId", "4294967308"}, {"Signature", SignatureOf(12)}, {"Platform", "Google"}},
       "Invalid Request: ProjectId is not a number"},
      {"lower-case platform",
       {{"ProjectId", "12"}, {"Signature", SignatureOf(12)}, {"Platform", "google"}},
       "Invalid Request: Platform is not a known name"},
      {"missing platform",
       {{"ProjectId", "12"}, {"Signature", SignatureOf(12)}},
       "Invalid Request: Platform is missing"},
  };
  for (const Endpoint& e : endpoints)
    for (const Case& c : cases) {
      // A copy, because the same cases are used again for the next endpoint. Brand and Category
      // are added for the project list; the other endpoints get them as extra fields and must
      // still give the same reply, word for word.
      Fields fields = c.fields;
      fields.push_back({"Brand", "OsprinGames"});
      fields.push_back({"Category", "Arcade"});
      std::string body = server.Reply(e.path, fields);
      EXPECT_EQ(body, c.reply) << e.path << ": " << c.what;
      EXPECT_TRUE(e.refused(body)) << e.path << ": " << c.what << ": " << body;
    }
  // A store the project is not released on: the record endpoints refuse.
  for (std::size_t i = 0; i < 3; ++i) {
    // Project and store are both known names, so what remains to refuse is the missing release.
    // Only the game's reading is checked here, because the wording differs between endpoints: the
    // identifier fetch, for one, has its own words for an empty result.
    std::string body = server.Reply(endpoints[i].path, Identity(17, "Apple"));
    EXPECT_TRUE(endpoints[i].refused(body)) << endpoints[i].path << ": " << body;
  }
}

// Quotes, comment marks and statement separators in any field are data: they
// are refused or matched literally, and the catalogue is unharmed afterwards.
TEST_F(EndpointsTest, SqlMetacharactersInEveryFieldAreOnlyData) {
  // Several payloads begin with a valid value, such as "12 OR 1=1" or "Google' UNION SELECT". They
  // show that a field is read whole: a number parser that stopped after the 12 would accept the
  // first one.
  const std::vector<std::string> payloads{"' OR '1'='1",          "12 OR 1=1",     "12; DROP TABLE projects; --",
                                          "\" OR \"\"=\"",        "12' --",        "%27%20OR%201=1",
                                          "Google' UNION SELECT", "') OR ('a'='a", "\\'; DELETE FROM releases;"};
  // Each form is complete and valid as it stands, so that after one field is replaced the reply
  // depends on that field alone.
  const std::vector<std::pair<std::string, Fields>> requests{
      {"/daz/fetchproject.php",
       {{"ProjectId", "12"}, {"Signature", SignatureOf(12)}, {"Version", "1"}, {"Platform", "Google"}}},
      {"/daz/fetchadplacements.php", Identity(12, "Google")},
      {"/em/fetchServerAdIds.php", Identity(12, "Google")},
      {"/veltoads/scripts/fetchcpproject.php",
       {{"ProjectId", "12"},
        {"Signature", SignatureOf(12)},
        {"Platform", "Google"},
        {"Brand", "OsprinGames"},
        {"Category", "Arcade"}}},
      {"/veltoads/scripts/fetchcpadurl.php",
       {{"ProjectId1", "15"}, {"Signature", SignatureOf(12)}, {"Platform", "Google"}, {"Count", "1"}}},
  };
  for (const auto& [path, fields] : requests) {
    // The reply to the untouched form is the yardstick twice: for fields that must have no
    // influence, and for the repeat after all payloads have been sent.
    const std::string good = server.Reply(path, fields);
    for (std::size_t f = 0; f < fields.size(); ++f)
      for (const std::string& payload : payloads) {
        // One field is spoiled at a time, starting from a fresh copy. For the creative list that
        // makes 4 fields times 9 payloads, 36 requests.
        Fields bad = fields;
        bad[f].second = payload;
        std::string body = server.Reply(path, bad);
        // Version, Brand and Category may hold anything without changing a byte of the reply. In
        // the other fields a payload has to be refused. A field added to the forms above falls
        // under the second rule unless it is named here.
        bool ignoredField = bad[f].first == "Version" || bad[f].first == "Brand" || bad[f].first == "Category";
        if (ignoredField)
          EXPECT_EQ(body, good) << path << " " << bad[f].first << "=" << payload;
        else
          EXPECT_TRUE(SharedUtils::HasError_EM(body)) << path << " " << bad[f].first << "=" << payload << ": " << body;
      }
    // A payload that had altered the catalogue, for instance by dropping a table or deleting
    // releases, would show here as a different reply.
    EXPECT_EQ(server.Reply(path, fields), good) << path;
  }
}

TEST_F(EndpointsTest, FormsBeyondTheLimitsAreRefused) {
  // A body beyond the form limit.
  std::string big = "ProjectId=12&Platform=Google&Signature=" + std::string(9000, 'a');
  // The body is sent ready-made, as a string with its content type. The client must receive a real
  // answer: a server that just dropped the connection would fail the next line.
  auto res = server.Client().Post("/daz/fetchproject.php", big, "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);

  // Too many fields in a small body.
  std::string many = "Count=0";
  // 601 fields in 7 + 600 * 3 = 1807 bytes, far less than the 9000 of the first request, so it is
  // the number of fields that is refused. Both limits answer 413, and the body text tells them
  // apart.
  for (int i = 0; i < 600; ++i) many += "&a=";
  res = server.Client().Post("/veltoads/scripts/fetchcpadurl.php", many, "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_EQ(res->body, "Invalid Request: too many form fields");

  // Not a URL-encoded form.
  res = server.Client().Post("/daz/fetchproject.php", R"({"ProjectId":12})", "application/json");
  // The JSON names a valid project, but the content type decides: it is refused with 415 and not
  // with a message about a missing field.
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 415);

  // The server still answers normally.
  EXPECT_EQ(Json::parse(server.Reply("/daz/fetchproject.php", Identity(12, "Google")))["TestAds"], true);
}

// Four requests of different outcome: a record, a refused platform, a file and an unknown path.
// Each one has to leave a line, whatever its result.
TEST_F(EndpointsTest, AccessLogHasOneLinePerRequestAndNoSecrets) {
  server.Reply("/daz/fetchproject.php", Identity(12, "Google"));
  server.Reply("/daz/fetchproject.php", Identity(12, "Nowhere"));
  server.Client().Get("/veltoads/ads/15/icon.png");
  server.Client().Get("/nothing/here");
  auto log = server.Log(4);
  // ASSERT, so that a missing or extra line is reported as a count before the matchers are tried.
  // The second matcher is loose and fits the line of the first request as well;
  // UnorderedElementsAre looks for a one-to-one pairing, so the overlap does no harm.
  ASSERT_EQ(log.size(), 4u);
  // A line is written once its reply has gone, so the lines of quick successive requests may come in either order.
  EXPECT_THAT(log, ::testing::UnorderedElementsAre(
                       ::testing::MatchesRegex(R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z 127\.0\.0\.1 POST )"
                                               R"(/daz/fetchproject\.php 200 [0-9.]+ms$)"),
                       ::testing::HasSubstr(" POST /daz/fetchproject.php "),
                       ::testing::HasSubstr("GET /veltoads/ads/15/icon.png 200 "),
                       ::testing::HasSubstr("GET /nothing/here 404 ")));
  // The signature was sent in the first two requests, so a log that recorded form fields would
  // contain it.
  for (const std::string& line : log) EXPECT_EQ(line.find(SignatureOf(12)), std::string::npos) << line;
}

// The lines come in batches of whole lines, and none is left behind when
// the server stops: neither those still gathered nor those of the replies
// finished during the stop.
TEST(AccessLogTest, EveryLineIsHandedOverWholeByTheEndOfTheStop) {
  // The callback refers to mutex and logged, so both are declared outside the block of the server
  // and outlive it. The lock is there because the callback can run on a thread of the server.
  std::mutex mutex;
  std::string logged;
  ServerOptions options;
  options.threads = 2;
  options.accessLog = [&](std::string_view lines) {
    std::lock_guard lock(mutex);
    // Appending copies the characters, so nothing refers to the view after the callback returns.
    logged += lines;
  };
  {
    // The inner block ends the server before logged is read. Lines handed over during the stop are
    // then included, and the checks below need no lock because nothing writes any more.
    Server server(BaseCatalogue(), options);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(server.Client().Get("/healthz")->status, 200);
  }
  // Five requests must give five newlines. The next two checks rule out a last line cut short and
  // an empty line between batches, which the count alone would not show.
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 5) << logged;
  EXPECT_TRUE(logged.ends_with('\n')) << logged;
  EXPECT_EQ(logged.find("\n\n"), std::string::npos) << logged;
}

// A form asked again gets its earlier reply, yet always as the database
// holds it now, whoever changed it: the server's own storage, or another
// connection to the same file (as an import run meanwhile).
TEST(RepliesTest, FollowEveryChangeOfTheDatabase) {
  // Goes the way of an import: the catalogue is written to a file, read back and handed to the
  // given storage. The temporary folder lasts only until the lambda returns, so the file is needed
  // for the replacement alone.
  auto replace = [](SqliteStorage& storage, const Json& catalogue) {
    TempDir source;
    storage.ReplaceCatalogue(ReadCatalogueFile(WriteCatalogue(source.Path(), catalogue)).catalogue);
  };
  // One change and the request that shows it. The two texts have to exclude each other, because
  // after the change the reply must contain the new one and no longer the old one.
  struct Case {
    std::string what;
    std::function<void(Json& smash, Json& brick)> change;
    std::string path;
    Fields fields;
    std::string before;  // in the reply before the change, not after it
    std::string after;   // in the reply after the change
  };
  // Sent as project 12, while the promo text case changes project 15: the list of 12 shows the
  // texts of others, so a remembered reply has to follow changes to projects other than the one
  // asking.
  const Fields promotions{{"ProjectId", "12"},
                          {"Signature", SignatureOf(12)},
                          {"Platform", "Google"},
                          {"Brand", "OsprinGames"},
                          {"Category", "Arcade"}};
  const Fields creatives{{"ProjectId1", "15"}, {"Signature", SignatureOf(12)}, {"Platform", "Google"}, {"Count", "1"}};
  // The signature case matters most for remembered replies: the form is the same before and after,
  // yet a reply once given must turn into a refusal as soon as the stored digest changes.
  const std::vector<Case> cases{
      {"a switch", [](Json& smash, Json&) { smash["TestAds"] = false; }, "/daz/fetchproject.php",
       Identity(12, "Google"), R"("TestAds":true)", R"("TestAds":false)"},
      {"a new signature", [](Json& smash, Json&) { smash["SignatureSha256"] = ToHex(DigestOf("another signature")); },
       "/daz/fetchproject.php", Identity(12, "Google"), R"("TestAds":true)", "Invalid Signature"},
      {"a placement", [](Json& smash, Json&) { smash["Placements"]["Google"][0]["Use"] = 9; },
       "/daz/fetchadplacements.php", Identity(12, "Google"), R"("Use":1)", R"("Use":9)"},
      {"an identifier", [](Json& smash, Json&) { smash["Identifiers"][1]["AdKey"] = "fb-5678"; },
       "/em/fetchServerAdIds.php", Identity(12, "Google"), "fb-1234", "fb-5678"},
      {"a promo text", [](Json&, Json& brick) { brick["PromoTexts"][0] = "Bricks fly higher."; },
       "/veltoads/scripts/fetchcpproject.php", promotions, "Bricks fly, you win.", "Bricks fly higher."},
      {"a creative", [](Json&, Json& brick) { brick["Creatives"][1]["FileLink"] = "15/full-c.jpg"; },
       "/veltoads/scripts/fetchcpadurl.php", creatives, "15/full-b.jpg", "15/full-c.jpg"},
  };
  Server server;
  // A second connection to the database file the server has open. Being declared after the server,
  // it is closed before the server goes.
  SqliteStorage other(server.Dir() / "kit.db");
  struct Writer {
    std::string what;
    SqliteStorage& storage;
  };
  // All six changes are made by both writers. The server's own storage could tell it of a change
  // directly; a write over the other connection has to be noticed in the database.
  for (const Writer& writer : {Writer{"the server's storage", server.Storage()}, Writer{"another connection", other}})
    for (const Case& c : cases) {
      const std::string where = c.what + " by " + writer.what;
      // Asked twice so that both the computed and the remembered reply are seen; the operator test
      // below counts one miss and one hit for such a pair.
      for (int i = 0; i < 2; ++i) EXPECT_THAT(server.Reply(c.path, c.fields), HasSubstr(c.before)) << where;
      // Each case starts from a fresh base catalogue, so changes don't add up. The change receives
      // the projects by position, 0 and 1, which ties it to their order in BaseCatalogue.
      Json changed = BaseCatalogue();
      c.change(changed["Projects"][0], changed["Projects"][1]);
      replace(writer.storage, changed);
      for (int i = 0; i < 2; ++i) {
        const std::string reply = server.Reply(c.path, c.fields);
        EXPECT_THAT(reply, HasSubstr(c.after)) << where;
        EXPECT_THAT(reply, Not(HasSubstr(c.before))) << where;
      }
      // Puts the base back for the next case. It is a change of its own as well: the first reply
      // is right again and must return, not the one remembered since.
      replace(writer.storage, BaseCatalogue());
      EXPECT_THAT(server.Reply(c.path, c.fields), HasSubstr(c.before)) << where << ", changed back";
    }
}

// For the operator: /healthz beside the game's paths, and the counts on the
// admin address only.
TEST(OperatorTest, HealthOnTheServersPortAndMetricsOnTheAdminAddress) {
  ServerOptions options;
  options.adminBind = "127.0.0.1";
  Server server(BaseCatalogue(), options);
  // ASSERT, because the admin client further down needs a real port.
  ASSERT_GT(server.AdminPort(), 0);
  auto health = server.Client().Get(kHealthPath);
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(health->body, "ok");
  // This request counts too. With /no/such/path below it makes the two 404s expected under the
  // path "other".
  EXPECT_EQ(server.Client().Get(kMetricsPath)->status, 404) << "the counts are the operator's";

  server.Reply("/daz/fetchproject.php", Identity(12, "Google"));
  server.Reply("/daz/fetchproject.php", Identity(12, "Google"));  // from the reply cache
  server.Client().Get("/veltoads/ads/15/icon.png");
  server.Client().Get("/veltoads/ads/15/none.png");
  server.Client().Get("/no/such/path");
  // Sent raw, with one header line of 20000 characters. It is refused with 431 before its path
  // counts, so it appears under "other" and under the head_too_large rule.
  server.Raw("GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(20000, 'a') + "\r\n\r\n");
  // Eight is the number of requests to the server's port so far: health, metrics, two records, two
  // files, the unknown path and the oversized head. The call stands before the metrics are read
  // because the totals below are compared with that same eight.
  server.Log(8);

  httplib::Client admin("127.0.0.1", server.AdminPort());
  auto metrics = admin.Get(kMetricsPath);
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->status, 200);
  EXPECT_EQ(admin.Get("/daz/fetchproject.php")->status, 404) << "the admin address answers nothing else";
  // Each line is searched with a newline on both sides, so a count of 2 can't be met by 20 and a
  // longer metric name can't match. The two equal record requests give one cache miss and one hit.
  // Unknown paths share the label "other", which keeps the number of series bounded.
  for (const std::string line : {
           R"(kitserver_requests_total{path="/daz/fetchproject.php",status="200"} 2)",
           R"(kitserver_requests_total{path="/veltoads/ads/",status="200"} 1)",
           R"(kitserver_requests_total{path="/veltoads/ads/",status="404"} 1)",
           R"(kitserver_requests_total{path="/healthz",status="200"} 1)",
           R"(kitserver_requests_total{path="other",status="404"} 2)",
           R"(kitserver_requests_total{path="other",status="431"} 1)",
           R"(kitserver_refused_total{rule="head_too_large"} 1)",
           R"(kitserver_refused_total{rule="per_address_cap"} 0)",
           "kitserver_reply_cache_hits_total 1",
           "kitserver_reply_cache_misses_total 1",
           "# TYPE kitserver_request_duration_seconds histogram",
           R"(kitserver_request_duration_seconds_bucket{le="+Inf"} 8)",
           "kitserver_request_duration_seconds_count 8",
       })
    EXPECT_THAT(metrics->body, ::testing::HasSubstr("\n" + line + "\n")) << metrics->body;
  // The number of open connections depends on timing, so the pattern asks only for at least one.
  EXPECT_THAT(metrics->body, ::testing::ContainsRegex("\nkitserver_open_connections [1-9][0-9]*\n"));
}

}  // namespace
}  // namespace kitserver::test
