// The cross-promotion system against a real kit server serving the demo
// catalogue: every enabled format becomes ready from the creatives it
// downloads into the data folder, and a second run within the week
// downloads nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "crosspromo/VeltoAds.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "mediation/EMSettings.h"
#include "shared/BuildSettings.h"
#include "shared/DAZSettings.h"
#include "shared/SharedUtils.h"
#include "tests/kitserver/Harness.h"
#include "tests/shared/TestDir.h"

namespace {

namespace fs = std::filesystem;
using VeltoInteractive::Shared::AdTypes;

const fs::path kDemo = fs::path(SR_TEST_ASSETS_DIR) / "demo-catalogue" / "catalogue.json";

std::size_t CreativeDownloads(const std::vector<std::string>& log) {
  return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [](const std::string& line) {
    return line.find("/veltoads/ads/") != std::string::npos;
  }));
}

bool AllReady(const VeltoAds& ads) {
  return ads.isIconAdReady && ads.isBannerAdReady && ads.isInterstitialAdReady && ads.isInterstitialVideoAdReady &&
         ads.isVideoAdReady && ads.isNativeAdReady && ads.isNativeVideoAdReady;
}

// One launch of the game's cross-promotion start-up on the data folder;
// answers the catalogue's project numbers once every format is ready.
std::vector<std::int32_t> Launch(const fs::path& dataDir, int port) {
  engine::Runtime rt({.dataDir = dataDir});
  engine::SceneManager::CreateScene("MainMenu");
  DAZSettings::OverrideSharedData();
  VeltoInteractive::Shared::BuildSettings::SetKitServerURL("http://127.0.0.1:" + std::to_string(port) + "/");
  auto* ads = engine::GameObject::Create("DaroRorazarad")->AddComponent<VeltoAds>();
  ads->Initialize();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!AllReady(*ads) && std::chrono::steady_clock::now() < deadline) {
    rt.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(AllReady(*ads));
  EXPECT_TRUE(ads->isInitialized);
  return ads->projects.value_or(std::vector<std::int32_t>{});
}

TEST(CrossPromoEndToEnd, DemoCatalogueFillsTheCacheOnceAWeek) {
  sr_test::TempFolder folder;
  const fs::path data = folder.path() / "data";
  kitserver::test::Server server(kDemo);
  // A folder the cache made for a project that has left, and one of the
  // player's own.
  fs::create_directories(data / "99" / "old");
  std::ofstream(data / "CreativeCache.json") << R"({"Folders": [99]})";
  fs::create_directories(data / "1999");

  const std::vector<std::int32_t> projects = Launch(data, server.Port());
  ASSERT_FALSE(projects.empty());
  EXPECT_THAT(projects, ::testing::Not(::testing::Contains(1))) << "the game never promotes itself";
  const std::size_t downloads = CreativeDownloads(server.Log());
  EXPECT_GT(downloads, 0u);
  EXPECT_FALSE(fs::exists(data / "99")) << "a project that left the catalogue loses its folder";
  EXPECT_TRUE(fs::exists(data / "1999")) << "a folder the cache did not make stays";
  // Every creative sits in its project's own folder.
  std::size_t files = 0;
  for (const auto& item : fs::recursive_directory_iterator(data)) {
    if (!item.is_regular_file() || item.path().parent_path() == data) continue;
    ++files;
    const fs::path relative = fs::relative(item.path(), data);
    EXPECT_THAT(projects, ::testing::Contains(std::stoi(relative.begin()->string()))) << relative;
    EXPECT_EQ(std::distance(relative.begin(), relative.end()), 2) << relative;
    EXPECT_GT(fs::file_size(item.path()), 1000u) << relative;
  }
  // Formats started together may fetch a shared icon more than once.
  EXPECT_GT(files, 0u);
  EXPECT_LE(files, downloads);

  // A second launch within the week finds everything in the cache.
  const std::vector<std::int32_t> again = Launch(data, server.Port());
  EXPECT_EQ(again, projects);
  EXPECT_EQ(CreativeDownloads(server.Log()), downloads);
}

}  // namespace
