// The gameplay scene with its actors, played headless to its end.
#include "actors/CarController.h"
#include "actors/Damage.h"
#include "actors/Health.h"
#include "actors/Triggers.h"
#include "actors/Weapon.h"
#include "app/RunnerDemo.h"
#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "runner/ObstacleManager1.h"
#include "runner/SmoothCamera.h"
#include "tests/actors/ActorsFixture.h"

namespace actorstest {
namespace {

// Loads the real gameplay scene, starts the run and lets it play, or calls single trigger and
// collision handlers on the objects found in it. Load has to come first: it fills the level, waves
// and timer pointers that the tests share, sets the countdown and then gives the start signal.
// PlayToTheEnd advances the game in one-second steps until the level is over. The outcome is read
// from the level, the wave counts, the HUD texts and the number of obstacles in play.
class GamePlayTest : public ActorsTest {
 protected:
  // The level of the main scene, released with a countdown of the given seconds.
  void Load(float countdown = 60) {
    // An ASSERT_ macro returns from its function without a value, so Load is void and leaves its
    // results in the fixture's fields.
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GamePlay"));
    RunnerDemoStart();
    OpenGamePlay();
    level = engine::FindObjectOfType<LevelManager>();
    waves = engine::FindObjectOfType<EnemyWave>();
    timer = engine::FindObjectOfType<Timer>();
    ASSERT_TRUE(level && waves && timer && timer->counterText);
    // Set before the start signal, because that signal sets the countdown going.
    timer->countdownValue = countdown;
    GameManager::Instance().StartCounterComplete();
  }

  // Plays until the level ends (or the seconds run out); returns the seconds played.
  int PlayToTheEnd(int seconds) {
    int played = 0;
    // The limit keeps a level that does not end from hanging the test. A level ending partway
    // through a step still counts as a whole second.
    while (!level->gameOver && played < seconds) {
      Seconds(1);
      ++played;
    }
    return played;
  }

  static void NoErrors(const engine::LogCapture& log) {
    for (const auto& e : log.Entries()) EXPECT_NE(e.level, engine::LogLevel::Error) << e.message;
  }

  Timer* timer = nullptr;
};

TEST_F(GamePlayTest, TheSceneCarriesTheActorsOnTheirLayers) {
  Load();
  for (const char* name : {"Hero/Fists", "Hero/Detector", "Hero/Recycler", "Hero/Catcher"}) {
    auto* volume = engine::GameObject::Find(name);
    ASSERT_TRUE(volume) << name;
    EXPECT_EQ(volume->layer(), engine::LayerMask::NameToLayer("Ignore Raycast")) << name << ": unseen by the sensors";
    auto* box = volume->GetComponent<engine::BoxCollider>();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isTrigger());
  }
  // The loop above has asserted that this object exists, so the lookup can be chained.
  auto* fists = engine::GameObject::Find("Hero/Fists")->GetComponent<Weapon>();
  ASSERT_TRUE(fists);
  EXPECT_TRUE(fists->cam && fists->explosion && fists->lm);
  auto* effects = engine::PoolManager::Pool("Effects");
  ASSERT_TRUE(effects);
  EXPECT_TRUE(effects->Spawn(std::string("A")) && effects->Spawn(std::string("B")));

  Frames(1);  // the level's restart
  EXPECT_EQ(waves->totalTarget, 10);
  EXPECT_EQ(engine::GameObject::Find("GamePlay/HUD/Objective")->GetComponent<engine::Text>()->text, "0 / 10");
  EXPECT_EQ(timer->counterText->text, "01:00");

