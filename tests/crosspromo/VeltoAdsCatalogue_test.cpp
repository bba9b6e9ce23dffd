// The cross-promotion catalogue: the two kit-server requests, the entries
// and rotation lists built from their replies, the seeded shuffle and the
// pruning of the creative cache.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "crosspromo/VeltoUtils.h"
#include "tests/crosspromo/VeltoAdsFixture.h"

namespace crosspromo_test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;
using ::testing::UnorderedElementsAre;
using VeltoInteractive::VeltoAds::CrossPromoURL;
using VeltoInteractive::VeltoAds::PromoText;
using VeltoInteractive::VeltoAds::VeltoUtils;

TEST_F(VeltoAdsTest, RequestsCarryTheIdentityAndTheListedProjects) {
  // The server's "Id" key and the record's own "Project" key read the same.
  for (const std::string line1 : {R"({"Data":[{"Id":12},{"Id":15}]})", R"({"Data":[{"Project":12},{"Project":15}]})"}) {
    // A new component for each spelling of the key, so the second pass cannot succeed on projects
    // left by the first.
    VeltoAds* component = NewComponent();
    // The project reply is two lines of JSON, the projects first and the promo texts second. The
    // texts are empty here, but the line itself has to be there.
    Build(line1 + "\n{\"Data\":[]}", CreativeReply({}), component);
    EXPECT_THAT(component->projects, Optional(ElementsAre(12, 15))) << line1;
    ASSERT_EQ(component->adData.size(), 2u);
    EXPECT_EQ(component->adData[1].project, 15);
  }
  // The server keeps its forms over both passes, hence two entries. They are equal, which shows
  // that the spelling of the key has no effect on what is sent.
  EXPECT_THAT(server.ProjectForms(),
              ElementsAre("ProjectId=1&Signature=sig&Platform=Google&Brand=OsprinGames&Category=Arcade",
                          "ProjectId=1&Signature=sig&Platform=Google&Brand=OsprinGames&Category=Arcade"));
  // The projects are numbered from 1 in the order of the list, and Count gives how many there are.
  EXPECT_THAT(server.CreativeForms(), ElementsAre("ProjectId1=12&ProjectId2=15&Signature=sig&Platform=Google&Count=2",
                                                  "ProjectId1=12&ProjectId2=15&Signature=sig&Platform=Google&Count=2"));
}

