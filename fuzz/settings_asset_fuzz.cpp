// The shipped settings assets (the kit's and the mediation layer's), as the
// game loads them over their defaults and the settings check reads them.
#include "fuzz/FuzzSupport.h"
#include "mediation/EMSettings.h"
#include "shared/DAZSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (fuzz::QuietLogs(), true);
  (void)quiet;
  // Both assets hold the input; each reads the keys it knows.
  const auto assets = fuzz::Scratch() / "assets";
  const auto resources = assets / "Resources";
  fuzz::WriteFile(resources / (std::string(DAZSettings::ResourcePath) + ".json"), fuzz::Text(data, size));
  fuzz::WriteFile(resources / (std::string(EMSettings::ResourcePath) + ".json"), fuzz::Text(data, size));
  auto rt = fuzz::NewRuntime(assets);

  (void)DAZSettings::Instance().ValidationErrors();
  (void)DAZSettings::GetRateUsURL();
  (void)DAZSettings::GetMoreGamesURL();
  for (const auto& placement : DAZSettings::Instance().AdPlacement)
    (void)DAZSettings::GetPlacementByName(placement.PlacementName);
  DAZSettings::OverrideSharedData();

  (void)EMSettings::Instance().ValidationErrors();
  (void)EMSettings::GetBannerSize();
  (void)EMSettings::GetAdmobAppID();
  EMSettings::SetMediationIDs();
  EMSettings::SetBannerValues();
  return 0;
}
