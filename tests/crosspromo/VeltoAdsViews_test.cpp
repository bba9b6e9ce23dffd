// The ad views on the game's own layouts: what each shows, the interstitial's
// close delay, the interstitial video's countdown, close and replay, chaining,
// taps that open the store once, and the reports to analytics.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "crosspromo/VeltoAdsBanner.h"
#include "crosspromo/VeltoAdsIcon.h"
#include "crosspromo/VeltoAdsInterstitial.h"
#include "crosspromo/VeltoAdsInterstitialVideo.h"
#include "crosspromo/VeltoAdsNative.h"
#include "crosspromo/VeltoAdsNativeVideo.h"
#include "crosspromo/VeltoAdsVideo.h"
#include "engine/core/Application.h"
#include "engine/core/Prefab.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/render/Picture.h"
#include "engine/render/Window.h"
#include "engine/services/Analytics.h"
#include "engine/services/Services.h"
#include "engine/storage/Files.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "mediation/DaroRorazarad.h"
#include "mediation/EM_Analytics.h"
#include "tests/crosspromo/VeltoAdsFixture.h"
#include "tests/support/RecordingOpener.h"

namespace crosspromo_test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

const fs::path kDemo = fs::path(SR_TEST_ASSETS_DIR) / "demo-catalogue";
// The clip's length is the base of the interstitial video's numbers below: the countdown texts,
// the fill of the close ring and the moment the replay button appears.
const fs::path kClip124 = fs::path(SR_TEST_SOURCE_DIR) / "tests/crosspromo/fixtures/clip-12.4s.mp4";

std::string Read(const fs::path& file) { return *engine::Files::ReadAll(file); }

// A press released over the button, as the UI delivers it.
void Click(engine::Button* button) {
  // A failed ASSERT leaves this helper but not the calling test, which then goes on without the
  // click having been delivered.
  ASSERT_TRUE(button);
  ASSERT_TRUE(button->gameObject()->activeInHierarchy());
  ASSERT_TRUE(button->IsInteractable());
  button->OnPointerClick();
}

// Null counts as not active, so a view or widget that is gone gives false. The check covers the
// parents too: a widget under an inactive panel is not active.
bool Active(const engine::Component* c) { return c && c->gameObject()->activeInHierarchy(); }
bool Active(const engine::Ref<engine::GameObject>& o) { return o && o->activeInHierarchy(); }

// The game's layouts, a mediation wrapper with its analytics bridge, and a
// URL opener that records.
class VeltoAdsViewsTest : public VeltoAdsTest {
 protected:
  VeltoAdsViewsTest() {
    // Install returns a reference to the fake, and the fixture keeps a plain pointer to it for
    // reading the recorded events; the fixture does not delete it.
    analytics = &engine::services::Install<engine::services::FakeAnalytics>();
    engine::Application::SetUrlOpener(std::make_unique<sr_test::RecordingOpener>(opened));
    // The wrapper and its analytics bridge sit on the same game object as ads. Tests read
    // canShowAd from this wrapper to see whether closing an interstitial restarted the gap.
    wrapper = ads->gameObject()->AddComponent<DaroRorazarad>();
    wrapper->_Analytics = ads->gameObject()->AddComponent<VeltoInteractive::DaroRorazarad::EM_Analytics>();
    wrapper->canShowAd = true;  // the gap since start-up has passed
  }

  // Two sibling games with the demo icons and pictures; both use `clip` for
  // their interstitial and native videos and `video` for the video format.
  void BuildTwoGames(const std::string& clip, const std::string& video) {
    for (int project : {2, 4}) {
      const std::string p = std::to_string(project);
      server.AddFile(p + "/icon.png", Read(kDemo / p / "icon.png"));
      server.AddFile(p + "/full-1.jpg", Read(kDemo / p / "full-1.jpg"));
      server.AddFile(p + "/clip.mp4", clip);
      server.AddFile(p + "/trailer.mp4", video);
    }
    // Banner, native and native video get no creatives of their own. The reports checked below
    // show what they use: the banner icon.png, native full-1.jpg and native video clip.mp4. The
    // video format alone has trailer.mp4.
    std::vector<Creative> creatives;
    for (int project : {2, 4}) {
      const std::string p = std::to_string(project);
      creatives.push_back({project, AdTypes::ICON, p + "/icon.png"});
      creatives.push_back({project, AdTypes::INTERSTITIAL, p + "/full-1.jpg"});
      creatives.push_back({project, AdTypes::INTERSTITIALVIDEO, p + "/clip.mp4"});
      creatives.push_back({project, AdTypes::VIDEO, p + "/trailer.mp4"});
    }
    Build(ProjectReply({2, 4}, {{2, "Tumble on."}, {4, "Blast the bricks."}}), CreativeReply(creatives));
  }
  // By default the interstitial and native videos run 12.4 seconds, while the video format gets
  // the demo catalogue's 3-second clip.
  void BuildTwoGames() { BuildTwoGames(Read(kClip124), Read(kDemo / "2/clip.mp4")); }

