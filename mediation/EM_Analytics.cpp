/*
 * Translates game and advertising events into calls on the analytics service and logs a readable
 * line for each. InitializeAnalytics comes first: it creates the service's object, passes on
 * project and consent, and starts the service with the keys that EMSettings stored by platform.
 * Scene and level events become progression events, while ad events become design events whose
 * names are joined with colons. The stored consent answer is read from PlayerPrefs by
 * ShareConsent, which can be called again when it changes.
 */
#include "mediation/EM_Analytics.h"

#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/services/Analytics.h"
#include "engine/services/AnalyticsSettings.h"
#include "engine/services/Services.h"
#include "engine/storage/PlayerPrefs.h"
#include "mediation/EM_PrivacyConsent.h"
#include "shared/SharedUtils.h"

namespace VeltoInteractive::DaroRorazarad {

SR_COMPONENT(EM_Analytics);

namespace {
using engine::services::ProgressionStatus;
using Shared::SharedUtils;

engine::services::Analytics& Service() { return engine::services::Get<engine::services::Analytics>(); }

void Log(const std::string& line) { SharedUtils::ShowMessage_EM(std::string(EM_Analytics::ServiceName) + ": " + line); }
}  // namespace

// Both resources are checked before anything is created, so a failed start leaves no service
// object behind.
bool EM_Analytics::InitializeAnalytics() {
  Log("Initializing analytics service.");
  engine::GameObject* serviceObject = engine::LoadPrefab(AnalyticsObjectPath);
  if (!serviceObject) {
    engine::Debug::LogError(std::string("The analytics service object is missing: ") + AnalyticsObjectPath);
    return false;
  }
  auto* settings = engine::services::AnalyticsSettings::Instance();
  if (!settings) {
    engine::Debug::LogError(std::string("The analytics settings are missing: ") +
                            engine::services::AnalyticsSettings::ResourcePath);
    return false;
  }
  AnalyticsObject = engine::Instantiate(serviceObject, transform());
  Service().SetProject(SharedUtils::GetProjectId());
  // Consent goes to the service before Initialize, so the player's answer is already set when the
  // service starts.
  ShareConsent();
  // The service's first platform entry holds the Google keys, the second the Apple ones.
  const std::size_t entry = SharedUtils::Platform() == Shared::Platforms::Apple ? 1 : 0;
  // Apple uses entry 1, other platforms entry 0. With a single entry in the settings, Apple fails
  // 1 < 1 and the service is started with empty keys; the method still returns true.
  if (entry < settings->platforms.size())
    Service().Initialize(settings->platforms[entry].gameKey, settings->platforms[entry].secretKey);
  else
    Service().Initialize({}, {});
  return true;
}

void EM_Analytics::ShareConsent() {
  using engine::services::AnalyticsConsent;
  // An answer that was never stored reads as undecided, and an unexpected number falls to the same
  // default, so only the exact accepted value grants consent.
  switch (engine::PlayerPrefs::GetInt(EM_PrivacyConsent::ConsentKey, EM_PrivacyConsent::ConsentUndecided)) {
    case EM_PrivacyConsent::ConsentAccepted: Service().SetConsent(AnalyticsConsent::Granted); break;
    case EM_PrivacyConsent::ConsentRefused: Service().SetConsent(AnalyticsConsent::Declined); break;
    default: Service().SetConsent(AnalyticsConsent::Undecided); break;
  }
}

void EM_Analytics::SceneLoadEvent(const std::string& LevelName) {
  Service().NewProgressionEvent(ProgressionStatus::Start, LevelName);
  Log("Scene Started -> Scene Name : " + LevelName);
}

void EM_Analytics::SceneLoadEvent(const std::string& LevelName, std::int32_t LevelIndex) {
  const std::string index = std::to_string(LevelIndex);
  // The scene name stays the first part and the index becomes the second, as plain decimal text:
  // level 3 is sent as "3".
  Service().NewProgressionEvent(ProgressionStatus::Start, LevelName, index);
  Log("Scene Started -> Scene Name : " + LevelName + " | Level : " + index);
}

void EM_Analytics::LevelStartEvent(const std::string& LevelIndex) {
  // Here the level is the first part, where the scene events put the scene name. Win and fail send
  // it in the same place, so the three events of a level differ only in status.
  Service().NewProgressionEvent(ProgressionStatus::Start, LevelIndex);
  Log("Level Start -> Level : " + LevelIndex);
}

void EM_Analytics::LevelWinEvent(const std::string& LevelIndex) {
  Service().NewProgressionEvent(ProgressionStatus::Complete, LevelIndex);
  Log("Level Win -> Level : " + LevelIndex);
}

void EM_Analytics::LevelFailedEvent(const std::string& LevelIndex) {
  Service().NewProgressionEvent(ProgressionStatus::Fail, LevelIndex);
  Log("Level Fail -> Level : " + LevelIndex);
}

void EM_Analytics::CrossPromoAdDisplayed(Shared::AdTypes adType, const std::string& ApplicationName,
                                         const std::string& CreativeFile) {
  // Displays and clicks share one builder, so their event names differ only in the action word.
  CrossPromoEvent("Displayed", adType, ApplicationName, CreativeFile);
}

void EM_Analytics::CrossPromoAdClicked(Shared::AdTypes adType, const std::string& ApplicationName,
                                       const std::string& CreativeFile) {
  CrossPromoEvent("Clicked", adType, ApplicationName, CreativeFile);
}

void EM_Analytics::CrossPromoEvent(const char* action, Shared::AdTypes adType, const std::string& ApplicationName,
                                   const std::string& CreativeFile) {
  const std::string platform = EnumName(SharedUtils::Platform());
  const std::string type = EnumName(adType);
  // A displayed banner on Google for application "App" gives
  // "VeltoAds:Displayed:Google:BANNER:App". The creative file travels as a separate argument and
  // appears neither in the name nor in the log line.
  Service().NewDesignEvent(std::string("VeltoAds:") + action + ":" + platform + ":" + type + ":" + ApplicationName,
                           CreativeFile);
  Log("VeltoAds [" + type + "] : " + action + " -> Application Name : " + ApplicationName + " Platform: " + platform);
}

void EM_Analytics::NetworkAdDisplayed(Shared::AdTypes adType) {
  const std::string platform = EnumName(SharedUtils::Platform());
  const std::string type = EnumName(adType);
  // No application is known for a network ad, so the name ends at the ad type: four parts, against
  // five for cross-promotion.
  Service().NewDesignEvent("DaroRorazarad:Displayed:" + platform + ":" + type);
  Log("DaroRorazarad [" + type + "] : Displayed -> Platform: " + platform);
}

}  // namespace VeltoInteractive::DaroRorazarad