TEST_F(VeltoAdsTest, EntriesAndListsFollowTheKindsOfCreatives) {
  Build(ProjectReply({12, 15, 17, 20, 21}, {{15, "Bricks fly."}, {12, "Smash!"}, {15, "Brawl on."}}),
        CreativeReply({
            {12, AdTypes::INTERSTITIAL, "12/a.jpg"},
            {15, AdTypes::ICON, "15/old.png"},
            {12, AdTypes::INTERSTITIAL, "12/b.jpg"},
            {15, AdTypes::ICON, "15/icon.png"},
            {17, AdTypes::ICON, ""},
            {21, AdTypes::VIDEO, "21/clip.mp4"},
            {21, AdTypes::INTERSTITIALVIDEO, "21/trailer.mp4"},
            {21, AdTypes::REWARDED, "21/other.mp4"},
            {99, AdTypes::ICON, "99/icon.png"},
        }));
  // Entries follow the project list, so 12, 15, 17, 20 and 21 sit at indices 0 to 4. Project 99
  // has a creative but is not in the list, and gets no entry.
  ASSERT_EQ(ads->adData.size(), 5u);
  const auto& smash = ads->adData[0];
  EXPECT_EQ(smash.name, "Game 12");
  EXPECT_EQ(smash.downloadLink, "https://store.example/12");
  EXPECT_THAT(smash.promoMessage, Optional(ElementsAre("Smash!")));
  EXPECT_THAT(smash.interstitialFileLink, Optional(ElementsAre("12/a.jpg", "12/b.jpg")));
  // Project 12 has creatives but no video, so its video list exists and is empty. Project 20 below
  // has no creative record at all, and there the lists themselves are absent. Code that reads
  // these fields has to handle both.
  EXPECT_THAT(smash.videoFileLink, Optional(IsEmpty()));
  EXPECT_EQ(smash.iconFileLink, std::nullopt);

  const auto& brick = ads->adData[1];
  EXPECT_EQ(brick.iconFileLink, "15/icon.png") << "a later icon record wins";
  EXPECT_THAT(brick.promoMessage, Optional(ElementsAre("Bricks fly.", "Brawl on.")));

  EXPECT_EQ(ads->adData[2].iconFileLink, "") << "an empty link is kept but serves nothing";
  EXPECT_EQ(ads->adData[2].promoMessage, std::nullopt);

  const auto& absent = ads->adData[3];
  EXPECT_EQ(absent.project, 20);
  EXPECT_EQ(absent.name, std::nullopt);
  EXPECT_EQ(absent.interstitialFileLink, std::nullopt);

  EXPECT_THAT(ads->adData[4].interstitialVideoLink, Optional(ElementsAre("21/trailer.mp4")));

  // The rotation lists hold indices into adData, not project numbers: the 1 here is project 15.
  // Index 2 is missing because project 17 has only an empty icon link. With a single entry in each
  // list the shuffle cannot change the expected order.
  EXPECT_THAT(ads->IconAds, ElementsAre(1));
  // An icon alone is enough for a banner, as project 15 has nothing else.
  EXPECT_THAT(ads->BannerAds, ElementsAre(1));
  EXPECT_THAT(ads->InterstitialAds, ElementsAre(0));
  EXPECT_THAT(ads->NativeAds, ElementsAre(0));
  EXPECT_THAT(ads->VideoAds, ElementsAre(4));
  EXPECT_THAT(ads->InterstitialVideoAds, ElementsAre(4));
  // Project 21 has neither an icon nor a still picture, and its clips still qualify it for the
  // native video list.
  EXPECT_THAT(ads->NativeVideoAds, ElementsAre(4));
  EXPECT_EQ(ads->seedValue, 6) << "the seven lists were shuffled with the seeds 0 to 6";
}

// Both helpers filter by project and keep the order of the records. They differ when nothing
// matches: GetLinks answers an empty list, GetPromoMessages answers no value. That is the
// difference between an empty and an absent field in an entry.
TEST_F(VeltoAdsTest, LinksAndPromoMessagesOfAProject) {
  const std::vector<CrossPromoURL> records{{"A", 12, 2, "12/a.jpg", ""},
                                           {"B", 15, 2, "15/x.jpg", ""},
                                           {"A", 12, 1, "12/i.png", ""},
                                           {"A", 12, 2, "12/b.jpg", ""}};
  EXPECT_THAT(VeltoAds::GetLinks(12, 2, records), ElementsAre("12/a.jpg", "12/b.jpg"));
  EXPECT_THAT(VeltoAds::GetLinks(12, 4, records), IsEmpty());
  EXPECT_THAT(VeltoAds::GetLinks(12, 2, {}), IsEmpty());

  const std::vector<PromoText> texts{{15, "x"}, {12, "first"}, {12, "second"}};
  EXPECT_THAT(VeltoAds::GetPromoMessages(12, texts), Optional(ElementsAre("first", "second")));
  EXPECT_EQ(VeltoAds::GetPromoMessages(17, texts), std::nullopt);
  EXPECT_EQ(VeltoAds::GetPromoMessages(12, {}), std::nullopt);
}

