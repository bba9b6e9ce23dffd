/*
 * Plays a promoted clip and at its end asks the VeltoAds object for the next one, in the way this
 * one was requested. Each entry point records in withPosition whether a place was given, and
 * OnVideoComplete reads it to choose the matching call. The end handler follows the component's
 * enabled state and not the single fills, so a refill changes no subscriptions.
 */
#include "crosspromo/VeltoAdsVideo.h"

#include "crosspromo/VeltoAds.h"
#include "engine/core/Transform.h"

SR_COMPONENT(VeltoAdsVideo);

namespace Widgets = VeltoInteractive::VeltoAds::Widgets;
using VeltoInteractive::Shared::AdTypes;

void VeltoAdsVideo::Awake() { player = GetComponent<engine::VideoPlayer>(); }

void VeltoAdsVideo::OnEnable() {
  // Relies on Awake having found the player. OnDisable removes the handler again, so switching the
  // view off and on leaves one subscription.
  if (engine::VideoPlayer* video = player.get()) video->loopPointReached.Add(this, &VeltoAdsVideo::OnVideoComplete);
}

void VeltoAdsVideo::OnDisable() {
  if (engine::VideoPlayer* video = player.get()) video->loopPointReached.Remove(this, &VeltoAdsVideo::OnVideoComplete);
}

void VeltoAdsVideo::CreateAd(const std::string& videoUrl, const std::string& name, const std::string& appurl,
                             VeltoAds* veltoAds) {
  _veltoAds = veltoAds;
  // Reset on each plain fill; otherwise a view that was once placed would go on requesting videos
  // for its old position.
  withPosition = false;
  BuildAd(videoUrl, name, appurl);
}

void VeltoAdsVideo::CreateAdWithPosition(float PosX, float PosY, const std::string& videoUrl, const std::string& name,
                                         const std::string& appurl, VeltoAds* veltoAds) {
  _veltoAds = veltoAds;
  withPosition = true;
  BuildAd(videoUrl, name, appurl);
  // Kept for the chain: a view placed at (2, 3) requests its successor with
  // ShowVideoWithPosition(2, 3).
  Pos = {PosX, PosY};
  VideoObject = GetComponent<engine::RectTransform>();
  transform()->SetPositionAndRotation({PosX, PosY, 0.0f}, engine::Quaternion::identity());
}

void VeltoAdsVideo::BuildAd(const std::string& videoUrl, const std::string& name, const std::string& appurl) {
  appURL = appurl;
  appName = name;
  Widgets::SetText(AppName, name);
  if (engine::VideoPlayer* video = player.get()) {
    video->url = videoUrl;
    video->Play();
  }
  // This view has no Components record with a download button, so the button is searched for among
  // its children.
  Widgets::Bind(GetComponentInChildren<engine::Button>(), this, &VeltoAdsVideo::OpenURL);
  Widgets::ReportDisplayed(AdTypes::VIDEO, appName, creativeFile);
}

void VeltoAdsVideo::OnVideoComplete(engine::VideoPlayer*) {
  VeltoAds* ads = _veltoAds.get();
  // Without the object the chain ends here and the view keeps its last ad.
  if (!ads) return;
  if (withPosition)
    ads->ShowVideoWithPosition(Pos.x, Pos.y);
  else
    ads->ShowVideoAd();
}

void VeltoAdsVideo::OpenURL() { Widgets::OpenStore(AdTypes::VIDEO, appURL, appName, creativeFile); }

void VeltoAdsVideo::Fields(engine::FieldVisitor& v) {
  v("AppName", AppName);
  v("appURL", appURL);
  v("appName", appName);
  v("creativeFile", creativeFile);
  v("VideoObject", VideoObject);
  v("withPosition", withPosition);
  v("Pos", Pos);
  v("_veltoAds", _veltoAds);
}
