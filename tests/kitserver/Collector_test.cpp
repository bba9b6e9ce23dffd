// The analytics collector on both backends: signatures, limits,
// de-duplication, retention, the stored figures and the report, and the
// secrets in the catalogue file.
#include "kitserver/Collector.h"

#include <gtest/gtest.h>

#include "engine/crypto/Hmac.h"
#include "kitserver/EventSql.h"
#include "kitserver/Report.h"
#include "tests/kitserver/AnalyticsBatch.h"
#include "tests/kitserver/Backends.h"
#include "tests/kitserver/Harness.h"

namespace kitserver::test {
namespace {

// The HMAC key of project 12 in this test program. The fixture writes it into the catalogue and
// Send signs with it by default, so both sides of the check use the same bytes. At 30 characters
// it fits the 16 to 200 that the catalogue reader asks for.
constexpr const char* kSecret = "project twelve's analytics key";

// Turns a text such as "2026-12-24T12:00:00" into a clock value. timegm reads the fields as UTC,
// so the result doesn't shift with the time zone of the machine; mktime would. The struct is
// zeroed first because strptime fills only the fields its format names.
std::chrono::system_clock::time_point At(const char* iso) {
  std::tm tm{};
  strptime(iso, "%Y-%m-%dT%H:%M:%S", &tm);
  return std::chrono::system_clock::from_time_t(timegm(&tm));
}

// Each test gets a fresh database of one backend, with a catalogue already in it. Requests go in
// through Collect or the event store, and Count then looks at the tables through the backend
// itself, so a wrong figure in a reply can't hide behind the code that made it.
template <class Backend>
class CollectorTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the storage is open and its tables exist by
  // the time the catalogue is written.
  CollectorTest() {
    Json catalogue = BaseCatalogue();
    catalogue["Projects"][0]["AnalyticsSecret"] = kSecret;  // project 12; 15 has none
    // The catalogue goes through a file and the real reader, so the secret reaches the database
    // the way a publisher's would. Collect is later given only the event store, and must find the
    // key by the project number.
    storage->ReplaceCatalogue(ReadCatalogueFile(WriteCatalogue(dir.Path() / "source", catalogue)).catalogue);
  }

  // Posts a body as a well-behaved game does: the signature is made over the exact bytes that are
  // sent. A test that needs a wrong signature must call Collect itself. The fixed time keeps the
  // retention limit from moving with the day on which the tests run.
  CollectorReply Send(const std::string& body, std::string project = "12", std::string secret = kSecret,
                      const char* now = "2026-12-24T12:00:00") {
    return Collect(*events, project, engine::HmacSha256Hex(secret, body), body, {}, At(now));
  }

  // Runs a query that gives one number, by default the count of stored events. An empty answer
  // becomes -1, since stoll would throw on it, and -1 can't be mistaken for a count of zero.
  long long Count(const char* sql = "SELECT COUNT(*) FROM analytics_events") {
    const std::string value = backend.Value(sql);
    return value.empty() ? -1 : std::stoll(value);
  }

