#pragma once
// The ad break: while a full-screen ad covers the game (the network's
// interstitial or rewarded video, the cross-promotion interstitial or
// interstitial video), game time stands still and the game is silent. When
// the last of them has closed or failed to show, or a scene change has left
// them behind, the time scale and the game's volume are again those the first
// one found, so a paused game stays paused and a dialogue keeps its own
// scale; a scale the game set meanwhile is the one it gets. The ads' own
// timers run on real time and are not held.
namespace VeltoInteractive::Shared {

class AdBreak {
 public:
  enum class Ad { Interstitial, RewardedVideo, CrossPromoInterstitial, CrossPromoInterstitialVideo };

  // The ad is up; one already up changes nothing.
  static void Begin(Ad ad);
  // The ad has closed or failed to show; one that is not up (or that a scene
  // change has already ended) changes nothing.
  static void End(Ad ad);
  static bool IsUp(Ad ad);
  static bool IsOn();
};

}  // namespace VeltoInteractive::Shared
