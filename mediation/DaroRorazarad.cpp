/*
 * Puts one persistent component in front of the ad network, the cross-promotion system and
 * analytics, so that game code calls a single object. Initialize adds the consent component;
 * StartMediation then fetches ad identifiers from the server, and InitializeMediation starts the
 * network, cross-promotion and analytics in that order. Network ads follow a cycle of request,
 * loaded event, show and closed or failed event, with flags recording what is ready. Interstitials
 * also wait for canShowAd, which a timer turns on. Calls that arrive before their component exists
 * do nothing or return false.
 */
#include "mediation/DaroRorazarad.h"

#include <memory>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/LogExcerpt.h"
#include "engine/core/PersistentInstance.h"
#include "engine/core/Runtime.h"
#include "engine/net/WebRequest.h"
#include "engine/services/AdMediation.h"
#include "engine/services/Attribution.h"
#include "engine/services/Services.h"
#include "engine/storage/PlayerPrefs.h"
#include "mediation/EMSettings.h"
#include "mediation/EM_Analytics.h"
#include "mediation/EM_PrivacyConsent.h"
#include "shared/AdBreak.h"
#include "shared/BuildSettings.h"
#include "shared/JsonHelper.h"
#include "shared/SharedUtils.h"

SR_COMPONENT(DaroRorazarad);

namespace {
using VeltoInteractive::EnumName;
using VeltoInteractive::Shared::AdBreak;
using VeltoInteractive::Shared::Platforms;
using VeltoInteractive::Shared::SharedUtils;
namespace BuildSettings = VeltoInteractive::Shared::BuildSettings;
namespace services = engine::services;

// Holds the events outside the component, so the static accessors below can hand them to listeners
// without needing a live instance.
struct WrapperEvents {
  DaroRorazarad::OnBannerAdLoad bannerLoaded;
  DaroRorazarad::OnRewardedVideoComplete rewardedVideoCompleted;
  DaroRorazarad::OnRewardedVideoClose rewardedVideoClosed;
};

services::AdMediation& Network() { return services::Get<services::AdMediation>(); }

services::BannerSize SdkBannerSize(VeltoInteractive::DaroRorazarad::BannerSizes size) {
  using VeltoInteractive::DaroRorazarad::BannerSizes;
  switch (size) {
    case BannerSizes::LARGE:
      return services::BannerSize::Large;
    case BannerSizes::RECTANGLE:
      return services::BannerSize::Rectangle;
    case BannerSizes::BANNER:
      return services::BannerSize::Banner;
    // SMART shares the final return with values outside the enumerators, so an unexpected number
    // in the settings still gives a usable size.
    case BannerSizes::SMART:
      break;
  }
  return services::BannerSize::Smart;
}

services::BannerPosition SdkBannerPosition(std::int32_t position) {
  // Just the top constant selects the top; every other stored number puts the banner at the
  // bottom.
  return position == EMSettings::BannerPositionTop ? services::BannerPosition::Top : services::BannerPosition::Bottom;
}

// The match is case-sensitive and can be anywhere in the text, so "Failed" is found in "Request
// Failed" but not in "failed".
bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }
}  // namespace

DaroRorazarad* DaroRorazarad::Instance() { return engine::PersistentInstance<DaroRorazarad>::Get(); }

DaroRorazarad::OnBannerAdLoad& DaroRorazarad::OnBannerAdLoaded() {
  return engine::RuntimeStatic<WrapperEvents>().bannerLoaded;
}

DaroRorazarad::OnRewardedVideoComplete& DaroRorazarad::OnRewardedVideoCompleted() {
  return engine::RuntimeStatic<WrapperEvents>().rewardedVideoCompleted;
}

DaroRorazarad::OnRewardedVideoClose& DaroRorazarad::OnRewardedVideoClosed() {
  return engine::RuntimeStatic<WrapperEvents>().rewardedVideoClosed;
}

void DaroRorazarad::Awake() {
  // An instance that cannot claim the persistent slot leaves here, before it starts a timer of its
  // own.
  if (!engine::PersistentInstance<DaroRorazarad>::Claim(this)) return;
  adTimer = EMSettings::GetAdTimer();
  // The first interstitial has to wait out a full adTimer as well, counted from here.
  canShowAd = false;
  StartTimer();
}

void DaroRorazarad::Initialize() {
  // The consent component doubles as the marker that this has already run, so a repeated call does
  // not add a second one.
  if (GetComponent<EM_PrivacyConsent>()) return;
  _Privacy = gameObject()->AddComponent<EM_PrivacyConsent>();
  _Privacy->InitializePrivacy();
}

