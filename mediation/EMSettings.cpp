/*
 * Keeps one cached settings object that the static getters, setters and derivation steps reach
 * through Instance(). A server answer enters at SetMediationDataFromServer, which sorts its
 * entries into raw records per store and then calls SetMediationIDs. That step trims the raw
 * values into working keys, passes some of them to the analytics and social settings, and ends
 * with SetBannerValues, which copies the banner record of the current platform. Platform should
 * therefore be set before the answer is processed. The validation methods work on the object's own
 * fields and report through message strings.
 */
#include "mediation/EMSettings.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Runtime.h"
#include "engine/services/AnalyticsSettings.h"
#include "engine/services/SocialSettings.h"
#include "shared/SharedUtils.h"

using VeltoInteractive::EnumFromInt;
using VeltoInteractive::EnumName;
using VeltoInteractive::EnumToInt;

namespace {
// Cuts white space from both ends and leaves inner spaces alone. For " ab " first is 1 and the
// last kept index is 2, so the length is 2 - 1 + 1 = 2. Text of nothing but white space has no
// first character to keep and gives an empty string.
std::string Trim(const std::string& text) {
  constexpr const char* kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::string Lower(std::string text) {
  // Taking unsigned char matters: tolower is undefined for negative values, which a plain char can
  // hold for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The AdIds field an identifier name stands for; nullptr for other names.
std::string* FieldOf(EMSettings::AdIds& ids, const std::string& network) {
  // The match is exact and case-sensitive. The returned pointer leads into the caller's record, so
  // it is valid only as long as that record.
  if (network == "ISKey") return &ids.ISKey;
  if (network == "AdmobAppId") return &ids.AdmobAppId;
  if (network == "FBAppId") return &ids.FBAppId;
  if (network == "GAGameKey") return &ids.GAGameKey;
  if (network == "GASecretKey") return &ids.GASecretKey;
  if (network == "FPGameId") return &ids.FPGameId;
  if (network == "FPAPIKey") return &ids.FPAPIKey;
  return nullptr;
}
}  // namespace

EMSettings& EMSettings::Instance() { return engine::Resources::SettingsAsset<EMSettings>(ResourcePath); }

// The string getters return copies, so a value taken before a fetch does not change when the fetch
// rewrites the settings.
std::string EMSettings::GetSignature() { return Instance().UserSignature; }
EMSettings::Brands EMSettings::GetBrand() { return Instance().Brand; }
EMSettings::Platforms EMSettings::GetPlatform() { return Instance().Platform; }
float EMSettings::GetAdTimer() { return Instance().AdDelay; }
std::string EMSettings::GetMediationKey_Google() { return Instance().MEDKEY_Google; }
std::string EMSettings::GetMediationKey_Apple() { return Instance().MEDKEY_Apple; }
std::string EMSettings::GetSocialKey() { return Instance().Social_AppID; }
bool EMSettings::GetLogs() { return Instance().Logs; }
bool EMSettings::GetValidation() { return Instance().Validation; }
std::int32_t EMSettings::GetBannerPosition() { return Instance().BannerPosition; }
bool EMSettings::EnableIconAd() { return Instance().enableIconAd; }
bool EMSettings::EnableBannerAd() { return Instance().enableBannerAd; }
bool EMSettings::EnableInterstitialAd() { return Instance().enableInterstitialAd; }
bool EMSettings::EnableIntersitialVideoAd() { return Instance().enableIntersitialVideoAd; }
bool EMSettings::EnableVideoAd() { return Instance().enableVideoAd; }
bool EMSettings::EnableNativeAd() { return Instance().enableNativeAd; }
bool EMSettings::EnableNativeVideoAd() { return Instance().enableNativeVideoAd; }

EMSettings::BannerSizes EMSettings::GetBannerSize() {
  // SetBannerValues casts the server's number without checking it, so the field can hold a number
  // that no member has. Going to an integer and back finds such a value here, when it is read.
  return EnumFromInt<BannerSizes>(EnumToInt(Instance().BannerSize)).value_or(BannerSizes::SMART);
}

std::string EMSettings::GetAdmobAppID() {
  const auto& s = Instance();
  switch (s.Platform) {
    case Platforms::Google:
    case Platforms::Amazon:
      return s.AdmobIDs_Google.AppID;
    case Platforms::Apple:
      return s.AdmobIDs_Apple.AppID;
    case Platforms::UDP:
      break;
  }
  return {};
}

void EMSettings::SetBrand(Brands brand) { Instance().Brand = brand; }
void EMSettings::SetPlatform(Platforms platform) { Instance().Platform = platform; }

// Replaces only the keys of the stores named in the data; other stores keep theirs. If a store
// appears twice, the later entry wins. A later SetMediationIDs overwrites these keys from the raw
// records, even with empty ones.
void EMSettings::OverrideMediationKeys(std::span<const MediationData> data) {
  auto& s = Instance();
  for (const auto& entry : data) {
    if (entry.Platform == "Google")
      s.MEDKEY_Google = entry.MediationKey;
    else if (entry.Platform == "Amazon")
      s.MEDKEY_Amazon = entry.MediationKey;
    else if (entry.Platform == "Apple")
      s.MEDKEY_Apple = entry.MediationKey;
  }
}

bool EMSettings::SetMediationDataFromServer(std::span<const BannerData> bannerData,
                                            std::span<const AdIdData> adIdData) {
  auto& s = Instance();
  // Emptied first so that a store absent from the new answer does not keep banner values of an
  // earlier one.
  s.banner_Google = {};
  s.banner_Apple = {};
  s.banner_Amazon = {};
  for (const auto& banner : bannerData) {
    if (banner.Platform == "Google")
      s.banner_Google = banner;
    else if (banner.Platform == "Apple")
      s.banner_Apple = banner;
    else if (banner.Platform == "Amazon")
      s.banner_Amazon = banner;
  }

  // The same reset for identifiers: entries fill single fields, so without it old and new
  // identifiers of a store could mix.
  s.Google_IDs = {};
  s.Amazon_IDs = {};
  s.Apple_IDs = {};
  for (const auto& id : adIdData) {
    AdIds* target = nullptr;
    if (id.Platform == "Google")
      target = &s.Google_IDs;
    else if (id.Platform == "Apple")
      target = &s.Apple_IDs;
    else if (id.Platform == "Amazon" || id.Platform == "UDP")
      target = &s.Amazon_IDs;
    // An entry for an unknown store is dropped, and so is one whose Network names no field. UDP
    // shares the Amazon record: Platform "UDP" with Network "GAGameKey" fills
    // Amazon_IDs.GAGameKey, and a later Amazon entry for that name replaces it.
    if (!target) continue;
    if (std::string* field = FieldOf(*target, id.Network)) *field = id.AdKey;
  }
  // The records must be complete before this call, because the working keys are derived from them.
  return SetMediationIDs();
}

bool EMSettings::SetMediationIDs() {
  auto& s = Instance();
  // Assigned without a check for empty, so a store with no identifier ends up with an empty key
  // instead of its previous one. The AdMob and analytics values below behave the same way.
  s.MEDKEY_Google = Trim(s.Google_IDs.ISKey);
  s.MEDKEY_Amazon = Trim(s.Amazon_IDs.ISKey);
  s.MEDKEY_Apple = Trim(s.Apple_IDs.ISKey);

  s.AdmobIDs_Google = AdMobIDs(Trim(s.Google_IDs.AdmobAppId));
  s.AdmobIDs_Amazon = AdMobIDs(Trim(s.Amazon_IDs.AdmobAppId));
  s.AdmobIDs_Apple = AdMobIDs(Trim(s.Apple_IDs.AdmobAppId));

  // The last store (Google, Amazon, Apple) that has a value wins.
  for (const AdIds* ids : {&s.Google_IDs, &s.Amazon_IDs, &s.Apple_IDs}) {
    // With Google "g1", Amazon empty and Apple "a1", the loop sets "g1", skips Amazon and ends on
    // "a1". If no store has a value, the one already in the settings stays.
    if (!ids->FBAppId.empty()) s.Social_AppID = Trim(ids->FBAppId);
    // Game id and API key are taken together from one store, so that the pair never combines two
    // stores. The id alone decides whether the pair is taken.
    if (!ids->FPGameId.empty()) {
      s.FramePlay_GameID = Trim(ids->FPGameId);
      s.FramePlay_APIKey = Trim(ids->FPAPIKey);
    }
  }

  s.AnalyticsIDs_Google = AnalyticsIDs(Trim(s.Google_IDs.GAGameKey), Trim(s.Google_IDs.GASecretKey));
  s.AnalyticsIDs_Amazon = AnalyticsIDs(Trim(s.Amazon_IDs.GAGameKey), Trim(s.Amazon_IDs.GASecretKey));
  s.AnalyticsIDs_Apple = AnalyticsIDs(Trim(s.Apple_IDs.GAGameKey), Trim(s.Apple_IDs.GASecretKey));

  // By this point the mediation, AdMob and social keys have already been changed. A missing
  // resource stops only what follows: the service keys, the social app and the banner values.
  auto* analytics = engine::services::AnalyticsSettings::Instance();
  if (!analytics) {
    engine::Debug::LogError(std::string("The analytics settings resource is missing: ") +
                            engine::services::AnalyticsSettings::ResourcePath);
    return false;
  }
  // The index must match the one EM_Analytics::InitializeAnalytics reads: 0 for Google, 1 for
  // Apple. The Amazon pair stays in this object and is not passed on here.
  analytics->SetKeys(0, s.AnalyticsIDs_Google.GameKey, s.AnalyticsIDs_Google.SecretKey);
  analytics->SetKeys(1, s.AnalyticsIDs_Apple.GameKey, s.AnalyticsIDs_Apple.SecretKey);

  engine::services::SocialSettings::Instance().SetFirstApp(engine::Application::productName(), s.Social_AppID);

  SetBannerValues();
  return true;
}

void EMSettings::SetBannerValues() {
  auto& s = Instance();
  const BannerData* banner = nullptr;
  switch (s.Platform) {
    case Platforms::Google:
      banner = &s.banner_Google;
      break;
    case Platforms::Amazon:
      banner = &s.banner_Amazon;
      break;
    case Platforms::Apple:
      banner = &s.banner_Apple;
      break;
    case Platforms::UDP:
      break;
  }
  // UDP has no banner record, so size and position keep their present values.
  if (!banner) return;
  s.BannerSize = static_cast<BannerSizes>(banner->BannerSize);
  s.BannerPosition = banner->BannerPosition;
}

// The signature argument is ignored; the field of this object is checked. The message is written
// only on failure, so a caller must look at the result and not at the text.
bool EMSettings::ValidateSignature(const std::string&, std::string& errorMessage) const {
  if (UserSignature.empty()) {
    errorMessage = "Please provide your user signature !";
    return false;
  }
  if (!VeltoInteractive::Shared::SharedUtils::IsSignatureLengthValid(UserSignature)) {
    errorMessage = "Please provide a valid user signature !";
    return false;
  }
  return true;
}

bool EMSettings::ValidateBrand(Brands, std::string& errorMessage) const {
  // A number outside the enum fails without writing a message. ValidationErrors depends on this
  // and supplies its own text.
  if (!EnumFromInt<Brands>(EnumToInt(Brand))) return false;
  const std::string& bundle = engine::Application::identifier();
  auto contains = [&](const std::string& word) { return bundle.find(word) != std::string::npos; };
  // The bundle identifier must contain the brand's name in lower case; two brands also accept a
  // second word. A bundle with "vidozuvazuro" passes for ZazuriDavuz, but for BrindleStudio it
  // needs that brand's name or "vivivoruzedid". The search is case-sensitive and an empty bundle
  // fails.
  const bool valid = !bundle.empty() && (contains(Lower(EnumName(Brand))) ||
                                         (Brand == Brands::ZazuriDavuz && contains("vidozuvazuro")) ||
                                         (Brand == Brands::BrindleStudio && contains("vivivoruzedid")));
  if (!valid) errorMessage = "Please choose corret Brand for this project !";
  return valid;
}

bool EMSettings::CanGetIDs() {
  // A bad signature returns before the brand is looked at and leaves `error` untouched.
  if (!VeltoInteractive::Shared::SharedUtils::IsSignatureLengthValid(UserSignature)) return false;
  return ValidateBrand(Brand, error);
}

bool EMSettings::CanSyncMediationKey() const {
  // One key of any store is enough.
  return !MEDKEY_Google.empty() || !MEDKEY_Amazon.empty() || !MEDKEY_Apple.empty();
}

std::vector<std::string> EMSettings::ValidationErrors() const {
  std::vector<std::string> errors;
  std::string msg;
  if (!ValidateSignature(UserSignature, msg)) errors.push_back(msg);
  // Without this, a brand failure that writes no message would repeat the signature message
  // instead of getting the fallback text.
  msg.clear();
  if (!ValidateBrand(Brand, msg)) errors.push_back(msg.empty() ? "The brand is not one of the known brands" : msg);
  return errors;
}

void EMSettings::Fields(engine::FieldVisitor& v) {
  // Each field is passed by reference with its name as a separate string, so renaming a member
  // does not change the name the visitor sees. A field left out here never reaches the visitor.
  v("EnablePlugin", EnablePlugin);
  v("UserSignature", UserSignature);
  v("BundleIdentifier", BundleIdentifier);
  v("Brand", Brand);
  v("Platform", Platform);
  v("AdDelay", AdDelay);
  v("MEDKEY_Google", MEDKEY_Google);
  v("MEDKEY_Amazon", MEDKEY_Amazon);
  v("MEDKEY_Apple", MEDKEY_Apple);
  v("AdmobIDs_Google", AdmobIDs_Google);
  v("AdmobIDs_Amazon", AdmobIDs_Amazon);
  v("AdmobIDs_Apple", AdmobIDs_Apple);
  v("Social_AppID", Social_AppID);
  v("FramePlay_GameID", FramePlay_GameID);
  v("FramePlay_APIKey", FramePlay_APIKey);
  v("AnalyticsIDs_Google", AnalyticsIDs_Google);
  v("AnalyticsIDs_Amazon", AnalyticsIDs_Amazon);
  v("AnalyticsIDs_Apple", AnalyticsIDs_Apple);
  v("Google_IDs", Google_IDs);
  v("Amazon_IDs", Amazon_IDs);
  v("Apple_IDs", Apple_IDs);
  v("banner_Google", banner_Google);
  v("banner_Apple", banner_Apple);
  v("banner_Amazon", banner_Amazon);
  v("error", error);
  v("SKAdNetworkIDs", SKAdNetworkIDs);
  v("BannerSize", BannerSize);
  v("BannerPosition", BannerPosition);
  v("enableIconAd", enableIconAd);
  v("enableBannerAd", enableBannerAd);
  v("enableInterstitialAd", enableInterstitialAd);
  v("enableIntersitialVideoAd", enableIntersitialVideoAd);
  v("enableVideoAd", enableVideoAd);
  v("enableNativeAd", enableNativeAd);
  v("enableNativeVideoAd", enableNativeVideoAd);
  v("Logs", Logs);
  v("Validation", Validation);
}
