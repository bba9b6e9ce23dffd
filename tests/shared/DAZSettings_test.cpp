/*
 * Pins how the kit's project settings are read, overridden and judged. The fixture writes JSON
 * into a temporary assets folder and then starts a runtime over it; files have to be written
 * before Start, because settings already loaded do not notice a later change. Tests work either on
 * the shared Instance, which the static getters read, or on a local DAZSettings, whose validators
 * return a verdict and put the reason into a message. The last test leaves the fixture aside and
 * holds the settings shipped with the game to the same rules.
 */
#include "shared/DAZSettings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "shared/SharedUtils.h"
#include "tests/shared/TestDir.h"

namespace {

using namespace VeltoInteractive;
using namespace VeltoInteractive::Shared;
using VeltoInteractive::DaviRozIda::AdPlacements;
using VeltoInteractive::DaviRozIda::AdPlacementsServer;
using VeltoInteractive::DaviRozIda::CampaignType;

// A runtime over an assets folder of the test's own making.
class DAZSettingsTest : public ::testing::Test {
 protected:
  // The parent folders are made first because an ofstream creates a file but no directories. The
  // stream is a temporary, so the text is flushed and the file closed by the end of the statement,
  // ready for a runtime started next.
  void WriteAsset(const std::string& relative, const std::string& text) {
    auto file = assets() / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  void WriteSettings(const std::string& json) {
    WriteAsset("Resources/VeltoInteractive/DaviRozIda/DAZSettings.json", json);
  }
  // The identifier is pasted into the JSON as it is, so it must hold no quotes or backslashes.
  void WriteBundle(const std::string& identifier) {
    WriteAsset("ProjectSettings/Application.json", "{\"identifier\": \"" + identifier + "\"}");
  }
  // May be called repeatedly in one test to load newly written files. The returned reference, like
  // any reference to settings of the old runtime, should not be kept across the next call.
  engine::Runtime& Start() {
    // Without this reset, make_unique would build the new runtime while the old one is still
    // alive, as the assignment destroys the old one last.
    rt.reset();  // runtimes nest: the old one goes first
    rt = std::make_unique<engine::Runtime>(
        engine::RuntimeOptions{.dataDir = folder.path() / "data", .assetsDir = assets()});
    return *rt;
  }
  std::filesystem::path assets() const { return folder.path() / "assets"; }

  // Declared before the runtime on purpose: members are destroyed in reverse order, so the runtime
  // shuts down while its folder still exists.
  sr_test::TempFolder folder;
  std::unique_ptr<engine::Runtime> rt;
};

// Start runs over an assets folder that was never written, so what is read here comes from the
// defaults alone.
TEST_F(DAZSettingsTest, WithoutAnAssetTheDefaultsHold) {
  Start();
  const DAZSettings& s = DAZSettings::Instance();
  EXPECT_EQ(s.UserSignature, "");
  EXPECT_EQ(s.ProjectID, 0);
  EXPECT_EQ(s.Brand, Brands::ZazuriDavuz);
  EXPECT_EQ(s.Category, ProjectCategory::Action);
  EXPECT_EQ(s.Platform, Platforms::Google);
  EXPECT_FALSE(DAZSettings::IsAdvertisementsEnabled());
  EXPECT_FALSE(s.EnableTestAds);
  EXPECT_FALSE(DAZSettings::IsCrossPromoEnabled());
  EXPECT_EQ(s.CampaignType, CampaignType::LocalCampaign);
  EXPECT_EQ(s.ReceiveUniversalAds, CampaignType::UniversalCampaign);
  EXPECT_FALSE(s.EnableLogs);
  // Nine links share one placeholder text; a link that was never filled in is therefore not an
  // empty string.
  for (const std::string* link : {&s.RateUs_Google, &s.RateUs_Amazon, &s.RateUs_Apple, &s.MoreGames_Google,
                                  &s.MoreGames_Amazon, &s.MoreGames_Apple, &s.SocialMedia_Facebook,
                                  &s.SocialMedia_Instagram, &s.SocialMedia_Youtube})
    EXPECT_EQ(*link, "Not Fetched");
  EXPECT_TRUE(DAZSettings::EnableFadeTransition());
  EXPECT_EQ(DAZSettings::GetFadeSpeed(), 1.5f);
  EXPECT_EQ(DAZSettings::GetDefaultTimeScale(), 1.0f);
  EXPECT_EQ(DAZSettings::GetPauseTimeScale(), 0.01f);
  EXPECT_TRUE(DAZSettings::GetLockLevels());
  EXPECT_EQ(DAZSettings::GetPlayableLevels(), 10);
  EXPECT_TRUE(DAZSettings::GetLockPlayers());
  EXPECT_EQ(DAZSettings::GetTotalPlayers(), 3);
  EXPECT_TRUE(s.AdPlacement.empty());
  EXPECT_FALSE(DAZSettings::GetPlacementByName(PlacementNames::MainMenu));
}

TEST_F(DAZSettingsTest, AnUnreadableAssetFallsBackToTheDefaults) {
  // Three kinds of damage: valid JSON of the wrong shape, no JSON at all, and an object with one
  // field of the wrong type. The order matters, because the check after the loop reads the
  // settings left by the last text.
  for (const char* text : {"[1, 2]", "not json", "{\"ProjectID\": \"twelve\", \"EnableLogs\": true}"}) {
    SCOPED_TRACE(text);
    WriteSettings(text);
    Start();
    EXPECT_EQ(DAZSettings::GetProjectID(), 0);
  }
  // The readable fields of a partly wrong asset still count.
  EXPECT_TRUE(DAZSettings::Instance().EnableLogs);
}

TEST_F(DAZSettingsTest, AssetIsLoadedOnceAndOverridesStayInMemory) {
  // Enumerations are stored as integers: Platform 2 reads as Amazon, Brand 1 as BrindleStudio,
  // PlacementName 5 as LevelComplete and PlacementType 2 as Both. Renumbering one of them would
  // change the meaning of existing assets.
  WriteSettings(R"({"ProjectID": 12, "UserSignature": "sig", "Platform": 2, "Brand": 1, "Category": 10,
                    "EnableLogs": false, "SocialMedia_Youtube": "https://video.example/c",
                    "AdPlacement": [{"Use": true, "PlacementName": 5, "PlacementType": 2}]})");
  Start();
  EXPECT_EQ(DAZSettings::GetProjectID(), 12);
  EXPECT_EQ(DAZSettings::GetSignature(), "sig");
  EXPECT_EQ(DAZSettings::GetPlatform(), Platforms::Amazon);
  EXPECT_EQ(DAZSettings::GetBrand(), Brands::BrindleStudio);
  EXPECT_EQ(DAZSettings::GetYoutubeURL(), "https://video.example/c");
  auto placement = DAZSettings::GetPlacementByName(PlacementNames::LevelComplete);
  // Fatal, because the next line dereferences the lookup's result, which is empty for a name that
  // is not listed.
  ASSERT_TRUE(placement);
  EXPECT_EQ(placement->PlacementType, PlacementTypes::Both);

