/*
 * Gives the game one shared settings object, loaded as a resource, and checks that it is filled
 * in. The static getters read that object afresh on every call, so a value changed by an override
 * shows at the next read. SharedUtils holds its own copies, which OverrideSharedData has to
 * refresh after a change. The Verify and Validate methods report through a bool and a message, and
 * ValidationErrors runs them in turn to collect the messages for the whole object.
 */
#include "shared/DAZSettings.h"

#include <algorithm>
#include <cctype>

#include "engine/core/Application.h"
#include "engine/core/Resources.h"
#include "engine/core/Runtime.h"
#include "shared/BuildSettings.h"
#include "shared/SharedUtils.h"

using VeltoInteractive::EnumFromInt;
using VeltoInteractive::EnumName;
using VeltoInteractive::Shared::SharedUtils;
namespace BuildSettings = VeltoInteractive::Shared::BuildSettings;

namespace {
// Matches the word anywhere and with this exact case: "Icon_Blank" and "Blanket" count, "blank"
// does not.
bool NameContainsBlank(const std::string& assetName) { return assetName.find("Blank") != std::string::npos; }

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}
}  // namespace

// Returns a reference, so the static setters that go through it change the same object the getters
// read.
DAZSettings& DAZSettings::Instance() { return engine::Resources::SettingsAsset<DAZSettings>(ResourcePath); }

std::string DAZSettings::GetSignature() { return Instance().UserSignature; }
std::int32_t DAZSettings::GetProjectID() { return Instance().ProjectID; }
DAZSettings::Platforms DAZSettings::GetPlatform() { return Instance().Platform; }
DAZSettings::Brands DAZSettings::GetBrand() { return Instance().Brand; }
bool DAZSettings::IsAdvertisementsEnabled() { return Instance().EnableAdvertisements; }
bool DAZSettings::IsCrossPromoEnabled() { return Instance().EnableCrossPromo; }
bool DAZSettings::EnableFadeTransition() { return Instance().FadeTransition; }
float DAZSettings::GetFadeSpeed() { return Instance().FadeSpeed; }
float DAZSettings::GetDefaultTimeScale() { return Instance().DefaultTimeScale; }
float DAZSettings::GetPauseTimeScale() { return Instance().PauseTimeScale; }
std::int32_t DAZSettings::GetPlayableLevels() { return Instance().PlayableLevels; }
bool DAZSettings::GetLockLevels() { return Instance().LockLevels; }
std::int32_t DAZSettings::GetTotalPlayers() { return Instance().TotalPlayers; }
bool DAZSettings::GetLockPlayers() { return Instance().LockPlayers; }
std::string DAZSettings::GetFacebookURL() { return Instance().SocialMedia_Facebook; }
std::string DAZSettings::GetInstagramURL() { return Instance().SocialMedia_Instagram; }
std::string DAZSettings::GetYoutubeURL() { return Instance().SocialMedia_Youtube; }

// An address that was not filled in comes back as an empty string inside the optional, not as
// nullopt, so a caller needs to test for both. The switch has no default; a stored platform
// outside the listed values falls through to nullopt.
std::optional<std::string> DAZSettings::GetRateUsURL() {
  const auto& s = Instance();
  switch (s.Platform) {
    case Platforms::Google:
      return s.RateUs_Google;
    case Platforms::Apple:
      return s.RateUs_Apple;
    case Platforms::Amazon:
      return s.RateUs_Amazon;
    case Platforms::UDP:
      return "UPD RateUs";
  }
  return std::nullopt;
}

std::optional<std::string> DAZSettings::GetMoreGamesURL() {
  const auto& s = Instance();
  switch (s.Platform) {
    case Platforms::Google:
      return s.MoreGames_Google;
    case Platforms::Apple:
      return s.MoreGames_Apple;
    case Platforms::Amazon:
      return s.MoreGames_Amazon;
    // There is no more-games address for this platform, so it shares the nullopt of an unknown
    // value.
    case Platforms::UDP:
      break;
  }
  return std::nullopt;
}

// The first entry with the name wins, so a later duplicate is not reached. The result is a copy:
// changing it leaves the stored placement as it was.
std::optional<DAZSettings::AdPlacements> DAZSettings::GetPlacementByName(PlacementNames placementName) {
  for (const auto& placement : Instance().AdPlacement)
    if (placement.PlacementName == placementName) return placement;
  return std::nullopt;
}

// Four bools and two campaign types stand side by side, so swapped arguments still compile; check
// the order at each call. The test-ads and logs flags reach SharedUtils only when
// OverrideSharedData runs afterwards.
void DAZSettings::OverrideProjectSettings(bool enableTestAds, bool enableAdvertismenets, bool enableCrosspromo,
                                          bool enableLogs, CampaignTypes campaignType,
                                          CampaignTypes campaignOverride) {
  auto& s = Instance();
  s.EnableTestAds = enableTestAds;
  s.EnableAdvertisements = enableAdvertismenets;
  s.EnableCrossPromo = enableCrosspromo;
  s.EnableLogs = enableLogs;
  s.CampaignType = campaignType;
  // The second campaign argument lands in ReceiveUniversalAds, not in CampaignType.
  s.ReceiveUniversalAds = campaignOverride;
}