TEST_F(VeltoAdsTest, RefusedOrFailedRequestsLeaveTheSystemUninitialised) {
  struct Case {
    const char* what;
    std::string projects;
    std::string creatives;
    // Tells at which of the two requests the start stopped: 0 when the project reply was refused,
    // 1 when the start got as far as asking for creatives.
    std::size_t creativeRequests;
    std::string logged;  // empty: nothing is logged
  };
  // A megabyte that does not parse is logged as its start and its length.
  const std::string unreadable = R"({"Data":[)" + std::string(1 << 20, 'x');
  // The log keeps the first 200 characters: the 9 of the opening {"Data":[ and 191 of the x's. The
  // length is that of the whole text, 1048576 + 9 = 1048585.
  const std::string shortened = R"({"Data":[)" + std::string(191, 'x') + "... (1048585 bytes)";
  // The unreadable project list is followed by a second line, so that it fails for its content and
  // not for a missing line, which is a case of its own and logs nothing.
  const Case cases[] = {
      {"error word in the project list", "Invalid Signature", "", 0, ""},
      {"unreadable project list", unreadable + "\n{}", "", 0, "RoroVazevizez: Unreadable project list: " + shortened},
      {"unreadable creative list", ProjectReply({12}), unreadable, 1, "RoroVazevizez: " + shortened},
      {"no promo texts", "No Promo Message Synced", "", 0, ""},
      {"one line only", R"({"Data":[{"Id":12}]})", "", 0, ""},
      {"error word in the creative list", ProjectReply({12}), "Sorry, project not found", 1,
       "RoroVazevizez: Sorry, project not found"},
  };
  for (const Case& c : cases) {
    VeltoAds* component = NewComponent();
    // The server's record grows from case to case, so each case is judged by the difference.
    const std::size_t before = server.CreativeForms().size();
    server.SetReplies(c.projects, c.creatives);
    // Cleared just before the start, so the check for an empty log covers this case alone.
    log.Clear();
    component->Initialize();
    Settle();
    EXPECT_FALSE(component->isInitialized) << c.what;
    EXPECT_EQ(server.CreativeForms().size() - before, c.creativeRequests) << c.what;
    if (c.logged.empty())
      EXPECT_THAT(log.Entries(), IsEmpty()) << c.what;
    else
      EXPECT_TRUE(log.Contains(c.logged)) << c.what;
  }

  log.Clear();
  // A project number of -1 counts as not synced, and the start ends there with a log line.
  SharedUtils::ProjectID() = -1;
  VeltoAds* unsynced = NewComponent();
  unsynced->Initialize();
  Settle(5);
  EXPECT_TRUE(log.Contains("RoroVazevizez: Project Id Not Created. Sync Project First"));
  // The six are the project requests of the six cases above, one each. A case added to the table
  // raises this number.
  EXPECT_EQ(server.ProjectForms().size(), 6u) << "no request is sent";

  // A server that cannot be reached: its error text is logged.
  SharedUtils::ProjectID() = 1;
  VeltoInteractive::Shared::BuildSettings::SetKitServerURL("http://127.0.0.1:1/");
  log.Clear();
  VeltoAds* offline = NewComponent();
  offline->Initialize();
  // The failure arrives in a later step of the engine, so the test steps until something has been
  // logged.
  ASSERT_TRUE(StepUntil([&] { return !log.Entries().empty(); }));
  EXPECT_FALSE(offline->isInitialized);
  // The error text comes from the network layer, so the test asks only that something follows the
  // prefix.
  EXPECT_GT(log.Entries()[0].message.size(), std::string("RoroVazevizez: ").size());
}

TEST_F(VeltoAdsTest, EmptyProjectListInitialisesAnEmptyCatalogueAndEmptiesTheCache) {
  // Made through the cache's own function, which marks the folder as one that pruning may delete.
  // The "cache" folder in the next line is created directly and therefore has to survive.
  ads->CreateProjectFolder(12);
  fs::create_directories(DataDir() / "cache");
  bool announced = false;
  VeltoAds::OnAdsInitialized().AddListener([&] { announced = true; });
  EnableFormats(true);
  Build(ProjectReply({}), CreativeReply({}));
  // An empty list does not stop the second request; it goes out without any ProjectId field and
  // with a count of 0.
  EXPECT_THAT(server.CreativeForms(), ElementsAre("Signature=sig&Platform=Google&Count=0"));
  EXPECT_TRUE(log.Contains("RoroVazevizez: No Ids Fetched. Please check the server"));
  EXPECT_FALSE(announced);
  EXPECT_FALSE(fs::exists(DataDir() / "12"));
  EXPECT_TRUE(fs::exists(DataDir() / "cache"));
  EXPECT_THAT(server.Downloads(), IsEmpty());
}

