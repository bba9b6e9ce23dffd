/*
 * Checks how the mediation settings are loaded, read, overridden and validated. The fixture writes
 * JSON assets into a temporary folder, and Start then builds a runtime over that folder, so a test
 * has to write or remove its assets before calling Start. After that the tests read values through
 * the static getters or through the shared instance, whose fields the setters and the server data
 * change in place. The validation tests mostly use local settings objects, which leave the shared
 * instance alone. The last test runs on the shipped assets instead, in a runtime of its own.
 */
#include "mediation/EMSettings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/services/AnalyticsSettings.h"
#include "engine/services/SocialSettings.h"
#include "tests/shared/TestDir.h"

namespace {

using namespace VeltoInteractive::Shared;
using VeltoInteractive::DaroRorazarad::AdIdData;
using VeltoInteractive::DaroRorazarad::BannerData;
using VeltoInteractive::DaroRorazarad::BannerSizes;

// A runtime over an assets folder of the test's own making, holding the
// analytics settings resource unless a test removes it.
class EMSettingsTest : public ::testing::Test {
 protected:
  // The order of the two platforms matters: the server test reads entry 0 as Android, which gets
  // the Google keys, and entry 1 as iOS, which gets the Apple keys.
  void SetUp() override {
    WriteAsset("Resources/VeltoInteractive/Analytics/AnalyticsSettings.json",
               R"({"platforms": [{"platform": "Android"}, {"platform": "iOS"}]})");
  }
  // An output stream does not create missing folders, so they are made first. The stream is a
  // temporary, so the file is closed when the statement ends and is complete before a runtime
  // reads it. Writing the same path again replaces the old text.
  void WriteAsset(const std::string& relative, const std::string& text) {
    auto file = assets() / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  void WriteSettings(const std::string& json) {
    WriteAsset("Resources/VeltoInteractive/DaroRorazarad/EMSettings.json", json);
  }
  // Assignment alone would build the new runtime while the old one still lived, since make_unique
  // runs before the pointer lets go of its old value. The brand test relies on this by starting
  // seven times over one folder.
  void Start() {
    rt.reset();  // runtimes nest: the old one goes first
    rt = std::make_unique<engine::Runtime>(
        engine::RuntimeOptions{.dataDir = folder.path() / "data", .assetsDir = assets()});
  }
  std::filesystem::path assets() const { return folder.path() / "assets"; }

  // Declared before the runtime so that it is destroyed after it: the runtime shuts down while its
  // folders still exist.
  sr_test::TempFolder folder;
  std::unique_ptr<engine::Runtime> rt;
};

TEST_F(EMSettingsTest, WithoutAnAssetTheDefaultsHold) {
  Start();
  const EMSettings& s = EMSettings::Instance();
  EXPECT_FALSE(s.EnablePlugin);
  EXPECT_EQ(EMSettings::GetSignature(), "");
  EXPECT_EQ(EMSettings::GetBrand(), Brands::ZazuriDavuz);
  EXPECT_EQ(EMSettings::GetPlatform(), Platforms::Google);
  EXPECT_EQ(EMSettings::GetAdTimer(), 30.0f);
  EXPECT_EQ(s.BannerSize, BannerSizes::SMART);
  EXPECT_EQ(EMSettings::GetBannerPosition(), EMSettings::BannerPositionBottom);
  // The per-store banner records start at 0, unlike the working banner size, which starts as
  // SMART.
  EXPECT_EQ(s.banner_Google.BannerSize, 0);
  EXPECT_FALSE(EMSettings::EnableIconAd());
  EXPECT_FALSE(EMSettings::EnableBannerAd());
  EXPECT_TRUE(EMSettings::EnableInterstitialAd());
  EXPECT_TRUE(EMSettings::EnableIntersitialVideoAd());
  EXPECT_TRUE(EMSettings::EnableVideoAd());
  EXPECT_TRUE(EMSettings::EnableNativeAd());
  EXPECT_TRUE(EMSettings::EnableNativeVideoAd());
  EXPECT_FALSE(EMSettings::GetLogs());
  EXPECT_FALSE(EMSettings::GetValidation());
  EXPECT_TRUE(s.SKAdNetworkIDs.empty());
}

TEST_F(EMSettingsTest, AssetValuesAndSetters) {
  // Enums are stored as numbers: platform 1 reads back as Apple and brand 3 as OsprinGames. 45.5
  // is exact in a float, so the plain equality check on the timer holds.
  WriteSettings(R"({"UserSignature": "sig", "Platform": 1, "Brand": 3, "AdDelay": 45.5, "Logs": true,
                    "MEDKEY_Google": "g", "MEDKEY_Apple": "a", "Social_AppID": "fb",
                    "AdmobIDs_Google": {"AppID": "admob-g"}, "AdmobIDs_Apple": {"AppID": "admob-a"}})");
  Start();
  EXPECT_EQ(EMSettings::GetSignature(), "sig");
  EXPECT_EQ(EMSettings::GetPlatform(), Platforms::Apple);
  EXPECT_EQ(EMSettings::GetBrand(), Brands::OsprinGames);
  EXPECT_EQ(EMSettings::GetAdTimer(), 45.5f);
  EXPECT_TRUE(EMSettings::GetLogs());
  EXPECT_EQ(EMSettings::GetMediationKey_Google(), "g");
  EXPECT_EQ(EMSettings::GetMediationKey_Apple(), "a");
  EXPECT_EQ(EMSettings::GetSocialKey(), "fb");

