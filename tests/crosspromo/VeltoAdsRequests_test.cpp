// Ad requests: the rotation over projects and over each project's files,
// the download cache and its week of freshness, completion counting, and
// the automatic show of the video format.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "crosspromo/VeltoAdsVideo.h"
#include "crosspromo/VeltoUtils.h"
#include "engine/net/WebRequest.h"
#include "engine/storage/Files.h"
#include "tests/crosspromo/VeltoAdsFixture.h"

namespace crosspromo_test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;
using VeltoInteractive::EnumName;
using VeltoInteractive::VeltoAds::VeltoUtils;

// A missing file reads as the text "<missing>", so a comparison fails with a readable message
// instead of the test touching an empty optional.
std::string ReadFile(const fs::path& file) { return engine::Files::ReadAll(file).value_or("<missing>"); }

// A file in the cache as if an earlier run had downloaded it.
bool Cache(const fs::path& file, const std::string& bytes) {
  // The project's folder does not exist until something has been saved for that project, so it is
  // made here before the file is written into it.
  fs::create_directories(file.parent_path());
  return engine::Files::ReplaceAtomically(file, bytes);
}

TEST(VeltoAdsFreshness, AFileIsFreshForLessThanAWeek) {
  EXPECT_TRUE(VeltoAds::IsFileFresh(0.0));
  EXPECT_TRUE(VeltoAds::IsFileFresh(167.9));
  EXPECT_FALSE(VeltoAds::IsFileFresh(168.0));
  EXPECT_FALSE(VeltoAds::IsFileFresh(500.0));
}

// Runs the same request against a cached file 100 and then 200 hours old, on either side of the
// 168 hour limit. Each case has a component of its own, so the ready flag and the rotation start
// afresh, while the server, the log and the cache folder are shared.
TEST_F(VeltoAdsTest, CachedIconIsUsedWhileFreshAndDownloadedAgainWhenOld) {
  struct Case {
    int hours;
    bool downloaded;
  };
  for (const Case c : {Case{100, false}, Case{200, true}}) {
    VeltoAds* component = NewComponent();
    Build(ProjectReply({12}), CreativeReply({{12, AdTypes::ICON, "12/icon.png"}}), component);
    // The file is written anew for each case, so its age comes from the component's clock alone,
    // which is set ahead by the case's hours below.
    ASSERT_TRUE(Cache(DataDir() / "12/icon.png", "cached"));
    server.AddFile("12/icon.png", "from the server");
    // The server's list of downloads grows over both cases, so the case looks at the difference
    // from here.
    const std::size_t before = server.Downloads().size();
    component->clock = [c] { return std::chrono::system_clock::now() + std::chrono::hours(c.hours); };

    component->RequestIconAd();
    // No frame has run since the request. A fresh file makes the format ready inside the call
    // itself, while an old one has to wait for the download and leaves it not ready.
    EXPECT_EQ(component->isIconAdReady, !c.downloaded) << c.hours << " hours";
    ASSERT_TRUE(StepUntil([&] { return component->isIconAdReady; })) << c.hours << " hours";
    EXPECT_EQ(server.Downloads().size() - before, c.downloaded ? 1u : 0u) << c.hours << " hours";
    EXPECT_EQ(ReadFile(DataDir() / "12/icon.png"), c.downloaded ? "from the server" : "cached");
    EXPECT_EQ(component->currentIcon, 0);
  }
  EXPECT_TRUE(log.Contains("RoroVazevizez: Ads download Complete."));
}

