// Downloads the icon of project 12 into the creative cache again and again
// until it is killed: the cache's clock runs 200 hours ahead, so every
// request finds the cached copy old. Prints n after each completed download.
// Usage: cache_crash_writer <data folder> <kit server address> <first n>
#include <chrono>
#include <cstdio>
#include <string>

#include "crosspromo/VeltoAds.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "mediation/EMSettings.h"
#include "shared/BuildSettings.h"
#include "shared/SharedUtils.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  using VeltoInteractive::Shared::SharedUtils;
  engine::Runtime rt({.dataDir = argv[1]});
  engine::SceneManager::CreateScene("MainMenu");
  SharedUtils::ProjectID() = 1;
  SharedUtils::Signature() = "sig";
  VeltoInteractive::Shared::BuildSettings::SetKitServerURL(argv[2]);
  auto& s = EMSettings::Instance();
  s.enableIconAd = s.enableBannerAd = s.enableInterstitialAd = s.enableIntersitialVideoAd = s.enableVideoAd =
      s.enableNativeAd = s.enableNativeVideoAd = false;
  auto* ads = engine::GameObject::Create("DaroRorazarad")->AddComponent<VeltoAds>();
  ads->clock = [] { return std::chrono::system_clock::now() + std::chrono::hours(200); };
  ads->Initialize();
  while (!ads->isInitialized) rt.Step();
  for (long n = std::stol(argv[3]);; ++n) {
    ads->RequestIconAd();
    while (!ads->isIconAdReady) rt.Step();
    std::printf("%ld\n", n);
    std::fflush(stdout);
  }
}