// Replaces the whole list instead of merging. After an empty list GetPlacementByName finds nothing
// for any name.
void DAZSettings::OverridePlacements(std::vector<AdPlacements> placements) {
  Instance().AdPlacement = std::move(placements);
}

void DAZSettings::OverrideSharedData() {
  const auto& s = Instance();
  SharedUtils::ProjectID() = s.ProjectID;
  SharedUtils::Signature() = s.UserSignature;
  SharedUtils::EnableLogs() = s.EnableLogs;
  SharedUtils::TestAds() = s.EnableTestAds;
  SharedUtils::Brand() = s.Brand;
  // SharedUtils is given Google in place of UDP, while GetPlatform still returns UDP. Code that
  // must tell the two apart has to ask this class.
  SharedUtils::Platform() = s.Platform == Platforms::UDP ? Platforms::Google : s.Platform;
  SharedUtils::Category() = s.Category;
}

void DAZSettings::SetTotalPlayers(std::int32_t PlayersCount) { Instance().TotalPlayers = PlayersCount; }

// Rebuilds the three links in this object and overwrites what they held. Google and Amazon links
// end in the running application's identifier, the Apple one in AppleID, so AppleID must be set
// before the call.
void DAZSettings::SetRateUsURLs() {
  const std::string& bundle = engine::Application::identifier();
  RateUs_Google = std::string(BuildSettings::GooglePlayAppPage()) + bundle;
  RateUs_Amazon = std::string(BuildSettings::AmazonAppLink()) + bundle;
  RateUs_Apple = std::string(BuildSettings::AppleAppPage()) + AppleID;
}

bool DAZSettings::ValidateSignature(const std::string& signature, std::string& errorMessage) const {
  if (signature.empty()) {
    errorMessage = "Please provide your user signature !";
    return false;
  }
  if (!SharedUtils::IsSignatureLengthValid(UserSignature)) {
    errorMessage = "Please provide a valid user signature !";
    return false;
  }
  return true;
}

bool DAZSettings::ValidateBundleIdentifier(Brands, std::string& errorMessage) const {
  if (IsBundleIDValid()) return true;
  errorMessage = "Please enter a valid bundle identifier (containing \"" + Lower(EnumName(Brand)) +
                 "\") in the Player Settings !";
  return false;
}

bool DAZSettings::IsBundleIDValid() const {
  // Brand may hold a number that matches no listed brand, so it is converted back from its integer
  // first; its name is used only after that test.
  if (!EnumFromInt<Brands>(VeltoInteractive::EnumToInt(Brand))) return false;
  const std::string& bundle = engine::Application::identifier();
  // Only the brand name is lowered, not the identifier: a brand named Abc accepts com.abc.run and
  // refuses com.Abc.run. The identifier tested is the application's own, not the BundleIdentifier
  // field.
  return !bundle.empty() && bundle.find(Lower(EnumName(Brand))) != std::string::npos;
}

// Only presence is tested, not the form of the ID. Success also clears msg, where the other checks
// leave it untouched.
bool DAZSettings::ValidateAppleID(const std::string& ID, std::string& msg) const {
  if (!ID.empty()) {
    msg.clear();
    return true;
  }
  msg = "Please enter the Apple ID of this game in the native services application settings !";
  return false;
}

bool DAZSettings::VerifyIcon(const std::string& icon, std::string& msg) const {
  if (icon.empty()) {
    msg = "Please copy this game's Icon in Assets/_Meta/Icon";
    return false;
  }
  // An empty name has already returned with its own message, so a failure here means the name
  // contains "Blank".
  if (!ValidateIcon(icon)) {
    msg = "Please delete Blank file and copy this game's Icon in Assets/_Meta/Icon";
    return false;
  }
  return true;
}

bool DAZSettings::VerifyStatements(const std::string& statement, std::string& msg) const {
  if (!statement.empty()) return true;
  msg = "Promo text statement cannot be empty !";
  return false;
}

bool DAZSettings::VerifyInterstitialAds(const std::vector<std::string>& Interstitial, std::string& msg) const {
  // This test must come first: ValidateInterstitial finds nothing to refuse in an empty list and
  // would accept it.
  if (Interstitial.empty()) {
    msg = "Please copy this game's Interstitial Ads in Assets/_Meta/Interstitial";
    return false;
  }
  if (!ValidateInterstitial(Interstitial)) {
    msg = "Please delete Blank files and copy this game's Interstitial Ads in Assets/_Meta/Interstitial";
    return false;
  }
  return true;
}

bool DAZSettings::VerifyInterstitialVideoAds(const std::vector<std::string>& Video, std::string& msg) const {
  if (Video.empty()) {
    msg = "Please copy this game's Video in Assets/_Meta/Video";
    return false;
  }
  if (!ValidateInterstitialVideo(Video)) {
    msg = "Please delete Blank files and copy this game's Video in Assets/_Meta/Video";
    return false;
  }
  return true;
}