void DaroRorazarad::StartMediation() {
  // The dialogue closed again while the identifiers are on their way (the
  // menu's Privacy button) joins the start-up already running.
  if (startingMediation_) return;
  // Raised before the coroutine starts, so a second call during the download returns above. Both
  // exits of FetchMediationData lower it again.
  startingMediation_ = true;
  SharedUtils::ShowMessage_EM("Initializing Mediation!");
  StartCoroutine(FetchMediationData());
}

// Gets the identifiers in one POST, then starts mediation. A failed request, an error reply or
// unreadable data is just logged, and the start-up carries on with what EMSettings already holds.
// The one case that ends it early is SetMediationDataFromServer returning false.
engine::Routine DaroRorazarad::FetchMediationData() {
  SharedUtils::ShowMessage_EM("Fetching mediation data from server !");
  engine::WWWForm form;
  form.AddField("Signature", EMSettings::GetSignature());
  form.AddField("ProjectId", SharedUtils::ProjectID());
  form.AddField("Platform", EnumName(EMSettings::GetPlatform()));
  auto request = engine::WebRequest::Post(BuildSettings::KitServerURL() + "em/fetchServerAdIds.php", form);
  request->SendWebRequest();
  co_await engine::WaitFor(*request);

  // Copied into a local string, so the parsing below does not depend on the request, which is
  // disposed on both ways out.
  const std::string body = request->text();
  if (request->result() != engine::WebRequest::Result::Success) {
    SharedUtils::ShowError_EM(request->error());
  } else if (Contains(body, "Failed") || Contains(body, "Invalid")) {
    // The server can report an error in the body of a request that itself succeeded, so the text
    // is checked before any parsing.
    SharedUtils::ShowError_EM(engine::LogExcerpt(body));
  } else if (Contains(body, "No Data")) {
    SharedUtils::ShowError_EM("Mediation data is not available on the server for this project!");
  } else {
    // The reply holds one JSON object per line: banner data first, identifiers second. For
    // "{A}\n{B}\n", lineEnd is 3, bannerLine is "{A}" and idLine is "{B}\n", which is cut at its
    // own newline to "{B}". Without a newline the whole body is the banner line and idLine stays
    // empty.
    const auto lineEnd = body.find('\n');
    const std::string bannerLine = body.substr(0, lineEnd);
    const std::string idLine = lineEnd == std::string::npos ? std::string() : body.substr(lineEnd + 1);
    auto bannerData = JsonHelper::FromJson<EMSettings::BannerData>(bannerLine);
    auto adIdData = JsonHelper::FromJson<EMSettings::AdIdData>(idLine.substr(0, idLine.find('\n')));
    // Both lines must parse before either is stored, so one bad line cannot leave new banner
    // settings beside old identifiers.
    if (!bannerData || !adIdData) {
      SharedUtils::ShowError_EM("Mediation data from the server could not be read !");
    } else if (EMSettings::SetMediationDataFromServer(*bannerData, *adIdData)) {
      SharedUtils::ShowMessage_EM("Mediation data fetched from server !");
    } else {
      // Without the analytics service's settings the identifiers cannot all be
      // handed on: the start-up stops here.
      request->Dispose();
      // Lowered here too, otherwise a later StartMediation would return at once and could not try
      // again.
      startingMediation_ = false;
      co_return;
    }
  }
  request->Dispose();
  InitializeMediation();
  startingMediation_ = false;
}

void DaroRorazarad::SetMediationKey() {
  // Every platform other than Apple takes the Google key.
  MED_KEY = EMSettings::GetPlatform() == Platforms::Apple ? EMSettings::GetMediationKey_Apple()
                                                          : EMSettings::GetMediationKey_Google();
}

void DaroRorazarad::SetGDPRConsent() {
  // Just the accepted value gives true; any other stored number is passed to the network as no
  // consent.
  ConsentGiven = engine::PlayerPrefs::GetInt(EM_PrivacyConsent::ConsentKey) == EM_PrivacyConsent::ConsentAccepted;
}

