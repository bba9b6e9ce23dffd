// The fists, damage and health of smashable obstacles.
#include "actors/Damage.h"
#include "actors/Health.h"
#include "actors/ScoreManager.h"
#include "actors/Weapon.h"
#include "tests/actors/ActorsFixture.h"

namespace actorstest {
namespace {

using engine::Vector3;
using Pulse = engine::services::FakeHaptics::Pulse;

// Hands colliders straight to the weapon's trigger handler and checks what one hit does to the
// target, the hero's speed, the objective and the haptics. SetUp hangs the weapon on the hero and
// gives the level a single wave of two runners. Crates come from MakeCrate; their damage state
// lives in Health and is restored by switching the object off and on.
class CombatTest : public ActorsTest {
 protected:
  void SetUp() override {
    MakeWaveLevel({2});
    auto* fists = Inactive("Fists");
    fists->transform()->SetParent(hero->transform(), false);
    weapon = fists->AddComponent<Weapon>();
    // Wired while the object is still inactive, so the level is already there when the component
    // is activated.
    weapon->lm = level;
    fists->SetActive(true);
    auto* score = Inactive("Score");
    score->AddComponent<ScoreManager>()->lm = level;
    score->SetActive(true);
    Frames(1);
  }

  // A smashable crate of mass 100 resting in the air (no gravity).
  engine::BoxCollider* MakeCrate(Vector3 at) {
    auto* go = Inactive("Crate", at);
    go->SetTag("Obstacle");
    auto* box = go->AddComponent<engine::BoxCollider>();
    auto* body = go->AddComponent<engine::Rigidbody>();
    body->SetMass(100);
    // Gravity would add to the velocity during the frame below and spoil the impulse checks.
    body->SetUseGravity(false);
    go->AddComponent<Damage>();
    go->AddComponent<Health>();
    go->SetActive(true);
    Frames(1);
    return box;
  }

  Weapon* weapon = nullptr;
};

TEST_F(CombatTest, OneFistHitSmashesAnObstacleAndASecondAddsNothing) {
  auto* crate = MakeCrate({3, 1, 0});
  auto* health = crate->GetComponent<Health>();
  auto* body = crate->GetComponent<engine::Rigidbody>();
  float speedBefore = hero->speed;

  weapon->OnTriggerEnter(crate);
  EXPECT_TRUE(health->isDestroyed);
  EXPECT_TRUE(health->damaged);
  EXPECT_FLOAT_EQ(health->health, 0);
  float boosted = hero->speed;
  EXPECT_GT(boosted, speedBefore) << "the reward speeds the hero up";
  Vector3 flung = body->velocity();
  EXPECT_NEAR(flung.y, 5.0f, 1e-3f) << "500 up over a mass of 100";
  // An impulse of 250 forward over the mass of 100, readable at once without a physics step.
  EXPECT_NEAR(flung.z, 2.5f, 1e-3f);
  EXPECT_FLOAT_EQ(body->maxAngularVelocity(), 200.0f);
  ASSERT_EQ(haptics.pulses.size(), 1u);
  EXPECT_EQ(haptics.pulses[0], (Pulse{0.3f, 0.3f, true}));

  // The crate is already destroyed, so both the reward and the push must stay as the first hit
  // left them.
  weapon->OnTriggerEnter(crate);
  EXPECT_FLOAT_EQ(hero->speed, boosted) << "no second score";
  EXPECT_NEAR(body->velocity().y, flung.y, 1e-3f) << "no second impulse";
}

TEST_F(CombatTest, AnObstacleHandedOutAgainComesBackWhole) {
  auto* crate = MakeCrate({3, 1, 0});
  auto* health = crate->GetComponent<Health>();
  weapon->OnTriggerEnter(crate);
  crate->gameObject()->SetActive(false);  // back in the pool
  crate->gameObject()->SetActive(true);
  // No frame has run since the switch, so the reset happens within SetActive itself.
  EXPECT_FALSE(health->isDestroyed);
  EXPECT_FALSE(health->damaged);
  EXPECT_FLOAT_EQ(health->health, 100);
  // Taken after the first smash, whose reward has already raised the speed.
  float before = hero->speed;
  weapon->OnTriggerEnter(crate);
  EXPECT_TRUE(health->isDestroyed) << "smashed again by one hit";
  EXPECT_GT(hero->speed, before);
}

TEST_F(CombatTest, TheFistsTakeDownRunnersAndLeaveEverythingElse) {
  GameManager::Instance().StartCounterComplete();
  AI* runner = Running().front();
  weapon->OnTriggerEnter(runner->GetComponent<engine::CharacterController>());
  EXPECT_FALSE(runner->gameObject()->activeSelf());
  EXPECT_EQ(objectiveText->text, "1 / 2");
  EXPECT_EQ(haptics.pulses.size(), 1u);

  // It has a collider but is given no tag, so the count stays at the runner's one pulse.
  auto* post = Inactive("Post", {3, 0, 0});
  auto* box = post->AddComponent<engine::BoxCollider>();
  post->SetActive(true);
  weapon->OnTriggerEnter(box);
  EXPECT_EQ(haptics.pulses.size(), 1u) << "an untagged object is not hit";
}

}  // namespace
}  // namespace actorstest