bool DAZSettings::VerifyVideoAds(const std::vector<std::string>& Video, std::string& msg) const {
  if (Video.empty()) {
    msg = "Please copy this game's Video in Assets/_Meta/Video";
    return false;
  }
  if (!ValidateVideo(Video)) {
    msg = "Please delete Blank files and copy this game's Video in Assets/_Meta/Video";
    return false;
  }
  return true;
}

bool DAZSettings::ValidateIcon(const std::string& icon) { return !icon.empty() && !NameContainsBlank(icon); }

// Unset entries are allowed here; only placeholders are refused.
bool DAZSettings::ValidateInterstitial(const std::vector<std::string>& interstitials) {
  return std::none_of(interstitials.begin(), interstitials.end(), NameContainsBlank);
}

// One empty entry fails the whole list, but a list with no entries passes, so the Verify methods
// test for that beforehand.
bool DAZSettings::ValidateVideo(const std::vector<std::string>& videos) {
  return std::none_of(videos.begin(), videos.end(), [](const std::string& v) { return v.empty(); });
}

bool DAZSettings::ValidateInterstitialVideo(const std::vector<std::string>& Videos) { return ValidateVideo(Videos); }

// Runs all the checks without stopping at the first failure, so the result lists everything to be
// corrected, in the order of the calls. An empty result means that each check passed.
std::vector<std::string> DAZSettings::ValidationErrors() const {
  std::vector<std::string> errors;
  std::string msg;
  // The argument is evaluated before the body runs, so msg already holds the text of the check
  // just made. Clearing it afterwards keeps that text from being reported for a later check.
  auto check = [&](bool valid) {
    if (!valid) errors.push_back(msg);
    msg.clear();
  };
  check(ValidateSignature(UserSignature, msg));
  check(ValidateBundleIdentifier(Brand, msg));
  // The ID is required only when building for Apple; on other platforms an empty one is no error.
  if (Platform == Platforms::Apple) check(ValidateAppleID(AppleID, msg));
  check(VerifyIcon(Icon, msg));
  // The three promo texts share one message that does not say which is missing: with the first and
  // third empty, the same line appears twice.
  check(VerifyStatements(PromoText_1, msg));
  check(VerifyStatements(PromoText_2, msg));
  check(VerifyStatements(PromoText_3, msg));
  check(VerifyInterstitialAds(InterstitialAds, msg));
  check(VerifyInterstitialVideoAds(InterstitialVideoAds, msg));
  check(VerifyVideoAds(VideoAds, msg));
  return errors;
}

// The quoted text is the key the visitor receives, independent of the member's name, so renaming a
// member alone keeps its key. A new setting needs its own line here for the visitor to see it.
void DAZSettings::Fields(engine::FieldVisitor& v) {
  v("UserSignature", UserSignature);
  v("ProjectID", ProjectID);
  v("ProjectName", ProjectName);
  v("CompanyName", CompanyName);
  v("BundleIdentifier", BundleIdentifier);
  v("AppleID", AppleID);
  v("ProjectVersion", ProjectVersion);
  v("Brand", Brand);
  v("Category", Category);
  v("Platform", Platform);
  v("Icon", Icon);
  v("EnableAdvertisements", EnableAdvertisements);
  v("EnableTestAds", EnableTestAds);
  v("EnableCrossPromo", EnableCrossPromo);
  v("CampaignType", CampaignType);
  v("ReceiveUniversalAds", ReceiveUniversalAds);
  v("EnableLogs", EnableLogs);
  v("RateUs_Google", RateUs_Google);
  v("RateUs_Amazon", RateUs_Amazon);
  v("RateUs_Apple", RateUs_Apple);
  v("MoreGames_Google", MoreGames_Google);
  v("MoreGames_Amazon", MoreGames_Amazon);
  v("MoreGames_Apple", MoreGames_Apple);
  v("SocialMedia_Facebook", SocialMedia_Facebook);
  v("SocialMedia_Instagram", SocialMedia_Instagram);
  v("SocialMedia_Youtube", SocialMedia_Youtube);
  v("PromoText_1", PromoText_1);
  v("PromoText_2", PromoText_2);
  v("PromoText_3", PromoText_3);
  v("InterstitialAds", InterstitialAds);
  v("InterstitialVideoAds", InterstitialVideoAds);
  v("VideoAds", VideoAds);
  v("FadeTransition", FadeTransition);
  v("FadeSpeed", FadeSpeed);
  v("DefaultTimeScale", DefaultTimeScale);
  v("PauseTimeScale", PauseTimeScale);
  v("LockLevels", LockLevels);
  v("PlayableLevels", PlayableLevels);
  v("LockPlayers", LockPlayers);
  v("TotalPlayers", TotalPlayers);
  v("AdPlacement", AdPlacement);
}
