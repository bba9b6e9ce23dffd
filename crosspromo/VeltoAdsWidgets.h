#pragma once
// The widgets of the ad views, wired in the layouts, and what every view does
// with them: fill labels and pictures, draw the store-rating decoration, bind
// the download button, open the store page and report displays and taps.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Json.h"
#include "engine/media/Texture.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "shared/Vocabulary.h"

namespace VeltoInteractive::VeltoAds {

// The icon view's widgets.
struct IconData {
  engine::Ref<engine::Text> Name;
  engine::Ref<engine::RawImage> Icon;
  engine::Ref<engine::Image> RateStarsFill;
  engine::Ref<engine::Text> RateStarsValue;
  engine::Ref<engine::Button> DownloadBtn;
  void Fields(engine::FieldVisitor& v) {
    v("Name", Name);
    v("Icon", Icon);
    v("RateStarsFill", RateStarsFill);
    v("RateStarsValue", RateStarsValue);
    v("DownloadBtn", DownloadBtn);
  }
};

// The widgets of the other views; each uses those it needs.
struct VeltoAdData {
  engine::Ref<engine::Text> Name;
  engine::Ref<engine::Text> PromoText;
  engine::Ref<engine::RawImage> Icon;
  engine::Ref<engine::RawImage> AdBG;     // the background picture
  engine::Ref<engine::RawImage> AdImage;  // the main picture, or the video
  engine::Ref<engine::Image> RateStarsFill;
  engine::Ref<engine::Text> RateStarsValue;
  engine::Ref<engine::Button> CloseBtn;
  engine::Ref<engine::Image> CloseFill;  // progress of the close delay or of the video
  engine::Ref<engine::Button> DownloadBtn;
  void Fields(engine::FieldVisitor& v) {
    v("Name", Name);
    v("PromoText", PromoText);
    v("Icon", Icon);
    v("AdBG", AdBG);
    v("AdImage", AdImage);
    v("RateStarsFill", RateStarsFill);
    v("RateStarsValue", RateStarsValue);
    v("CloseBtn", CloseBtn);
    v("CloseFill", CloseFill);
    v("DownloadBtn", DownloadBtn);
  }
};

namespace Widgets {

// Each does nothing when the layout lacks the widget.
void SetText(const engine::Ref<engine::Text>& label, const std::string& text);
void SetPicture(const engine::Ref<engine::RawImage>& image, engine::Texture* texture);
void SetFill(const engine::Ref<engine::Image>& image, float amount);
// A star fill and a review count drawn afresh.
void SetAppRating(const engine::Ref<engine::Image>& fill, const engine::Ref<engine::Text>& value);
template <class Record>
void SetAppRating(const Record& widgets) {
  SetAppRating(widgets.RateStarsFill, widgets.RateStarsValue);
}

// The button calls view->method on a click, and nothing it was bound to
// before: a view filled again opens the store once per tap.
template <class View>
void Bind(engine::Button* button, View* view, void (View::*method)()) {
  if (!button) return;
  button->onClick.RemoveAllListeners();
  button->onClick.Add(view, method);
}
template <class View>
void Bind(const engine::Ref<engine::Button>& button, View* view, void (View::*method)()) {
  Bind(button.get(), view, method);
}

// Reported to analytics through the mediation wrapper, when there is one,
// with the creative file shown.
void ReportDisplayed(Shared::AdTypes adType, const std::string& appName, const std::string& creativeFile);
// Opens the store address, then reports the tap.
void OpenStore(Shared::AdTypes adType, const std::string& appURL, const std::string& appName,
               const std::string& creativeFile);

}  // namespace Widgets
}  // namespace VeltoInteractive::VeltoAds