void DaroRorazarad::InitializeMediation() {
  SetMediationKey();
  // An empty key rules out the network alone. Cross-promotion and analytics still start below, and
  // the false IsInitialized keeps pause events from reaching a network that was not started.
  if (MED_KEY.empty()) {
    IsInitialized = false;
    SharedUtils::ShowError_EM("Mediation key is empty. Aborting initialization !");
  } else {
    IsInitialized = true;
    SetGDPRConsent();
    auto& network = Network();
    // Consent and test mode are handed over before Init, so the network starts with both already
    // in place.
    network.SetConsent(ConsentGiven);
    network.SetTestMode(SharedUtils::TestAds());
    if (EMSettings::GetValidation()) network.ValidateIntegration();
    network.Init(MED_KEY);
    network.onBannerLoaded.Add(this, &DaroRorazarad::BannerLoaded);
    network.onBannerLoadFailed.Add(this, &DaroRorazarad::BannerLoadFailed);
    network.onInterstitialReady.Add(this, &DaroRorazarad::InterstitialReady);
    network.onInterstitialClosed.Add(this, &DaroRorazarad::InterstitialClosed);
    network.onInterstitialShowFailed.Add(this, &DaroRorazarad::InterstitialShowFailed);
    network.onRewardedVideoAvailabilityChanged.Add(this, &DaroRorazarad::RewardedVideoAvailabilityChanged);
    network.onRewardedVideoRewarded.Add(this, &DaroRorazarad::RewardedVideoRewarded);
    network.onRewardedVideoClosed.Add(this, &DaroRorazarad::RewardedVideoClosed);
    network.onRewardedVideoShowFailed.Add(this, &DaroRorazarad::RewardedVideoShowFailed);
    // The first loads are requested after the handlers are added, so their results reach this
    // object and set the loaded flags. Rewarded video has no request here; its readiness is asked
    // of the network when needed.
    RequestBanner();
    RequestInterstitial();
  }
  StartCrosspromo();
  StartAnalytics();
}

void DaroRorazarad::StartCrosspromo() {
  SharedUtils::ShowMessage_EM("Initializing Crosspromo!");
  // The component is looked up by its registered name, so this code needs the interface but not
  // the class behind it. A build without that class logs an error and goes on to analytics.
  auto factory = engine::ComponentRegistry::Find(ICrossPromoAds::ComponentName);
  if (!factory) {
    engine::Debug::LogError("The cross-promotion system is not part of this build.");
    return;
  }
  // Ownership of the new component passes to the game object; _VeltoAds just refers to it.
  _VeltoAds = gameObject()->AttachComponent(std::unique_ptr<engine::Component>(factory()));
  ICrossPromoAds* crossPromo = CrossPromo();
  // A registered component that does not implement the interface stays attached, but the wrapper's
  // cross-promotion calls then do nothing or return false.
  if (!crossPromo) {
    engine::Debug::LogError("The cross-promotion system's component does not take the wrapper's calls.");
    return;
  }
  crossPromo->Initialize();
}

void DaroRorazarad::StartAnalytics() {
  SharedUtils::ShowMessage_EM("Initializing Analytics !");
  _Analytics = gameObject()->AddComponent<EM_Analytics>();
  // Attribution is connected at start-up only once analytics reports success.
  if (!_Analytics->InitializeAnalytics()) return;
  services::Get<services::Attribution>().Connect(std::string(BuildSettings::AttributionKey()));
}

void DaroRorazarad::OnApplicationPause(bool paused) {
  if (!IsInitialized) return;
  Network().OnApplicationPause(paused);
  // Coming back to the foreground connects attribution again; going to the background is passed to
  // the network alone.
  if (!paused) services::Get<services::Attribution>().Connect(std::string(BuildSettings::AttributionKey()));
}

// Network formats.

void DaroRorazarad::RequestBanner() {
  // Cleared before the load, so the banner counts as missing until BannerLoaded reports the new
  // one.
  isBannerLoaded = false;
  SharedUtils::ShowMessage_EM("Requesting Banner.");
  Network().LoadBanner(SdkBannerSize(EMSettings::GetBannerSize()), SdkBannerPosition(EMSettings::GetBannerPosition()));
}

// More than a query: a false answer also sends a new banner request.
bool DaroRorazarad::IsBannerAvailable() {
  if (isBannerLoaded) return true;
  RequestBanner();
  return false;
}

void DaroRorazarad::ShowBanner() {
  if (isBannerLoaded) {
    SharedUtils::ShowMessage_EM("Showing Banner.");
    Network().DisplayBanner();
    // A banner is counted at the moment it is displayed, whereas full-screen ads are counted in
    // their closed events.
    NetworkAdDisplayed(AdTypes::BANNER);
    return;
  }
  IsBannerAvailable();
  RequestBanner();
}

