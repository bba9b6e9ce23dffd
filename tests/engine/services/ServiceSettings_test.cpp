/*
 * Checks how two settings objects are reached and changed. The analytics settings come from the
 * assets folder through a pointer that is null when the resource is missing, while the social ones
 * come as a reference. Both setters write into lists by position, growing them or replacing an
 * entry in place.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/Runtime.h"
#include "engine/services/AnalyticsSettings.h"
#include "engine/services/SocialSettings.h"
#include "tests/shared/TestDir.h"

namespace {

using engine::services::AnalyticsSettings;
using engine::services::SocialSettings;

TEST(AnalyticsSettings, ShippedResourceHasTheTwoPlatformEntries) {
  sr_test::TempFolder folder;
  engine::Runtime rt({.dataDir = folder.path(), .assetsDir = SR_TEST_ASSETS_DIR});
  AnalyticsSettings* settings = AnalyticsSettings::Instance();
  ASSERT_NE(settings, nullptr);
  ASSERT_GE(settings->platforms.size(), 2u);
  settings->SetKeys(1, "game", "secret");
  // Instance is asked again on purpose: the keys must be held by the shared object.
  EXPECT_EQ(AnalyticsSettings::Instance()->platforms[1].gameKey, "game");
  EXPECT_EQ(AnalyticsSettings::Instance()->platforms[1].secretKey, "secret");
}

TEST(AnalyticsSettings, MissingResourceIsNoSettings) {
  sr_test::TempFolder folder;
  engine::Runtime rt({.dataDir = folder.path(), .assetsDir = folder.path()});
  EXPECT_EQ(AnalyticsSettings::Instance(), nullptr);
}

TEST(AnalyticsSettings, KeysGrowTheEntriesAsNeeded) {
  AnalyticsSettings settings;
  settings.SetKeys(1, "g", "s");
  // Setting entry 1 of an empty list makes two entries, and entry 0 keeps empty keys.
  ASSERT_EQ(settings.platforms.size(), 2u);
  EXPECT_EQ(settings.platforms[0].gameKey, "");
  EXPECT_EQ(settings.platforms[1].secretKey, "s");
}

TEST(SocialSettings, FirstAppIsSetAndOthersKept) {
  sr_test::TempFolder folder;
  engine::Runtime rt({.dataDir = folder.path()});
  auto& social = SocialSettings::Instance();
  social.SetFirstApp("Smash Runner", "1234");
  EXPECT_EQ(social.appLabels, std::vector<std::string>{"Smash Runner"});
  social.appIds.push_back("second");
  // Only position 0 is replaced, so the id added behind it survives.
  social.SetFirstApp("Smash Runner", "5678");
  EXPECT_EQ(social.appIds, (std::vector<std::string>{"5678", "second"}));
}

}  // namespace