  DAZSettings::OverrideProjectSettings(true, true, true, true, CampaignType::BrandCampaign,
                                       CampaignType::CategoryCampaign);
  DAZSettings::SetTotalPlayers(6);
  WriteSettings("{}");  // the cached asset is not read again
  // The switches and the player total show the overrides, while ProjectID keeps the asset's 12: an
  // override changes its own fields and leaves the rest alone.
  const DAZSettings& s = DAZSettings::Instance();
  EXPECT_TRUE(s.EnableTestAds);
  EXPECT_TRUE(s.EnableAdvertisements);
  EXPECT_TRUE(s.EnableCrossPromo);
  EXPECT_TRUE(s.EnableLogs);
  EXPECT_EQ(s.CampaignType, CampaignType::BrandCampaign);
  EXPECT_EQ(s.ReceiveUniversalAds, CampaignType::CategoryCampaign);
  EXPECT_EQ(DAZSettings::GetTotalPlayers(), 6);
  EXPECT_EQ(DAZSettings::GetProjectID(), 12);
}

TEST_F(DAZSettingsTest, PlacementLookupTakesTheFirstOfItsName) {
  Start();
  // PauseScreen is listed twice with different contents, so the result tells which entry was
  // taken.
  DAZSettings::OverridePlacements({
      AdPlacements(false, PlacementNames::PauseScreen, PlacementTypes::Network),
      AdPlacements(true, PlacementNames::LevelFailed, PlacementTypes::CrossPromo),
      AdPlacements(true, PlacementNames::PauseScreen, PlacementTypes::Both),
  });
  auto pause = DAZSettings::GetPlacementByName(PlacementNames::PauseScreen);
  ASSERT_TRUE(pause);
  // The first entry wins although its Use is false and a usable one follows. The lookup does not
  // filter on Use; callers have to look at it themselves.
  EXPECT_FALSE(pause->Use);
  EXPECT_EQ(pause->PlacementType, PlacementTypes::Network);
  EXPECT_EQ(DAZSettings::GetPlacementByName(PlacementNames::LevelFailed)->PlacementType, PlacementTypes::CrossPromo);
  EXPECT_FALSE(DAZSettings::GetPlacementByName(PlacementNames::MainMenu));
  // An override replaces the whole list rather than adding to it, so an empty list removes the
  // placements set above.
  DAZSettings::OverridePlacements({});
  EXPECT_FALSE(DAZSettings::GetPlacementByName(PlacementNames::PauseScreen));
}

TEST(AdPlacementsServer, ServerEntriesBecomePlacementsByExactName) {
  // The number in third place decides Use: 2 gives true here and 0 gives false below.
  auto on = AdPlacementsServer("LevelFailed", "Both", 2).ToAdPlacements();
  ASSERT_TRUE(on);
  EXPECT_TRUE(on->Use);
  EXPECT_EQ(on->PlacementName, PlacementNames::LevelFailed);
  EXPECT_EQ(on->PlacementType, PlacementTypes::Both);
  EXPECT_FALSE(AdPlacementsServer("MainMenu", "Network", 0).ToAdPlacements()->Use);
  // Names are matched with their case: "mainmenu" is not MainMenu and "Crosspromo" is not
  // CrossPromo. Either mismatch yields no placement at all instead of one with a default value.
  EXPECT_FALSE(AdPlacementsServer("mainmenu", "Network", 1).ToAdPlacements());
  EXPECT_FALSE(AdPlacementsServer("MainMenu", "Crosspromo", 1).ToAdPlacements());
}

TEST_F(DAZSettingsTest, LinksDependOnThePlatform) {
  WriteSettings(R"({"RateUs_Google": "rg", "RateUs_Amazon": "ra", "RateUs_Apple": "rp",
                    "MoreGames_Google": "mg", "MoreGames_Amazon": "ma", "MoreGames_Apple": "mp"})");
  Start();
  struct Case {
    Platforms platform;
    std::optional<std::string> rateUs, moreGames;
  };
  // The first three platforms pick their own field of the asset. UDP answers with a fixed text for
  // rating and has no link to more games, and a value outside the enumeration, 7, gives neither;
  // nullopt stands for no link, which differs from an empty one.
  const Case cases[] = {
      {Platforms::Google, "rg", "mg"},
      {Platforms::Apple, "rp", "mp"},
      {Platforms::Amazon, "ra", "ma"},
      {Platforms::UDP, "UPD RateUs", std::nullopt},
      {static_cast<Platforms>(7), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(EnumName(c.platform));
    // The platform is changed in memory, so one Start and one asset serve all the cases.
    DAZSettings::Instance().Platform = c.platform;
    EXPECT_EQ(DAZSettings::GetRateUsURL(), c.rateUs);
    EXPECT_EQ(DAZSettings::GetMoreGamesURL(), c.moreGames);
  }
}

TEST_F(DAZSettingsTest, SharedDataReceivesTheIdentityAndUDPShowsAsGoogle) {
  WriteSettings(R"({"ProjectID": 41, "UserSignature": "secret", "EnableLogs": true, "EnableTestAds": true,
                    "Brand": 2, "Platform": 3, "Category": 9})");
  Start();
  // Copies the settings into the data SharedUtils hands out. UDP is turned into Google on the way,
  // while the settings themselves keep UDP.
  DAZSettings::OverrideSharedData();
  EXPECT_EQ(SharedUtils::ProjectID(), 41);
  EXPECT_EQ(SharedUtils::Signature(), "secret");
  EXPECT_TRUE(SharedUtils::EnableLogs());
  EXPECT_TRUE(SharedUtils::TestAds());
  EXPECT_EQ(SharedUtils::Brand(), Brands::Tavemark);
  EXPECT_EQ(SharedUtils::Platform(), Platforms::Google);
  EXPECT_EQ(SharedUtils::Category(), ProjectCategory::Puzzle);
  EXPECT_EQ(DAZSettings::GetPlatform(), Platforms::UDP);  // the request itself sends "UDP"