void DaroRorazarad::HideBanner() {
  SharedUtils::ShowMessage_EM("Destroying Banner.");
  Network().DestroyBanner();
  // The destroyed banner cannot be shown again, so a replacement is requested at once for the next
  // ShowBanner.
  RequestBanner();
}

void DaroRorazarad::RequestInterstitial() {
  isInterstitialLoaded = false;
  SharedUtils::ShowMessage_EM("Requesting Interstitial.");
  Network().LoadInterstitial();
}

bool DaroRorazarad::IsInterstitialAvailable() {
  if (isInterstitialLoaded) return true;
  RequestInterstitial();
  return false;
}

// True means that the show call was made, not that the ad was seen, since InterstitialShowFailed
// can still follow. False means either that the timer is still running, in which case nothing is
// requested, or that no ad was loaded, in which case one is requested now.
bool DaroRorazarad::ShowInterstitial() {
  if (!canShowAd) {
    SharedUtils::ShowMessage_EM("Cannot show interstitial before 30 seconds !");
    return false;
  }
  if (isInterstitialLoaded) {
    SharedUtils::ShowMessage_EM("Showing Interstitial.");
    // The break begins before the network is called, so the End in the closed or show-failed
    // handler has a break to finish.
    AdBreak::Begin(AdBreak::Ad::Interstitial);
    Network().ShowInterstitial();
    return true;
  }
  RequestInterstitial();
  return false;
}

// Asks the network each time instead of reading the isRewardedVideoAvailable field, which changes
// only with the availability event.
bool DaroRorazarad::IsRewardedVideoAvailable() { return Network().IsRewardedVideoAvailable(); }

void DaroRorazarad::ShowRewardedVideo() {
  // With no video ready this returns without raising an event, so a caller that waits for
  // OnRewardedVideoClosed should check availability first.
  if (!IsRewardedVideoAvailable()) return;
  SharedUtils::ShowMessage_EM("Showing RewardedVideo.");
  AdBreak::Begin(AdBreak::Ad::RewardedVideo);
  Network().ShowRewardedVideo();
}

// The ad timer.

bool DaroRorazarad::CanShowAd() {
  DaroRorazarad* live = Instance();
  // Without a live instance the answer is no.
  return live && live->canShowAd;
}

void DaroRorazarad::ResetAdTimer() {
  canShowAd = false;
  StartTimer();
}

engine::Routine DaroRorazarad::StartAdTimer() {
  // Counts real seconds, so a slowed or paused game clock does not stretch the wait. With an
  // adTimer of 30, an interstitial closed at second 100 allows the next one from second 130.
  co_await engine::WaitForSecondsRealtime(adTimer);
  canShowAd = true;
}

void DaroRorazarad::StartTimer() { StartCoroutine(StartAdTimer()); }

// Network events.

void DaroRorazarad::BannerLoaded() {
  SharedUtils::ShowMessage_EM("Banner Loaded.");
  isBannerLoaded = true;
  // Loading must not put the banner on screen by itself: it is hidden here and stays so until
  // ShowBanner displays it. Listeners are told afterwards, so one that calls ShowBanner from the
  // event finds the flag set and is not undone by this hide.
  Network().HideBanner();
  OnBannerAdLoaded().Invoke();
}

void DaroRorazarad::BannerLoadFailed(const std::string& error) {
  // The loaded flag is still false from the request, so the next IsBannerAvailable or ShowBanner
  // call asks again; there is no retry here.
  SharedUtils::ShowMessage_EM("Banner Failed to load: " + error);
}

void DaroRorazarad::InterstitialReady() {
  SharedUtils::ShowMessage_EM("Interstitial Loaded.");
  isInterstitialLoaded = true;
}

// A full-screen ad counts as shown once the network says it closed: one that
// failed to show ends in its show-failed event instead.
void DaroRorazarad::InterstitialClosed() {
  NetworkAdDisplayed(AdTypes::INTERSTITIAL);
  AdBreak::End(AdBreak::Ad::Interstitial);
  // The wait is counted from the close of the ad, not from its opening, so time spent watching
  // does not shorten the gap.
  canShowAd = false;
  StartTimer();
  // The loaded ad has been used up, so the next one is requested while the timer runs.
  RequestInterstitial();
}

