#pragma once
// A runtime with a cross-promotion component talking to a stand-in kit
// server, and helpers that write the server's replies.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "crosspromo/VeltoAds.h"
#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "mediation/EMSettings.h"
#include "shared/BuildSettings.h"
#include "shared/SharedUtils.h"
#include "shared/Vocabulary.h"
#include "tests/crosspromo/StubKitServer.h"
#include "tests/shared/TestDir.h"

namespace crosspromo_test {

using AdTypes = VeltoInteractive::Shared::AdTypes;

struct Creative {
  int project;
  AdTypes type;
  std::string link;
};

// The creative list reply; each project's name is "Game <n>" and its store
// address "https://store.example/<n>".
inline std::string CreativeReply(const std::vector<Creative>& creatives) {
  engine::Json data = engine::Json::array();
  for (const Creative& c : creatives)
    data.push_back({{"Name", "Game " + std::to_string(c.project)},
                    {"Project", c.project},
                    {"AdType", VeltoInteractive::EnumToInt(c.type)},
                    {"FileLink", c.link},
                    {"DownloadLink", "https://store.example/" + std::to_string(c.project)}});
  return engine::Json{{"Data", data}}.dump();
}

// The project list reply: the numbers under "Id", then the promo texts.
inline std::string ProjectReply(const std::vector<int>& ids,
                                const std::vector<std::pair<int, std::string>>& promos = {}) {
  engine::Json list = engine::Json::array(), texts = engine::Json::array();
  for (int id : ids) list.push_back({{"Id", id}});
  for (const auto& [project, text] : promos) texts.push_back({{"Project", project}, {"PromoMessage", text}});
  return engine::Json{{"Data", list}}.dump() + "\n" + engine::Json{{"Data", texts}}.dump();
}

class VeltoAdsTest : public ::testing::Test {
 protected:
  using SharedUtils = VeltoInteractive::Shared::SharedUtils;

  // With `ownAssets`, the runtime reads its resources from AssetsDir(), a
  // folder of the test's own, instead of the game's.
  explicit VeltoAdsTest(bool ownAssets = false)
      : rt({.dataDir = folder.path() / "data", .assetsDir = ownAssets ? AssetsDir() : std::filesystem::path()}) {
    engine::SceneManager::CreateScene("MainMenu");
    SharedUtils::ProjectID() = 1;
    SharedUtils::Signature() = "sig";
    SharedUtils::EnableLogs() = true;
    VeltoInteractive::Shared::BuildSettings::SetKitServerURL(server.Base());
    EnableFormats(false);
    ads = NewComponent();
  }

  std::filesystem::path DataDir() const { return folder.path() / "data"; }
  std::filesystem::path AssetsDir() const { return folder.path() / "assets"; }

  static VeltoAds* NewComponent() {
    auto* go = engine::GameObject::Create("DaroRorazarad");
    engine::DontDestroyOnLoad(go);
    return go->AddComponent<VeltoAds>();
  }

  static void EnableFormats(bool on) {
    auto& s = EMSettings::Instance();
    s.enableIconAd = s.enableBannerAd = s.enableInterstitialAd = s.enableIntersitialVideoAd = s.enableVideoAd =
        s.enableNativeAd = s.enableNativeVideoAd = on;
  }

  // Steps frames until the condition holds (false after ~10 s of wall clock).
  bool StepUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      rt.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Steps frames for a while, for what must not happen.
  void Settle(int frames = 80) {
    for (int i = 0; i < frames; ++i) {
      rt.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Builds the catalogue of `component` from the two replies.
  void Build(const std::string& projects, const std::string& creatives, VeltoAds* component = nullptr) {
    VeltoAds* target = component ? component : ads;
    server.SetReplies(projects, creatives);
    target->Initialize();
    ASSERT_TRUE(StepUntil([&] { return target->isInitialized; }));
  }

  // The project the format's current ad comes from.
  int CurrentProject(const std::vector<std::int32_t>& list, std::int32_t position) const {
    return ads->adData[static_cast<std::size_t>(list[static_cast<std::size_t>(position)])].project;
  }

  sr_test::TempFolder folder;
  engine::Runtime rt;
  StubKitServer server;
  engine::LogCapture log;
  VeltoAds* ads = nullptr;
};

}  // namespace crosspromo_test
