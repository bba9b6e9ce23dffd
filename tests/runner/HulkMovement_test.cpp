// The hero's speed (decay, boosts, clamp), steering, the ready state, enemy
// runners' fixed speed, and the hero's trails, speed bar and animator feed.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/ui/Slider.h"
#include "runner/AnimatorScripts.h"
#include "runner/GameManager.h"
#include "actors/Hulk.h"
#include "runner/HulkBase.h"
#include "runner/InverseRotate.h"
#include "actors/AI.h"
#include "tests/runner/RunnerFixture.h"

namespace runnertest {
namespace {

using State = HulkMovement::MovementState;
using engine::Vector3;

// Gives each hero test a level, ground and a camera, and the steps that bring a hero to Ready or
// Running. The order matters: the level starts first, then the counter completes.
class HeroTest : public RunnerTest {
 protected:
  HeroTest() {
    lm = MakeLevel();
    MakeGround();
    MakeCamera({0, 1.5f, -3});
  }
  // The level's restart (the hero stands Ready), then the start counter's end.
  void Ready(HulkMovement* hero) {
    // One frame passes before the level starts, so that the newly made components are set up by
    // then.
    Frames(1);
    lm->StartGame();
    ASSERT_EQ(hero->state, State::Ready);
  }
  // A failed ASSERT in Ready or here ends only the helper; the test itself goes on.
  void Run(HulkMovement* hero) {
    Ready(hero);
    GameManager::Instance().StartCounterComplete();
    ASSERT_EQ(hero->state, State::Running);
  }
  LevelManager* lm;
};

TEST_F(HeroTest, TargetSpeedSinksTowardTheMinimumAndStaysThere) {
  auto* hero = MakeHero({}, 8);
  Run(hero);
  struct Point {
    float seconds, speed;
  };
  float elapsed = 0;
  // The points lie on a line falling 0.3 per second from 8: 8 - 0.3 * 5 = 6.5, and 8 - 0.3 * 16.5
  // = 3.05. After 16.7 s it would be 2.99, so the minimum of 3 takes over and still holds at 30 s.
  for (const Point& p : {Point{5, 6.5f}, Point{10, 5.0f}, Point{16.5f, 3.05f}, Point{16.7f, 3.0f}, Point{30, 3.0f}}) {
    // The points give total times, so only the difference to the previous point is run.
    Seconds(p.seconds - elapsed);
    elapsed = p.seconds;
    EXPECT_NEAR(hero->speed, p.speed, 0.011f) << "after " << p.seconds << " s";
  }
  // The measured speed follows the target with a small error, hence the wider tolerance than
  // above.
  EXPECT_NEAR(hero->currentSpeed, 3.0f, 0.05f);
}

TEST_F(HeroTest, ABoostAddsHalfAUnitAtSixtyFramesAndTheMaximumHoldsAfterTheFrame) {
  auto* hero = MakeHero({}, 5);
  Run(hero);
  Frames(1);
  // Read after a frame and compared before the next one, so no decay mixes into the difference.
  float before = hero->speed;
  hero->SpeedUP();
  EXPECT_NEAR(hero->speed - before, 0.5f, 1e-4f);

  // 7.9 + 0.5 = 8.4 goes past the maximum. SpeedUP itself doesn't clamp; the next frame's update
  // does, so code that reads the speed in between may see the higher value.
  hero->speed = 7.9f;
  hero->SpeedUP();
  EXPECT_GT(hero->speed, hero->maxSpeed) << "above the maximum until the frame's clamp";
  Frames(1);
  EXPECT_FLOAT_EQ(hero->speed, hero->maxSpeed);
}

TEST_F(HeroTest, SteeringMovesSidewaysInProportionToForwardSpeed) {
  const float s = 0.2f;
  auto* hero = MakeHero({}, 5, s);
  Run(hero);
  hero->currentSpeed = 5;
  Frames(1);
  // Set again because the frame above may have changed both speeds. With the minimum raised to 5
  // as well, the target can't sink during the measurement.
  hero->speed = 5;
  hero->currentSpeed = 5;
  hero->minSpeed = 5;  // hold the speed so the sideways rate is exact
  float x0 = hero->transform()->position().x;
  for (int i = 0; i < 60; ++i) {
    // Given before every frame, as live input would be. The sideways speed is 5 * 0.2 = 1 unit per
    // second, so 60 frames move the hero about 1 unit.
    hero->ChangeDirection(1, 0, 1);
    Frames(1);
  }
  float x1 = hero->transform()->position().x;
  EXPECT_NEAR(x1 - x0, 5 * s, 0.01f);
  EXPECT_NEAR(hero->direction.x, 5 * s, 1e-4f) << "direction holds the last move's velocity";
  // Zero steering has to take effect within the next frame, with no glide left over from the last
  // move.
  hero->ChangeDirection(0, 0, 1);
  Frames(1);
  EXPECT_NEAR(hero->transform()->position().x, x1, 1e-4f) << "sideways motion stops at once";
}

TEST_F(HeroTest, ReadyStandsStillWhateverTheInput) {
  auto* anim = engine::GameObject::Create("Body")->AddComponent<engine::Animator>();
  anim->parameters = {{"forward", engine::AnimatorControllerParameterType::Float, 0}};
  auto* hero = MakeHero({0, 0, 5});
  hero->animator = anim;
  Ready(hero);
  Vector3 at = hero->transform()->position();
  for (int i = 0; i < 60; ++i) {
    hero->ChangeDirection(1, 0, 1);
    Frames(1);
  }
  // Exact equality: not even a tiny drift is allowed while full steering is given on every frame.
  EXPECT_EQ(hero->transform()->position(), at);
  // The animator is still fed while the hero stands, and with the controller's real velocity, not
  // with the target speed.
  EXPECT_FLOAT_EQ(anim->GetFloat("forward"), hero->GetComponent<engine::CharacterController>()->velocity().magnitude());
}

TEST_F(HeroTest, EnemyRunnersKeepTheSpeedTheyAreGiven) {
  // The given speed doubles as the x position, which keeps the second runner away from the first.
  for (float given : {3.0f, 10.0f}) {
    auto* runner = MakeHero({given, 0, 0}, given, 0.2f, true);
    Frames(1);
    EXPECT_EQ(runner->state, State::Running) << "an enemy runner runs at once";
    // Ten seconds at sixty frames: a hero starting at 10 would have sunk to 7 by then, while an
    // enemy runner must show no decay at all.
    for (int i = 0; i < 600; ++i) {
      runner->ChangeDirection(0, 0, 1);  // as its brain does every frame
      Frames(1);
    }
    EXPECT_FLOAT_EQ(runner->speed, given);
    // The tolerance grows with the speed: 0.04 at 3 and 0.11 at 10.
    EXPECT_NEAR(runner->currentSpeed, given, 0.01f * given + 0.01f);
  }
}

TEST_F(HeroTest, GameOverIdlesTheHeroUnderGravity) {
  auto* hero = MakeHero({}, 6);
  Run(hero);
  // The hero has to be moving first, or the near-zero speed below would prove nothing.
  Seconds(2);
  hero->ChangeDirection(0, 0, 0);
  // Set directly, without the flow that ends a game, so only the movement's own handling of Idle
  // is tested.
  hero->state = State::Idle;
  Frames(30);
  EXPECT_EQ(hero->state, State::Idle);
  EXPECT_NEAR(hero->currentSpeed, 0.0f, 0.05f) << "standing on the ground, the controller's velocity is near zero";
  EXPECT_FLOAT_EQ(hero->direction.x, 0.0f);
}

// Adds the Hulk component, four trails and the speed bar to a hero whose range is 3 to 7, so one
// unit of speed is exactly a quarter of the bar.
class TrailTest : public HeroTest {
 protected:
  TrailTest() {
    bar = engine::GameObject::Create("SpeedBar")->AddComponent<engine::Slider>();
    lm->ragebar = bar;
    player = MakeHero();
    player->minSpeed = 3;
    player->maxSpeed = 7;
    auto* go = player->gameObject();
    // Switched off while Hulk is added, so that its start-up code runs only after the level and
    // the trails are in place.
    go->SetActive(false);
    hulk = go->AddComponent<Hulk>();
    hulk->lm = lm;
    for (int i = 0; i < 4; ++i) {
      auto* trail = engine::GameObject::Create("Trail" + std::to_string(i));
      trail->SetActive(false);
      hulk->trails.push_back(trail);
    }
    go->SetActive(true);
    Ready(player);  // standing Ready, the hero's currentSpeed is the test's
  }
  // Returns the index of the active trail, or -1 when none is on. A second active trail fails the
  // test at once instead of being passed over.
  int ShownTrail() const {
    int shown = -1;
    for (int i = 0; i < 4; ++i)
      if (hulk->trails[static_cast<std::size_t>(i)]->activeSelf()) {
        EXPECT_EQ(shown, -1) << "one trail at a time";
        shown = i;
      }
    return shown;
  }
  engine::Slider* bar;
  HulkMovement* player;
  Hulk* hulk;
};

TEST_F(TrailTest, TrailFollowsTheShareOfTheSpeedRangeWithExactQuarterBoundaries) {
  struct Case {
    float current;
    int trail;
    float bar;
  };
  // Trail 0 is the starting index, so the first case switches nothing on.
  player->currentSpeed = 3.5f;
  Frames(1);
  EXPECT_EQ(hulk->GetIndex(), 0);
  EXPECT_EQ(ShownTrail(), -1);
  EXPECT_NEAR(bar->value(), 0.125f, 1e-5f);
  // The share is (current - 3) / 4 and the trail is its quarter: 4.99 gives 0.4975, still trail 1,
  // while 5.0 gives 0.5 and trail 2. At 7.0 the share is 1, which would be index 4, so it is held
  // at 3. The last case goes back down and does switch trail 0 on.
  for (const Case& c : {Case{4.0f, 1, 0.25f}, Case{4.99f, 1, 0.4975f}, Case{5.0f, 2, 0.5f}, Case{6.0f, 3, 0.75f},
                        Case{7.0f, 3, 1.0f}, Case{3.2f, 0, 0.05f}}) {
    player->currentSpeed = c.current;
    Frames(1);
    EXPECT_EQ(hulk->GetIndex(), c.trail) << c.current;
    EXPECT_EQ(ShownTrail(), c.trail) << c.current;
    EXPECT_NEAR(bar->value(), c.bar, 1e-5f) << c.current;
  }
}

TEST_F(TrailTest, AtOrBelowTheMinimumTheBarAndTrailKeepTheirState) {
  // 5.5 gives a share of 0.625, so trail 2 and a bar that is clearly not empty.
  player->currentSpeed = 5.5f;
  Frames(1);
  ASSERT_EQ(ShownTrail(), 2);
  float shown = bar->value();
  // The minimum itself counts as too low: at 3.0 the bar isn't set to 0 but stays at 0.625, and
  // the same holds at a standstill.
  for (float low : {3.0f, 1.0f, 0.0f}) {
    player->currentSpeed = low;
    Frames(1);
    EXPECT_FLOAT_EQ(bar->value(), shown);
    EXPECT_EQ(ShownTrail(), 2);
  }
}

TEST_F(HeroTest, AnimatorFeedClampsTheTurnAndSetsLayerWeightsInTheIKPass) {
  auto* hero = MakeHero();
  // Inactive until the animator and the player are assigned, so that the feed doesn't start
  // without them.
  auto* body = Inactive("Body");
  auto* anim = body->AddComponent<engine::Animator>();
  using Kind = engine::AnimatorControllerParameterType;
  anim->parameters = {{"xMovement", Kind::Float, 0}, {"Punch", Kind::Trigger, 0}};
  anim->layers = {{"Base Layer", 1, false}, {"Turning Layer", 0, true}, {"Punch Layer", 0, true}};
  auto* feed = body->AddComponent<AnimatorScripts>();
  feed->animator = anim;
  feed->player = hero;
  body->SetActive(true);
  Frames(1);
  struct Case {
    float steer, xMovement, turning;
  };
  // The turn is limited to 0.5 on either side, and the layer weight is its size without the sign:
  // steering -2 gives xMovement -0.5 and weight 0.5.
  for (const Case& c : {Case{0.3f, 0.3f, 0.3f}, Case{1.0f, 0.5f, 0.5f}, Case{-2.0f, -0.5f, 0.5f}, Case{0, 0, 0}}) {
    hero->direction.x = c.steer;
    // Called by hand in the order of a frame: Update takes in the steering, then the IK pass sets
    // the layer weight.
    feed->Update();
    anim->gameObject()->GetComponent<AnimatorScripts>()->OnAnimatorIK(1);
    EXPECT_FLOAT_EQ(anim->GetFloat("xMovement"), c.xMovement);
    EXPECT_FLOAT_EQ(anim->GetLayerWeight(anim->GetLayerIndex("Turning Layer")), c.turning);
  }
  feed->Punch();
  Frames(1);  // the engine's IK pass applies the punch weight
  EXPECT_TRUE(anim->IsTriggerArmed("Punch"));
  EXPECT_FLOAT_EQ(anim->GetLayerWeight(anim->GetLayerIndex("Punch Layer")), 1.0f);
  // Only takes back the weight; it too reaches the layer in the next IK pass, hence the frame
  // before the check.
  feed->DisablePunch();
  Frames(1);
  EXPECT_FLOAT_EQ(anim->GetLayerWeight(anim->GetLayerIndex("Punch Layer")), 0.0f);
}

// Opens the protected members of HulkBase to the test and adds no behaviour of its own.
class BoolRecorder : public HulkBase {
 public:
  void Setup() { Initialize(); }
  void Play(const std::string& key, bool value) { playBool(key, value); }
  void ClearAll() { ResetAllBoolAnim(); }
  const std::vector<std::string>& Names() const { return boolAnim; }
  bool Player() const { return isPlayer; }
};

TEST_F(HeroTest, BaseRemembersTheBooleansItSetAndClearsThemAll) {
  engine::LogCapture log;
  auto* go = Inactive("Hero");
  go->SetTag("Player");
  auto* child = engine::GameObject::Create("Body");
  // The animator sits on the child, not on the tagged object, so Initialize has to find it below
  // the hero.
  child->transform()->SetParent(go->transform());
  using Kind = engine::AnimatorControllerParameterType;
  child->AddComponent<engine::Animator>()->parameters = {{"Run", Kind::Bool, 0}, {"Hit", Kind::Bool, 0}};
  auto* base = go->AddComponent<BoolRecorder>();
  go->SetActive(true);
  base->Setup();
  EXPECT_TRUE(base->Player());
  base->Play("Run", true);
  base->Play("Hit", true);
  // A repeated name must not be recorded twice, and the list keeps the order of first use.
  base->Play("Run", true);
  EXPECT_EQ(base->Names(), (std::vector<std::string>{"Run", "Hit"}));
  // Works from the recorded names, so a boolean set on the animator by other means is outside its
  // reach.
  base->ClearAll();
  auto* anim = child->GetComponent<engine::Animator>();
  EXPECT_FALSE(anim->GetBool("Run"));
  EXPECT_FALSE(anim->GetBool("Hit"));
  Frames(1);
  base->Reset();
  EXPECT_TRUE(log.Contains("ParentStart"));
  EXPECT_TRUE(log.Contains("Parent"));
}

}  // namespace
}  // namespace runnertest