// An old file the server tagged is asked about with its tag: unchanged, it
// stays without a body coming and is fresh for another week, even for a
// later run; changed, it is replaced and its new tag kept. A fresh file is
// not asked about at all, and an untagged one is downloaded again.
TEST_F(VeltoAdsTest, AnOldTaggedFileIsRevalidatedInsteadOfDownloadedAgain) {
  Build(ProjectReply({12}), CreativeReply({{12, AdTypes::ICON, "12/icon.png"}}));
  server.AddFile("12/icon.png", "first", "\"tag-1\"");
  // Taken once, so that the steps lie exactly their hours apart however long the test itself runs.
  const auto now = std::chrono::system_clock::now();
  struct Step {
    const char* what;
    int hours;                // the clock, ahead of now
    std::string newFile;      // put on the server first; empty: unchanged
    const char* validator;    // the request's If-None-Match; nullptr: no request
    bool bodyCame;
    std::string cached;       // the cached file afterwards
  };
  // Age counts from the last download or confirmation, not from the first download. The file
  // confirmed at 200 is 100 hours old at 300 and so fresh, but 200 hours old at 400 and asked
  // about again; replaced at 400, it is old once more at 600. An empty validator means a request
  // went out without a tag, while nullptr means none went out.
  const std::vector<Step> steps = {
      {"first download", 0, "", "", true, "first"},
      {"fresh", 100, "", nullptr, false, "first"},
      {"old and unchanged", 200, "", "\"tag-1\"", false, "first"},
      {"fresh again", 300, "", nullptr, false, "first"},
      {"old and changed", 400, "second", "\"tag-1\"", true, "second"},
      {"old, with the new tag", 600, "", "\"tag-2\"", false, "second"},
  };
  for (const Step& step : steps) {
    // Just one step puts a new file on the server, so the second tag can be fixed here.
    if (!step.newFile.empty()) server.AddFile("12/icon.png", step.newFile, "\"tag-2\"");
    ads->clock = [now, hours = step.hours] { return now + std::chrono::hours(hours); };
    const std::size_t before = server.Validators().size();
    // Cleared so that the completion message looked for below can come only from this step.
    log.Clear();
    ads->RequestIconAd();
    // The component is the same in each step, and its flag may still be set from the step before;
    // the wait relies on the request clearing it.
    ASSERT_TRUE(StepUntil([&] { return ads->isIconAdReady; })) << step.what;
    const auto validators = server.Validators();
    // Comparing the whole tail of the list, and not just its last entry, also shows that the step
    // sent exactly one request.
    if (step.validator)
      EXPECT_THAT(std::vector(validators.begin() + static_cast<std::ptrdiff_t>(before), validators.end()),
                  ElementsAre(step.validator))
          << step.what;
    else
      EXPECT_EQ(validators.size(), before) << step.what;
    EXPECT_EQ(ReadFile(DataDir() / "12/icon.png"), step.cached) << step.what;
    // The completion message stands for a body that was received and saved; a file confirmed as
    // unchanged makes the format ready without it.
    EXPECT_EQ(log.Contains("RoroVazevizez: Ads download Complete."), step.bodyCame) << step.what;
  }
  // A later run knows the tag and when the file was last confirmed.
  VeltoAds* later = NewComponent();
  Build(ProjectReply({12}), CreativeReply({{12, AdTypes::ICON, "12/icon.png"}}), later);
  // The file was last confirmed at 600, so at 700 it is 100 hours old. The new component can know
  // this only from what the earlier one left on disk.
  later->clock = [now] { return now + std::chrono::hours(700); };
  const std::size_t before = server.Validators().size();
  later->RequestIconAd();
  // Checked without stepping a frame, since a fresh file needs no answer from the server.
  EXPECT_TRUE(later->isIconAdReady);
  EXPECT_EQ(server.Validators().size(), before);

  // Without a tag an old file is downloaded as before.
  server.AddFile("12/icon.png", "untagged");
  // At 800 the file is 200 hours past its last confirmation, so the stored second tag is sent. The
  // answer is a new body without a tag, and the old tag must be dropped with the old file.
  later->clock = [now] { return now + std::chrono::hours(800); };
  later->RequestIconAd();
  ASSERT_TRUE(StepUntil([&] { return later->isIconAdReady; }));
  // Another 200 hours on, the untagged file is old again, and with no tag to send the request goes
  // out without one. That gives the last two validators checked below.
  later->clock = [now] { return now + std::chrono::hours(1000); };
  later->RequestIconAd();
  ASSERT_TRUE(StepUntil([&] { return later->isIconAdReady; }));
  const auto validators = server.Validators();
  EXPECT_THAT(std::vector(validators.end() - 2, validators.end()), ElementsAre("\"tag-2\"", ""));
  EXPECT_EQ(ReadFile(DataDir() / "12/icon.png"), "untagged");
}

// A download the cache cannot take leaves the format not ready and the old
// entry as it was.
TEST_F(VeltoAdsTest, ADownloadThatCannotBeSavedIsNotCounted) {
  Build(ProjectReply({12}), CreativeReply({{12, AdTypes::ICON, "12/icon.png"}}));
  // A directory that is not empty stands where the file belongs, so the download itself succeeds
  // and the final rename over it fails.
  fs::create_directories(DataDir() / "12/icon.png/kept");  // nothing can be renamed over it
  server.AddFile("12/icon.png", "from the server");
  // At 200 hours whatever stands at the path is too old to be used, so the component has to try
  // the download.
  ads->clock = [] { return std::chrono::system_clock::now() + std::chrono::hours(200); };

  ads->RequestIconAd();
  ASSERT_TRUE(StepUntil([&] { return log.Contains("RoroVazevizez: Ads download could not be saved: "); }));
  // The extra frames give a late count or a late ready flag time to appear before the checks.
  Settle();
  EXPECT_FALSE(ads->isIconAdReady);
  EXPECT_EQ(ads->iconFilesCounter, 0);
  EXPECT_FALSE(log.Contains("RoroVazevizez: Ads download Complete."));
  EXPECT_TRUE(fs::is_directory(DataDir() / "12/icon.png/kept"));
}

