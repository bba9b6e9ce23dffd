// The level's events, its one-time end, the speed bar and the praise message.
#include <gtest/gtest.h>

#include "actors/Timer.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "runner/GameManager.h"
#include "tests/runner/RunnerFixture.h"

namespace runnertest {
namespace {

using engine::LayerMask::NameToLayer;

// Runs a LevelManager frame by frame and checks what it raises and shows: the restart event at
// scene start, the single game-over event with its later message to the bridge, the speed bar's
// value and the praise text. The fixture counts 60 frames to a second, so the frame counts here
// stand for times. CountFrames gives the tests a routine to watch: it adds one to the caller's
// counter per frame and never ends by itself, so a counter that stands still means that its
// routine was stopped. The counter must outlive the frames in which the routine runs.
engine::Routine CountFrames(int* ticks) {
  for (;;) {
    ++*ticks;
    co_await engine::NextFrame();
  }
}

TEST_F(RunnerTest, SceneStartRaisesTheRestartOnceAndSeparatesHeroFromObstacles) {
  auto* lm = MakeLevel();
  int restarts = 0;
  lm->onResetartGame.AddListener([&] { ++restarts; });
  // Set by hand before the first frame, so the cleared flag below is the work of the scene start
  // and not just the default.
  lm->gameOver = true;
  Frames(3);
  EXPECT_EQ(restarts, 1);
  EXPECT_FALSE(lm->gameOver);
  EXPECT_EQ(lm->Instance.get(), lm);
  EXPECT_EQ(engine::Application::targetFrameRate(), 60);
  EXPECT_TRUE(engine::Physics::GetIgnoreLayerCollision(NameToLayer("Player"), NameToLayer("Obstacle")));
  EXPECT_FALSE(engine::Physics::GetIgnoreLayerCollision(NameToLayer("Player"), NameToLayer("Ground")));

  // Only the scene start clears the flag: re-enabling leaves it.
  lm->GameOver(true);
  lm->SetEnabled(false);
  lm->SetEnabled(true);
  Frames(1);
  EXPECT_TRUE(lm->gameOver);
  EXPECT_EQ(restarts, 1);
}

TEST_F(RunnerTest, TheFirstResultWinsAndReachesTheBridgeHalfASecondLater) {
  struct Case {
    bool first, second;
    const char* delivered;
    const char* ignored;
  };
  for (const Case& c : {Case{true, false, "GameManager.GameWin", "GameManager.GameLoose"},
                        Case{false, true, "GameManager.GameLoose", "GameManager.GameWin"}}) {
    SCOPED_TRACE(c.delivered);
    // A level ends once, so each order of results needs its own scene, level manager and timer.
    engine::SceneManager::CreateScene("Level");
    auto* lm = MakeLevel();
    auto* timer = engine::GameObject::Create("Timer")->AddComponent<Timer>();
    int ticks = 0;
    timer->StartCoroutine(CountFrames(&ticks));
    int overs = 0;
    lm->onGameOver.AddListener([&] { ++overs; });
    // The scene start clears gameOver, so it has to pass before a result is given.
    Frames(1);
    engine::LogCapture log;
    lm->GameOver(c.first);
    lm->GameOver(c.second);  // the same frame: the objective and the countdown together
    EXPECT_EQ(overs, 1);
    // 29 frames fall just short of half a second; the next one makes 30 of 60.
    Frames(29);
    EXPECT_FALSE(log.Contains(c.delivered));
    Frames(1);
    EXPECT_EQ(log.Count(c.delivered), 1);
    EXPECT_FALSE(log.Contains(c.ignored));
    // A win stops the countdown's routines; a loss leaves them.
    int before = ticks;
    Frames(3);
    EXPECT_EQ(ticks > before, !c.first);
    // A result long after the end must be dropped too, not just one in the same frame.
    lm->GameOver(c.second);
    Frames(60);
    EXPECT_EQ(overs, 1);
    EXPECT_EQ(log.Count(c.delivered), 1);
  }
}

TEST_F(RunnerTest, SpeedBarShowsTheShareOfTheRange) {
  auto* lm = MakeLevel();
  auto* bar = engine::GameObject::Create("SpeedBar")->AddComponent<engine::Slider>();
  lm->ragebar = bar;
  struct Case {
    float current, max, shown;
  };
  // 2.5 of 5 shows 0.5, while -1 and 7 lie outside the range and show its ends, 0 and 1.
  for (const Case& c : {Case{-1, 5, 0}, Case{0, 5, 0}, Case{2.5f, 5, 0.5f}, Case{5, 5, 1}, Case{7, 5, 1}}) {
    lm->UpdateSpeedbar(c.current, c.max);
    EXPECT_FLOAT_EQ(bar->value(), c.shown) << c.current << " of " << c.max;
  }
}

TEST_F(RunnerTest, PraiseShowsForAFullSecondAfterTheLastCall) {
  auto* lm = MakeLevel();
  auto* label = engine::GameObject::Create("Feedback")->AddComponent<engine::Text>();
  label->gameObject()->SetActive(false);
  lm->tm = label;
  lm->feedback = {"Smash!", "Crushed!", "Unstoppable!"};
  Frames(1);

  lm->ShowFeedback();
  EXPECT_TRUE(label->gameObject()->activeSelf());
  Frames(30);
  lm->ShowFeedback();
  EXPECT_TRUE(label->gameObject()->activeSelf());
  EXPECT_NE(std::find(lm->feedback.begin(), lm->feedback.end(), label->text), lm->feedback.end());
  // Now 89 frames after the first call and 59 after the second: the first hide would have come at
  // frame 60.
  Frames(59);
  EXPECT_TRUE(label->gameObject()->activeSelf()) << "the first call's hide must have been cancelled";
  Frames(1);
  EXPECT_FALSE(label->gameObject()->activeSelf());

  // Without phrases nothing is shown.
  lm->feedback.clear();
  // Emptied so that a phrase written to the hidden label would be noticed.
  label->text.clear();
  lm->ShowFeedback();
  EXPECT_FALSE(label->gameObject()->activeSelf());
  EXPECT_TRUE(label->text.empty());
}

}  // namespace
}  // namespace runnertest