// Only project folders the cache made itself go: a folder with a number for a
// name that the player keeps in the data folder (their 1999/) stays.
TEST_F(VeltoAdsTest, CachePruningDeletesOnlyItsOwnFoldersOfProjectsThatLeft) {
  // Three folders of the cache's own, of which only 12 is still in the project list below, so 99
  // and 7 have to go. The names in the next line were never made by the cache, and among them 1999
  // and -3 would even read as numbers.
  for (int project : {99, 12, 7}) ads->CreateProjectFolder(project);
  for (const char* name : {"1999", "-3", "cache", "12a"}) fs::create_directories(DataDir() / name / "sub");
  std::ofstream(DataDir() / "1999" / "photo.jpg") << "the player's own";
  std::ofstream(DataDir() / "77") << "a file, not a folder";
  // Project 15 is listed but has no folder. The exact comparison below also shows that pruning
  // does not create one.
  ads->projects = std::vector<std::int32_t>{12, 15};
  ads->CleanExtraAds();
  std::vector<std::string> left;
  for (const auto& item : fs::directory_iterator(DataDir()))
    if (item.is_directory()) left.push_back(item.path().filename().string());
  EXPECT_THAT(left, UnorderedElementsAre("12", "1999", "-3", "cache", "12a"));
  EXPECT_TRUE(fs::exists(DataDir() / "1999" / "photo.jpg"));
  EXPECT_TRUE(fs::exists(DataDir() / "77"));
}

TEST_F(VeltoAdsTest, ASecondStartWhileTheFirstIsUnderWayBuildsTheCatalogueOnce) {
  int announcements = 0;
  VeltoAds::OnAdsInitialized().AddListener([&] { ++announcements; });
  server.SetReplies(ProjectReply({12, 15}), CreativeReply({{12, AdTypes::ICON, "12/icon.png"}}));
  // Neither start has had a reply when the second call comes, so the component cannot yet know
  // itself to be initialised.
  ads->Initialize();
  ads->Initialize();
  // Both starts get as far as the creative request, so the protection has to work when the replies
  // are handled. Waiting for the second request makes sure that both were really under way before
  // the results are counted.
  ASSERT_TRUE(StepUntil([&] { return server.CreativeForms().size() == 2; }));
  Settle();
  // Building twice would show as four entries, a second index in IconAds and a second
  // announcement.
  EXPECT_EQ(ads->adData.size(), 2u);
  EXPECT_THAT(ads->IconAds, ElementsAre(0));
  EXPECT_EQ(announcements, 1);
}

TEST(VeltoUtilsTest, ShuffleIsAPermutationFixedByTheSeed) {
  std::vector<int> base(20);
  for (int i = 0; i < 20; ++i) base[static_cast<std::size_t>(i)] = i;
  auto a = base, b = base, c = base;
  // Equal seeds have to give equal orders, while seed 4 has to differ from seed 3. The two
  // inequalities hold for the orders these seeds give now, so a change of the random generator
  // could call for other seeds.
  VeltoUtils::Shuffle(a, 3);
  VeltoUtils::Shuffle(b, 3);
  VeltoUtils::Shuffle(c, 4);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(a, base);
  // Sorting brings back the starting list only if the shuffle neither lost nor doubled an element.
  std::sort(c.begin(), c.end());
  EXPECT_EQ(c, base);
  std::vector<int> none;
  // An empty list must pass through unharmed, without a draw from an empty range.
  VeltoUtils::Shuffle(none, 0);
  EXPECT_TRUE(none.empty());
}

TEST_F(VeltoAdsTest, RatingDecorationStaysInItsRange) {
  // One or two digits, a point, one decimal and a K, all in brackets. For "(12.3K)" the inner
  // group captures 12.3, which is what the range check below converts.
  const std::regex form(R"(\((\d{1,2}\.\d)K\))");
  // The values are random, so many draws are needed to give a rare value outside the range a
  // chance to appear.
  for (int i = 0; i < 5000; ++i) {
    const float fill = VeltoUtils::GetAppRatingFill();
    EXPECT_GE(fill, 0.85f);
    EXPECT_LE(fill, 0.95f);
    const std::string value = VeltoUtils::GetAppRatingValue();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(value, match, form)) << value;
    const double thousands = std::stod(match[1]);
    EXPECT_GE(thousands, 1.0) << value;
    EXPECT_LE(thousands, 99.9) << value;
  }
}

}  // namespace
}  // namespace crosspromo_test