  auto* car = engine::LoadPrefab("Prefabs/Traffic/Car");
  ASSERT_TRUE(car);
  std::vector<engine::WheelCollider*> wheels;
  car->GetComponentsInChildren(wheels, true);
  EXPECT_EQ(wheels.size(), 4u);
  auto* controller = car->GetComponent<CarController>();
  ASSERT_TRUE(controller);
  EXPECT_TRUE(controller->WheelFLtrans && controller->WheelFRtrans && controller->WheelRLtrans &&
              controller->WheelRRtrans);
  for (const char* path : {"Prefabs/Traffic/Car", "Prefabs/Traffic/Cart", "Prefabs/Obstacles/Crate",
                           "Prefabs/Obstacles/Barrel", "Prefabs/Obstacles/Barrier"}) {
    auto* smashable = engine::LoadPrefab(path);
    ASSERT_TRUE(smashable) << path;
    // The fists ignore a collider without this tag, so a prefab needs it as well as the two
    // components to be smashable.
    EXPECT_TRUE(smashable->CompareTag("Obstacle"));
    EXPECT_TRUE(smashable->GetComponent<Damage>() && smashable->GetComponent<Health>()) << path;
  }
}

TEST_F(GamePlayTest, TheAutopilotPlaysALevelToItsEnd) {
  // Capturing begins before Load so that errors raised while the scene loads count too.
  engine::LogCapture log;
  Load();
  // Ten seconds more than the countdown of 60, so either a win or the clock has to end the level
  // first.
  int played = PlayToTheEnd(70);
  ASSERT_TRUE(level->gameOver) << "ended within the countdown";
  // The test accepts both outcomes, since it does not steer the play; a loss must then be
  // explained by the clock.
  bool won = waves->targetAcheived == waves->totalTarget;
  if (!won) {
    EXPECT_EQ(timer->counterText->text, "00:00") << "a level not won is lost on time";
  }
  // The countdown's 60 seconds plus two whole steps of slack.
  EXPECT_LE(played, 62);
  // One more second brings out errors raised just after the level has ended.
  Seconds(1);
  NoErrors(log);
}

TEST_F(GamePlayTest, ALevelRunsOutOfTime) {
  Load(3);
  PlayToTheEnd(10);
  ASSERT_TRUE(level->gameOver);
  EXPECT_EQ(timer->counterText->text, "00:00");
  EXPECT_LT(waves->targetAcheived, waves->totalTarget);
}

// Without a scene reload the panel restarts on the same level: the runners
// still out go, and the objective counts from the first wave again.
TEST_F(GamePlayTest, ANewAttemptOnTheSamePanelStartsTheWavesAfresh) {
  Load();
  Seconds(2);
  auto* sceneHero = engine::GameObject::Find("Hero")->GetComponent<Hulk>();
  ASSERT_TRUE(sceneHero);
  // The first wave has three runners, so ending two leaves one for the restart to clear and does
  // not yet bring the second wave. A despawn counts toward the objective like a takedown.
  for (int i = 0; i < 2 && !sceneHero->Ais.empty(); ++i) sceneHero->DespawnAI(sceneHero->Ais.front().get());
  ASSERT_EQ(waves->targetAcheived, 2);
  engine::GameObject* panel = engine::GameObject::Find("GamePlay");
  ASSERT_TRUE(panel);
  // Switching the panel off and on is the whole restart; the frame after it lets the level set
  // itself up before the new start signal.
  panel->SetActive(false);
  panel->SetActive(true);
  Frames(1);
  GameManager::Instance().StartCounterComplete();
  Frames(1);
  EXPECT_FALSE(level->gameOver);
  EXPECT_EQ(waves->targetAcheived, 0);
  EXPECT_EQ(waves->waveIndex, 1) << "the first wave is out again";
  // Three, not four: the runner left over from the first attempt is gone.
  EXPECT_EQ(sceneHero->Ais.size(), 3u);
  EXPECT_EQ(engine::GameObject::Find("GamePlay/HUD/Objective")->GetComponent<engine::Text>()->text, "0 / 10");
  EXPECT_EQ(timer->counterText->text, "01:00");
}

TEST_F(GamePlayTest, TheHeroPunchesAtObstaclesAndRunnersInReach) {
  Load();
  Seconds(2);
  auto* detector = engine::GameObject::Find("Hero/Detector")->GetComponent<EnemyDetector>();
  auto* body = engine::GameObject::Find("Hero/Smasher")->GetComponent<engine::Animator>();
  auto* om = engine::FindObjectOfType<ObstacleManager1>();
  auto* runner = engine::FindObjectOfType<AI>();
  auto* ground = engine::GameObject::Find("StartGround")->GetComponent<engine::Collider>();
  ASSERT_TRUE(detector && body && runner && !om->ActiveMovables().empty());
  struct Case {
    engine::Collider* other;
    bool punches;
  } cases[] = {{om->ActiveMovables()[0]->GetComponent<engine::Collider>(), true},
               {runner->GetComponent<engine::CharacterController>(), true},
               {ground, false}};
  for (const Case& c : cases) {
    // Clears a punch armed during play or by the case before. No frame runs between the call and
    // the check, so the animator has no chance to use the trigger up first.
    body->ResetTrigger("Punch");
    detector->OnTriggerEnter(c.other);
    EXPECT_EQ(body->IsTriggerArmed("Punch"), c.punches) << c.other->name();
    // Pairs the enter, so one case's object is not still in reach during the next.
    detector->OnTriggerExit(c.other);
  }
}

// Obstacles go back to the placement, which keeps its eight in play.
TEST_F(GamePlayTest, ObstaclesReturnWhenLeftBehindLandedAfterASmashOrStruck) {
  Load();
  Seconds(3);
  auto* om = engine::FindObjectOfType<ObstacleManager1>();
  auto* recycler = engine::GameObject::Find("Hero/Recycler")->GetComponent<Destroyer>();
  auto* ground = engine::GameObject::Find("StartGround");
  ASSERT_TRUE(om && recycler && ground);
  ASSERT_EQ(om->ActiveMovables().size(), 8u);
  // Looks the obstacle up anew on each call, because the list changes whenever one is returned and
  // replaced.
  auto obstacle = [&](std::size_t i) { return om->ActiveMovables()[i].get(); };
  // Fills in just the object and its collider; the handler is called by hand, without a physics
  // contact.
  auto contact = [](engine::Transform* with) {
    engine::Collision c;
    c.gameObject = with->gameObject();
    c.collider = with->gameObject()->GetComponent<engine::Collider>();
    return c;
  };

  struct Case {
    const char* what;
    bool returned;
  } cases[] = {{"left behind", true},         {"a runner behind", false}, {"touches the ground whole", false},
               {"lands after a smash", true}, {"struck by another", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // After a case that returns its obstacle, the front of the list is a different one, still
    // whole.
    engine::Transform* t = obstacle(0);
    Health* health = t->GetComponent<Health>();
    std::string what = c.what;
    if (what == "left behind") {
      recycler->OnTriggerEnter(t->GetComponent<engine::Collider>());
    } else if (what == "a runner behind") {
      auto* runner = engine::FindObjectOfType<AI>();
      ASSERT_TRUE(runner);
      // The runner goes to the recycler, but the check below looks at the obstacle, which must
      // stay in play.
      recycler->OnTriggerEnter(runner->GetComponent<engine::CharacterController>());
    } else if (what == "touches the ground whole") {
      health->OnCollisionEnter(contact(ground->transform()));
    } else if (what == "lands after a smash") {
      // Takes the full health of 100 in one go. The contact that follows is the same as in the
      // case before, so the smash alone makes the difference.
      health->CheckHealth(100);
      health->OnCollisionEnter(contact(ground->transform()));
    } else {
      // Neither obstacle is smashed here; the contact itself sends the struck one back.
      health->OnCollisionEnter(contact(obstacle(1)));
    }
    // A returned obstacle is switched off rather than destroyed, so it can still be read.
    EXPECT_EQ(!t->gameObject()->activeSelf(), c.returned);
    // No frame has run, so the replacement is placed within the same call.
    EXPECT_EQ(om->ActiveMovables().size(), 8u) << "a replacement takes its place";
  }
}

}  // namespace
}  // namespace actorstest
