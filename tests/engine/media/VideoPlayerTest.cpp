// The video player: preparing, playing on the game clock, the end of the
// video, replaying and looping, failures that are reported and never leave
// the player preparing, and frames drawn into the target texture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/media/VideoDecoder.h"
#include "engine/media/VideoPlayer.h"
#include "tests/engine/media/MediaTest.h"

namespace {

using namespace engine;
using mediatest::Dominant;
using mediatest::Fixture;

// Adds a log of notifications to the media fixture. Tests that run several cases clear events
// between them, since the log is shared by all players of one test.
class VideoPlayerTest : public mediatest::MediaTest {
 protected:
  // A player whose notifications are written down as "prepared@3", "end@64",
  // "error@2" (the frame they came in).
  VideoPlayer* NewPlayer(const std::string& url, RenderTexture* target = nullptr) {
    auto* p = GameObject::Create("Video")->AddComponent<VideoPlayer>();
    p->url = url;
    // Null makes the player headless: it keeps time and reports as usual but draws nowhere.
    p->targetTexture = target;
    p->prepareCompleted.AddListener([this](VideoPlayer*) { Note("prepared"); });
    p->loopPointReached.AddListener([this](VideoPlayer*) { Note("end"); });
    p->errorReceived.AddListener([this](VideoPlayer*, const std::string& message) {
      Note("error");
      lastError = message;
    });
    return p;
  }
  void Note(const std::string& what) { events.push_back(what + "@" + std::to_string(Time::frameCount())); }
  // The "@" is part of the prefix, so a name counts only when it matches whole.
  int Count(const std::string& what) const {
    int n = 0;
    for (auto& e : events) n += e.starts_with(what + "@");
    return n;
  }