namespace runnertest {
namespace {

TEST_F(HeroTest, TheWaveListIsFilledAtTheRestartAndOnlyShrinks) {
  auto* hero = MakeHero();
  auto* go = hero->gameObject();
  // Off while Hulk is added, as it needs its level before it starts.
  go->SetActive(false);
  auto* hulk = go->AddComponent<Hulk>();
  hulk->lm = lm;
  go->SetActive(true);
  std::vector<AI*> runners;
  for (int i = 0; i < 3; ++i) runners.push_back(engine::GameObject::Create("Runner" + std::to_string(i))->AddComponent<AI>());
  // Switched off before the frame in which the list is filled, so only two of the three runners
  // get in.
  runners[2]->gameObject()->SetActive(false);  // not part of the wave
  Frames(1);
  ASSERT_EQ(hulk->Ais.size(), 2u);

  // Does two things: takes the runner off the list and switches its object off.
  hulk->DespawnAI(runners[0]);
  EXPECT_FALSE(runners[0]->gameObject()->activeSelf());
  ASSERT_EQ(hulk->Ais.size(), 1u);
  EXPECT_EQ(hulk->Ais[0].get(), runners[1]);
  hulk->DespawnAI(runners[1]);
  EXPECT_TRUE(hulk->Ais.empty());
  // Runners of later waves are not added: the list stays empty.
  runners[2]->gameObject()->SetActive(true);
  Frames(1);
  // A runner that isn't on the list is still switched off, and the empty list causes no trouble.
  hulk->DespawnAI(runners[2]);
  EXPECT_TRUE(hulk->Ais.empty());
  EXPECT_FALSE(runners[2]->gameObject()->activeSelf());
}

TEST_F(RunnerTest, InverseRotateCancelsTheOriginalsYaw) {
  auto* original = engine::GameObject::Create("Car")->transform();
  auto* go = Inactive("Label");
  auto* inv = go->AddComponent<InverseRotate>();
  inv->Original = original;
  go->SetActive(true);
  for (float yaw : {0.0f, 30.0f, 90.0f, 200.0f}) {
    // Pitch 10 and roll 5 are there as a distraction: only the yaw may be cancelled, so the
    // label's x angle has to stay 0.
    original->SetLocalEulerAngles({10, yaw, 5});
    Frames(1);
    // A yaw of 200 needs 160 to make a full turn. The remainder brings yaw 0 to 0 instead of 360,
    // which fits the range of the angle read back.
    float expected = std::fmod(360.0f - yaw, 360.0f);
    EXPECT_NEAR(go->transform()->localEulerAngles().y, expected, 1e-3f) << yaw;
    EXPECT_NEAR(go->transform()->localEulerAngles().x, 0.0f, 1e-3f);
  }
}

}  // namespace
}  // namespace runnertest
