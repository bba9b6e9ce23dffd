// The kit's sound controller with the shipped sounds and mixer, its music
// switches on real time, and the sound settings panel.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/storage/Files.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "kit/DAZ_GameSettings.h"
#include "kit/DAZ_SFXController.h"
#include "progress/DAZ_SaveSystem.h"
#include "progress/SaveData.h"
#include "runner/GameManager.h"
#include "tests/shared/TestDir.h"

namespace {

using namespace VeltoInteractive::DaviRozIda;
using engine::AudioClip;
using engine::AudioSource;
using FadeType = DAZ_SFXController::FadeType;

// Runs the kit against the shipped assets with one runtime at a time on a temporary data folder.
// Restart() swaps the runtime and keeps the folder, so whatever was saved is there for the next
// run.
class AudioKitTest : public ::testing::Test {
 protected:
  AudioKitTest() { Restart(); }

  // A new run of the game on the same data folder.
  void Restart() {
    // The old runtime has to be gone before the new one is built. Assigning alone would construct
    // the second while the first still lived on the same folder.
    runtime.reset();
    runtime = std::make_unique<engine::Runtime>(
        engine::RuntimeOptions{.dataDir = folder.path() / "data", .assetsDir = SR_TEST_ASSETS_DIR});
    engine::SceneManager::CreateScene("Test");
  }

  // The shipped controller, started and with the save record loaded.
  DAZ_SFXController* NewController() {
    engine::Ref<engine::GameObject> copy = engine::Instantiate(engine::LoadPrefab("Audio/SFXController"));
    EXPECT_TRUE(copy);
    // The frame lets the new object start. A copy that finds a controller already there removes
    // itself within this frame, which empties the reference, and the function then returns null.
    runtime->Step();
    return copy ? copy->GetComponent<DAZ_SFXController>() : nullptr;
  }

  // Reads through the current controller, so one must exist. The value starts at -1, which is no
  // volume used here, so a failed read cannot pass for a real one.
  static float Mixer(const char* parameter) {
    float value = -1;
    EXPECT_TRUE(DAZ_SFXController::Instance()->SoundMixer->GetFloat(parameter, value)) << parameter;
    return value;
  }