// An interstitial video needs three files: the icon, a still image and the video. Two are put in
// the cache, so the third alone decides when the format is ready.
TEST_F(VeltoAdsTest, FormatBecomesReadyOnlyWhenAllItsFilesArePresent) {
  Build(ProjectReply({12}), CreativeReply({{12, AdTypes::ICON, "12/icon.png"},
                                           {12, AdTypes::INTERSTITIAL, "12/a.jpg"},
                                           {12, AdTypes::INTERSTITIALVIDEO, "12/trailer.mp4"}}));
  ASSERT_TRUE(Cache(DataDir() / "12/icon.png", "icon"));
  ASSERT_TRUE(Cache(DataDir() / "12/a.jpg", "image"));
  ads->RequestInterstitialVideoAd();
  EXPECT_FALSE(ads->isInterstitialVideoAdReady);
  EXPECT_EQ(ads->interstitialVideoFilesCounter, 2) << "the two cached files are counted at once";

  // The video is missing on the server: the format stays not ready.
  ASSERT_TRUE(StepUntil([&] { return log.Contains("RoroVazevizez: Ads download Failed."); }));
  Settle();
  EXPECT_FALSE(ads->isInterstitialVideoAdReady);
  EXPECT_EQ(ads->interstitialVideoFilesCounter, 2);
  // Only the file lacking in the cache was asked for; the two cached ones cost no request.
  EXPECT_THAT(server.Downloads(), ElementsAre("12/trailer.mp4"));

  // A second component repeats the request with the video now on the server. The icon and the
  // image are still cached, so its count goes from two to three.
  VeltoAds* second = NewComponent();
  Build(ProjectReply({12}),
        CreativeReply({{12, AdTypes::ICON, "12/icon.png"},
                       {12, AdTypes::INTERSTITIAL, "12/a.jpg"},
                       {12, AdTypes::INTERSTITIALVIDEO, "12/trailer.mp4"}}),
        second);
  server.AddFile("12/trailer.mp4", "video");
  second->RequestInterstitialVideoAd();
  ASSERT_TRUE(StepUntil([&] { return second->isInterstitialVideoAdReady; }));
  // The counter goes back to zero when the last file is in, so the next request counts from the
  // start.
  EXPECT_EQ(second->interstitialVideoFilesCounter, 0);
  EXPECT_EQ(ReadFile(DataDir() / "12/trailer.mp4"), "video");
}

// The demo's trailer is both a video and an interstitial video: one GET
// brings it for both.
TEST_F(VeltoAdsTest, AFileListedByTwoFormatsIsDownloadedOnceForBoth) {
  const std::vector<Creative> creatives = {{12, AdTypes::ICON, "12/icon.png"},
                                           {12, AdTypes::INTERSTITIAL, "12/still.jpg"},
                                           {12, AdTypes::VIDEO, "12/clip.mp4"},
                                           {12, AdTypes::INTERSTITIALVIDEO, "12/clip.mp4"}};
  Build(ProjectReply({12}), CreativeReply(creatives));
  // The files can be added after the catalogue is built because the fixture switches the formats
  // off, so nothing is requested during the build.
  for (const Creative& c : creatives) server.AddFile(c.link, "bytes of " + c.link);
  // This request needs the icon, the still and the clip, and the next one needs the clip alone.
  // Both are made before a frame runs, so the second finds the clip's download already under way
  // and joins it.
  ads->RequestInterstitialVideoAd();
  ads->RequestVideoAd();
  ASSERT_TRUE(StepUntil([&] { return ads->isInterstitialVideoAdReady && ads->isVideoAdReady; }));
  const auto downloads = server.Downloads();
  EXPECT_EQ(std::count(downloads.begin(), downloads.end(), "12/clip.mp4"), 1);
  // Four needs are met by three files, and the completion message is likewise logged once per
  // download and not once per format.
  EXPECT_EQ(downloads.size(), 3u);
  EXPECT_EQ(ReadFile(DataDir() / "12/clip.mp4"), "bytes of 12/clip.mp4");
  EXPECT_EQ(log.Count("RoroVazevizez: Ads download Complete."), 3);

  // A shared download that fails counts for neither; the next requests fetch it again.
  VeltoAds* again = NewComponent();
  Build(ProjectReply({12}),
        CreativeReply({{12, AdTypes::VIDEO, "12/gone.mp4"},
                       {12, AdTypes::INTERSTITIALVIDEO, "12/gone.mp4"},
                       {12, AdTypes::ICON, "12/icon.png"},
                       {12, AdTypes::INTERSTITIAL, "12/still.jpg"}}),
        again);
  // The icon and the still are cached from the first half, so the missing video is the one file
  // the two requests have to fetch.
  again->RequestVideoAd();
  again->RequestInterstitialVideoAd();
  ASSERT_TRUE(StepUntil([&] { return log.Contains("RoroVazevizez: Ads download Failed."); }));
  Settle();
  EXPECT_EQ(log.Count("RoroVazevizez: Ads download Failed."), 1) << "one GET, one failure";
  EXPECT_FALSE(again->isVideoAdReady);
  EXPECT_FALSE(again->isInterstitialVideoAdReady);
  server.AddFile("12/gone.mp4", "back");
  again->RequestVideoAd();
  ASSERT_TRUE(StepUntil([&] { return again->isVideoAdReady; }));
  const auto later = server.Downloads();
  // One GET for the shared failure and one for the retry: a failed download must not stay
  // registered as under way, or the retry would wait for it without end.
  EXPECT_EQ(std::count(later.begin(), later.end(), "12/gone.mp4"), 2);
}