void DaroRorazarad::InterstitialShowFailed(const std::string& error) {
  SharedUtils::ShowMessage_EM("Interstitial Failed to show: " + error);
  // The break must end here too, because no closed event is expected for an ad that did not show.
  // The timer is left alone, so a replacement can be shown as soon as it loads.
  AdBreak::End(AdBreak::Ad::Interstitial);
  RequestInterstitial();
}

void DaroRorazarad::RewardedVideoAvailabilityChanged(bool available) {
  isRewardedVideoAvailable = available;
  SharedUtils::ShowMessage_EM("RewardedVideo Loaded.");
}

void DaroRorazarad::RewardedVideoRewarded(const std::string&) {
  SharedUtils::ShowMessage_EM("RewardedVideo completed.");
  // The reward hangs on this event alone. A video closed without a reward raises just the closed
  // event, so listeners should not grant anything on closing.
  OnRewardedVideoCompleted().Invoke();
}

void DaroRorazarad::RewardedVideoClosed() {
  NetworkAdDisplayed(AdTypes::REWARDED);
  AdBreak::End(AdBreak::Ad::RewardedVideo);
  OnRewardedVideoClosed().Invoke();
}

void DaroRorazarad::RewardedVideoShowFailed(const std::string& error) {
  SharedUtils::ShowMessage_EM("RewardedVideo Failed to show: " + error);
  AdBreak::End(AdBreak::Ad::RewardedVideo);
  // Listeners get the closed event after a failure as well, so a game waiting for the video to end
  // can continue. The ad is not counted as displayed.
  OnRewardedVideoClosed().Invoke();
}

// Consent.

void DaroRorazarad::ShowConsentDialogue() {
  // Before Initialize there is no consent component, and the call does nothing.
  if (EM_PrivacyConsent* privacy = _Privacy.get()) privacy->ShowConsent();
}

void DaroRorazarad::HideConsentDialogue() {
  if (EM_PrivacyConsent* privacy = _Privacy.get()) privacy->HideConsent();
}

// Cross-promotion.

DaroRorazarad::ICrossPromoAds* DaroRorazarad::CrossPromo() const {
  // The cast gives null both when nothing is attached and when the component lacks the interface,
  // so callers need just one null test for the two cases.
  return dynamic_cast<ICrossPromoAds*>(_VeltoAds.get());
}

bool DaroRorazarad::IsCrossPromoInitialized() {
  ICrossPromoAds* crossPromo = CrossPromo();
  return crossPromo && crossPromo->IsInitialized();
}

void DaroRorazarad::ShowCrosspromoIcon() {
  if (auto* crossPromo = CrossPromo()) crossPromo->ShowIconAd();
}

void DaroRorazarad::HideCrosspromoIcon() { DestroyCrossPromo(AdTypes::ICON); }

void DaroRorazarad::ShowCrosspromoBanner() {
  if (auto* crossPromo = CrossPromo()) crossPromo->ShowBannerAd();
}

void DaroRorazarad::HideCrosspromoBanner() { DestroyCrossPromo(AdTypes::BANNER); }

// Held back by the same canShowAd flag as the network interstitial, so the two kinds share one
// waiting time. Showing one here does not restart the wait; ResetAdTimer does that as a separate
// call.
bool DaroRorazarad::ShowCrosspromoInterstitial() {
  if (!canShowAd) {
    SharedUtils::ShowMessage_EM("Cannot show crosspromo interstitial before 30 seconds !");
    return false;
  }
  ICrossPromoAds* crossPromo = CrossPromo();
  if (!crossPromo || !crossPromo->IsInterstitialAdReady()) return false;
  crossPromo->ShowInterstitialAd();
  return true;
}

bool DaroRorazarad::ShowCrosspromoInterstitialVideo() {
  if (!canShowAd) {
    SharedUtils::ShowMessage_EM("Cannot show crosspromo interstitial before 30 seconds !");
    return false;
  }
  ICrossPromoAds* crossPromo = CrossPromo();
  // Readiness is asked for this format separately, so a ready still interstitial does not make
  // this call succeed.
  if (!crossPromo || !crossPromo->IsInterstitialVideoAdReady()) return false;
  crossPromo->ShowInterstitialVideoAd();
  return true;
}

void DaroRorazarad::ShowCrosspromoVideo() {
  if (auto* crossPromo = CrossPromo()) crossPromo->ShowVideoAd();
}

void DaroRorazarad::ShowCrosspromoVideoWithPosition(float PosX, float PosY) {
  if (auto* crossPromo = CrossPromo()) crossPromo->ShowVideoWithPosition(PosX, PosY);
}