  struct Case {
    Platforms platform;
    const char* admob;
  };
  // The AdMob id follows the current platform on each call. Amazon, which has no record of its own
  // in this asset, gets the Google id, and UDP gets an empty string.
  for (const Case c : {Case{Platforms::Google, "admob-g"}, Case{Platforms::Amazon, "admob-g"},
                       Case{Platforms::Apple, "admob-a"}, Case{Platforms::UDP, ""}}) {
    EMSettings::SetPlatform(c.platform);
    EXPECT_EQ(EMSettings::GetAdmobAppID(), c.admob) << VeltoInteractive::EnumName(c.platform);
  }
  EMSettings::SetBrand(Brands::Tavemark);
  EXPECT_EQ(EMSettings::GetBrand(), Brands::Tavemark);
}

TEST_F(EMSettingsTest, BannerSizeFallsBackToSmart) {
  Start();
  auto& s = EMSettings::Instance();
  for (int size : {1, 2, 3, 4}) {
    s.BannerSize = static_cast<BannerSizes>(size);
    EXPECT_EQ(EMSettings::GetBannerSize(), static_cast<BannerSizes>(size));
  }
  // Values just outside 1 to 4 come back as SMART from the getter. The cast puts the raw number
  // into the field, as a bad asset or server value would.
  for (int size : {0, 5, -1}) {
    s.BannerSize = static_cast<BannerSizes>(size);
    EXPECT_EQ(EMSettings::GetBannerSize(), BannerSizes::SMART);
  }
}

TEST_F(EMSettingsTest, MediationKeysOverriddenByPlatformName) {
  Start();
  // Each entry is a key followed by its platform name. The match is exact, so "apple" is ignored,
  // and "UDP" has no key to override here. Apple appears twice and the later entry wins, giving
  // "k-apple2".
  const MediationData data[] = {{"k-google", "Google"}, {"k-amazon", "Amazon"}, {"k-x", "UDP"},
                                {"k-apple", "Apple"},   {"k-y", "apple"},       {"k-apple2", "Apple"}};
  EMSettings::OverrideMediationKeys(data);
  const auto& s = EMSettings::Instance();
  EXPECT_EQ(s.MEDKEY_Google, "k-google");
  EXPECT_EQ(s.MEDKEY_Amazon, "k-amazon");
  EXPECT_EQ(s.MEDKEY_Apple, "k-apple2");
}

TEST_F(EMSettingsTest, ServerIdentifiersFillTheRecordsAndTheWorkingKeys) {
  // Platform 2 is Amazon, which decides the banner taken further down. The two shipped keys are
  // there to show what a fetch does to values already present.
  WriteSettings(R"({"Platform": 2, "MEDKEY_Apple": "shipped", "Social_AppID": "shipped-fb"})");
  Start();
  // Each row is a store, an identifier name and a value. Some values carry spaces or a tab to show
  // that the working keys are trimmed. The UDP rows end up in the Amazon record, so "med-udp"
  // becomes the Amazon mediation key.
  const AdIdData ids[] = {
      {"Google", "ISKey", "  med-google \t"},
      {"Google", "AdmobAppId", "admob-google"},
      {"Google", "GAGameKey", " ga-game-google"},
      {"Google", "GASecretKey", "ga-secret-google "},
      {"Google", "FBAppId", "fb-google"},
      {"UDP", "ISKey", "med-udp"},
      {"UDP", "FPGameId", "fp-game-udp"},
      {"UDP", "FPAPIKey", " fp-key-udp "},
      {"Apple", "GAGameKey", "ga-game-apple"},
      {"Apple", "GASecretKey", "ga-secret-apple"},
      {"Apple", "FBAppId", "fb-apple"},
      // Names outside the lists change nothing.
      {"Apple", "iskey", "wrong-case"},
      {"Apple", "Unknown", "x"},
      {"Windows", "ISKey", "x"},
  };
  // Each row is a store, a size and a position. The second Amazon row replaces the first, so the
  // working size becomes 3, which is BANNER, and the position 1.
  const BannerData banners[] = {{"Amazon", 1, 1}, {"Google", 2, 2}, {"Amazon", 3, 1}, {"Windows", 4, 2}};
  ASSERT_TRUE(EMSettings::SetMediationDataFromServer(banners, ids));
  const auto& s = EMSettings::Instance();

  EXPECT_EQ(s.Google_IDs.ISKey, "  med-google \t");  // the record keeps the value as sent
  EXPECT_EQ(s.MEDKEY_Google, "med-google");
  EXPECT_EQ(s.Amazon_IDs.ISKey, "med-udp");
  EXPECT_EQ(s.MEDKEY_Amazon, "med-udp");
  EXPECT_EQ(s.MEDKEY_Apple, "");  // the fetch replaces the shipped keys
  EXPECT_EQ(s.Apple_IDs.ISKey, "");
  EXPECT_EQ(s.AdmobIDs_Google.AppID, "admob-google");
  // The UDP rows carry no AdMob id, and Google's is not copied over.
  EXPECT_EQ(s.AdmobIDs_Amazon.AppID, "");
  EXPECT_EQ(s.Social_AppID, "fb-apple");  // the last store with a value wins
  EXPECT_EQ(s.FramePlay_GameID, "fp-game-udp");
  EXPECT_EQ(s.FramePlay_APIKey, "fp-key-udp");
  EXPECT_EQ(s.AnalyticsIDs_Google.GameKey, "ga-game-google");
  EXPECT_EQ(s.AnalyticsIDs_Google.SecretKey, "ga-secret-google");
  EXPECT_EQ(s.AnalyticsIDs_Apple.GameKey, "ga-game-apple");

  EXPECT_EQ(s.banner_Google.BannerSize, 2);
  EXPECT_EQ(s.banner_Amazon.BannerSize, 3);  // a later record for the same store wins
  EXPECT_EQ(s.banner_Apple.BannerSize, 0);
  EXPECT_EQ(s.BannerSize, BannerSizes::BANNER);  // an Amazon build takes the Amazon banner
  EXPECT_EQ(s.BannerPosition, 1);

  // The fetch also writes into two other settings objects: the game and secret keys go to the
  // analytics platforms, and the social id becomes the single entry of the social list, labelled
  // with the product name.
  const auto* analytics = engine::services::AnalyticsSettings::Instance();
  ASSERT_NE(analytics, nullptr);
  EXPECT_EQ(analytics->platforms[0].gameKey, "ga-game-google");
  EXPECT_EQ(analytics->platforms[0].secretKey, "ga-secret-google");
  EXPECT_EQ(analytics->platforms[1].gameKey, "ga-game-apple");
  EXPECT_EQ(analytics->platforms[1].secretKey, "ga-secret-apple");
  const auto& social = engine::services::SocialSettings::Instance();
  ASSERT_EQ(social.appIds.size(), 1u);
  EXPECT_EQ(social.appIds[0], "fb-apple");
  EXPECT_EQ(social.appLabels[0], engine::Application::productName());
}

TEST_F(EMSettingsTest, OnlyAnAppleSocialIdIsTheOneUsedAndNoBannerMeansZero) {
  Start();
  const AdIdData ids[] = {{"Apple", "FBAppId", "fb-apple"}};
  // With no banner rows the stored size and position are overwritten with 0, so the default SMART
  // is lost from the field. The getter still answers SMART, because 0 lies outside 1 to 4.
  ASSERT_TRUE(EMSettings::SetMediationDataFromServer({}, ids));
  const auto& s = EMSettings::Instance();
  EXPECT_EQ(s.Social_AppID, "fb-apple");
  EXPECT_EQ(EMSettings::GetBannerSize(), BannerSizes::SMART);  // size 0 is asked as smart
  EXPECT_EQ(static_cast<int>(s.BannerSize), 0);
  EXPECT_EQ(s.BannerPosition, 0);
}

TEST_F(EMSettingsTest, UDPBuildKeepsItsBannerValues) {
  // Platform 3 is UDP. Although UDP identifiers fill the Amazon record, a UDP build takes no
  // banner from the Amazon row and keeps size 1, which is LARGE, and position 1 from its asset.
  WriteSettings(R"({"Platform": 3, "BannerSize": 1, "BannerPosition": 1})");
  Start();
  const BannerData banners[] = {{"Google", 2, 2}, {"Amazon", 3, 2}};
  ASSERT_TRUE(EMSettings::SetMediationDataFromServer(banners, {}));
  EXPECT_EQ(EMSettings::Instance().BannerSize, BannerSizes::LARGE);
  EXPECT_EQ(EMSettings::GetBannerPosition(), 1);
}

TEST_F(EMSettingsTest, WithoutAnalyticsSettingsTheFetchCannotGoOn) {
  // SetUp has already written this resource, so it must go before the runtime starts.
  std::filesystem::remove(assets() / "Resources/VeltoInteractive/Analytics/AnalyticsSettings.json");
  Start();
  engine::LogCapture log;
  const AdIdData ids[] = {{"Google", "ISKey", "med"}};
  EXPECT_FALSE(EMSettings::SetMediationDataFromServer({}, ids));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "analytics settings"));
}