// A trailer on a slow line takes longer than any total limit a text request
// has, and comes whole as long as its bytes keep coming.
TEST_F(VeltoAdsTest, ALargeVideoOnASlowLineComesWholeWhileItsBytesKeepComing) {
  // Half a second in total is what a text request gets here. The video takes more than twice that,
  // so it arrives only if this limit is not applied to it.
  engine::WebRequest::SetDefaultTimeouts({.connect = 5.0f, .total = 0.5f});
  // The stall limit restarts with the data: the server pauses 60 ms between pieces, far below half
  // a second, although the whole transfer lasts longer than that.
  ads->downloadStallSeconds = 0.5f;
  // 20,000,000 bytes in pieces of 1,048,576 make 20 pieces, and 20 pauses of 60 ms give the 1.2 s.
  const std::string trailer(20'000'000, 'v');
  server.AddFile("12/trailer.mp4", trailer);
  server.SetTrickle({.piece = 1u << 20, .pause = std::chrono::milliseconds(60)});  // about 1.2 s in all
  Build(ProjectReply({12}), CreativeReply({{12, AdTypes::VIDEO, "12/trailer.mp4"}}));
  const auto start = std::chrono::steady_clock::now();
  ads->RequestVideoAd();
  ASSERT_TRUE(StepUntil([&] { return ads->isVideoAdReady; }));
  // Proves that the server really was slow; a quick transfer would pass the other checks without
  // testing either limit.
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(fs::file_size(DataDir() / "12/trailer.mp4"), trailer.size());
}

