/*
 * Fills a native ad block with texts from the caller and pictures from the VeltoAds object. Both
 * entry points store that object first and then share BuildAd, which reads the pictures through
 * the stored reference.
 */
#include "crosspromo/VeltoAdsNative.h"

#include "crosspromo/VeltoAds.h"
#include "engine/core/Transform.h"

SR_COMPONENT(VeltoAdsNative);

namespace Widgets = VeltoInteractive::VeltoAds::Widgets;
using VeltoInteractive::Shared::AdTypes;

void VeltoAdsNative::CreateAd(VeltoAds* veltoAds, const std::string& name, const std::string& promo,
                              const std::string& url) {
  _veltoAds = veltoAds;
  BuildAd(name, promo, url);
}

void VeltoAdsNative::CreateAdWithPosition(VeltoAds* veltoAds, float PosX, float PosY, const std::string& name,
                                          const std::string& promo, const std::string& url) {
  _veltoAds = veltoAds;
  BuildAd(name, promo, url);
  NativeObject = GetComponent<engine::RectTransform>();
  // Only this entry point moves the view, so a later refill through CreateAd leaves it where it
  // was placed.
  transform()->SetPositionAndRotation({PosX, PosY, 0.0f}, engine::Quaternion::identity());
}

// Depends on _veltoAds being set beforehand; a direct call would use the pictures of whichever
// object the last fill stored.
void VeltoAdsNative::BuildAd(const std::string& name, const std::string& promo, const std::string& url) {
  appURL = url;
  appName = name;
  // Without the object the pictures are left as they were, while the texts, the button and the
  // display report are still handled.
  if (VeltoAds* ads = _veltoAds.get()) {
    Widgets::SetPicture(Components.Icon, ads->nativeIcon.get());
    Widgets::SetPicture(Components.AdImage, ads->nativeAdImage.get());
  }
  Widgets::SetText(Components.Name, name);
  Widgets::SetText(Components.PromoText, promo);
  SetAppRating();
  Widgets::Bind(Components.DownloadBtn, this, &VeltoAdsNative::OpenURL);
  Widgets::ReportDisplayed(AdTypes::NATIVE, appName, creativeFile);
}

void VeltoAdsNative::SetAppRating() { Widgets::SetAppRating(Components); }

void VeltoAdsNative::OpenURL() { Widgets::OpenStore(AdTypes::NATIVE, appURL, appName, creativeFile); }

void VeltoAdsNative::Fields(engine::FieldVisitor& v) {
  v("Components", Components);
  v("NativeObject", NativeObject);
  v("_veltoAds", _veltoAds);
  v("appURL", appURL);
  v("appName", appName);
  v("creativeFile", creativeFile);
}