  // What differs between the formats when one is prepared. The members point at the live settings
  // and flags, so reading through ready gives the present value each time, as the waiting loops
  // need.
  struct Format {
    bool* on;
    void (VeltoAds::*request)();
    bool* ready;
  };
  // Maps a format to its switch, its request method and its ready flag, so that Prepare and the
  // tests that loop over formats need no branches of their own. The flags belong to ads, so a
  // result must not be used after ads is gone.
  Format FormatOf(AdTypes type) {
    auto& s = EMSettings::Instance();
    switch (type) {
      case AdTypes::ICON:
        return {&s.enableIconAd, &VeltoAds::RequestIconAd, &ads->isIconAdReady};
      case AdTypes::BANNER:
        return {&s.enableBannerAd, &VeltoAds::RequestBanneAd, &ads->isBannerAdReady};
      case AdTypes::INTERSTITIAL:
        return {&s.enableInterstitialAd, &VeltoAds::RequestInterstitialAd, &ads->isInterstitialAdReady};
      case AdTypes::INTERSTITIALVIDEO:
        return {&s.enableIntersitialVideoAd, &VeltoAds::RequestInterstitialVideoAd,
                &ads->isInterstitialVideoAdReady};
      case AdTypes::VIDEO:
        return {&s.enableVideoAd, &VeltoAds::RequestVideoAd, &ads->isVideoAdReady};
      case AdTypes::NATIVE:
        return {&s.enableNativeAd, &VeltoAds::RequestNativeAd, &ads->isNativeAdReady};
      case AdTypes::NATIVEVIDEO:
        return {&s.enableNativeVideoAd, &VeltoAds::RequestNativeVideoAd, &ads->isNativeVideoAdReady};
      // The one format with no cross-promotion entry. It leaves the switch and reaches the failure
      // below, while the other cases return from inside.
      case AdTypes::REWARDED:
        break;
    }
    ADD_FAILURE() << "no such cross-promotion format";
    return {};
  }

  // Switches the format on and waits for its first ad.
  void Prepare(AdTypes type) {
    // Sets the switch first, then sends the request, then runs frames until the flag goes up. If
    // it never does, the format's name is printed and only this helper is left, not the test.
    Format format = FormatOf(type);
    *format.on = true;
    std::invoke(format.request, ads);
    ASSERT_TRUE(StepUntil([&] { return *format.ready; })) << VeltoInteractive::EnumName(type);
  }

  // Runs frames for that much game time.
  // Real seconds: game time stands still under the full-screen ads.
  void RunFor(float seconds) {
    // The loop stops at the first frame at or past the end, so a run may last up to one frame too
    // long. Checks around a deadline therefore keep a margin, such as 2.9 and 3.1 seconds around
    // 3.
    const float end = engine::Time::unscaledTime() + seconds;
    while (engine::Time::unscaledTime() < end) rt.Step();
  }

  // Keeps the recorded order, so index 1 of the "Displayed" events is the second show. The part
  // may stand anywhere in the event text.
  std::vector<std::string> Events(const std::string& part) const {
    std::vector<std::string> found;
    for (const std::string& e : analytics->events)
      if (e.find(part) != std::string::npos) found.push_back(e);
    return found;
  }

  engine::services::FakeAnalytics* analytics = nullptr;
  // Filled by the recording opener with the addresses that taps open, in order. It builds up over
  // a whole test unless the test clears it.
  std::vector<std::string> opened;
  DaroRorazarad* wrapper = nullptr;
};

