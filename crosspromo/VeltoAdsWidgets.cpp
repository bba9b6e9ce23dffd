/*
 * Fills the widgets of an ad view and passes its displays and taps on to the rest of the program.
 * SetAppRating builds on SetFill and SetText, while the two reporting functions hand the mediation
 * wrapper the ad type, app and creative. The wrapper is looked up anew on each call and nothing is
 * kept here.
 */
#include "crosspromo/VeltoAdsWidgets.h"

#include <algorithm>

#include "crosspromo/VeltoAds.h"
#include "crosspromo/VeltoUtils.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "mediation/DaroRorazarad.h"

namespace VeltoInteractive::VeltoAds::Widgets {

void SetText(const engine::Ref<engine::Text>& label, const std::string& text) {
  if (engine::Text* t = label.get()) t->text = text;
}

void SetPicture(const engine::Ref<engine::RawImage>& image, engine::Texture* texture) {
  if (engine::RawImage* i = image.get()) i->texture = texture;
}

void SetFill(const engine::Ref<engine::Image>& image, float amount) {
  if (engine::Image* i = image.get()) i->fillAmount = std::clamp(amount, 0.0f, 1.0f);
}

void SetAppRating(const engine::Ref<engine::Image>& fill, const engine::Ref<engine::Text>& value) {
  SetFill(fill, VeltoUtils::GetAppRatingFill());
  SetText(value, VeltoUtils::GetAppRatingValue());
}

// Listeners of OnAdDisplayed run first and do not depend on the wrapper; without one, just the
// analytics report is left out.
void ReportDisplayed(Shared::AdTypes adType, const std::string& appName, const std::string& creativeFile) {
  ::VeltoAds::OnAdDisplayed().Invoke(adType);
  if (::DaroRorazarad* wrapper = ::DaroRorazarad::Instance())
    wrapper->CrossPromoAdDisplayed(adType, appName, creativeFile);
}

void OpenStore(Shared::AdTypes adType, const std::string& appURL, const std::string& appName,
               const std::string& creativeFile) {
  engine::Application::OpenURL(appURL);
  if (::DaroRorazarad* wrapper = ::DaroRorazarad::Instance())
    wrapper->CrossPromoAdClicked(adType, appName, creativeFile);
}

}  // namespace VeltoInteractive::VeltoAds::Widgets