  // Declared before the runtime and therefore destroyed after it, so the folder outlasts whatever
  // the runtime does while closing down.
  sr_test::TempFolder folder;
  std::unique_ptr<engine::Runtime> runtime;
};

TEST_F(AudioKitTest, TheShippedControllerPlaysTheGamesOwnSoundsThroughTheMixer) {
  engine::LogCapture log;
  DAZ_SFXController* sfx = NewController();
  ASSERT_TRUE(sfx);
  EXPECT_FALSE(log.Contains(engine::LogLevel::Error, ""));
  const struct {
    const engine::Ref<AudioClip>& clip;
    const char* path;
    float shortest, longest;
  } clips[] = {
      {sfx->SplashScreen, "Audio/SplashSting", 1, 5},   {sfx->MenusMusic, "Audio/MenuLoop", 8, 40},
      {sfx->GamePlayMusic, "Audio/GamePlayLoop", 8, 40}, {sfx->LevelComplete, "Audio/LevelComplete", 1, 5},
      {sfx->LevelFailed, "Audio/LevelFailed", 1, 5},     {sfx->CountDown, "Audio/CountDown", 0.1f, 0.8f},
      {sfx->Swoosh, "Audio/Swoosh", 0.1f, 1},            {sfx->ButtonPress, "Audio/ButtonPress", 0.02f, 0.3f},
      {sfx->VirtualItemPurchase, "Audio/Purchase", 0.2f, 2},
  };
  for (const auto& c : clips) {
    ASSERT_TRUE(c.clip) << c.path;
    EXPECT_EQ(c.clip->resourcePath(), c.path);
    EXPECT_GE(c.clip->length(), c.shortest) << c.path;
    EXPECT_LE(c.clip->length(), c.longest) << c.path;
  }
  ASSERT_TRUE(sfx->BGAudioSource && sfx->SFXAudioSource && sfx->SoundMixer);
  EXPECT_TRUE(sfx->BGAudioSource->loop);
  EXPECT_FALSE(sfx->SFXAudioSource->loop);
  EXPECT_EQ(sfx->BGAudioSource->outputAudioMixerGroup->name(), "Music");
  EXPECT_EQ(sfx->SFXAudioSource->outputAudioMixerGroup->name(), "SFX");
  EXPECT_EQ(sfx->BGAudioSource->outputAudioMixerGroup->audioMixer(), sfx->SoundMixer.get());
  EXPECT_EQ(sfx->SFXAudioSource->outputAudioMixerGroup->audioMixer(), sfx->SoundMixer.get());

  // Each mixer parameter scales its own group only.
  sfx->SetMusicVolume(0.25f);
  sfx->SetSFXVolume(0.5f);
  EXPECT_FLOAT_EQ(Mixer("MusicVolume"), 0.25f);
  EXPECT_FLOAT_EQ(Mixer("SFXVolume"), 0.5f);
  // The output gain is the source's volume times its group's parameter: 0.8 x 0.25 = 0.2 for the
  // music and 1 x 0.5 = 0.5 for the effects. A parameter acting on both groups would break one of
  // the products.
  sfx->BGAudioSource->volume = 0.8f;
  sfx->SFXAudioSource->volume = 1;
  EXPECT_FLOAT_EQ(sfx->BGAudioSource->outputGain(), 0.2f);
  EXPECT_FLOAT_EQ(sfx->SFXAudioSource->outputGain(), 0.5f);
}

TEST_F(AudioKitTest, OneControllerLivesForTheWholeRunAndLaterCopiesRemoveThemselves) {
  EXPECT_EQ(DAZ_SFXController::Instance(), nullptr);
  EXPECT_FALSE(GameManager::Instance().IsSFXControllerAvailable());
  DAZ_SFXController* first = NewController();
  ASSERT_EQ(DAZ_SFXController::Instance(), first);
  EXPECT_TRUE(GameManager::Instance().IsSFXControllerAvailable());

  DAZ_SFXController* second = NewController();
  EXPECT_EQ(second, nullptr);  // its object went at the end of the frame it was made in
  EXPECT_EQ(engine::FindObjectsOfType<DAZ_SFXController>().size(), 1u);
  EXPECT_EQ(DAZ_SFXController::Instance(), first);

  first->PlayMusicLoop(SoundType::MenusMusic);
  // Replaces the scene the controller was made in. Both the controller and the music it is playing
  // must carry on into the next one.
  engine::SceneManager::LoadSceneFromJson("Next", engine::Json::parse(R"({"objects": []})"));
  runtime->Run(3);
  ASSERT_EQ(DAZ_SFXController::Instance(), first);
  EXPECT_TRUE(first->BGAudioSource->isPlaying());

  engine::Destroy(first->gameObject());
  // Destruction takes effect during the frame, so availability is checked only after a step.
  runtime->Step();
  EXPECT_FALSE(GameManager::Instance().IsSFXControllerAvailable());
}

TEST_F(AudioKitTest, TheStoredVolumesReachTheMixerOnceWhenTheGameIsInitialised) {
  // Placed before the controller is made, because its first frame initialises the game and passes
  // these volumes to the mixer.
  SaveData::Instance() = std::make_shared<SaveData>();
  SaveData::Instance()->MusicVolume = 0.3f;
  SaveData::Instance()->SFXVolume = 0.7f;
  NewController();
  EXPECT_FLOAT_EQ(Mixer("MusicVolume"), 0.3f);
  EXPECT_FLOAT_EQ(Mixer("SFXVolume"), 0.7f);

  // Differs from the stored 0.3, so if a second initialisation applied the record again, the mixer
  // would fall back to 0.3. The count of zero below shows that no listener is left waiting for the
  // event.
  DAZ_SFXController::Instance()->SetMusicVolume(0.9f);
  GameManager::Instance().InitializeGame();  // another screen initialises the game
  EXPECT_FLOAT_EQ(Mixer("MusicVolume"), 0.9f);
  EXPECT_EQ(GameManager::Instance().OnGameInitialized.Count(), 0u);
}

TEST_F(AudioKitTest, TheMenuLoopStartsOnceUntilTheGameplayMusicReplacesIt) {
  DAZ_SFXController* sfx = NewController();
  AudioSource* music = sfx->BGAudioSource.get();
  sfx->PlayMusicLoop(SoundType::MenusMusic);
  EXPECT_TRUE(sfx->Initialized);
  EXPECT_EQ(music->clip.get(), sfx->MenusMusic.get());
  EXPECT_FLOAT_EQ(music->volume, sfx->MenusMusicVolume);
  EXPECT_TRUE(music->isPlaying());
  runtime->Run(30);

  // A marker: a restart of the menu loop would put the volume back to MenusMusicVolume and the
  // position back to 0. The half second played is the 30 frames above.
  music->volume = 0.2f;
  sfx->PlayMusicLoop(SoundType::MenusMusic);  // a second menu opens: the loop goes on undisturbed
  EXPECT_NEAR(music->time(), 0.5f, 1e-3f);
  EXPECT_FLOAT_EQ(music->volume, 0.2f);

  // None of these names a music loop, and 8 is outside the table. Each request must leave the clip
  // and its position as they were.
  for (SoundType other : {SoundType::GameSplash, SoundType::ButtonPressed, SoundType::SWOSH,
                          static_cast<SoundType>(8)}) {
    sfx->PlayMusicLoop(other);
    EXPECT_EQ(music->clip.get(), sfx->MenusMusic.get());
    EXPECT_NEAR(music->time(), 0.5f, 1e-3f);
  }

  sfx->PlayMusicLoop(SoundType::GamePlayMusic);  // at once, volume and flag untouched
  EXPECT_EQ(music->clip.get(), sfx->GamePlayMusic.get());
  EXPECT_FLOAT_EQ(music->time(), 0);
  EXPECT_FLOAT_EQ(music->volume, 0.2f);
  EXPECT_TRUE(sfx->Initialized);

  // Stopping clears Initialized, the flag that made the second menu request above do nothing, so
  // the next request starts the loop and sets its volume again.
  sfx->StopMusicLoop();
  EXPECT_FALSE(music->isPlaying());
  EXPECT_FALSE(sfx->Initialized);
  sfx->PlayMusicLoop(SoundType::MenusMusic);  // the first menu after a level starts afresh
  EXPECT_EQ(music->clip.get(), sfx->MenusMusic.get());
  EXPECT_FLOAT_EQ(music->volume, sfx->MenusMusicVolume);
  EXPECT_TRUE(music->isPlaying());

  runtime->Run(6);
  sfx->PauseMusicLoop();
  // Six frames have played, a tenth of a second. The 30 paused frames must add nothing to that,
  // and the slowed game time must not affect resuming, so the position is still 0.1.
  engine::Time::SetTimeScale(0.01f);
  runtime->Run(30);
  EXPECT_FALSE(music->isPlaying());
  sfx->ResumMusicLoop();
  EXPECT_TRUE(music->isPlaying());
  EXPECT_NEAR(music->time(), 0.1f, 1e-3f);
}

TEST_F(AudioKitTest, EffectsPlayByTypeAndNeverTouchTheMusic) {
  DAZ_SFXController* sfx = NewController();
  AudioSource* effects = sfx->SFXAudioSource.get();
  AudioSource* music = sfx->BGAudioSource.get();
  sfx->PlayMusicLoop(SoundType::MenusMusic);
  // The order matters. The last three rows expect whatever clip the effects source already holds,
  // so they must directly follow the SWOSH row.
  const struct {
    SoundType type;
    const engine::Ref<AudioClip>& clip;
  } cases[] = {
      {SoundType::GameSplash, sfx->SplashScreen},     {SoundType::LevelComplete, sfx->LevelComplete},
      {SoundType::LevelFailed, sfx->LevelFailed},     {SoundType::ButtonPressed, sfx->ButtonPress},
      {SoundType::CountDown, sfx->CountDown},         {SoundType::VirtualItemPurchased, sfx->VirtualItemPurchase},
      {SoundType::SWOSH, sfx->Swoosh},
      // The music types, and values outside the table, replay the clip the effects source holds.
      {SoundType::MenusMusic, sfx->Swoosh},           {SoundType::GamePlayMusic, sfx->Swoosh},
      {static_cast<SoundType>(8), sfx->Swoosh},
  };
  for (const auto& c : cases) {
    runtime->Run(3);
    // Taken just before the effect and compared without a frame in between, so any difference
    // would come from PlaySingleSFX itself.
    float musicAt = music->time();
    sfx->PlaySingleSFX(c.type);
    EXPECT_EQ(effects->clip.get(), c.clip.get()) << static_cast<int>(c.type);
    EXPECT_TRUE(effects->isPlaying()) << static_cast<int>(c.type);
    EXPECT_FLOAT_EQ(effects->time(), 0) << static_cast<int>(c.type);
    EXPECT_EQ(music->clip.get(), sfx->MenusMusic.get());
    EXPECT_FLOAT_EQ(music->time(), musicAt);
    EXPECT_TRUE(music->isPlaying());
  }
}

// The music source, frame by frame, while a switch runs.
struct Frame {
  float volume;
  std::string clip;
  float time;
  // Compares floats exactly, which is intended: two runs that differ only in time scale must match
  // in each recorded frame.
  bool operator==(const Frame&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Frame& f) {
    return out << "{" << f.volume << " " << f.clip << " " << f.time << "}";
  }
};

// Starts the switch to the gameplay music and records the source once straight after the call,
// then after each frame, so the result holds frames + 1 entries. The first entry already shows the
// first volume step, taken within the call.
std::vector<Frame> RecordSwitch(engine::Runtime& runtime, DAZ_SFXController& sfx, int frames) {
  std::vector<Frame> trace;
  AudioSource& music = *sfx.BGAudioSource;
  auto record = [&] { trace.push_back({music.volume, music.clip ? music.clip->resourcePath() : "", music.time()}); };
  sfx.CrossFadeMusicLoop(SoundType::GamePlayMusic);
  record();
  for (int i = 0; i < frames; ++i) {
    runtime.Step();
    record();
  }
  return trace;
}

TEST_F(AudioKitTest, AMusicSwitchStepsAbout1Over30AtSixtyFramesAndKeepsItsPaceWhilePaused) {
  std::vector<Frame> traces[2];
  const float scales[2] = {1.0f, 0.01f};
  for (int run = 0; run < 2; ++run) {
    // Each run starts from a fresh runtime and plays the same ten frames before the time scale
    // changes, so the two traces can differ only through that scale.
    Restart();
    DAZ_SFXController* sfx = NewController();
    sfx->PlayMusicLoop(SoundType::MenusMusic);
    runtime->Run(10);
    engine::Time::SetTimeScale(scales[run]);
    traces[run] = RecordSwitch(*runtime, *sfx, 200);
    EXPECT_FALSE(sfx->Initialized);
  }
  // Real time only: the game's time scale changes nothing.
  EXPECT_EQ(traces[0], traces[1]);

  const std::vector<Frame>& trace = traces[0];
  const std::string menu = trace.front().clip;
  EXPECT_EQ(menu, "Audio/MenuLoop");
  const float target = DAZ_SFXController::Instance()->GamePlayVolume;
  // The size of one step, negative when the target is below 1. A target of 0.7, for example, would
  // give -0.01.
  const float perStep = (target - 1.0f) / 30;
  // The first half moves from 1 towards the gameplay volume with the old clip.
  std::vector<float> outSteps;
  std::size_t i = 0;
  // One volume lasts for several frames, so repeats are dropped to leave the list of distinct
  // steps. The loop stops at the first frame with another clip, and that index divides the two
  // halves.
  for (; i < trace.size() && trace[i].clip == menu; ++i)
    if (outSteps.empty() || trace[i].volume != outSteps.back()) outSteps.push_back(trace[i].volume);
  ASSERT_LT(i, trace.size()) << "the new clip never started";
  EXPECT_NEAR(outSteps.front(), 1.0f + perStep, 1e-4f);
  // The last step is left out because it lands on the target itself and may be shorter than the
  // others. Float rounding can leave such a remainder after 30 steps, which is why 31 are
  // accepted.
  for (std::size_t k = 1; k + 1 < outSteps.size(); ++k) EXPECT_NEAR(outSteps[k] - outSteps[k - 1], perStep, 1e-4f);
  EXPECT_FLOAT_EQ(outSteps.back(), target);
  EXPECT_GE(outSteps.size(), 30u);
  EXPECT_LE(outSteps.size(), 31u);
  // Each step waits twice the frame time: about one second per half at 60 frames a second.
  EXPECT_GE(i, 58u);
  EXPECT_LE(i, 95u);

  // The second half starts the gameplay loop from its beginning and fades it in from silence.
  EXPECT_EQ(trace[i].clip, "Audio/GamePlayLoop");
  EXPECT_FLOAT_EQ(trace[i].time, 0);
  EXPECT_NEAR(trace[i].volume, target / 30, 1e-4f);
  EXPECT_FLOAT_EQ(trace.back().volume, target);
  // From here the fade may only rise, and the clip must not change again.
  for (std::size_t k = i + 1; k < trace.size(); ++k) {
    EXPECT_GE(trace[k].volume, trace[k - 1].volume) << k;
    EXPECT_EQ(trace[k].clip, trace[i].clip);
  }
}

TEST_F(AudioKitTest, OverlappingSwitchesEachRunToTheEndAndEachStartsItsClip) {
  DAZ_SFXController* sfx = NewController();
  AudioSource* music = sfx->BGAudioSource.get();
  sfx->PlayMusicLoop(SoundType::MenusMusic);
  runtime->Step();
  sfx->CrossFadeMusicLoop(SoundType::GamePlayMusic);
  runtime->Run(10);
  sfx->CrossFadeMusicLoop(SoundType::MenusMusic);
  std::vector<const AudioClip*> started;
  float lastTime = music->time();
  for (int frame = 0; frame < 300; ++frame) {
    runtime->Step();
    // A position lower than in the previous frame means a clip was started from its beginning.
    // Looping cannot be mistaken for that: about 311 frames run in all, some 5 seconds, and both
    // loops last at least 8.
    if (music->time() < lastTime) started.push_back(music->clip.get());
    lastTime = music->time();
  }
  ASSERT_EQ(started.size(), 2u);
  // The first switch began ten frames earlier, so its clip comes first. The later switch does not
  // cancel it and has the last word on the clip.
  EXPECT_EQ(started[0], sfx->GamePlayMusic.get());
  EXPECT_EQ(started[1], sfx->MenusMusic.get());
  EXPECT_EQ(music->clip.get(), sfx->MenusMusic.get());
  // A switch ends at the gameplay volume even when it leads to the menu music.
  EXPECT_FLOAT_EQ(music->volume, sfx->GamePlayVolume);
  EXPECT_TRUE(music->isPlaying());
}

// The sound settings panel, as the main scene lays it out: the panel object
// holds the component and its two sliders.
class SettingsPanelTest : public AudioKitTest {
 protected:
  DAZ_GameSettings* NewPanel() {
    auto* panel = engine::GameObject::Create("SoundSettings");
    // Kept inactive while the sliders are attached, so the panel is first shown by the test, once
    // both fields are set.
    panel->SetActive(false);
    auto* settings = panel->AddComponent<DAZ_GameSettings>();
    // Pairs each child's name with the address of the field it belongs in, so the loop can create
    // the slider and store it through the pointer.
    for (auto [name, slider] : {std::pair{"Music", &settings->MusicSlider}, std::pair{"SFX", &settings->SFXSlider}}) {
      auto* go = engine::GameObject::Create(name);
      go->transform()->SetParent(panel->transform());
      *slider = go->AddComponent<engine::Slider>();
    }
    return settings;
  }
  // Replaces the record in memory only. Nothing is written to disk, which lets a test check later
  // whether a save file has appeared.
  static void Store(float music, float effects) {
    SaveData::Instance() = std::make_shared<SaveData>();
    SaveData::Instance()->MusicVolume = music;
    SaveData::Instance()->SFXVolume = effects;
  }
};

TEST_F(SettingsPanelTest, SlidersActLiveCancelRestoresTheMixerExactlyAndConfirmPersistsAcrossRuns) {
  Store(0.8f, 0.4f);
  NewController();
  DAZ_GameSettings* panel = NewPanel();
  panel->gameObject()->SetActive(true);
  EXPECT_FLOAT_EQ(panel->MusicSlider->value(), 0.8f);
  EXPECT_FLOAT_EQ(panel->SFXSlider->value(), 0.4f);

  panel->MusicSlider->SetValue(0.35f);
  panel->SFXSlider->SetValue(0.9f);
  EXPECT_FLOAT_EQ(Mixer("MusicVolume"), 0.35f);
  EXPECT_FLOAT_EQ(Mixer("SFXVolume"), 0.9f);
  // Moving a slider is heard at once through the mixer, but the record keeps its old value until
  // the panel is confirmed. That is what makes cancelling possible.
  EXPECT_FLOAT_EQ(SaveData::Instance()->MusicVolume, 0.8f);

  panel->DiscardSettings();
  // Compared exactly, unlike the checks above: cancelling must put back the stored value itself,
  // not one that has drifted through the slider.
  EXPECT_EQ(Mixer("MusicVolume"), 0.8f);
  EXPECT_EQ(Mixer("SFXVolume"), 0.4f);
  EXPECT_FLOAT_EQ(panel->MusicSlider->value(), 0.8f);
  EXPECT_FALSE(panel->gameObject()->activeSelf());
  EXPECT_FALSE(engine::Files::Exists(DAZ_SaveSystem::GetSavePath()));

  panel->gameObject()->SetActive(true);
  panel->SFXSlider->SetValue(0.15f);
  panel->SaveSettings();
  EXPECT_FALSE(panel->gameObject()->activeSelf());
  EXPECT_FLOAT_EQ(SaveData::Instance()->SFXVolume, 0.15f);
  EXPECT_FLOAT_EQ(SaveData::Instance()->MusicVolume, 0.8f);

  Restart();
  NewController();
  EXPECT_FLOAT_EQ(SaveData::Instance()->SFXVolume, 0.15f);
  EXPECT_FLOAT_EQ(Mixer("SFXVolume"), 0.15f);
  EXPECT_FLOAT_EQ(Mixer("MusicVolume"), 0.8f);
}

TEST_F(SettingsPanelTest, WithoutASoundControllerThePanelStillStoresTheVolumes) {
  Store(1, 1);
  DAZ_GameSettings* panel = NewPanel();
  engine::LogCapture log;
  panel->gameObject()->SetActive(true);
  // With no controller there is no mixer to drive, so the move must pass without an error in the
  // log and still be undone by cancelling.
  panel->MusicSlider->SetValue(0.5f);
  panel->DiscardSettings();
  EXPECT_FLOAT_EQ(panel->MusicSlider->value(), 1);
  panel->gameObject()->SetActive(true);
  panel->MusicSlider->SetValue(0.6f);
  panel->SaveSettings();
  EXPECT_FLOAT_EQ(SaveData::Instance()->MusicVolume, 0.6f);
  EXPECT_TRUE(engine::Files::Exists(DAZ_SaveSystem::GetSavePath()));
  EXPECT_EQ(DAZ_SFXController::Instance(), nullptr);
  EXPECT_FALSE(log.Contains(engine::LogLevel::Warning, "DAZ_"));
  EXPECT_FALSE(log.Contains(engine::LogLevel::Error, ""));
}

TEST_F(SettingsPanelTest, TheShippedPanelWiresItsSlidersAndButtons) {
  Store(0.5f, 0.25f);
  NewController();
  engine::LogCapture log;
  engine::Ref<engine::GameObject> root = engine::Instantiate(engine::LoadPrefab("Audio/SoundSettings"));
  ASSERT_TRUE(root);
  EXPECT_FALSE(root->activeSelf());  // hidden until the main menu opens it
  root->SetActive(true);
  auto* panel = root->GetComponent<DAZ_GameSettings>();
  ASSERT_TRUE(panel && panel->MusicSlider && panel->SFXSlider);
  for (engine::Slider* slider : {panel->MusicSlider.get(), panel->SFXSlider.get()}) {
    EXPECT_FLOAT_EQ(slider->minValue, 0);  // the mixer's linear gain
    EXPECT_FLOAT_EQ(slider->maxValue, 1);
    EXPECT_FALSE(slider->wholeNumbers);
  }
  EXPECT_FLOAT_EQ(panel->MusicSlider->value(), 0.5f);
  EXPECT_FLOAT_EQ(panel->SFXSlider->value(), 0.25f);

  engine::Transform* cancelAt = root->transform()->Find("Panel/CancelButton");
  engine::Transform* confirmAt = root->transform()->Find("Panel/ConfirmButton");
  ASSERT_TRUE(cancelAt && confirmAt);
  auto* cancel = cancelAt->gameObject()->GetComponent<engine::Button>();
  auto* confirm = confirmAt->gameObject()->GetComponent<engine::Button>();
  ASSERT_TRUE(cancel && confirm);
  panel->MusicSlider->SetValue(0.75f);
  EXPECT_FLOAT_EQ(Mixer("MusicVolume"), 0.75f);
  // Calls the click handler directly, with no pointer or frame involved, so this checks the
  // prefab's own wiring from the button to the panel.
  cancel->OnPointerClick();
  EXPECT_FALSE(root->activeSelf());
  EXPECT_FLOAT_EQ(Mixer("MusicVolume"), 0.5f);

  root->SetActive(true);
  panel->SFXSlider->SetValue(1);
  confirm->OnPointerClick();
  EXPECT_FALSE(root->activeSelf());
  EXPECT_FLOAT_EQ(SaveData::Instance()->SFXVolume, 1);
  EXPECT_FALSE(log.Contains(engine::LogLevel::Warning, ""));
  EXPECT_FALSE(log.Contains(engine::LogLevel::Error, ""));
}

// The panel's "Reduce motion" switch is stored on confirming, left as it was
// on cancelling, and kept across launches.
TEST_F(SettingsPanelTest, TheReduceMotionSwitchIsKeptAcrossLaunches) {
  Store(0.5f, 0.5f);
  NewController();
  auto open = [] {
    engine::Ref<engine::GameObject> root = engine::Instantiate(engine::LoadPrefab("Audio/SoundSettings"));
    root->SetActive(true);
    return root->GetComponent<DAZ_GameSettings>();
  };
  DAZ_GameSettings* panel = open();
  ASSERT_TRUE(panel->ReduceMotionToggle);
  EXPECT_FALSE(panel->ReduceMotionToggle->isOn());
  panel->ReduceMotionToggle->SetIsOn(true);
  panel->DiscardSettings();
  EXPECT_FALSE(GameManager::ReduceMotion());
  // The same panel is opened again, so the switch must be set from the stored record each time it
  // is shown, not left where the cancelled edit put it.
  panel->gameObject()->SetActive(true);
  EXPECT_FALSE(panel->ReduceMotionToggle->isOn()) << "the cancelled change is gone";
  panel->ReduceMotionToggle->SetIsOn(true);
  panel->SaveSettings();
  EXPECT_TRUE(GameManager::ReduceMotion());

  Restart();
  // Drops the record held in memory, which would otherwise carry the setting over. The next
  // controller then has to load it from the save file.
  SaveData::Instance().reset();
  NewController();
  EXPECT_TRUE(GameManager::ReduceMotion());
  EXPECT_TRUE(open()->ReduceMotionToggle->isOn());
}

}  // namespace
