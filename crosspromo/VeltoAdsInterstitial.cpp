/*
 * Fills a full-screen image ad and holds it open until a short wait is over. CreateAd locks the
 * close button, zeroes Timer and begins the ad break, then Update advances Timer and unlocks the
 * button. Closing goes through the VeltoAds object, and OnDestroy ends the break that CreateAd
 * began.
 */
#include "crosspromo/VeltoAdsInterstitial.h"

#include "crosspromo/VeltoAds.h"
#include "engine/core/Time.h"
#include "shared/AdBreak.h"

SR_COMPONENT(VeltoAdsInterstitial);

namespace Widgets = VeltoInteractive::VeltoAds::Widgets;
using VeltoInteractive::Shared::AdBreak;
using VeltoInteractive::Shared::AdTypes;

void VeltoAdsInterstitial::CreateAd(const std::string& name, const std::string& promo, const std::string& url,
                                    VeltoAds* veltoAds) {
  appName = name;
  appURL = url;
  _veltoAds = veltoAds;
  Widgets::SetPicture(Components.Icon, veltoAds->interstitialIcon.get());
  Widgets::SetPicture(Components.AdBG, veltoAds->interstitialAdImage.get());
  Widgets::SetPicture(Components.AdImage, veltoAds->interstitialAdImage.get());
  Widgets::SetText(Components.Name, name);
  Widgets::SetText(Components.PromoText, promo);
  // The button is locked but not hidden; Update makes it pressable again.
  if (engine::Button* close = Components.CloseBtn.get()) close->interactable = false;
  Timer = 0.0f;
  SetAppRating();
  Widgets::Bind(Components.DownloadBtn, this, &VeltoAdsInterstitial::OpenURL);
  Widgets::Bind(Components.CloseBtn, this, &VeltoAdsInterstitial::CloseInterstitial);
  Widgets::ReportDisplayed(AdTypes::INTERSTITIAL, appName, creativeFile);
  AdBreak::Begin(AdBreak::Ad::CrossPromoInterstitial);
}

// However the view goes (its close button, a DestroyAd, its scene), the ad is over.
void VeltoAdsInterstitial::OnDestroy() { AdBreak::End(AdBreak::Ad::CrossPromoInterstitial); }

void VeltoAdsInterstitial::Update() {
  if (Timer < CloseDelay) {
    Timer += engine::Time::unscaledDeltaTime();
    // With Timer at 1.5 the fill is 1.5 / 3 = 0.5. The frame that reaches the limit still returns
    // from this branch, so the button unlocks one frame later.
    Widgets::SetFill(Components.CloseFill, Timer / CloseDelay);
    return;
  }
  // Cuts off the overshoot of the last step, such as 3.01. This part runs again on each later
  // frame with the same result.
  Timer = CloseDelay;
  Widgets::SetFill(Components.CloseFill, 1.0f);
  if (engine::Button* close = Components.CloseBtn.get()) close->interactable = true;
}

void VeltoAdsInterstitial::SetAppRating() { Widgets::SetAppRating(Components); }

void VeltoAdsInterstitial::OpenURL() { Widgets::OpenStore(AdTypes::INTERSTITIAL, appURL, appName, creativeFile); }

void VeltoAdsInterstitial::CloseInterstitial() {
  // The two lookups are independent, so a missing wrapper skips only the timer reset and the view
  // is still removed.
  if (DaroRorazarad* wrapper = DaroRorazarad::Instance()) wrapper->ResetAdTimer();
  if (VeltoAds* ads = _veltoAds.get()) ads->DestroyAd(AdTypes::INTERSTITIAL);
}

void VeltoAdsInterstitial::Fields(engine::FieldVisitor& v) {
  v("Components", Components);
  v("Timer", Timer);
  v("appURL", appURL);
  v("appName", appName);
  v("creativeFile", creativeFile);
  v("_veltoAds", _veltoAds);
}
