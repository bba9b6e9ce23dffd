/*
 * Runs a full-screen video ad, driven by the player's events and by Update. CreateAd shows the
 * loader and starts preparing the clip; OnVideoLoaded or OnVideoFailed then leads to playback or
 * to the still image, and either one drops both loading handlers. Two clocks run from the start of
 * playback: CloseTimer counts up to the close button, while videoTimer counts down for the label
 * and the fill. Awake has to run before CreateAd, because it finds the player that CreateAd uses.
 */
#include "crosspromo/VeltoAdsInterstitialVideo.h"

#include <algorithm>
#include <cmath>

#include "crosspromo/VeltoAds.h"
#include "engine/core/Time.h"
#include "shared/AdBreak.h"

SR_COMPONENT(VeltoAdsInterstitialVideo);

namespace Widgets = VeltoInteractive::VeltoAds::Widgets;
using VeltoInteractive::Shared::AdBreak;
using VeltoInteractive::Shared::AdTypes;

VeltoAdsInterstitialVideo::VeltoAdsInterstitialVideo() {
  // CreateAd binds only the download and close buttons, so replay is offered by name for the
  // layout to call.
  DeclareMethod("ReplayVideo", [this] { ReplayVideo(); });
}

void VeltoAdsInterstitialVideo::Awake() {
  player = GetComponent<engine::VideoPlayer>();
  // Keeps the clip in step with Update, which also takes unscaled time off videoTimer.
  if (engine::VideoPlayer* video = player.get()) video->timeUpdateMode = engine::VideoTimeUpdateMode::UnscaledGameTime;
}

void VeltoAdsInterstitialVideo::CreateAd(const std::string& name, const std::string& promo, const std::string& url,
                                         const std::string& clipURL, VeltoAds* veltoAds) {
  _veltoAds = veltoAds;
  // Saved before ShowStill can put the still image in this widget, so that ReplayVideo can bring
  // the video picture back.
  if (engine::RawImage* image = Components.AdImage.get()) InterstitialVideoTex = image->texture;
  engine::SetActive(LoaderPanel, true);
  engine::SetActive(ReplayButton, false);
  appURL = url;
  appName = name;
  Widgets::SetPicture(Components.Icon, veltoAds->interstitialIcon.get());
  // Stopped keeps Update from counting toward the close button while the clip loads. StartTimers
  // begins the count by setting 0.
  CloseTimer = Stopped;
  if (engine::VideoPlayer* video = player.get()) {
    video->url = clipURL;
    video->Prepare();
    video->prepareCompleted.Add(this, &VeltoAdsInterstitialVideo::OnVideoLoaded);
    // Without this the player would be left behind a full-screen ad with no way out.
    video->errorReceived.Add(this, &VeltoAdsInterstitialVideo::OnVideoFailed);
  }
  Widgets::SetText(Components.Name, name);
  Widgets::SetText(Components.PromoText, promo);
  if (engine::Button* close = Components.CloseBtn.get()) close->gameObject()->SetActive(false);
  SetAppRating();
  Widgets::Bind(Components.DownloadBtn, this, &VeltoAdsInterstitialVideo::OpenURL);
  Widgets::Bind(Components.CloseBtn, this, &VeltoAdsInterstitialVideo::CloseInterstitial);
  Widgets::ReportDisplayed(AdTypes::INTERSTITIALVIDEO, appName, creativeFile);
  AdBreak::Begin(AdBreak::Ad::CrossPromoInterstitialVideo);
}

// However the view goes (its close button, a DestroyAd, its scene), the ad is over.
void VeltoAdsInterstitialVideo::OnDestroy() { AdBreak::End(AdBreak::Ad::CrossPromoInterstitialVideo); }

void VeltoAdsInterstitialVideo::SetAppRating() { Widgets::SetAppRating(Components); }

void VeltoAdsInterstitialVideo::StartTimers() {
  CloseTimer = 0.0f;
  // Both start at the clip's length, so the fill begins full. The length is read here, after
  // preparation, and not in CreateAd. Without a player both are 0 and Update skips the countdown.
  videoTimer = videoMaxTimer = player ? player->length() : 0.0;
}

void VeltoAdsInterstitialVideo::OnVideoLoaded(engine::VideoPlayer* source) {
  engine::SetActive(LoaderPanel, false);
  source->Play();
  engine::SetActive(ReplayButton, false);
  // Subscribed for one playthrough: OnVideoEnded removes the handler and ReplayVideo adds it
  // again, so handlers do not pile up over replays.
  source->loopPointReached.Add(this, &VeltoAdsInterstitialVideo::OnVideoEnded);
  StartTimers();
  source->prepareCompleted.Remove(this, &VeltoAdsInterstitialVideo::OnVideoLoaded);
  source->errorReceived.Remove(this, &VeltoAdsInterstitialVideo::OnVideoFailed);
}

