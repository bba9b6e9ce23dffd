#pragma once
// The full-screen video ad view. While the video loads a loader shows; once it
// plays, a countdown and a progress fill follow it and the close button
// appears after five seconds; at the end the still image and a replay button
// take the video's place. A video that cannot be played shows the still image
// and the close button at once. The video and its timers run on real time,
// since game time stands still under the ad.
#include <string>

#include "crosspromo/VeltoAdsWidgets.h"
#include "engine/core/Behaviour.h"
#include "engine/media/VideoPlayer.h"

class VeltoAds;

class VeltoAdsInterstitialVideo : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
  VeltoAdsInterstitialVideo();

  static constexpr float CloseDelay = 5.0f;
  static constexpr float Stopped = -1.0f;

  VeltoInteractive::VeltoAds::VeltoAdData Components;
  engine::Ref<engine::GameObject> LoaderPanel;
  engine::Ref<engine::GameObject> ReplayButton;
  engine::Ref<engine::Text> VideoTimer;  // whole seconds of video left
  engine::Ref<VeltoAds> _veltoAds;
  engine::Ref<engine::VideoPlayer> player;
  engine::Ref<engine::Texture> InterstitialVideoTex;  // the player's render target, as AdImage shows it
  float CloseTimer = Stopped;
  double videoTimer = 0;     // seconds of video left
  double videoMaxTimer = 0;  // the video's length
  std::string videoURL;
  std::string appURL;
  std::string appName;
  // The catalogue's link of the file the view shows, set before it is filled.
  std::string creativeFile;

  void Awake() override;
  void CreateAd(const std::string& name, const std::string& promo, const std::string& url, const std::string& clipURL,
                VeltoAds* veltoAds);
  void SetAppRating();
  void OnVideoLoaded(engine::VideoPlayer* source);
  void OnVideoEnded(engine::VideoPlayer* source);
  void OnVideoFailed(engine::VideoPlayer* source, const std::string& error);
  void ReplayVideo();
  void OpenURL();
  // Restarts the wrapper's gap between interstitials, releases the video's
  // render target and removes the view.
  void CloseInterstitial();

  void Update() override;
  void OnDestroy() override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  void ShowStill();
  void ShowCloseButton();
  void StartTimers();
};