void DaroRorazarad::HideCrosspromoVideo() { DestroyCrossPromo(AdTypes::VIDEO); }

// Native ads are not held back by the ad timer. False means that nothing was shown, so the caller
// can leave the space empty or fill it otherwise.
bool DaroRorazarad::ShowCrosspromoNativeAd() {
  ICrossPromoAds* crossPromo = CrossPromo();
  if (!crossPromo || !crossPromo->IsNativeAdReady()) return false;
  crossPromo->ShowNativeAd();
  return true;
}

bool DaroRorazarad::ShowCrosspromoNativeAdWithPosition(float PosX, float PosY) {
  ICrossPromoAds* crossPromo = CrossPromo();
  if (!crossPromo || !crossPromo->IsNativeAdReady()) return false;
  crossPromo->ShowNativeAdWithPosition(PosX, PosY);
  return true;
}

bool DaroRorazarad::ShowCrosspromoNativeVideoAd() {
  ICrossPromoAds* crossPromo = CrossPromo();
  if (!crossPromo || !crossPromo->IsNativeVideoAdReady()) return false;
  crossPromo->ShowNativeVideoAd();
  return true;
}

bool DaroRorazarad::ShowCrosspromoNativeVideoAdWithPosition(float PosX, float PosY) {
  ICrossPromoAds* crossPromo = CrossPromo();
  // The check is for the video format, although the call below is shared with the still native ad.
  if (!crossPromo || !crossPromo->IsNativeVideoAdReady()) return false;
  // The cross-promotion system has one positioned native entry, for both native formats.
  crossPromo->ShowNativeAdWithPosition(PosX, PosY);
  return true;
}

void DaroRorazarad::HideCrosspromoNativeAd() { DestroyCrossPromo(AdTypes::NATIVE); }

void DaroRorazarad::HideCrosspromoNativeVideoAd() { DestroyCrossPromo(AdTypes::NATIVEVIDEO); }

// The hide methods above all end here, each with its own ad type, and do nothing while
// cross-promotion is absent.
void DaroRorazarad::DestroyCrossPromo(AdTypes adtype) {
  if (auto* crossPromo = CrossPromo()) crossPromo->DestroyAd(adtype);
}

// Analytics.

void DaroRorazarad::SceneLoadEvent(const std::string& LevelName) {
  // Events sent before StartAnalytics has added the component are dropped, not queued.
  if (EM_Analytics* analytics = _Analytics.get()) analytics->SceneLoadEvent(LevelName);
}

void DaroRorazarad::SceneLoadEvent(const std::string& LevelName, std::int32_t LevelIndex) {
  if (EM_Analytics* analytics = _Analytics.get()) analytics->SceneLoadEvent(LevelName, LevelIndex);
}

void DaroRorazarad::LevelStartEvent(std::int32_t LevelIndex) {
  // Level numbers are handed to analytics as decimal text, so level 5 is sent as "5".
  if (EM_Analytics* analytics = _Analytics.get()) analytics->LevelStartEvent(std::to_string(LevelIndex));
}

void DaroRorazarad::LevelWinEvent(std::int32_t LevelIndex) {
  if (EM_Analytics* analytics = _Analytics.get()) analytics->LevelWinEvent(std::to_string(LevelIndex));
}

void DaroRorazarad::LevelFailedEvent(std::int32_t LevelIndex) {
  if (EM_Analytics* analytics = _Analytics.get()) analytics->LevelFailedEvent(std::to_string(LevelIndex));
}

void DaroRorazarad::CrossPromoAdDisplayed(AdTypes adType, const std::string& ApplicationName,
                                          const std::string& CreativeFile) {
  if (EM_Analytics* analytics = _Analytics.get())
    analytics->CrossPromoAdDisplayed(adType, ApplicationName, CreativeFile);
}

void DaroRorazarad::CrossPromoAdClicked(AdTypes adType, const std::string& ApplicationName,
                                        const std::string& CreativeFile) {
  if (EM_Analytics* analytics = _Analytics.get()) analytics->CrossPromoAdClicked(adType, ApplicationName, CreativeFile);
}

void DaroRorazarad::NetworkAdDisplayed(AdTypes adType) {
  // Called by the banner show and by the two closed handlers, so a full-screen ad that failed to
  // show is not reported.
  if (EM_Analytics* analytics = _Analytics.get()) analytics->NetworkAdDisplayed(adType);
}