  std::vector<std::string> events;
  std::string lastError;
};

TEST_F(VideoPlayerTest, PreparingReportsInTheNextFrameWithTheLengthAndFirstFrame) {
  for (const char* clip : {"red-blue.mp4", "red-blue.webm"}) {
    SCOPED_TRACE(clip);
    events.clear();
    RenderTexture* target = RenderTexture::New(16, 8);
    VideoPlayer* p = NewPlayer(Fixture(clip).string(), target);
    p->Prepare();
    // Prepare only notes the request; the answer comes with the next step. Until then length is 0
    // and frame is -1, which tells "no video" from frame 0.
    EXPECT_TRUE(events.empty());  // subscribers added right after Prepare still hear it
    EXPECT_FALSE(p->isPrepared());
    EXPECT_EQ(p->length(), 0);
    EXPECT_EQ(p->frame(), -1);

    runtime.Step();
    int frame = Time::frameCount();
    EXPECT_EQ(events, (std::vector<std::string>{"prepared@" + std::to_string(frame)}));
    EXPECT_TRUE(p->isPrepared());
    EXPECT_FALSE(p->isPlaying());
    EXPECT_NEAR(p->length(), 1.0, 0.01);
    EXPECT_EQ(p->time(), 0);
    EXPECT_EQ(p->frame(), 0);
    ASSERT_TRUE(target->IsCreated());
    // The clip is red in its first part and blue in its last, so the colour in the middle of the
    // target tells which part was drawn.
    EXPECT_EQ(Dominant(*target, 8, 4), 'r');

    // Prepared and not playing: nothing moves, and asking again is answered again.
    runtime.Run(30);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(p->time(), 0);
    // A second Prepare on a prepared video keeps it prepared and its time at 0, yet still sends
    // one more notification in the next step, so a caller waiting for the answer is not left
    // hanging.
    p->Prepare();
    EXPECT_TRUE(p->isPrepared());
    runtime.Step();
    EXPECT_EQ(Count("prepared"), 2);
    EXPECT_EQ(p->time(), 0);
    runtime.Run(10);
    EXPECT_EQ(Count("prepared"), 2);
  }
}

TEST_F(VideoPlayerTest, PlaysOnTheScaledGameClockToTheEndThenAgainFromTheStart) {
  const struct {
    float timeScale;
    bool target;
  } cases[] = {{1.0f, true}, {1.0f, false}, {0.5f, true}, {0.5f, false}};
  // Each scale runs with and without a target, because the clock must not depend on whether frames
  // are drawn.
  for (const auto& c : cases) {
    SCOPED_TRACE("time scale " + std::to_string(c.timeScale) + (c.target ? ", drawing" : ", headless"));
    events.clear();
    Time::SetTimeScale(c.timeScale);
    RenderTexture* target = c.target ? RenderTexture::New(16, 8) : nullptr;
    VideoPlayer* p = NewPlayer(Fixture("red-blue.mp4").string(), target);
    p->Play();  // not prepared: prepares, then plays
    runtime.Step();
    ASSERT_EQ(Count("prepared"), 1);
    EXPECT_TRUE(p->isPlaying());
    // The step that prepares does not advance the video, so counting starts with the step after
    // it.
    EXPECT_EQ(p->time(), 0);

    // The clock the views count down with, frame by frame.
    double played = 0;
    int frames = 0;
    // The limit of 1000 frames ends the loop if the end is never reported.
    while (Count("end") == 0 && frames < 1000) {
      runtime.Step();
      ++frames;
      played += Time::deltaTime();
      // Compared only before the end, since time stops at length while played can run past it.
      if (played < p->length()) {
        ASSERT_NEAR(p->time(), played, 1e-9);
        ASSERT_TRUE(p->isPlaying());
      }
    }
    EXPECT_GE(played, p->length());
    // Taking off the last frame's delta must land before the end, so the notification came neither
    // early nor a frame late.
    EXPECT_LT(played - Time::deltaTime(), p->length());  // the first frame at or past the end
    // At 60 frames a second a clip of about 1 s takes 1 / (1 / 60) = 60 frames, and at half speed
    // 1 / (0.5 / 60) = 120. One frame either way allows for rounding.
    EXPECT_NEAR(frames, std::ceil(p->length() / (c.timeScale / 60.0)), 1);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_EQ(p->time(), p->length());
    if (target) {
      EXPECT_EQ(Dominant(*target, 8, 4), 'b');  // the last frame stays
    }

    runtime.Run(10);
    // Standing at the end does not report it again.
    EXPECT_EQ(Count("end"), 1);

    p->Play();
    EXPECT_TRUE(p->isPlaying());
    // Play from the end rewinds at once, before a frame runs, and the step after it advances by
    // one delta.
    EXPECT_EQ(p->time(), 0);
    runtime.Step();
    EXPECT_NEAR(p->time(), Time::deltaTime(), 1e-9);
    if (target) {
      EXPECT_EQ(Dominant(*target, 8, 4), 'r');
    }
    // Replaying uses the video already open, so no second notification comes.
    EXPECT_EQ(Count("prepared"), 1);
    // Taken away so that this player does not live on into the next case, which shares the same
    // log.
    Destroy(p->gameObject());
    runtime.Step();
  }
  Time::SetTimeScale(1);
}

// A player on real time plays on while game time stands still.
TEST_F(VideoPlayerTest, OnUnscaledTimeItPlaysWhileGameTimeStandsStill) {
  VideoPlayer* p = NewPlayer(Fixture("red-blue.mp4").string());
  p->timeUpdateMode = VideoTimeUpdateMode::UnscaledGameTime;
  p->Play();
  runtime.Step();
  ASSERT_TRUE(p->isPlaying());
  // Set after the preparing step. Game time is now frozen, so the progress below can only come
  // from unscaled time: 30 frames of 1/60 s make 0.5 s.
  Time::SetTimeScale(0);
  runtime.Run(30);
  EXPECT_NEAR(p->time(), 0.5, 1e-6);
  Time::SetTimeScale(1);
}

TEST_F(VideoPlayerTest, PauseKeepsThePositionAndStopGoesBackToTheStart) {
  VideoPlayer* p = NewPlayer(Fixture("red-blue.mp4").string());
  p->Play();
  // The first of the 31 frames prepares and the other 30 play, which gives about 0.5 s.
  runtime.Run(31);
  double at = p->time();
  EXPECT_NEAR(at, 0.5, 0.02);
  p->Pause();
  // 120 frames are twice the clip's length, so a pause that let time run would have reached the
  // end.
  runtime.Run(120);
  EXPECT_FALSE(p->isPlaying());
  EXPECT_EQ(p->time(), at);
  EXPECT_EQ(Count("end"), 0);
  p->Play();
  runtime.Step();
  // Play after Pause goes on from the kept position, unlike Play after the end, which starts over.
  EXPECT_GT(p->time(), at);

  p->Stop();
  EXPECT_EQ(p->time(), 0);
  runtime.Run(120);
  EXPECT_EQ(p->time(), 0);
  EXPECT_EQ(Count("end"), 0);
  // Stop rewinds but keeps the video open, so a later Play needs no new preparing.
  EXPECT_TRUE(p->isPrepared());
}

TEST_F(VideoPlayerTest, LoopingReportsEveryEndAndKeepsPlayingFromTheStart) {
  RenderTexture* target = RenderTexture::New(16, 8);
  VideoPlayer* p = NewPlayer(Fixture("red-blue.webm").string(), target);
  p->isLooping = true;
  p->Play();
  runtime.Step();
  int frames = 0;
  while (Count("end") < 2 && frames < 1000) {
    runtime.Step();
    ++frames;
    // Looked at now and then during the second round: the time has wrapped and stays below the
    // length.
    if (Count("end") == 1 && frames % 10 == 0) {
      EXPECT_LT(p->time(), p->length());
    }
  }
  EXPECT_TRUE(p->isPlaying());
  // The loop stops in the frame of the second end, so less than 0.05 s, three frames, of the new
  // round has passed.
  EXPECT_LT(p->time(), 0.05);
  EXPECT_EQ(Dominant(*target, 8, 4), 'r');
  // 40 frames further is about 0.67 s into the round, in the blue part, so drawing goes on after a
  // wrap.
  runtime.Run(40);
  EXPECT_EQ(Dominant(*target, 8, 4), 'b');
}

TEST_F(VideoPlayerTest, AVideoThatCannotBePreparedIsReportedOnceAndLeavesNothingPending) {
  auto folder = root / "videos";
  mediatest::fs::create_directories(folder);
  std::ofstream(folder / "page.mp4") << "<html>404 Not Found</html>";
  // These fail at different points: an empty address, a missing file, a folder, a file that is no
  // video, clips that are incomplete, and addresses that do not name a local file.
  const std::string cases[] = {
      "",
      (folder / "missing.mp4").string(),
      folder.string(),
      (folder / "page.mp4").string(),
      Fixture("truncated.mp4").string(),
      Fixture("headers-only.mp4").string(),
      "http://127.0.0.1:9/clip.mp4",
      "file://elsewhere/clip.mp4",
  };
  for (const auto& url : cases) {
    SCOPED_TRACE("\"" + url + "\"");
    events.clear();
    LogCapture log;
    VideoPlayer* p = NewPlayer(url, RenderTexture::New(16, 8));
    // Play is used rather than Prepare, so the test also shows that a failure drops the wish to
    // play.
    p->Play();
    runtime.Run(3);
    ASSERT_EQ(Count("error"), 1);
    // The error is the only notification: neither prepared nor end may come with it.
    EXPECT_EQ(events.size(), 1u);
    EXPECT_NE(lastError.find("\"" + url + "\""), std::string::npos) << lastError;
    // The listener and the log get the same message, so a failure is visible even when nobody
    // listens.
    EXPECT_TRUE(log.Contains(LogLevel::Error, lastError));
    EXPECT_FALSE(p->isPrepared());
    EXPECT_FALSE(p->isPlaying());
    EXPECT_EQ(p->length(), 0);
    // A video that failed leaves its target untouched, without even creating it.
    EXPECT_FALSE(p->targetTexture->IsCreated());

    // Asking again tries again and is answered again.
    p->Prepare();
    runtime.Run(3);
    EXPECT_EQ(Count("error"), 2);
    EXPECT_EQ(Count("prepared"), 0);
  }
}

TEST_F(VideoPlayerTest, ANewAddressReplacesThePreparedVideoEvenFromTheEndNotification) {
  RenderTexture* target = RenderTexture::New(16, 8);
  VideoPlayer* p = NewPlayer(Fixture("red-blue.mp4").string(), target);
  p->Play();
  runtime.Step();
  ASSERT_TRUE(p->isPlaying());

  // The next video chained from the end of this one, as a playlist does it.
  const std::string second = Fixture("red-blue.webm").string();
  // The same listener also hears the second video's end, so the check of the address keeps it from
  // starting that video over.
  p->loopPointReached.AddListener([&](VideoPlayer* player) {
    if (player->url == second) return;
    player->url = second;
    player->Play();
  });
  // About 60 of these 70 frames finish the first clip and one prepares the second. The few that
  // remain put it near 0.15 s, within the bounds below and still in its red part.
  runtime.Run(70);
  ASSERT_EQ(Count("end"), 1);
  EXPECT_EQ(Count("prepared"), 2);
  EXPECT_TRUE(p->isPlaying());
  EXPECT_GT(p->time(), 0);
  EXPECT_LT(p->time(), 0.3);
  EXPECT_EQ(Dominant(*target, 8, 4), 'r');

  // A changed address is unprepared at once, before any frame runs.
  LogCapture log;
  // url is a plain field that is assigned without a call, yet the getters below already answer for
  // the new address.
  p->url = (root / "missing.mp4").string();
  EXPECT_FALSE(p->isPrepared());
  EXPECT_FALSE(p->isPlaying());
  EXPECT_EQ(p->length(), 0);
  p->Prepare();
  runtime.Step();
  EXPECT_EQ(Count("error"), 1);
}

TEST_F(VideoPlayerTest, ARefillWithTheSameFileFromTheEndIsAnsweredAndPlaysAgain) {
  // A view that chains videos asks for the next one at each end; when the
  // cache holds one video only, that is the same file again.
  VideoPlayer* p = NewPlayer(Fixture("red-blue.mp4").string());
  // A copy, because the listener assigns the address while the player is in use.
  const std::string same = p->url;
  p->prepareCompleted.AddListener([](VideoPlayer* player) { player->Play(); });
  p->loopPointReached.AddListener([&](VideoPlayer* player) {
    // Assigning an equal address is not a change, but Prepare must still be answered, or the chain
    // would stop after the first round.
    player->url = same;
    player->Prepare();
  });
  p->Prepare();
  // A round is one frame to prepare and about 60 to play. The ends therefore fall near frames 61,
  // 122 and 183, and the prepared notifications near 1, 62, 123 and 184: three ends, four answers,
  // and the fourth round is playing at 200.
  runtime.Run(200);
  EXPECT_EQ(Count("end"), 3);
  EXPECT_EQ(Count("prepared"), 4);
  EXPECT_TRUE(p->isPlaying());
}

TEST_F(VideoPlayerTest, FramesFollowTheTimeIntoTheWholeTarget) {
  VideoPlayer* p = NewPlayer(Fixture("red-blue.mp4").string());
  p->Play();
  runtime.Run(40);  // headless so far: nothing drawn
  RenderTexture* target = RenderTexture::New(10, 6);
  // A target given in the middle of playing is picked up by the next step, with no new Prepare.
  p->targetTexture = target;
  runtime.Step();
  ASSERT_TRUE(target->IsCreated());
  // The four corners and a middle pixel, on a target whose size and shape differ from those used
  // elsewhere, show that the picture is stretched over all of it with no border left.
  for (auto [x, y] : {std::pair{0, 0}, {9, 0}, {0, 5}, {9, 5}, {5, 3}}) EXPECT_EQ(Dominant(*target, x, y), 'b');
  // 41 steps have run and the first only prepared, so the time is 40 / 60, about 0.67 s, which
  // lies in frame 6.
  EXPECT_EQ(p->frame(), 6);

  // Another user releases the shared target: the next frame creates it again.
  target->Release();
  runtime.Step();
  ASSERT_TRUE(target->IsCreated());
  EXPECT_EQ(Dominant(*target, 5, 3), 'b');

  // Released after the end: drawn again with the last frame.
  runtime.Run(30);
  ASSERT_EQ(Count("end"), 1);
  target->Release();
  // The player no longer plays, so the last frame has to be drawn again because the target lost
  // its pixels, not because time moved.
  runtime.Step();
  ASSERT_TRUE(target->IsCreated());
  EXPECT_EQ(Dominant(*target, 5, 3), 'b');
}

TEST_F(VideoPlayerTest, FileAddressesNameLocalFilesOnly) {
  // Percent escapes are decoded in file addresses, so %20 becomes a space. A percent sign without
  // two hex digits after it, as in "100%" or "%zz", stays as it is. An address that names a host
  // is refused, and so is an empty one.
  const struct {
    const char* url;
    const char* path;  // nullptr: refused
  } cases[] = {
      {"/cache/3/clip.mp4", "/cache/3/clip.mp4"},
      {"relative/clip.mp4", "relative/clip.mp4"},
      {"file:///cache/3/a%20clip.mp4", "/cache/3/a clip.mp4"},
      {"file:///cache/100%", "/cache/100%"},
      {"file:///cache/%zz.mp4", "/cache/%zz.mp4"},
      {"file://server/clip.mp4", nullptr},
      {"https://example.com/clip.mp4", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    std::string why;
    auto path = VideoFilePath(c.url, &why);
    if (c.path) {
      ASSERT_TRUE(path);
      EXPECT_EQ(*path, c.path);
    } else {
      EXPECT_FALSE(path);
      EXPECT_FALSE(why.empty());
    }
  }

  // Names with spaces, percent signs or a colon play from both forms.
  mediatest::fs::copy_file(Fixture("red-blue.webm"), root / "a clip: 100%.webm");
  // The plain path is used literally, with its spaces and percent sign, while the address spells
  // them %20 and %25. Both must reach the same file.
  for (const std::string& url :
       {(root / "a clip: 100%.webm").string(), "file://" + root.string() + "/a%20clip:%20100%25.webm"}) {
    SCOPED_TRACE(url);
    events.clear();
    NewPlayer(url)->Prepare();
    runtime.Step();
    EXPECT_EQ(Count("prepared"), 1) << lastError;
  }
}

TEST_F(VideoPlayerTest, ADocumentPlayerWithAnAddressPlaysOnAwake) {
  WriteResource("Textures/VideoTarget.json", R"({"type": "RenderTexture", "width": 32, "height": 18})");
  Json doc = Json::parse(R"({"objects": [
    {"name": "Auto", "components": [{"type": "VideoPlayer", "isLooping": true, "targetTexture": "Textures/VideoTarget"}]},
    {"name": "Held", "components": [{"type": "VideoPlayer", "playOnAwake": false}]}]})");
  std::string url = Fixture("red-blue.mp4").string();
  // The address is added after parsing because the path of the fixture is known only at run time.
  doc["objects"][0]["components"][0]["url"] = url;
  doc["objects"][1]["components"][0]["url"] = url;
  SceneManager::LoadSceneFromJson("Doc", doc);
  auto* autoPlayer = GameObject::Find("Auto")->GetComponent<VideoPlayer>();
  auto* held = GameObject::Find("Held")->GetComponent<VideoPlayer>();
  // 150 frames are 2.5 s, more than two rounds of the clip, so the first player is still playing
  // only because it loops. The second has an address too but was never asked to prepare, so it
  // stays unprepared.
  runtime.Run(150);
  EXPECT_TRUE(autoPlayer->isPlaying());
  EXPECT_TRUE(autoPlayer->isLooping);
  EXPECT_TRUE(autoPlayer->targetTexture->IsCreated());
  EXPECT_FALSE(held->isPrepared());
  EXPECT_FALSE(held->isPlaying());
}

}  // namespace