TEST_F(VeltoAdsViewsTest, EveryLayoutLoadsWithItsViewAndWidgetsInBothOrientations) {
  using Check = std::function<std::vector<bool>(engine::GameObject*)>;
  // Gives one flag for each widget instead of a single result, so the printed list tells which one
  // is not wired: a false in third place means the icon.
  auto common = [](const VeltoInteractive::VeltoAds::VeltoAdData& c) {
    return std::vector<bool>{bool(c.Name),          bool(c.PromoText),      bool(c.Icon),
                             bool(c.RateStarsFill), bool(c.RateStarsValue), bool(c.DownloadBtn)};
  };
  // Appends a view's own flags after the common ones, so the first six places mean the same for
  // each view that uses both helpers.
  auto with = [](std::vector<bool> a, std::vector<bool> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The table holds pointers to the fields of ads, not copies of the layouts. CacheAdPrefabs fills
  // those fields again for the second orientation, and the same table then reads the new layouts.
  const std::pair<engine::Ref<engine::GameObject>*, Check> layouts[] = {
      {&ads->IconAdPrefab,
       [](engine::GameObject* o) {
         auto* v = o->GetComponent<VeltoAdsIcon>();
         if (!v) return std::vector<bool>{false};
         // The icon view is checked by hand because its list has no promo text, which common would
         // ask for. It also pins the 12 seconds after which the icon moves on to the next ad.
         const auto& c = v->Components;
         return std::vector<bool>{bool(c.Name), bool(c.Icon), bool(c.RateStarsFill), bool(c.RateStarsValue),
                                  bool(c.DownloadBtn), v->IconTime == 12.0f};
       }},
      {&ads->BannerAdPrefab,
       [&](engine::GameObject* o) {
         auto* v = o->GetComponent<VeltoAdsBanner>();
         return v ? common(v->Components) : std::vector<bool>{false};
       }},
      {&ads->InterstitialAdPrefab,
       [&](engine::GameObject* o) {
         auto* v = o->GetComponent<VeltoAdsInterstitial>();
         if (!v) return std::vector<bool>{false};
         return with(common(v->Components),
                     {bool(v->Components.AdImage), bool(v->Components.AdBG), bool(v->Components.CloseBtn),
                      bool(v->Components.CloseFill)});
       }},
      {&ads->InterstitialVideoAdPrefab,
       [&](engine::GameObject* o) {
         auto* v = o->GetComponent<VeltoAdsInterstitialVideo>();
         if (!v) return std::vector<bool>{false};
         // Null when the picture widget is not wired, so the last check below gives false instead
         // of reading through a null pointer. That check wants the player to draw into the very
         // texture the widget shows; otherwise the video would play unseen.
         auto* shown = v->Components.AdImage ? v->Components.AdImage->texture.get() : nullptr;
         return with(common(v->Components),
                     {bool(v->Components.AdImage), bool(v->Components.AdBG), bool(v->Components.CloseBtn),
                      bool(v->Components.CloseFill), bool(v->LoaderPanel), bool(v->ReplayButton),
                      bool(v->VideoTimer), bool(v->player),
                      v->player && shown && v->player->targetTexture.get() == shown});
       }},
      {&ads->NativeAdPrefab,
       [&](engine::GameObject* o) {
         auto* v = o->GetComponent<VeltoAdsNative>();
         return v ? with(common(v->Components), {bool(v->Components.AdImage)}) : std::vector<bool>{false};
       }},
      {&ads->NativeVideoAdPrefab,
       [&](engine::GameObject* o) {
         auto* v = o->GetComponent<VeltoAdsNativeVideo>();
         if (!v) return std::vector<bool>{false};
         // As for the interstitial video, the texture on the widget must be the one the player
         // draws into, and a missing widget gives false.
         auto* shown = v->Components.AdImage ? v->Components.AdImage->texture.get() : nullptr;
         return with(common(v->Components), {bool(v->Components.AdImage), bool(v->LoaderPanel), bool(v->player),
                                             v->player && shown && v->player->targetTexture.get() == shown});
       }},
      {&ads->VideoAdPrefab,
       [](engine::GameObject* o) {
         auto* v = o->GetComponent<VeltoAdsVideo>();
         if (!v) return std::vector<bool>{false};
         // This view has no reference of its own to the picture or the button in the checks here,
         // so both are looked up among the children.
         auto* raw = o->GetComponentInChildren<engine::RawImage>();
         return std::vector<bool>{bool(v->AppName), bool(v->player), bool(o->GetComponentInChildren<engine::Button>()),
                                  raw && v->player && raw->texture.get() == v->player->targetTexture.get()};
       }},
  };
  for (auto orientation : {engine::ScreenOrientation::LandscapeLeft, engine::ScreenOrientation::Portrait}) {
    // Set before CacheAdPrefabs, which loads the layouts for the orientation of the moment.
    engine::Screen::SetOrientation(orientation);
    log.Clear();
    ads->CacheAdPrefabs();
    for (const auto& [layout, check] : layouts) {
      ASSERT_TRUE(*layout) << static_cast<int>(orientation);
      engine::GameObject* view = engine::Instantiate(layout->get());
      const std::vector<bool> wired = check(view);
      // An EXPECT, so one badly wired layout does not keep the others from being checked. The
      // missing layout above is an ASSERT because there would be nothing to instantiate.
      EXPECT_TRUE(std::all_of(wired.begin(), wired.end(), [](bool b) { return b; }))
          << view->name() << " in orientation " << static_cast<int>(orientation)
          << ": " << ::testing::PrintToString(wired);
      engine::Destroy(view);
    }
    EXPECT_FALSE(log.Contains(engine::LogLevel::Error, "")) << "orientation " << static_cast<int>(orientation);
    rt.Step();
  }
}

TEST_F(VeltoAdsViewsTest, InterstitialShowsItsGameAndOpensItsCloseButtonAfterThreeRealSeconds) {
  BuildTwoGames();
  Prepare(AdTypes::INTERSTITIAL);
  // Read before the show, which requests the next interstitial and so may move the index on.
  const int project = CurrentProject(ads->InterstitialAds, ads->currentInterstitial);
  // A button of the game that the full-screen ad covers while it is open.
  auto* game = engine::GameObject::Create("Game");
  game->AddComponent<engine::Canvas>();
  auto* under = engine::GameObject::Create("MenuButton");
  under->transform()->SetParent(game->transform());
  under->AddComponent<engine::RectTransform>()->anchoredPosition = {300, -200};
  under->AddComponent<engine::Image>();
  under->AddComponent<engine::Button>();
  // The button must work before the ad opens; otherwise the failed press under the ad would prove
  // nothing.
  ASSERT_TRUE(engine::UI::Press("MenuButton"));
  ads->ShowInterstitialAd();
  // The raw pointer, and the reference c taken from it, are good only while the ad is open. After
  // the close button is clicked the test goes back to the Ref in ads.
  VeltoAdsInterstitial* view = ads->interstitialAdPrefab.get();
  ASSERT_TRUE(view);
  EXPECT_FALSE(engine::UI::Press("MenuButton")) << "presses beside the ad's picture do not reach the game";
  const auto& c = view->Components;
  EXPECT_EQ(c.Name->text, "Game " + std::to_string(project));
  EXPECT_EQ(c.PromoText->text, project == 2 ? "Tumble on." : "Blast the bricks.");
  EXPECT_EQ(c.Icon->texture.get(), ads->interstitialIcon.get());
  EXPECT_EQ(c.AdImage->texture.get(), ads->interstitialAdImage.get());
  EXPECT_EQ(c.AdBG->texture.get(), ads->interstitialAdImage.get());
  // The rating figures are checked by form and range, not by exact value: a number with one
  // decimal and a K in brackets, such as (12.3K), and a star fill from 0.85 to 0.95.
  EXPECT_THAT(c.RateStarsValue->text, MatchesRegex("\\([0-9]+\\.[0-9]K\\)"));
  EXPECT_GE(c.RateStarsFill->fillAmount, 0.85f);
  EXPECT_LE(c.RateStarsFill->fillAmount, 0.95f);
  const std::string p = std::to_string(project);
  // ElementsAre also demands that nothing else was reported: one show gives one event. For project
  // 2 it ends in "Game 2 [2/full-1.jpg]".
  EXPECT_THAT(Events("Displayed"),
              ElementsAre("Design VeltoAds:Displayed:Google:INTERSTITIAL:Game " + p + " [" + p + "/full-1.jpg]"));

  // Game time stands still under the ad, which counts its close delay on real time.
  EXPECT_EQ(engine::Time::timeScale(), 0.0f);
  RunFor(1.0f);
  // One of three seconds has passed, so the ring is a third full. The tolerance of 0.02 is worth
  // 0.06 seconds of the delay.
  EXPECT_NEAR(c.CloseFill->fillAmount, 1.0f / 3.0f, 0.02f);
  EXPECT_FALSE(c.CloseBtn->IsInteractable());
  // This brings the total to 2.9 seconds, just short of the delay, and the next run to 3.1, just
  // past it.
  RunFor(1.9f);
  EXPECT_FALSE(c.CloseBtn->IsInteractable());
  RunFor(0.2f);
  EXPECT_TRUE(c.CloseBtn->IsInteractable());
  EXPECT_FLOAT_EQ(c.CloseFill->fillAmount, 1.0f);
  // The timer stops at 3 although about 3.1 seconds have passed, so the fill ends at exactly 1 and
  // does not run over.
  EXPECT_FLOAT_EQ(view->Timer, 3.0f);

  Click(c.DownloadBtn.get());
  EXPECT_THAT(opened, ElementsAre("https://store.example/" + std::to_string(project)));
  EXPECT_THAT(Events("Clicked"),
              ElementsAre("Design VeltoAds:Clicked:Google:INTERSTITIAL:Game " + p + " [" + p + "/full-1.jpg]"));
  EXPECT_TRUE(ads->interstitialAdPrefab) << "the interstitial stays open after a tap";

  Click(c.CloseBtn.get());
  // The view is checked for removal a frame after the click.
  rt.Step();
  EXPECT_FALSE(ads->interstitialAdPrefab);
  EXPECT_EQ(engine::Time::timeScale(), 1.0f) << "the game goes on";
  EXPECT_TRUE(engine::UI::Press("MenuButton"));
  EXPECT_FALSE(ads->interstitialIcon);
  EXPECT_FALSE(ads->interstitialAdImage);
  EXPECT_FALSE(wrapper->canShowAd) << "closing restarts the gap between interstitials";
  // The next interstitial was requested when the first was shown. Waiting until it is ready leaves
  // the gap as the one thing that can stop the show below.
  ASSERT_TRUE(StepUntil([&] { return ads->isInterstitialAdReady; }));
  log.Clear();
  ads->ShowInterstitialAd();
  EXPECT_TRUE(log.Contains("RoroVazevizez: Cannot show interstitial before 30 seconds !"));
  EXPECT_FALSE(ads->interstitialAdPrefab);
}

TEST_F(VeltoAdsViewsTest, InterstitialVideoOfTwelvePointFourSecondsCountsDownClosesAfterFiveAndReplays) {
  BuildTwoGames();
  Prepare(AdTypes::INTERSTITIALVIDEO);
  ads->ShowInterstitialVideoAd();
  VeltoAdsInterstitialVideo* view = ads->interstitialVideoAdPrefab.get();
  ASSERT_TRUE(view);
  const auto& c = view->Components;
  // Kept for the whole test: the widgets must show this texture while the video plays, drop it for
  // the still picture at the end, and take it up again on replay.
  engine::Texture* videoTexture = view->InterstitialVideoTex.get();
  ASSERT_TRUE(videoTexture);
  EXPECT_EQ(videoTexture, view->player->targetTexture.get());
  EXPECT_TRUE(Active(view->LoaderPanel));
  EXPECT_FALSE(Active(view->ReplayButton));
  EXPECT_FALSE(Active(c.CloseBtn.get()));
  // The close delay has not begun while the loader is up; -1 marks that.
  EXPECT_EQ(view->CloseTimer, -1.0f);
  const std::string p = view->appURL.substr(view->appURL.rfind('/') + 1);
  EXPECT_THAT(Events("Displayed"),
              ElementsAre("Design VeltoAds:Displayed:Google:INTERSTITIALVIDEO:Game " + p + " [" + p + "/clip.mp4]"));

  // The loader goes away when the video starts, so the clock is read right after this wait, and
  // the later times count from the start of play and not from the show.
  ASSERT_TRUE(StepUntil([&] { return !Active(view->LoaderPanel); }));
  EXPECT_EQ(engine::Time::timeScale(), 0.0f) << "game time stands still; the ad runs on real time";
  const float started = engine::Time::unscaledTime();
  EXPECT_NEAR(view->videoMaxTimer, 12.4, 0.01);
  // One frame lets the view write the countdown text; with 12.4 seconds left it reads 12.
  rt.Step();
  EXPECT_EQ(view->VideoTimer->text, "12");
  EXPECT_EQ(c.AdImage->texture.get(), videoTexture);

  // 4.9 seconds is just under the five-second close delay; the next 0.2 take it to 5.1, and the
  // button appears.
  RunFor(4.9f);
  EXPECT_FALSE(Active(c.CloseBtn.get()));
  RunFor(0.2f);
  EXPECT_TRUE(Active(c.CloseBtn.get()));
  EXPECT_TRUE(c.CloseBtn->IsInteractable());
  // 12.4 - 5.1 leaves 7.3 seconds, shown as 7.
  EXPECT_EQ(view->VideoTimer->text, "7");
  // The ring here stands for the time left in the video, 7.3 / 12.4 or about 0.59, so it empties.
  // In the picture interstitial it fills up instead.
  EXPECT_NEAR(c.CloseFill->fillAmount, 7.3f / 12.4f, 0.02f);

  ASSERT_TRUE(StepUntil([&] { return Active(view->ReplayButton); }));
  // Measured from the start of play, so the replay button must come at the clip's real end, within
  // 0.05 seconds.
  EXPECT_NEAR(engine::Time::unscaledTime() - started, 12.4f, 0.05f);
  EXPECT_EQ(c.AdImage->texture.get(), ads->interstitialAdImage.get()) << "the still image after the video";
  EXPECT_EQ(c.AdBG->texture.get(), ads->interstitialAdImage.get());
  EXPECT_FALSE(Active(view->VideoTimer.get()));
  // The close button that came up after five seconds must survive the change to the still picture,
  // or the player could not leave the ended ad.
  EXPECT_TRUE(Active(c.CloseBtn.get()));

  // Replay has to undo the end state: the video texture goes back on both widgets, the replay
  // button hides and the countdown shows again. These are checked at once, before a frame has run.
  Click(view->ReplayButton->GetComponent<engine::Button>());
  EXPECT_EQ(c.AdImage->texture.get(), videoTexture);
  EXPECT_EQ(c.AdBG->texture.get(), videoTexture);
  EXPECT_FALSE(Active(view->ReplayButton));
  EXPECT_TRUE(Active(view->VideoTimer.get()));
  rt.Step();
  rt.Step();
  EXPECT_EQ(view->VideoTimer->text, "12");
  // A little more than the clip's 12.4 seconds, so the second run must have reached its end, which
  // proves that the end is handled again after a replay.
  RunFor(12.5f);
  EXPECT_TRUE(Active(view->ReplayButton)) << "the replayed video ends again";

  Click(c.CloseBtn.get());
  rt.Step();
  EXPECT_FALSE(ads->interstitialVideoAdPrefab);
  EXPECT_FALSE(ads->interstitialAdImage);
  EXPECT_FALSE(wrapper->canShowAd);
  EXPECT_EQ(engine::Time::timeScale(), 1.0f);
}

TEST_F(VeltoAdsViewsTest, VideosThatCannotBePlayedShowTheirStillPictureAndTheCloseButton) {
  // The files download like others, so both formats do become ready; the bad bytes matter only
  // when the views try to play them.
  BuildTwoGames("not a video", Read(kDemo / "2/clip.mp4"));
  Prepare(AdTypes::INTERSTITIALVIDEO);
  Prepare(AdTypes::NATIVEVIDEO);
  ads->ShowInterstitialVideoAd();
  ads->ShowNativeVideoAd();
  VeltoAdsInterstitialVideo* interstitial = ads->interstitialVideoAdPrefab.get();
  VeltoAdsNativeVideo* native = ads->nativeVideoAdPrefab.get();
  ASSERT_TRUE(interstitial && native);
  // Gives both players time to find out that they cannot play the file.
  Settle(5);

  EXPECT_FALSE(Active(interstitial->LoaderPanel));
  // The close button does not depend on a video that plays: without one there is no countdown to
  // wait for, and the player must still get out.
  EXPECT_TRUE(Active(interstitial->Components.CloseBtn.get()));
  EXPECT_TRUE(interstitial->Components.CloseBtn->IsInteractable());
  EXPECT_EQ(interstitial->Components.AdImage->texture.get(), ads->interstitialAdImage.get());
  EXPECT_FALSE(Active(native->LoaderPanel));
  // The fallbacks differ: the interstitial video shows its full picture, the native video shows
  // the game's icon.
  EXPECT_EQ(native->Components.AdImage->texture.get(), ads->nativeIcon.get());

  Click(interstitial->Components.CloseBtn.get());
  rt.Step();
  EXPECT_FALSE(ads->interstitialVideoAdPrefab);
}

TEST_F(VeltoAdsViewsTest, RefilledViewsOpenTheStoreOnceAndReportOneTapOfTheirType) {
  BuildTwoGames();
  // What each format reports shows and taps under: the creative file it shows.
  struct Case {
    // The format to prepare and the name it is reported under are kept apart because they can
    // differ: native video is reported as NATIVE.
    AdTypes format;
    const char* reported;
    const char* creative;
    // Functions, because the view does not exist when the table is built. They look it up in ads
    // when called, so after the second show they give the view as it then is.
    std::function<void()> show;
    std::function<engine::Button*()> download;
    std::function<std::string()> appURL;
  };
  const Case cases[] = {
      {AdTypes::ICON, "ICON", "icon.png", [&] { ads->ShowIconAd(); },
       [&] { return ads->iconAdPrefab->Components.DownloadBtn.get(); }, [&] { return ads->iconAdPrefab->appURL; }},
      {AdTypes::BANNER, "BANNER", "icon.png", [&] { ads->ShowBannerAd(); },
       [&] { return ads->bannerAdPrefab->Components.DownloadBtn.get(); }, [&] { return ads->bannerAdPrefab->appURL; }},
      {AdTypes::NATIVE, "NATIVE", "full-1.jpg", [&] { ads->ShowNativeAd(); },
       [&] { return ads->nativeAdPrefab->Components.DownloadBtn.get(); }, [&] { return ads->nativeAdPrefab->appURL; }},
      {AdTypes::NATIVEVIDEO, "NATIVE", "clip.mp4", [&] { ads->ShowNativeVideoAd(); },
       [&] { return ads->nativeVideoAdPrefab->Components.DownloadBtn.get(); },
       [&] { return ads->nativeVideoAdPrefab->appURL; }},
      {AdTypes::VIDEO, "VIDEO", "trailer.mp4", [&] { ads->ShowVideoAd(); },
       [&] { return ads->videoPrefab->gameObject()->GetComponentInChildren<engine::Button>(); },
       [&] { return ads->videoPrefab->appURL; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(VeltoInteractive::EnumName(c.format));
    // The fixture gathers events and opened addresses over the whole test, so both are emptied to
    // make the counts below belong to this format alone.
    analytics->events.clear();
    opened.clear();
    Prepare(c.format);
    c.show();
    // The first show has already requested the next ad. Only when that one is ready can the second
    // show refill the view.
    ASSERT_TRUE(StepUntil([&] { return *FormatOf(c.format).ready; }));
    c.show();
    // Read after the second show, so it is the address of the ad now on screen.
    const std::string second = c.appURL();
    EXPECT_EQ(second, "https://store.example/" + second.substr(second.rfind('/') + 1));
    // The view has been filled twice by now. If each filling added its own tap handler, this one
    // click would open two addresses; the list must hold exactly the second ad's.
    Click(c.download());
    EXPECT_THAT(opened, ElementsAre(second));
    const std::string project = second.substr(second.rfind('/') + 1);
    const std::string shown = " [" + project + "/" + c.creative + "]";
    // An ASSERT, because the next check reads index 1, which needs two events.
    ASSERT_EQ(Events("Displayed").size(), 2u);
    EXPECT_THAT(Events("Displayed")[1], ::testing::EndsWith(":Game " + project + shown));
    // For native video with project 4 this is "Design VeltoAds:Clicked:Google:NATIVE:Game 4
    // [4/clip.mp4]": the name is shared with the native format, and the file tells the two apart.
    EXPECT_THAT(Events("Clicked"),
                ElementsAre("Design VeltoAds:Clicked:Google:" + std::string(c.reported) + ":Game " + project + shown));
    EXPECT_THAT(Events("NATIVEVIDEO"), ::testing::IsEmpty());
  }
}

TEST_F(VeltoAdsViewsTest, IconAndVideoViewsChainTheNextPreparedAdInPlace) {
  // Both kinds of video use the 3-second clip here, since the default 12.4 seconds would keep the
  // native video from ending within the first run.
  BuildTwoGames(Read(kDemo / "2/clip.mp4"), Read(kDemo / "2/clip.mp4"));
  Prepare(AdTypes::ICON);
  Prepare(AdTypes::VIDEO);
  Prepare(AdTypes::NATIVEVIDEO);
  ads->ShowIconAd();
  ads->ShowVideoAd();
  ads->ShowNativeVideoAd();
  engine::Ref<VeltoAdsIcon> icon = ads->iconAdPrefab;
  engine::Ref<VeltoAdsVideo> video = ads->videoPrefab;
  engine::Ref<VeltoAdsNativeVideo> native = ads->nativeVideoAdPrefab;
  ASSERT_TRUE(icon && video && native);
  // Copies, because the same view objects get the next game's name written into them.
  const std::string firstIcon = icon->appName, firstVideo = video->appName, firstNative = native->appName;
  EXPECT_EQ(video->AppName->text, firstVideo);

  // The 3-second clips end and the next games follow; the icon changes after 12 s.
  RunFor(4.0f);
  // Four seconds is past the end of one 3-second clip but short of two. That matters with only two
  // games: a second change would bring the first name back.
  EXPECT_NE(video->appName, firstVideo);
  EXPECT_EQ(video->AppName->text, video->appName);
  EXPECT_NE(native->appName, firstNative);
  EXPECT_EQ(icon->appName, firstIcon);
  // The total is now 12.1 seconds, just past the icon's 12, so it has changed once and shows the
  // other game.
  RunFor(8.1f);
  EXPECT_NE(icon->appName, firstIcon);
  EXPECT_EQ(icon->Components.Name->text, icon->appName);
  // The objects are the same as before the change, so the next ad was filled into the open view
  // and no new one was made.
  EXPECT_EQ(ads->iconAdPrefab.get(), icon.get());
  EXPECT_EQ(ads->videoPrefab.get(), video.get());
  EXPECT_EQ(ads->nativeVideoAdPrefab.get(), native.get());
  EXPECT_EQ(engine::FindObjectsOfType<VeltoAdsVideo>().size(), 1u);
}


namespace pictures {

float Distance(engine::Color a, engine::Color b) {
  // The differences of the three channels are added up, so the result runs from 0 to 3 for
  // channels between 0 and 1. Alpha is left out.
  return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
}

// The mean colour of a small square in the middle of the widget, as drawn.
engine::Color Drawn(const engine::Picture& p, const engine::Component* widget) {
  const engine::Rect r = widget->GetComponent<engine::RectTransform>()->screenRect();
  // The square reaches 6 pixels to each side of the centre, 13 by 13 or 169 pixels. Taking the
  // mean evens out small differences from scaling the picture.
  const int cx = static_cast<int>(r.x + r.width / 2), cy = static_cast<int>(r.y + r.height / 2);
  engine::Color sum{0, 0, 0, 0};
  int n = 0;
  for (int y = cy - 6; y <= cy + 6; ++y)
    for (int x = cx - 6; x <= cx + 6; ++x, ++n) {
      const engine::Color c = p.GetPixel(x, y);
      sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b, 1};
    }
  return {sum.r / n, sum.g / n, sum.b / n, 1};
}

// The mean colour of the same square of the texture the widget shows.
engine::Color Shown(const engine::Component* widget, const engine::Texture* t) {
  const engine::Rect r = widget->GetComponent<engine::RectTransform>()->screenRect();
  // Turns the 6 screen pixels into texture pixels, so both means cover the same part of the
  // picture. A texture 512 wide on a widget 128 wide gives 24. A small one, 32 wide on 400, would
  // give 0 and is raised to 1, so there are still three samples across.
  const int rx = std::max(1, static_cast<int>(6 * t->width() / r.width));
  const int ry = std::max(1, static_cast<int>(6 * t->height() / r.height));
  const auto px = t->pixels();
  float sr = 0, sg = 0, sb = 0;
  int n = 0;
  // The square lies around the middle of the texture, so it covers nearly the same pixels whether
  // rows are stored from the top or from the bottom.
  for (int y = t->height() / 2 - ry; y <= t->height() / 2 + ry; ++y)
    for (int x = t->width() / 2 - rx; x <= t->width() / 2 + rx; ++x, ++n) {
      // Four bytes a pixel, row after row. The cast comes before the multiplication so that it is
      // done in size_t and not in int. Dividing by 255 then brings the bytes to the 0 to 1 range
      // of the drawn colours.
      const std::size_t i = (static_cast<std::size_t>(y) * t->width() + x) * 4;
      sr += px[i] / 255.0f;
      sg += px[i + 1] / 255.0f;
      sb += px[i + 2] / 255.0f;
    }
  return {sr / n, sg / n, sb / n, 1};
}

// The widget shows the texture where it is drawn.
float Mismatch(const engine::Picture& p, const engine::RawImage* widget, const engine::Texture* t) {
  // Near 0 when the widget shows the texture. It also rises if something else is drawn over the
  // widget's middle.
  return Distance(Drawn(p, widget), Shown(widget, t));
}

}  // namespace pictures

// The formats drawn offscreen as a player sees them, landscape and portrait.
// With SR_AD_PICTURES set the pictures are kept in that folder.
TEST_F(VeltoAdsViewsTest, AdsAreDrawnWithTheirPicturesAndButtonsInBothOrientations) {
  using namespace pictures;
  const char* keep = std::getenv("SR_AD_PICTURES");
  // A variable that is set but empty counts as not set, and the pictures then go to the test's own
  // folder.
  const fs::path out = keep && *keep ? fs::path(keep) : folder.path() / "pictures";
  fs::create_directories(out);
  BuildTwoGames();
  for (AdTypes f : {AdTypes::ICON, AdTypes::BANNER, AdTypes::INTERSTITIAL, AdTypes::INTERSTITIALVIDEO, AdTypes::VIDEO,
                    AdTypes::NATIVE, AdTypes::NATIVEVIDEO})
    Prepare(f);
  const engine::Color green{0x22 / 255.0f, 0xb3 / 255.0f, 0x5e / 255.0f, 1};

  for (bool portrait : {false, true}) {
    const std::string name = portrait ? "Portrait" : "Landscape";
    // A fresh window for each orientation, with width and height swapped. It is opened before the
    // layouts are cached, so that they are loaded for its shape.
    auto window = engine::Window::Open({.width = portrait ? 720 : 1280, .height = portrait ? 1280 : 720,
                                        .offscreen = true});
    // The skip leaves the whole test, not just this round of the loop.
    if (!window) GTEST_SKIP() << "no offscreen drawing on this machine";
    ads->CacheAdPrefabs();
    // Saves what the window shows under a name such as "Portrait-Menu.png" and returns the same
    // pixels, so the checks judge exactly the picture that was kept.
    auto snap = [&](const std::string& what) {
      engine::Picture p = window->ReadPixels();
      EXPECT_TRUE(engine::WritePng(p, out / (name + "-" + what + ".png")));
      return p;
    };

    // The menu's formats together.
    ads->ShowIconAd();
    ads->ShowBannerAd();
    ads->ShowVideoAd();
    // Frames must run before the picture is taken, so that the new views are laid out and drawn.
    RunFor(1.0f);
    engine::Picture menu = snap("Menu");
    EXPECT_LT(Mismatch(menu, ads->iconAdPrefab->Components.Icon.get(), ads->icon.get()), 0.1f)
        << name << ": the icon card shows the game's icon";
    const engine::Rect install = ads->bannerAdPrefab->Components.DownloadBtn->GetComponent<engine::RectTransform>()
                                     ->screenRect();
    // A single pixel, four in from the origin of the button's rectangle on both axes, has to be
    // green. The limit of 0.05 covers the three channels together, about 13 steps of 255 in all.
    EXPECT_LT(Distance(menu.GetPixel(static_cast<int>(install.x + 4), static_cast<int>(install.y + 4)), green), 0.05f)
        << name << ": the banner's install button";
    // The views are taken away so that they do not lie over the next pictures. It also matters for
    // the second round: a view left open would be reused and keep its landscape layout.
    ads->DestroyAd(AdTypes::ICON);
    ads->DestroyAd(AdTypes::BANNER);
    ads->DestroyAd(AdTypes::VIDEO);

    ads->ShowNativeAd();
    RunFor(0.5f);
    engine::Picture native = snap("Native");
    EXPECT_LT(Mismatch(native, ads->nativeAdPrefab->Components.AdImage.get(), ads->nativeAdImage.get()), 0.1f)
        << name << ": the native card shows the game's picture";
    ads->DestroyAd(AdTypes::NATIVE);
    ads->ShowNativeVideoAd();
    RunFor(1.0f);
    // Saved but not compared with a texture, as the video's frame keeps changing.
    snap("NativeVideo");
    ads->DestroyAd(AdTypes::NATIVEVIDEO);

    // The second round needs this, because closing the interstitial video at the end of the first
    // one cleared the flag.
    wrapper->canShowAd = true;
    ads->ShowInterstitialAd();
    // Longer than the three-second close delay, so that Click below finds the close button ready
    // to be pressed.
    RunFor(3.2f);
    engine::Picture interstitial = snap("Interstitial");
    VeltoAdsInterstitial* shown = ads->interstitialAdPrefab.get();
    ASSERT_TRUE(shown);
    EXPECT_LT(Mismatch(interstitial, shown->Components.AdImage.get(), ads->interstitialAdImage.get()), 0.1f)
        << name << ": the interstitial shows the game's picture";
    Click(shown->Components.CloseBtn.get());
    rt.Step();

    // Closing the picture interstitial just above restarted the gap, which would hold back the
    // video as well.
    wrapper->canShowAd = true;
    ASSERT_TRUE(StepUntil([&] { return ads->isInterstitialVideoAdReady; }));
    ads->ShowInterstitialVideoAd();
    // Six seconds lies past the five-second close delay and well inside the 12.4-second clip, so
    // the picture has both the countdown and the close button.
    RunFor(6.0f);
    snap("InterstitialVideo");
    // 13 seconds in all, beyond the clip's end, so this picture has the still image and the replay
    // button.
    RunFor(7.0f);
    snap("InterstitialVideoEnded");
    Click(ads->interstitialVideoAdPrefab->Components.CloseBtn.get());
    rt.Step();
    // The next round shows these formats without waiting, so their following ads must be ready
    // before it starts. The interstitial video is not listed because it has its own wait above.
    ASSERT_TRUE(StepUntil([&] { return ads->isInterstitialAdReady && ads->isIconAdReady && ads->isBannerAdReady &&
                                       ads->isVideoAdReady && ads->isNativeAdReady && ads->isNativeVideoAdReady; }));
  }
}

}  // namespace
}  // namespace crosspromo_test
