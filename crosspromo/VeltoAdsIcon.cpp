/*
 * Shows one promoted icon and keeps a refill loop going. CreateAd fills the view and starts a
 * timer, and when the timer ends it asks the VeltoAds object for the next icon, whose refill
 * starts the timer again.
 */
#include "crosspromo/VeltoAdsIcon.h"

#include "crosspromo/VeltoAds.h"

SR_COMPONENT(VeltoAdsIcon);

namespace Widgets = VeltoInteractive::VeltoAds::Widgets;
using VeltoInteractive::Shared::AdTypes;

void VeltoAdsIcon::CreateAd(VeltoAds* veltoAds, const std::string& name, const std::string& url) {
  _veltoAds = veltoAds;
  appURL = url;
  appName = name;
  Widgets::SetPicture(Components.Icon, veltoAds->icon.get());
  Widgets::SetText(Components.Name, name);
  SetAppRating();
  Widgets::Bind(Components.DownloadBtn, this, &VeltoAdsIcon::OpenURL);
  // One timer per view: a refill restarts it.
  StopAllCoroutines();
  StartCoroutine(IconTimer());
  Widgets::ReportDisplayed(AdTypes::ICON, appName, creativeFile);
}

void VeltoAdsIcon::SetAppRating() { Widgets::SetAppRating(Components); }

engine::Routine VeltoAdsIcon::IconTimer() {
  co_await engine::WaitForSeconds(IconTime);
  // The reference is looked up after the wait because the object may have gone in the meantime. In
  // that case no icon is requested and the loop ends.
  if (VeltoAds* ads = _veltoAds.get()) ads->ShowIconAd();
}

void VeltoAdsIcon::OpenURL() { Widgets::OpenStore(AdTypes::ICON, appURL, appName, creativeFile); }

void VeltoAdsIcon::Fields(engine::FieldVisitor& v) {
  v("Components", Components);
  v("appURL", appURL);
  v("appName", appName);
  v("creativeFile", creativeFile);
  v("IconTime", IconTime);
  v("_veltoAds", _veltoAds);
}