void VeltoAdsInterstitialVideo::OnVideoEnded(engine::VideoPlayer* source) {
  source->loopPointReached.Remove(this, &VeltoAdsInterstitialVideo::OnVideoEnded);
  if (engine::Text* label = VideoTimer.get()) label->gameObject()->SetActive(false);
  ShowStill();
  engine::SetActive(ReplayButton, true);
}

void VeltoAdsInterstitialVideo::OnVideoFailed(engine::VideoPlayer* source, const std::string&) {
  source->prepareCompleted.Remove(this, &VeltoAdsInterstitialVideo::OnVideoLoaded);
  source->errorReceived.Remove(this, &VeltoAdsInterstitialVideo::OnVideoFailed);
  engine::SetActive(LoaderPanel, false);
  if (engine::Text* label = VideoTimer.get()) label->gameObject()->SetActive(false);
  ShowStill();
  // CloseTimer is still Stopped after a failed load, so Update would not bring the button up; it
  // has to be shown here. The replay button stays hidden, as CreateAd left it.
  ShowCloseButton();
}

void VeltoAdsInterstitialVideo::ReplayVideo() {
  engine::VideoPlayer* video = player.get();
  if (!video) return;
  video->Stop();
  video->Play();
  // Restores the full countdown and also sets CloseTimer back to 0. A close button that is already
  // visible is not hidden again, so it stays usable during the replay.
  StartTimers();
  engine::SetActive(ReplayButton, false);
  if (engine::Text* label = VideoTimer.get()) label->gameObject()->SetActive(true);
  Widgets::SetPicture(Components.AdBG, InterstitialVideoTex.get());
  Widgets::SetPicture(Components.AdImage, InterstitialVideoTex.get());
  video->loopPointReached.Add(this, &VeltoAdsInterstitialVideo::OnVideoEnded);
}

void VeltoAdsInterstitialVideo::ShowStill() {
  engine::Texture* still = _veltoAds ? _veltoAds->interstitialAdImage.get() : nullptr;
  Widgets::SetPicture(Components.AdBG, still);
  Widgets::SetPicture(Components.AdImage, still);
}

void VeltoAdsInterstitialVideo::ShowCloseButton() {
  if (engine::Button* close = Components.CloseBtn.get()) {
    close->gameObject()->SetActive(true);
    close->interactable = true;
  }
}

void VeltoAdsInterstitialVideo::Update() {
  // The exact float comparison works because Stopped is assigned and never computed, and a running
  // count starts at 0 and only rises.
  if (CloseTimer != Stopped) {
    if (CloseTimer < CloseDelay) {
      CloseTimer += engine::Time::unscaledDeltaTime();
    } else {
      CloseTimer = CloseDelay;
      ShowCloseButton();
    }
  }
  if (videoTimer > 0) {
    videoTimer -= engine::Time::unscaledDeltaTime();
    // The fill empties as the clip plays: with 5 seconds left of 20 it is 5 / 20 = 0.25. The
    // divisor is not zero here, since StartTimers gives both values the same length and this
    // branch needs a positive videoTimer.
    Widgets::SetFill(Components.CloseFill, static_cast<float>(videoTimer / videoMaxTimer));
    // The last step can take videoTimer below zero, hence the clamp. The label rounds to the
    // nearest second, so 4.6 shows 5 and 0.4 shows 0.
    Widgets::SetText(VideoTimer, std::to_string(std::lround(std::max(videoTimer, 0.0))));
  } else {
    videoTimer = 0;
  }
}

void VeltoAdsInterstitialVideo::OpenURL() {
  Widgets::OpenStore(AdTypes::INTERSTITIALVIDEO, appURL, appName, creativeFile);
}

void VeltoAdsInterstitialVideo::CloseInterstitial() {
  if (DaroRorazarad* wrapper = DaroRorazarad::Instance()) wrapper->ResetAdTimer();
  // Done before DestroyAd, which removes this view and with it the way to the player.
  if (engine::VideoPlayer* video = player.get())
    if (engine::RenderTexture* target = video->targetTexture.get()) target->Release();
  if (VeltoAds* ads = _veltoAds.get()) ads->DestroyAd(AdTypes::INTERSTITIALVIDEO);
}

void VeltoAdsInterstitialVideo::Fields(engine::FieldVisitor& v) {
  v("Components", Components);
  v("LoaderPanel", LoaderPanel);
  v("ReplayButton", ReplayButton);
  v("VideoTimer", VideoTimer);
  v("_veltoAds", _veltoAds);
  v("InterstitialVideoTex", InterstitialVideoTex);
  v("CloseTimer", CloseTimer);
  v("videoTimer", videoTimer);
  v("videoMaxTimer", videoMaxTimer);
  v("videoURL", videoURL);
  v("appURL", appURL);
  v("appName", appName);
  v("creativeFile", creativeFile);
}
