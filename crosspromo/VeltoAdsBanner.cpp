/*
 * Fills the banner's widgets with one promoted game and stores the address and name. A later tap
 * then passes OpenStore the same name and creative file that were reported as displayed.
 */
#include "crosspromo/VeltoAdsBanner.h"

SR_COMPONENT(VeltoAdsBanner);

namespace Widgets = VeltoInteractive::VeltoAds::Widgets;
using VeltoInteractive::Shared::AdTypes;

// Declared under a string name because CreateAd binds only the download button; a close control in
// the layout can refer to this name instead.
VeltoAdsBanner::VeltoAdsBanner() { DeclareMethod("CloseInterstitial", [this] { CloseInterstitial(); }); }

void VeltoAdsBanner::CreateAd(engine::Texture2D* adIcon, const std::string& name, const std::string& promo,
                              const std::string& url) {
  appURL = url;
  appName = name;
  Widgets::SetPicture(Components.Icon, adIcon);
  Widgets::SetText(Components.Name, name);
  Widgets::SetText(Components.PromoText, promo);
  Widgets::Bind(Components.DownloadBtn, this, &VeltoAdsBanner::OpenURL);
  SetAppRating();
  Widgets::ReportDisplayed(AdTypes::BANNER, appName, creativeFile);
}

void VeltoAdsBanner::SetAppRating() { Widgets::SetAppRating(Components); }

void VeltoAdsBanner::OpenURL() { Widgets::OpenStore(AdTypes::BANNER, appURL, appName, creativeFile); }

void VeltoAdsBanner::CloseInterstitial() { engine::Destroy(gameObject()); }

void VeltoAdsBanner::Fields(engine::FieldVisitor& v) {
  v("Components", Components);
  v("appURL", appURL);
  v("appName", appName);
  v("creativeFile", creativeFile);
}