// The cap is 8 MiB (8388608 bytes) for an icon and 64 MiB (67108864 bytes) for a video. A file of
// exactly the cap still comes, as the 8 MiB icon shows, and 9 MiB is too much for an icon but not
// for a video.
TEST_F(VeltoAdsTest, ACreativeDownloadFailsWhenItOutgrowsTheCapOfItsKindOrItsBytesStop) {
  struct Case {
    AdTypes type;
    std::size_t bytes;
    std::size_t silentAfter;
    const char* failure;  // nullptr: it comes
  };
  constexpr std::size_t MiB = 1u << 20;
  // More bytes than any file here has, so the server does not fall silent.
  constexpr std::size_t never = std::numeric_limits<std::size_t>::max();
  const Case cases[] = {
      {AdTypes::ICON, 9 * MiB, never, "Reply larger than 8388608 bytes"},
      {AdTypes::ICON, 8 * MiB, never, nullptr},
      {AdTypes::VIDEO, 9 * MiB, never, nullptr},
      {AdTypes::VIDEO, 65 * MiB, never, "Reply larger than 67108864 bytes"},
      {AdTypes::VIDEO, 2 * MiB, MiB, "No data received for 0.3 s"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case has its own file name, so none can be served from what an earlier case left in the
    // cache.
    const std::string link = "12/file" + std::to_string(++n) + (c.type == AdTypes::VIDEO ? ".mp4" : ".png");
    server.AddFile(link, std::string(c.bytes, 'x'));
    server.SetTrickle({.piece = MiB, .pause = std::chrono::milliseconds(1), .silentAfter = c.silentAfter});
    VeltoAds* component = NewComponent();
    component->downloadStallSeconds = 0.3f;
    Build(ProjectReply({12}), CreativeReply({{12, c.type, link}}), component);
    // The log is not cleared between cases, so the wait below looks for a failure beyond those
    // already counted. The three failure texts differ, so an earlier one cannot stand in for the
    // one expected.
    const int failed = log.Count("RoroVazevizez: Ads download Failed.");
    if (c.type == AdTypes::VIDEO)
      component->RequestVideoAd();
    else
      component->RequestIconAd();
    auto ready = [&] { return c.type == AdTypes::VIDEO ? component->isVideoAdReady : component->isIconAdReady; };
    if (!c.failure) {
      EXPECT_TRUE(StepUntil(ready)) << link;
      continue;
    }
    ASSERT_TRUE(StepUntil([&] { return log.Count("RoroVazevizez: Ads download Failed.") > failed; })) << link;
    EXPECT_TRUE(log.Contains(std::string("RoroVazevizez: Ads download Failed.") + c.failure)) << link;
    EXPECT_FALSE(ready()) << link;
    // A download cut off halfway leaves nothing under the final name, where a later request would
    // take it for a complete file.
    EXPECT_FALSE(fs::exists(DataDir() / link)) << link;
  }
}

// Each download may hold up to its cap in memory: a video waits for the
// images in flight, and no two videos come at once.
TEST_F(VeltoAdsTest, DownloadsRunAtOnceOnlyWhileTheirCapsFitTheBudget) {
  const std::vector<Creative> creatives = {{12, AdTypes::ICON, "12/icon.png"},
                                           {12, AdTypes::INTERSTITIAL, "12/still.jpg"},
                                           {12, AdTypes::VIDEO, "12/clip.mp4"},
                                           {12, AdTypes::INTERSTITIALVIDEO, "12/trailer.mp4"}};
  // The files are tiny, and all four would fit together if their real sizes counted. That the
  // videos still wait shows that each download is weighed by the cap of its kind.
  for (const Creative& c : creatives) server.AddFile(c.link, std::string(64 * 1024, 'x'));
  // Eight pieces with 5 ms pauses keep each transfer open for some 40 ms, long enough for
  // downloads running side by side to be seen as such.
  server.SetTrickle({.piece = 8 * 1024, .pause = std::chrono::milliseconds(5)});
  Build(ProjectReply({12}), CreativeReply(creatives));
  ads->RequestInterstitialAd();
  ads->RequestVideoAd();
  ads->RequestInterstitialVideoAd();
  ASSERT_TRUE(
      StepUntil([&] { return ads->isInterstitialAdReady && ads->isVideoAdReady && ads->isInterstitialVideoAdReady; }));
  EXPECT_EQ(server.MostAtOnce(), 2) << "the two images";
  const auto downloads = server.Downloads();
  ASSERT_EQ(downloads.size(), 4u);
  // The two images are in flight together and may reach the server in either order. The videos
  // come one after the other, in the order they were requested.
  EXPECT_THAT(std::vector(downloads.begin(), downloads.begin() + 2),
              UnorderedElementsAre("12/still.jpg", "12/icon.png"));
  EXPECT_THAT(std::vector(downloads.begin() + 2, downloads.end()), ElementsAre("12/clip.mp4", "12/trailer.mp4"));
}

TEST_F(VeltoAdsTest, AfterAFullPassTheListIsReshuffledWithTheNextSeed) {
  std::vector<Creative> creatives;
  for (int project : {12, 15, 17}) {
    const std::string p = std::to_string(project);
    creatives.push_back({project, AdTypes::ICON, p + "/icon.png"});
    creatives.push_back({project, AdTypes::INTERSTITIAL, p + "/a.jpg"});
    creatives.push_back({project, AdTypes::INTERSTITIAL, p + "/b.jpg"});
  }
  Build(ProjectReply({12, 15, 17}), CreativeReply(creatives));
  // Copied because the fourth request reorders the component's own list, and the expected order is
  // worked out from this one.
  const std::vector<std::int32_t> firstPass = ads->InterstitialAds;
  std::vector<int> served;
  for (int i = 0; i < 3; ++i) {
    // The rotation moves on when the request is made. No file was put on the server, so the
    // downloads cannot succeed, and the position advances all the same.
    ads->RequestInterstitialAd();
    EXPECT_EQ(ads->currentInterstitial, i);
    served.push_back(CurrentProject(ads->InterstitialAds, ads->currentInterstitial));
  }
  EXPECT_THAT(served, ::testing::UnorderedElementsAre(12, 15, 17));
  EXPECT_EQ(ads->seedValue, 6);

  // Three projects make a full pass, so the fourth request starts the next one: the seed goes from
  // 6 to 7, and the first pass's order, not the catalogue's, is shuffled with it.
  ads->RequestInterstitialAd();
  std::vector<std::int32_t> reshuffled = firstPass;
  VeltoUtils::Shuffle(reshuffled, 7);
  EXPECT_EQ(ads->seedValue, 7);
  EXPECT_EQ(ads->InterstitialAds, reshuffled);
  EXPECT_EQ(ads->currentInterstitial, 0);
  // The project at the new first position shows its second image.
  const auto& entry = ads->adData[static_cast<std::size_t>(reshuffled[0])];
  // Each project was served once in the first pass and used its image 0, so whichever comes first
  // now is at image 1.
  EXPECT_EQ(entry.interstitialFileCounter, 1);
}

TEST_F(VeltoAdsTest, FormatsShareTheImageSequenceOfAProject) {
  Build(ProjectReply({12}), CreativeReply({{12, AdTypes::ICON, "12/icon.png"},
                                           {12, AdTypes::INTERSTITIAL, "12/a.jpg"},
                                           {12, AdTypes::INTERSTITIAL, "12/b.jpg"},
                                           {12, AdTypes::INTERSTITIAL, "12/c.jpg"}}));
  for (const char* file : {"icon.png", "a.jpg", "b.jpg", "c.jpg"}) server.AddFile(std::string("12/") + file, file);
  std::vector<std::string> images;
  const auto image = [&] {
    const auto& e = ads->adData[0];
    // The counter is the index of the image the last request chose, so reading it straight after a
    // request tells which file that was.
    images.push_back((*e.interstitialFileLink)[static_cast<std::size_t>(e.interstitialFileCounter)]);
  };
  ads->RequestInterstitialAd();
  image();
  ads->RequestNativeAd();
  image();
  ads->RequestInterstitialAd();
  image();
  // The downloads must be over before the last request, which comes back to the first image and
  // should find it in the cache.
  ASSERT_TRUE(StepUntil([&] { return ads->isInterstitialAdReady && ads->isNativeAdReady; }));
  // The project has three images, so the index runs 0, 1, 2 and back to 0, whichever format asks.
  ads->RequestInterstitialAd();
  image();
  EXPECT_THAT(images, ElementsAre("12/a.jpg", "12/b.jpg", "12/c.jpg", "12/a.jpg"));
  EXPECT_TRUE(ads->isInterstitialAdReady) << "a and the icon are cached by now";
  EXPECT_THAT(server.Downloads(), Not(Contains("12/a.jpg").Times(2)));
}

// Project 12 has an icon and a video but no still image, which this format also needs, so each
// turn that falls on it goes to project 15 instead.
TEST_F(VeltoAdsTest, AProjectLackingAFileTheFormatNeedsIsPassedOver) {
  Build(ProjectReply({12, 15}), CreativeReply({{12, AdTypes::ICON, "12/icon.png"},
                                               {12, AdTypes::INTERSTITIALVIDEO, "12/trailer.mp4"},
                                               {15, AdTypes::ICON, "15/icon.png"},
                                               {15, AdTypes::INTERSTITIAL, "15/a.jpg"},
                                               {15, AdTypes::INTERSTITIALVIDEO, "15/trailer.mp4"}}));
  for (int i = 0; i < 3; ++i) {
    ads->RequestInterstitialVideoAd();
    EXPECT_EQ(CurrentProject(ads->InterstitialVideoAds, ads->currentInterstitialVideo), 15);
  }
  EXPECT_TRUE(log.Contains("RoroVazevizez: Project 12 has no file for the INTERSTITIALVIDEO ad, trying the next one."));
  // -1 means that no file has been chosen yet. Were the counter advanced for a skipped project,
  // its sequence would lose a file each time.
  EXPECT_EQ(ads->adData[0].interstitialVideoCounter, -1) << "the passed-over project's files do not advance";

  // With no project able to serve, one pass is made and the format stays not ready.
  VeltoAds* none = NewComponent();
  Build(ProjectReply({12}), CreativeReply({{12, AdTypes::INTERSTITIAL, "12/a.jpg"}}), none);
  log.Clear();
  none->RequestInterstitialAd();
  // The single project is looked at once and the search ends; going round until one fits would
  // hang here.
  EXPECT_EQ(log.Count("has no file for the INTERSTITIAL ad"), 1);
  Settle(10);
  EXPECT_FALSE(none->isInterstitialAdReady);
  // Project 15's downloads may still be arriving; none of project 12's ever does.
  EXPECT_THAT(server.Downloads(), Each(Not(StartsWith("12/"))));
}

TEST_F(VeltoAdsTest, FileLinksOutsideTheProjectsFolderAreRefused) {
  // In turn: an absolute path, a step up, a path that climbs out after a good start, another
  // project's folder, the folder itself with no file in it, and a path that does lead into the
  // folder but does not begin with the project's number.
  for (const std::string link : {"/tmp/icon.png", "../icon.png", "12/../13/icon.png", "13/icon.png", "12", "./12/x"}) {
    VeltoAds* component = NewComponent();
    Build(ProjectReply({12}), CreativeReply({{12, AdTypes::ICON, link}}), component);
    log.Clear();
    component->RequestIconAd();
    Settle(30);
    EXPECT_TRUE(log.Contains("RoroVazevizez: Ads download refused, the file would leave the project's folder: " + link))
        << link;
    EXPECT_FALSE(component->isIconAdReady) << link;
    EXPECT_EQ(component->iconFilesCounter, 0) << link;
  }
  // The refusal comes before the request, so not even a GET is sent for such a link.
  EXPECT_THAT(server.Downloads(), IsEmpty());
  // This is where "../icon.png" would have landed, one level above the data folder; the links
  // through 13 would have made the folder checked next.
  EXPECT_FALSE(fs::exists(folder.path() / "icon.png"));
  EXPECT_FALSE(fs::exists(DataDir() / "13"));
}

TEST_F(VeltoAdsTest, EveryEnabledFormatIsRequestedOnceTheCatalogueIsBuilt) {
  EnableFormats(true);
  // One format is left off to show that each switch is looked at separately; its position stays at
  // -1 because it was not requested.
  EMSettings::Instance().enableBannerAd = false;
  std::vector<Creative> creatives{{12, AdTypes::ICON, "12/icon.png"},
                                  {12, AdTypes::INTERSTITIAL, "12/a.jpg"},
                                  {12, AdTypes::VIDEO, "12/clip.mp4"},
                                  {12, AdTypes::INTERSTITIALVIDEO, "12/trailer.mp4"}};
  for (const Creative& c : creatives) server.AddFile(c.link, c.link);
  // The listeners are added before the build, since the requests start by themselves once the
  // catalogue is ready and an event could otherwise be missed.
  int videoReady = 0;
  VeltoAds::OnVideoAdReady().AddListener([&] { ++videoReady; });
  std::vector<AdTypes> ready;
  VeltoAds::OnAdReady().AddListener([&](AdTypes type) { ready.push_back(type); });
  Build(ProjectReply({12}), CreativeReply(creatives));
  ASSERT_TRUE(StepUntil([&] {
    return ads->isIconAdReady && ads->isInterstitialAdReady && ads->isInterstitialVideoAdReady && ads->isVideoAdReady &&
           ads->isNativeAdReady && ads->isNativeVideoAdReady;
  }));
  EXPECT_FALSE(ads->isBannerAdReady);
  EXPECT_EQ(ads->currentBanner, -1);
  EXPECT_EQ(videoReady, 1);
  // The files may arrive in any order, so the events are sorted by enum value before they are
  // compared.
  std::sort(ready.begin(), ready.end());
  EXPECT_THAT(ready, ElementsAre(AdTypes::ICON, AdTypes::INTERSTITIAL, AdTypes::NATIVE, AdTypes::VIDEO,
                                 AdTypes::INTERSTITIALVIDEO, AdTypes::NATIVEVIDEO))
      << "each format once, when its last file is in";
}

TEST_F(VeltoAdsTest, PromoTextIsOneOfTheProjectsSentences) {
  Build(ProjectReply({12, 15}, {{12, "Only this."}}),
        CreativeReply({{12, AdTypes::ICON, "12/icon.png"}, {15, AdTypes::ICON, "15/icon.png"}}));
  // The argument is an index into the catalogue, not a project number: 0 is project 12. The call
  // is repeated so that a choice varying between calls has a chance to show. Project 15 has no
  // promo text and gives an empty string.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ads->GetPromoText(0), "Only this.");
  EXPECT_EQ(ads->GetPromoText(1), "");
}

TEST_F(VeltoAdsTest, VideoNotReadyIsShownOnceReadyUnlessThePlayerLeavesTheMenu) {
  Build(ProjectReply({12}), CreativeReply({{12, AdTypes::VIDEO, "12/clip.mp4"}}));
  server.AddFile("12/clip.mp4", "video");
  auto* layout = engine::GameObject::Create("VideoAd");
  layout->AddComponent<VeltoAdsVideo>();
  // The layout serves as the template for shown ads, so it stays inactive itself, and it is kept
  // across loads because the test creates further scenes.
  layout->SetActive(false);
  engine::DontDestroyOnLoad(layout);
  ads->VideoAdPrefab = layout;
  // Switched on only after the build, which would otherwise have requested the video on its own
  // and left nothing to wait for.
  EMSettings::Instance().enableVideoAd = true;

  // Leaving for another scene cancels the pending show; the menu keeps it.
  for (const auto& [scene, kept] : {std::pair{"MainMenu", true}, std::pair{"GamePlay", false}}) {
    log.Clear();
    ads->ShowVideoAd();
    EXPECT_TRUE(log.Contains("RoroVazevizez: Video Ad not ready yet!"));
    // A second call while a show is pending must not add another listener, or one ready video
    // would be shown twice.
    ads->ShowVideoAd();
    EXPECT_EQ(VeltoAds::OnVideoAdReady().Count(), 1u) << "one pending show at a time";
    engine::SceneManager::CreateScene(scene);
    EXPECT_EQ(VeltoAds::OnVideoAdReady().Count(), kept ? 1u : 0u) << scene;
  }

  engine::SceneManager::CreateScene("MainMenu");
  std::vector<std::string> events;
  VeltoAds::OnAdReady().AddListener([&](AdTypes type) { events.push_back("ready " + EnumName(type)); });
  VeltoAds::OnAdDisplayed().AddListener([&](AdTypes type) { events.push_back("displayed " + EnumName(type)); });
  // The show becomes pending again, as the change to GamePlay had cancelled it. Of the two ready
  // events expected below, one belongs to the video shown and one to the next video, which the
  // show requests itself.
  ads->ShowVideoAd();
  ads->RequestVideoAd();
  ASSERT_TRUE(StepUntil([&] { return ads->videoPrefab.get() != nullptr; }));
  // The pending show runs first and reports the display before the next
  // video, already cached, is ready.
  EXPECT_THAT(events, ElementsAre("displayed VIDEO", "ready VIDEO", "ready VIDEO"));
  EXPECT_EQ(ads->videoPrefab->appName, "Game 12");
  EXPECT_EQ(ads->videoPrefab->appURL, "https://store.example/12");
  EXPECT_EQ(ads->videoPrefab->_veltoAds.get(), ads);
  EXPECT_FALSE(ads->videoPrefab->withPosition);
  // The pending show removes its listener when it runs; if it stayed, the next ready video would
  // play unasked.
  EXPECT_EQ(VeltoAds::OnVideoAdReady().Count(), 0u);
  EXPECT_TRUE(ads->isVideoAdReady) << "the next video was requested and is already cached";
}

// The menu and the level share one scene: hiding the menu's video when the
// player presses play cancels its pending show, so a video that becomes
// ready afterwards never plays over the level.
TEST_F(VeltoAdsTest, HidingTheVideoCancelsItsPendingShow) {
  Build(ProjectReply({12}), CreativeReply({{12, AdTypes::VIDEO, "12/clip.mp4"}}));
  server.AddFile("12/clip.mp4", "video");
  auto* layout = engine::GameObject::Create("VideoAd");
  layout->AddComponent<VeltoAdsVideo>();
  layout->SetActive(false);
  engine::DontDestroyOnLoad(layout);
  ads->VideoAdPrefab = layout;
  EMSettings::Instance().enableVideoAd = true;

  ads->ShowVideoAd();
  // Makes sure there is something to cancel, as the check after DestroyAd would otherwise pass for
  // no reason.
  ASSERT_EQ(VeltoAds::OnVideoAdReady().Count(), 1u);
  // No video is on screen yet, so the pending show is all this call has to take away.
  ads->DestroyAd(AdTypes::VIDEO);
  EXPECT_EQ(VeltoAds::OnVideoAdReady().Count(), 0u);
  // The video becomes ready as usual after the cancel; only the automatic show is gone.
  ads->RequestVideoAd();
  ASSERT_TRUE(StepUntil([&] { return ads->isVideoAdReady; }));
  Settle(10);
  EXPECT_EQ(ads->videoPrefab.get(), nullptr);
  // The layout carries this component too but is inactive, and the search leaves it out, so an
  // empty result means no ad was created.
  EXPECT_THAT(engine::FindObjectsOfType<VeltoAdsVideo>(), IsEmpty());
}

}  // namespace
}  // namespace crosspromo_test