TEST_F(EMSettingsTest, SignatureRule) {
  Start();
  EMSettings s;
  std::string msg;
  EXPECT_FALSE(s.ValidateSignature(s.UserSignature, msg));
  EXPECT_EQ(msg, "Please provide your user signature !");
  // The limits are inclusive: 35 and 55 characters pass, 34 and 56 fail. An empty signature has
  // its own message, checked above. The message is cleared each round so that text from a failed
  // length cannot be mistaken for the next result.
  for (std::size_t length : {34u, 35u, 55u, 56u}) {
    SCOPED_TRACE(length);
    s.UserSignature = std::string(length, 'S');
    msg.clear();
    const bool valid = length >= 35 && length <= 55;
    EXPECT_EQ(s.ValidateSignature(s.UserSignature, msg), valid);
    EXPECT_EQ(msg, valid ? "" : "Please provide a valid user signature !");
  }
}

TEST_F(EMSettingsTest, BrandRuleAndWhetherIdsCanBeFetched) {
  struct Case {
    const char* bundle;
    Brands brand;
    bool valid;
  };
  // The brand is judged against the project's bundle identifier. ZazuriDavuz accepts two different
  // bundle names, a bundle of another brand fails, and the match is case-sensitive, as the
  // upper-case row shows.
  const Case cases[] = {
      {"com.zazuridavuz.smashrunner", Brands::ZazuriDavuz, true},
      {"com.vidozuvazuro.smashrunner", Brands::ZazuriDavuz, true},
      {"com.vivivoruzedid.runner", Brands::BrindleStudio, true},
      {"com.vivivoruzedid.runner", Brands::ZazuriDavuz, false},
      {"com.ZAZURIDAVUZ.runner", Brands::ZazuriDavuz, false},
      {"com.ospringames.runner", Brands::OsprinGames, true},
      {"com.tavemark.runner", Brands::OsprinGames, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bundle);
    WriteAsset("ProjectSettings/Application.json", std::string("{\"identifier\": \"") + c.bundle + "\"}");
    Start();
    EMSettings s;
    s.Brand = c.brand;
    std::string msg;
    EXPECT_EQ(s.ValidateBrand(s.Brand, msg), c.valid);
    EXPECT_EQ(msg, c.valid ? "" : "Please choose corret Brand for this project !");

    // 40 characters is a valid length, so only the brand decides the result here. With 34 the
    // fetch is refused even where the brand matches: both rules must hold.
    s.UserSignature = std::string(40, 'S');
    EXPECT_EQ(s.CanGetIDs(), c.valid);
    EXPECT_EQ(s.error, c.valid ? "" : "Please choose corret Brand for this project !");
    s.UserSignature = std::string(34, 'S');
    EXPECT_FALSE(s.CanGetIDs());
  }
  // A brand number without a rule is refused but leaves the message empty, so callers must go by
  // the return value and not by the text.
  EMSettings unknown;
  unknown.Brand = static_cast<Brands>(7);
  std::string msg;
  EXPECT_FALSE(unknown.ValidateBrand(unknown.Brand, msg));
  EXPECT_EQ(msg, "");
}

