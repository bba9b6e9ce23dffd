/*
 * Plays promoted clips one after another in a block of a screen. BuildAd starts loading a clip and
 * subscribes to the outcome, OnVideoLoaded plays it and subscribes to its end, and OnVideoEnded
 * asks the VeltoAds object for the next ad, which fills this view again. The same player serves
 * each refill, so handlers are removed before they are added. A failed clip requests no successor.
 */
#include "crosspromo/VeltoAdsNativeVideo.h"

#include "crosspromo/VeltoAds.h"
#include "engine/core/Transform.h"

SR_COMPONENT(VeltoAdsNativeVideo);

namespace Widgets = VeltoInteractive::VeltoAds::Widgets;
using VeltoInteractive::Shared::AdTypes;

void VeltoAdsNativeVideo::Awake() {
  player = GetComponent<engine::VideoPlayer>();
  // Remembered because OnVideoFailed puts an icon in this widget; BuildAd sets the video texture
  // back on the next fill. This has to run before the first BuildAd.
  if (engine::RawImage* area = Components.AdImage.get()) videoTexture = area->texture;
}

void VeltoAdsNativeVideo::CreateAd(VeltoAds* veltoAds, const std::string& name, const std::string& promo,
                                   const std::string& videoURL, const std::string& url) {
  _veltoAds = veltoAds;
  // BuildAd takes the store address before the clip address, the reverse of the order in this
  // method and in CreateAdWithPosition. Both are strings, so the compiler would not notice a swap.
  BuildAd(name, promo, url, videoURL);
}

void VeltoAdsNativeVideo::CreateAdWithPosition(VeltoAds* veltoAds, float PosX, float PosY, const std::string& name,
                                               const std::string& promo, const std::string& videoURL,
                                               const std::string& url) {
  _veltoAds = veltoAds;
  BuildAd(name, promo, url, videoURL);
  NativeObject = GetComponent<engine::RectTransform>();
  transform()->SetPositionAndRotation({PosX, PosY, 0.0f}, engine::Quaternion::identity());
}

void VeltoAdsNativeVideo::BuildAd(const std::string& name, const std::string& promo, const std::string& url,
                                  const std::string& videoURL) {
  engine::SetActive(LoaderPanel, true);
  appURL = url;
  appName = name;
  Widgets::SetPicture(Components.AdImage, videoTexture.get());
  if (VeltoAds* ads = _veltoAds.get()) Widgets::SetPicture(Components.Icon, ads->nativeIcon.get());
  Widgets::SetText(Components.Name, name);
  Widgets::SetText(Components.PromoText, promo);
  if (engine::VideoPlayer* video = player.get()) {
    video->url = videoURL;
    video->Prepare();
    // A refill while the previous video still loads keeps one subscription.
    video->prepareCompleted.Remove(this, &VeltoAdsNativeVideo::OnVideoLoaded);
    video->prepareCompleted.Add(this, &VeltoAdsNativeVideo::OnVideoLoaded);
    video->errorReceived.Remove(this, &VeltoAdsNativeVideo::OnVideoFailed);
    video->errorReceived.Add(this, &VeltoAdsNativeVideo::OnVideoFailed);
  }
  SetAppRating();
  Widgets::Bind(Components.DownloadBtn, this, &VeltoAdsNativeVideo::OpenURL);
  // Analytics count native videos with the native ads.
  Widgets::ReportDisplayed(AdTypes::NATIVE, appName, creativeFile);
}

void VeltoAdsNativeVideo::SetAppRating() { Widgets::SetAppRating(Components); }

void VeltoAdsNativeVideo::OnVideoLoaded(engine::VideoPlayer* source) {
  engine::SetActive(LoaderPanel, false);
  source->Play();
  // A refill during playback leaves the earlier end handler subscribed. Without this removal one
  // clip's end could request two ads.
  source->loopPointReached.Remove(this, &VeltoAdsNativeVideo::OnVideoEnded);
  source->loopPointReached.Add(this, &VeltoAdsNativeVideo::OnVideoEnded);
  // Loading is settled, so both outcome handlers go; BuildAd adds them again for the next clip.
  source->prepareCompleted.Remove(this, &VeltoAdsNativeVideo::OnVideoLoaded);
  source->errorReceived.Remove(this, &VeltoAdsNativeVideo::OnVideoFailed);
}

void VeltoAdsNativeVideo::OnVideoEnded(engine::VideoPlayer* source) {
  // Removed before the next ad is requested, so nothing listens for an end while that clip loads.
  // OnVideoLoaded subscribes again.
  source->loopPointReached.Remove(this, &VeltoAdsNativeVideo::OnVideoEnded);
  if (VeltoAds* ads = _veltoAds.get()) ads->ShowNativeVideoAd();
}

void VeltoAdsNativeVideo::OnVideoFailed(engine::VideoPlayer* source, const std::string&) {
  source->prepareCompleted.Remove(this, &VeltoAdsNativeVideo::OnVideoLoaded);
  source->errorReceived.Remove(this, &VeltoAdsNativeVideo::OnVideoFailed);
  engine::SetActive(LoaderPanel, false);
  // The icon stays until some later refill, since nothing here asks for another video.
  if (VeltoAds* ads = _veltoAds.get()) Widgets::SetPicture(Components.AdImage, ads->nativeIcon.get());
}

void VeltoAdsNativeVideo::OpenURL() { Widgets::OpenStore(AdTypes::NATIVE, appURL, appName, creativeFile); }

void VeltoAdsNativeVideo::Fields(engine::FieldVisitor& v) {
  v("Components", Components);
  v("NativeObject", NativeObject);
  v("LoaderPanel", LoaderPanel);
  v("_veltoAds", _veltoAds);
  v("appURL", appURL);
  v("appName", appName);
  v("creativeFile", creativeFile);
}
