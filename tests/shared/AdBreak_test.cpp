// The ad break on its own: game time and sound held while full-screen ads
// are up, and given back as they were when the last one ends or a scene
// change leaves them behind.
#include "shared/AdBreak.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "tests/shared/TestDir.h"

namespace {

using VeltoInteractive::Shared::AdBreak;
using Ad = AdBreak::Ad;

class AdBreakTest : public sr_test::RuntimeTest {
 protected:
  AdBreakTest() {
    engine::SceneManager::CreateScene("GamePlay");
    mixer = engine::AudioMixer::Load("Audio/SoundMixer");
    music = engine::GameObject::Create("Music")->AddComponent<engine::AudioSource>();
    engine::DontDestroyOnLoad(music->gameObject());  // as the kit's sound controller is
    music->volume = 0.8f;
    if (mixer) {
      mixer->SetFloat("MusicVolume", 0.5f);
      music->outputAudioMixerGroup = mixer->FindGroup("Music");
    }
  }

  float MixerMusic() const {
    float value = -1;
    mixer->GetFloat("MusicVolume", value);
    return value;
  }

  engine::AudioMixer* mixer = nullptr;
  engine::AudioSource* music = nullptr;
};

TEST_F(AdBreakTest, GameTimeAndSoundStandStillUntilTheAdEndsAndComeBackAsTheyWere) {
  ASSERT_TRUE(mixer);
  enum class Ending { Ended, SceneChange };
  const struct {
    const char* name;
    float timeScale;
  } before[] = {{"normal play", 1.0f}, {"paused game", 0.01f}, {"consent dialogue", 0.001f}};
  for (const auto& b : before)
    for (Ending ending : {Ending::Ended, Ending::SceneChange}) {
      SCOPED_TRACE(std::string(b.name) + (ending == Ending::Ended ? ", ended" : ", scene change"));
      engine::Time::SetTimeScale(b.timeScale);
      rt.Run(2);
      AdBreak::Begin(Ad::Interstitial);
      EXPECT_TRUE(AdBreak::IsOn());
      const float gameTime = engine::Time::time(), realTime = engine::Time::unscaledTime();
      rt.Run(60);
      EXPECT_EQ(engine::Time::time(), gameTime) << "game time stands still";
      EXPECT_NEAR(engine::Time::unscaledTime(), realTime + 1.0f, 1e-3f) << "real time runs on";
      EXPECT_EQ(music->outputGain(), 0.0f) << "silent";
      EXPECT_FLOAT_EQ(MixerMusic(), 0.5f) << "the player's volume is not touched";

      if (ending == Ending::Ended)
        AdBreak::End(Ad::Interstitial);
      else
        engine::SceneManager::CreateScene("Next");
      EXPECT_FALSE(AdBreak::IsOn());
      EXPECT_FLOAT_EQ(engine::Time::timeScale(), b.timeScale);
      EXPECT_FLOAT_EQ(music->outputGain(), 0.4f);
      EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 1.0f);

      // A close that comes after a scene change has nothing left to give back.
      engine::Time::SetTimeScale(0.5f);
      AdBreak::End(Ad::Interstitial);
      EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.5f);
    }
  engine::Time::SetTimeScale(1.0f);
}

TEST_F(AdBreakTest, TheBreakLastsUntilTheLastOfOverlappingAdsEnds) {
  engine::Time::SetTimeScale(0.01f);
  AdBreak::Begin(Ad::CrossPromoInterstitial);
  AdBreak::Begin(Ad::RewardedVideo);
  AdBreak::Begin(Ad::RewardedVideo);  // already up
  AdBreak::End(Ad::Interstitial);     // never shown
  AdBreak::End(Ad::CrossPromoInterstitial);
  EXPECT_TRUE(AdBreak::IsUp(Ad::RewardedVideo));
  EXPECT_EQ(engine::Time::timeScale(), 0.0f);
  EXPECT_EQ(engine::AudioListener::volume(), 0.0f);
  AdBreak::End(Ad::RewardedVideo);
  EXPECT_FALSE(AdBreak::IsOn());
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.01f) << "the scale the first ad found";
  EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 1.0f);
  engine::Time::SetTimeScale(1.0f);
}

// The game paused behind the ad (the application sent to the background from
// the ad's store page): the pause is what it finds when the ad closes.
TEST_F(AdBreakTest, AScaleTheGameSetsUnderTheAdIsTheOneItGetsBack) {
  engine::Time::SetTimeScale(1.0f);
  AdBreak::Begin(AdBreak::Ad::RewardedVideo);
  engine::Time::SetTimeScale(0.01f);
  AdBreak::End(AdBreak::Ad::RewardedVideo);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.01f);
  EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 1.0f);
  engine::Time::SetTimeScale(1.0f);
}

}  // namespace