  DAZSettings::Instance().Platform = Platforms::Apple;
  // The copy is taken at the moment of the call, so a platform changed afterwards needs another
  // call before SharedUtils shows it.
  DAZSettings::OverrideSharedData();
  EXPECT_EQ(SharedUtils::Platform(), Platforms::Apple);
}

TEST_F(DAZSettingsTest, SignatureLengthRule) {
  Start();
  DAZSettings s;
  std::string msg;
  EXPECT_FALSE(s.ValidateSignature("", msg));
  EXPECT_EQ(msg, "Please provide your user signature !");
  // The lengths stand on both sides of each limit: 35 and 55 are the shortest and longest
  // accepted, 34 and 56 the nearest refused.
  for (std::size_t length : {34u, 35u, 55u, 56u}) {
    SCOPED_TRACE(length);
    s.UserSignature = std::string(length, 'S');
    // Cleared so that the text left by the previous length cannot decide the comparison below.
    msg.clear();
    const bool valid = length >= 35 && length <= 55;
    EXPECT_EQ(s.ValidateSignature(s.UserSignature, msg), valid);
    EXPECT_EQ(msg, valid ? "" : "Please provide a valid user signature !");
  }
}

TEST_F(DAZSettingsTest, BundleIdentifierMustContainTheLowerCaseBrandName) {
  struct Case {
    const char* bundle;
    Brands brand;
    bool valid;
  };
  // The brand name may stand anywhere in the identifier and may even be all of it, as "tavemark"
  // shows, but capitals do not match. A brand outside the enumeration, 9, is refused for an
  // identifier that would suit a real brand.
  const Case cases[] = {
      {"com.zazuridavuz.smashrunner", Brands::ZazuriDavuz, true},
      {"com.ZazuriDavuz.smashrunner", Brands::ZazuriDavuz, false},
      {"com.korvelgames.smashrunner", Brands::ZazuriDavuz, false},
      {"com.brindlestudio.runner", Brands::BrindleStudio, true},
      {"com.brindlestudio.runner", Brands::OsprinGames, false},
      {"com.ospringames.runner", Brands::OsprinGames, true},
      {"tavemark", Brands::Tavemark, true},
      {"com.tavemark.runner", static_cast<Brands>(9), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bundle);
    WriteBundle(c.bundle);
    // A fresh runtime per case, since the identifier is taken from the file just written.
    Start();
    DAZSettings s;
    s.Brand = c.brand;
    EXPECT_EQ(s.IsBundleIDValid(), c.valid);
    std::string msg;
    EXPECT_EQ(s.ValidateBundleIdentifier(c.brand, msg), c.valid);
    // The message is new in each pass and must be filled exactly when the identifier is refused.
    EXPECT_EQ(msg.empty(), c.valid);
  }
}