TEST_F(EMSettingsTest, MediationKeyCanBeSyncedWhenAnyIsSet) {
  Start();
  EMSettings s;
  EXPECT_FALSE(s.CanSyncMediationKey());
  // One key is enough, whichever store the build is for.
  s.MEDKEY_Amazon = "k";
  EXPECT_TRUE(s.CanSyncMediationKey());
}

}  // namespace

namespace {

TEST(ShippedEMSettings, MatchesTheProjectSettingsAndPassesEveryRule) {
  sr_test::TempFolder folder;
  // Reads the real assets but keeps runtime data in the temporary folder, so the run does not
  // write its data among the shipped files.
  engine::Runtime rt({.dataDir = folder.path(), .assetsDir = SR_TEST_ASSETS_DIR});
  EMSettings& s = EMSettings::Instance();
  EXPECT_EQ(s.ValidationErrors(), std::vector<std::string>{});
  EXPECT_TRUE(s.CanGetIDs());
  EXPECT_EQ(s.Brand, Brands::ZazuriDavuz);
  EXPECT_EQ(s.Platform, Platforms::Google);
  // The icon and banner formats are off in the code's defaults, so this also proves that the
  // shipped asset was loaded.
  for (bool format : {s.enableIconAd, s.enableBannerAd, s.enableInterstitialAd, s.enableIntersitialVideoAd,
                      s.enableVideoAd, s.enableNativeAd, s.enableNativeVideoAd})
    EXPECT_TRUE(format);
  // The shipped analytics settings are there, so an identifier fetch can go on.
  EXPECT_TRUE(EMSettings::SetMediationDataFromServer({}, {}));
}

}  // namespace