  // The order of these members matters. Both stores ask the backend for its location while they
  // are being built, so it comes first, and since members are destroyed in reverse, the stores are
  // gone before the database and the folder.
  Backend backend;
  TempDir dir;
  // The catalogue's schema holds the analytics tables.
  std::unique_ptr<Storage> storage = OpenStorage(backend.Location());
  // Opened on the same location as the storage and after it, so the tables are there and the
  // secret written through the storage can be found from here.
  std::unique_ptr<EventStore> events = OpenEventStore(backend.Location());
};
// Runs every TYPED_TEST below once for each type in Backends. The fixture is a template, so the
// tests reach its members through "this->"; a bare name would not be looked up in the base class.
TYPED_TEST_SUITE(CollectorTest, Backends, BackendNames);

// One progression event and one design event, the two shapes a batch can hold. Later tests count
// on the ids 1 and 2, and the signature test on the word ICON in the second.
const std::vector<EventSpec> kTwo = {{.id = 1, .status = "Start", .progression = {"1"}},
                                     {.id = 2, .eventId = "VeltoAds:Displayed:Google:ICON:Brick Brawl"}};

TYPED_TEST(CollectorTest, AcceptsASignedBatchAndStoresEachEvent) {
  const CollectorReply reply = this->Send(Batch(kTwo, 12));
  EXPECT_EQ(reply.status, 202) << reply.body;
  EXPECT_EQ(Json::parse(reply.body)["stored"], 2);
  EXPECT_EQ(this->Count(), 2);
}

// All the cases get the same status and the same text. A caller can't tell a wrong key from a
// project without a secret or one that doesn't exist, and so can't find out which projects there
// are.
TYPED_TEST(CollectorTest, AnythingButTheProjectsOwnSignatureStoresNothing) {
  const std::string body = Batch(kTwo, 12);
  const std::string good = engine::HmacSha256Hex(kSecret, body);
  std::string changed = body;
  // The changed body is still valid JSON with valid events, so nothing but the signature can be
  // the reason for refusing it.
  changed.replace(changed.find("ICON"), 4, "VIDEO");
  struct Case {
    const char* what;
    std::string project, signature, body;
  };
  // The cases for projects 15 and 99 sign a batch whose events name that same project. With
  // project 12's body they could be refused for the mismatch, and the test would prove nothing
  // about the missing secret.
  const std::vector<Case> cases = {
      {"another key", "12", engine::HmacSha256Hex("another key of the same length!", body), body},
      {"no signature", "12", "", body},
      {"the signature of another body", "12", engine::HmacSha256Hex(kSecret, body + " "), body},
      {"a body changed after signing", "12", good, changed},
      {"a project without a secret", "15", engine::HmacSha256Hex(kSecret, Batch(kTwo, 15)), Batch(kTwo, 15)},
      {"a project that does not exist", "99", engine::HmacSha256Hex(kSecret, Batch(kTwo, 99)), Batch(kTwo, 99)},
      {"a signature that is not hex", "12", std::string(64, 'z'), body},
  };
  for (const Case& c : cases) {
    // Calls Collect directly, because Send would sign the body afresh and cure the very fault
    // under test.
    const CollectorReply reply = Collect(*this->events, c.project, c.signature, c.body, {}, At("2026-12-24T12:00:00"));
    EXPECT_EQ(reply.status, 403) << c.what;
    EXPECT_EQ(reply.body, "Invalid Signature") << c.what;
  }
  EXPECT_EQ(this->Count(), 0);
}

// Follows three sends. The first stores ids 1 and 2 with 5 drops; the second, byte for byte the
// same, stores 0 and reports 2 duplicates; the third brings ids 1, 2 and 3 and stores only the
// last. That leaves 3 rows and still 5 drops.
TYPED_TEST(CollectorTest, ABatchSentAgainCountsOnce) {
  const std::string body = Batch(kTwo, 12, 5);
  ASSERT_EQ(this->Send(body).status, 202);
  const CollectorReply again = this->Send(body);
  // A repeat must be answered like a success. A game that lost the first reply would otherwise
  // keep the batch and send it again and again.
  EXPECT_EQ(again.status, 202);  // the game may forget it: it was stored
  EXPECT_EQ(Json::parse(again.body)["stored"], 0);
  EXPECT_EQ(Json::parse(again.body)["duplicates"], 2);
  // One new event among old ones: only it is added.
  std::vector<EventSpec> three = kTwo;
  three.push_back({.id = 3, .eventId = "VeltoAds:Clicked:Google:ICON:Brick Brawl"});
  EXPECT_EQ(Json::parse(this->Send(Batch(three, 12)).body)["stored"], 1);
  EXPECT_EQ(this->Count(), 3);
  // The devices' drops of a resent batch are counted once too.
  EXPECT_EQ(this->Count("SELECT SUM(dropped) FROM analytics_drops"), 5);
}

// A store takes batches longer than one insert statement holds, and an
// event repeated inside one batch counts once too.
TYPED_TEST(CollectorTest, TheStoreCountsEachEventOnceInBatchesOfAnyLength) {
  // Goes to the store without Collect, so neither the signature nor the limit on events per batch
  // plays a part, only the splitting into statements and the counting.
  std::vector<AnalyticsEvent> batch;
  // Two full insert statements and 30 events more, so at least a third is needed. The 150 distinct
  // ids expected below need at least 150 events here, which holds only while kEventsPerInsert is
  // 60 or more.
  for (std::uint64_t i = 0; i < 2 * kEventsPerInsert + 30; ++i) {
    AnalyticsEvent e;
    // The event at place 150 has the id of the one at place 0, the event at 151 that of 1, and so
    // on: a repeat comes 150 places after its first.
    e.id = HexId(i % 150);  // ids 0 to 149 come twice or once
    e.project = 12;
    e.install = HexId(7, 0xa);
    e.session = HexId(1, 0xb);
    e.timeMs = 1'800'000'000'000;
    e.eventId = "A:B";
    batch.push_back(e);
  }
  const StoreResult first = this->events->Store(batch, 12, 3, 1'800'000'000'000, 0);
  EXPECT_EQ(first.stored, 150u);
  // Whatever isn't stored must be reported as a duplicate, so the two figures add up to the length
  // of the batch.
  EXPECT_EQ(first.duplicates, batch.size() - 150);
  // One event more than a statement holds, all of them stored before. The count of duplicates must
  // therefore be summed over two statements; the last one's figure alone would be 1.
  const StoreResult again = this->events->Store(std::span(batch).first(kEventsPerInsert + 1), 12, 3,
                                                1'800'000'000'000, 0);
  EXPECT_EQ(again.stored, 0u);
  EXPECT_EQ(again.duplicates, kEventsPerInsert + 1);
  EXPECT_EQ(this->Count(), 150);
  // The second call reported 3 drops as well, but it stored nothing new, so the sum stays at 3 and
  // doesn't become 6.
  EXPECT_EQ(this->Count("SELECT SUM(dropped) FROM analytics_drops"), 3);
}

// Tests the limit on events from both sides: one above kMaxEvents is refused with 413, and exactly
// kMaxEvents is taken. The ids differ, so each accepted event becomes a row and the final count
// also shows that the two refused batches left nothing behind.
TYPED_TEST(CollectorTest, BoundsTheBodyAndTheBatch) {
  std::vector<EventSpec> many;
  for (std::uint64_t i = 0; i < CollectorOptions::kMaxEvents + 1; ++i) many.push_back({.id = i, .eventId = "A:B"});
  EXPECT_EQ(this->Send(Batch(many, 12)).status, 413);
  many.pop_back();
  EXPECT_EQ(this->Send(Batch(many, 12)).status, 202);
  // Too large is refused before anything else, even well signed.
  const std::string huge = Batch({{.id = 900, .eventId = std::string(CollectorOptions::kMaxBodyBytes, 'x')}}, 12);
  EXPECT_EQ(this->Send(huge).status, 413);
  EXPECT_EQ(this->Count(), static_cast<long long>(CollectorOptions::kMaxEvents));
}

// Each faulty event travels behind a good one. The count of zero at the end is the real check: had
// the collector stored events as it read them, the good ones would be in the table.
TYPED_TEST(CollectorTest, ABatchWithOneEventThatIsNotAnEventIsRefusedWhole) {
  // Each function spoils a valid design event in one respect. The progression cases set category,
  // status and names together, so that everything but the fault in question is as it should be.
  const std::vector<std::pair<const char*, std::function<void(Json&)>>> faults = {
      {"short id", [](Json& e) { e["id"] = "abc"; }},
      {"upper-case id", [](Json& e) { e["id"] = std::string(32, 'A'); }},
      {"no install", [](Json& e) { e.erase("install"); }},
      {"another project", [](Json& e) { e["project"] = 15; }},
      {"time without zone", [](Json& e) { e["time"] = "2026-12-24T10:00:00.000"; }},
      {"month 13", [](Json& e) { e["time"] = "2026-13-24T10:00:00.000Z"; }},
      {"unknown category", [](Json& e) { e["category"] = "purchase"; }},
      {"a number as category", [](Json& e) { e["category"] = 5; }},
      {"a list as status", [](Json& e) {
         e["category"] = "progression";
         // The braces make a JSON array holding one string, not the string itself. A reader that
         // takes the status for text without looking at its type would throw here.
         e["status"] = {"Start"};
         e["progression"] = {"1"};
       }},
      {"unknown status", [](Json& e) {
         e["category"] = "progression";
         e["status"] = "Paused";
         e["progression"] = {"1"};
       }},
      {"three names", [](Json& e) {
         e["category"] = "progression";
         e["status"] = "Start";
         e["progression"] = {"a", "b", "c"};
       }},
      {"empty design name", [](Json& e) { e["eventId"] = ""; }},
      {"a number as name", [](Json& e) { e["eventId"] = 7; }},
  };
  for (const auto& [what, fault] : faults) {
    Json good = Event({.id = 50, .eventId = "A:B"}, 12);
    Json bad = Event({.id = 51, .eventId = "A:B"}, 12);
    fault(bad);
    // Put together by hand because Batch takes event specs, which can't express a missing field or
    // one of the wrong type.
    const std::string body = "{\"dropped\":0,\"events\":[" + good.dump() + "," + bad.dump() + "]}";
    EXPECT_EQ(this->Send(body).status, 400) << what;
  }
  // Send signs these as well, so they belong to the project and are refused for their shape: 400,
  // not 403. They cover an empty body, a wrong outer type, missing events, events that are no
  // list, a negative drop count and JSON that breaks off.
  for (const char* body : {"", "[]", "{}", R"({"events":{}})", R"({"dropped":-1,"events":[]})", "{\"events\":["})
    EXPECT_EQ(this->Send(body).status, 400) << body;
  // A project that isn't a number is a malformed request and gets 400, unlike the unknown number
  // 99 above, which gets 403.
  EXPECT_EQ(this->Send(Batch(kTwo, 12), "twelve").status, 400);
  EXPECT_EQ(this->Count(), 0);
}

// At the default time of 24 December the event of 1 September is 114 days old and that of 1
// December 23 days. Both come in one batch that is accepted with 202: an event past its time is
// left out, and doesn't spoil the batch.
TYPED_TEST(CollectorTest, EventsOlderThanTheRetentionAreDropped) {
  ASSERT_EQ(this->Send(Batch({{.id = 1, .time = "2026-09-01T00:00:00.000Z", .eventId = "A:B"},
                        {.id = 2, .time = "2026-12-01T00:00:00.000Z", .eventId = "A:B"}},
                       12))
                .status,
            202);
  EXPECT_EQ(this->Count(), 1);  // the first is more than 90 days old
  // Ninety days after the second, the next batch takes it away.
  ASSERT_EQ(this->Send(Batch({{.id = 3, .time = "2027-03-05T00:00:00.000Z", .eventId = "A:B"}}, 12), "12", kSecret,
                 "2027-03-05T00:00:00")
                .status,
            202);
  EXPECT_EQ(this->Count(), 1);
  // A count of 1 would also come out if the old event had stayed and the new one been lost, so the
  // id is checked too. On 5 March the event of 1 December is 94 days old.
  EXPECT_EQ(this->Count("SELECT COUNT(*) FROM analytics_events WHERE id LIKE '%3'"), 1);
}

// Stores one batch covering two days and follows it into the figures and all three report formats.
// The expected numbers can be counted by hand from the ids, so a new event in the set means new
// numbers below.
TYPED_TEST(CollectorTest, TheReportCountsSessionsLevelsNetworkAdsAndCrossPromotionPerDay) {
  const std::string day1 = "2026-12-23T10:00:00.000Z", day2 = "2026-12-24T09:00:00.000Z";
  std::vector<EventSpec> set = {
      // Day one: two sessions; scene loads are not levels.
      {.id = 1, .time = day1, .session = 1, .status = "Start", .progression = {"GamePlay"}},
      {.id = 2, .time = day1, .session = 1, .status = "Start", .progression = {"GamePlay", "1"}},
      {.id = 3, .time = day1, .session = 1, .status = "Start", .progression = {"1"}},
      {.id = 4, .time = day1, .session = 1, .status = "Fail", .progression = {"1"}},
      {.id = 5, .time = day1, .session = 2, .status = "Start", .progression = {"1"}},
      {.id = 6, .time = day1, .session = 2, .status = "Complete", .progression = {"1"}},
      {.id = 7, .time = day1, .session = 2, .eventId = "VeltoAds:Displayed:Google:ICON:Brick Brawl"},
      {.id = 8, .time = day1, .session = 2, .eventId = "VeltoAds:Displayed:Google:ICON:Brick Brawl"},
      {.id = 9, .time = day1, .session = 2, .eventId = "VeltoAds:Displayed:Google:ICON:Brick Brawl"},
      {.id = 10, .time = day1, .session = 2, .eventId = "VeltoAds:Displayed:Google:ICON:Brick Brawl"},
      {.id = 11, .time = day1, .session = 2, .eventId = "VeltoAds:Clicked:Google:ICON:Brick Brawl"},
      {.id = 12, .time = day1, .session = 2, .eventId = "VeltoAds:Displayed:Google:BANNER:Tile: The Tumble"},
      {.id = 13, .time = day1, .session = 2, .eventId = "Menu:Open"},
      // The mediation network's ads on the screen, whatever their format.
      {.id = 14, .time = day1, .session = 2, .eventId = "DaroRorazarad:Displayed:Google:INTERSTITIAL"},
      {.id = 15, .time = day1, .session = 2, .eventId = "DaroRorazarad:Displayed:Google:BANNER"},
      {.id = 16, .time = day1, .session = 2, .eventId = "DaroRorazarad:Displayed:Google:REWARDED"},
      // Day two: one session.
      {.id = 20, .time = day2, .session = 3, .status = "Start", .progression = {"2"}},
      {.id = 21, .time = day2, .session = 3, .eventId = "VeltoAds:Displayed:Apple:VIDEO:Brick Brawl"},
      {.id = 22, .time = day2, .session = 3, .eventId = "VeltoAds:Clicked:Apple:VIDEO:Brick Brawl"},
      {.id = 23, .time = day2, .session = 3, .eventId = "DaroRorazarad:Displayed:Apple:INTERSTITIAL"},
      // Two trailers of one game are two rows.
      {.id = 24,
       .time = day2,
       .session = 3,
       .eventId = "VeltoAds:Displayed:Apple:VIDEO:Pixel Pirates",
       .creative = "4/trailer.mp4"},
      {.id = 25,
       .time = day2,
       .session = 3,
       .eventId = "VeltoAds:Displayed:Apple:VIDEO:Pixel Pirates",
       .creative = "4/trailer.mp4"},
      {.id = 26,
       .time = day2,
       .session = 3,
       .eventId = "VeltoAds:Clicked:Apple:VIDEO:Pixel Pirates",
       .creative = "4/trailer.mp4"},
      {.id = 27,
       .time = day2,
       .session = 3,
       .eventId = "VeltoAds:Displayed:Apple:VIDEO:Pixel Pirates",
       .creative = "4/teaser.mp4"},
  };
  ASSERT_EQ(this->Send(Batch(set, 12, 4)).status, 202);
  const Report report = this->events->Figures({12, 0});
  ASSERT_EQ(report.days.size(), 2u);
  const DailyFigures& d1 = report.days[0];
  EXPECT_EQ(d1.day, "2026-12-23");
  // Sessions 1 and 2; levels started by ids 3 and 5, since the two "GamePlay" starts are scene
  // loads; one level won by id 6 and one failed by id 4; network ads from ids 14 to 16.
  EXPECT_EQ(std::tie(d1.sessions, d1.levelsStarted, d1.levelsWon, d1.levelsFailed, d1.networkAdsShown),
            std::make_tuple(2, 2, 1, 1, 3));
  EXPECT_EQ(report.days[1].day, "2026-12-24");
  EXPECT_EQ(std::tie(report.days[1].sessions, report.days[1].levelsStarted, report.days[1].droppedOnDevices,
                     report.days[1].networkAdsShown),
            std::make_tuple(1, 1, 4, 1));  // drops count on the day they were reported
  // One row for each day, game, format and creative, sorted in that order. Day one gives two rows
  // and day two three, because the two files for Pixel Pirates are kept apart; "teaser" sorts
  // before "trailer".
  ASSERT_EQ(report.crossPromo.size(), 5u);
  auto row = [&](std::size_t i) {
    const auto& r = report.crossPromo[i];
    return std::make_tuple(r.day, r.promotedGame, r.format, r.creative, r.impressions, r.clicks);
  };
  using S = std::string;
  EXPECT_EQ(row(0), std::make_tuple(S("2026-12-23"), S("Brick Brawl"), S("ICON"), S(), 4, 1));
  // This game's name has a colon in it. Only the first four colons of the event's name separate
  // its parts, and the rest belongs to the game.
  EXPECT_EQ(row(1), std::make_tuple(S("2026-12-23"), S("Tile: The Tumble"), S("BANNER"), S(), 1, 0));
  EXPECT_EQ(row(2), std::make_tuple(S("2026-12-24"), S("Brick Brawl"), S("VIDEO"), S(), 1, 1));
  EXPECT_EQ(row(3), std::make_tuple(S("2026-12-24"), S("Pixel Pirates"), S("VIDEO"), S("4/teaser.mp4"), 1, 0));
  EXPECT_EQ(row(4), std::make_tuple(S("2026-12-24"), S("Pixel Pirates"), S("VIDEO"), S("4/trailer.mp4"), 2, 1));

  const std::string table = FormatReport(report, ReportFormat::Table);
  // One click on four impressions, written three ways: 25.0% in the table, 0.2500 in the CSV and
  // the plain number 0.25 in the JSON.
  EXPECT_NE(table.find("25.0%"), std::string::npos) << table;
  const std::string csv = FormatReport(report, ReportFormat::Csv);
  // The two commas after ICON hold the empty field of a creative that wasn't named. It must stay,
  // or the figures behind it would move one column to the left.
  EXPECT_NE(csv.find("12,2026-12-23,Brick Brawl,ICON,,4,1,0.2500"), std::string::npos) << csv;
  const Json json = Json::parse(FormatReport(report, ReportFormat::Json));
  EXPECT_EQ(json["days"][0]["levels_started"], 2);
  EXPECT_EQ(json["days"][0]["network_ads_shown"], 3);
  EXPECT_NE(csv.find("12,2026-12-24,Pixel Pirates,VIDEO,4/trailer.mp4,2,1,0.5000"), std::string::npos) << csv;
  EXPECT_DOUBLE_EQ(json["cross_promotion"][0]["ctr"].get<double>(), 0.25);
  // Another project, or a later start, sees nothing of it.
  EXPECT_TRUE(this->events->Figures({15, 0}).days.empty());
  // Without a project the figures cover all of them. The start is given in milliseconds since
  // 1970, here midnight of day two, so day one falls away.
  EXPECT_EQ(this->events->Figures({std::nullopt, At("2026-12-24T00:00:00").time_since_epoch() / std::chrono::milliseconds(1)})
                .days.size(),
            1u);
}

// Follows the secret from the file to the database, out again as JSON and back through the parser.
// An export leaves it out unless the last argument asks for it, so that a catalogue can be shown
// without giving away the key.
TEST(CollectorCatalogue, TheAnalyticsSecretIsExportedOnlyWhenAskedAndReadBack) {
  TempDir dir;
  Json catalogue = BaseCatalogue();
  catalogue["Projects"][0]["AnalyticsSecret"] = kSecret;
  const Catalogue read = ReadCatalogueFile(WriteCatalogue(dir.Path() / "source", catalogue)).catalogue;
  ASSERT_EQ(read.projects[0].analyticsSecret, kSecret);
  SqliteStorage storage(dir.Path() / "kit.db");
  storage.ReplaceCatalogue(read);
  const Catalogue stored = storage.ReadCatalogue();
  EXPECT_EQ(stored.projects[0].analyticsSecret, kSecret);
  EXPECT_EQ(CatalogueToJson(stored).find(kSecret), std::string::npos);
  EXPECT_NE(CatalogueToJson(stored, {}, true).find(kSecret), std::string::npos);
  EXPECT_EQ(ParseCatalogue(CatalogueToJson(stored, {}, true), "again.json").projects[0].analyticsSecret, kSecret);

  catalogue["Projects"][0]["AnalyticsSecret"] = "short";
  try {
    ReadCatalogueFile(WriteCatalogue(dir.Path() / "bad", catalogue));
    // Reached only when the reader didn't throw. Without this line an accepted short secret would
    // let the test pass.
    ADD_FAILURE() << "a short secret was taken";
  } catch (const CatalogueError& e) {
    EXPECT_NE(std::string(e.what()).find("AnalyticsSecret: must be 16 to 200 characters"), std::string::npos);
    // The message names the field and its limits but must not quote the secret. The check looks
    // for the word "short" anywhere, so a message worded "too short" would fail it too.
    EXPECT_EQ(std::string(e.what()).find("short"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace kitserver::test