TEST_F(DAZSettingsTest, CreativeRules) {
  Start();
  DAZSettings s;
  std::string msg;
  EXPECT_FALSE(s.VerifyIcon("", msg));
  EXPECT_EQ(msg, "Please copy this game's Icon in Assets/_Meta/Icon");
  EXPECT_FALSE(s.VerifyIcon("Blank_Icon", msg));
  EXPECT_EQ(msg, "Please delete Blank file and copy this game's Icon in Assets/_Meta/Icon");
  EXPECT_TRUE(s.VerifyIcon("SmashRunnerIcon", msg));

  EXPECT_FALSE(s.VerifyStatements("", msg));
  EXPECT_EQ(msg, "Promo text statement cannot be empty !");
  EXPECT_TRUE(s.VerifyStatements("Smash everything!", msg));

  // An empty list and a list holding a blank placeholder are both refused, each with its own
  // message, so that the user learns whether to add files or to delete some.
  EXPECT_FALSE(s.VerifyInterstitialAds({}, msg));
  EXPECT_EQ(msg, "Please copy this game's Interstitial Ads in Assets/_Meta/Interstitial");
  EXPECT_FALSE(s.VerifyInterstitialAds({"Landscape", "Blank"}, msg));
  EXPECT_EQ(msg, "Please delete Blank files and copy this game's Interstitial Ads in Assets/_Meta/Interstitial");
  EXPECT_TRUE(s.VerifyInterstitialAds({"Landscape", ""}, msg));  // an unset entry is no placeholder

  // Both video checks follow the same rules and wording, hence the loop over member pointers.
  // Unlike in the interstitial list above, an empty entry counts as a blank file here.
  for (auto verify : {&DAZSettings::VerifyVideoAds, &DAZSettings::VerifyInterstitialVideoAds}) {
    EXPECT_FALSE((s.*verify)({}, msg));
    EXPECT_EQ(msg, "Please copy this game's Video in Assets/_Meta/Video");
    EXPECT_FALSE((s.*verify)({"Trailer", ""}, msg));
    EXPECT_EQ(msg, "Please delete Blank files and copy this game's Video in Assets/_Meta/Video");
    EXPECT_TRUE((s.*verify)({"Trailer"}, msg));
  }

  // The leftover text shows that a successful check clears the message instead of leaving it as it
  // was.
  msg = "stale";
  EXPECT_TRUE(s.ValidateAppleID("1234567890", msg));
  EXPECT_EQ(msg, "");
  EXPECT_FALSE(s.ValidateAppleID("", msg));
  EXPECT_FALSE(msg.empty());
}

TEST_F(DAZSettingsTest, RateUsLinksAreBuiltFromTheStoreForms) {
  // Written before Start because the Google and Amazon links are built from the bundle identifier;
  // the Apple link puts "id" before the AppleID set below.
  WriteBundle("com.zazuridavuz.smashrunner");
  Start();
  DAZSettings s;
  s.AppleID = "1234567890";
  s.SetRateUsURLs();
  EXPECT_EQ(s.RateUs_Google, "https://play.google.com/store/apps/details?id=com.zazuridavuz.smashrunner");
  EXPECT_EQ(s.RateUs_Amazon, "amzn://apps/android?p=com.zazuridavuz.smashrunner");
  EXPECT_EQ(s.RateUs_Apple, "https://apps.apple.com/us/app/id1234567890");
}

}  // namespace

namespace {

TEST(ShippedDAZSettings, DemoProjectOfTheLocalKitServerPassesEveryRule) {
  sr_test::TempFolder folder;
  // Assets come from the shipped folder, while the data folder is a temporary one, so saved data
  // of the machine plays no part.
  engine::Runtime rt({.dataDir = folder.path(), .assetsDir = SR_TEST_ASSETS_DIR});
  const DAZSettings& s = DAZSettings::Instance();
  // Compared with an empty vector rather than tested with empty(), so that a failure prints the
  // broken rules.
  EXPECT_EQ(s.ValidationErrors(), std::vector<std::string>{});
  EXPECT_GT(s.ProjectID, 0);
  EXPECT_EQ(s.Brand, VeltoInteractive::Shared::Brands::ZazuriDavuz);
  EXPECT_TRUE(s.EnableAdvertisements);
  EXPECT_TRUE(s.EnableCrossPromo);
  // Walks the enumeration itself: a placement name added there without an entry in the shipped
  // asset fails here under its own name.
  for (const auto& member : VeltoInteractive::EnumMembers<VeltoInteractive::Shared::PlacementNames>())
    EXPECT_TRUE(DAZSettings::GetPlacementByName(member.value)) << member.name;
  for (const std::string* link : {&s.RateUs_Google, &s.RateUs_Amazon, &s.RateUs_Apple, &s.MoreGames_Google,
                                  &s.MoreGames_Amazon, &s.MoreGames_Apple, &s.SocialMedia_Facebook,
                                  &s.SocialMedia_Instagram, &s.SocialMedia_Youtube})
    EXPECT_NE(*link, "Not Fetched");
  // The shipped rate-us links are the ones the store forms give.
  DAZSettings rebuilt = s;
  // Rebuilt on a copy, which leaves the loaded links in place for the comparison.
  rebuilt.SetRateUsURLs();
  EXPECT_EQ(rebuilt.RateUs_Google, s.RateUs_Google);
  EXPECT_EQ(rebuilt.RateUs_Amazon, s.RateUs_Amazon);
  EXPECT_EQ(rebuilt.RateUs_Apple, s.RateUs_Apple);
}

}  // namespace
