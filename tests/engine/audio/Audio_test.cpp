// Clips from files, mixers and their exposed parameters, sources on real
// time, audio fields in documents, and what reaches the output device.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include <SDL_mixer.h>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/core/Time.h"
#include "engine/storage/Files.h"
#include "tests/engine/audio/AudioTest.h"

namespace {

using namespace engine;
using audiotest::AudioTest;
using audiotest::Level;

// Exercises clips, mixers and sources in two ways. The earlier tests step the runtime and read a
// source's time, state and computed gain, while the last three play through a recording device and
// measure the samples written or ask SDL_mixer what is still playing. Tests write their asset
// files before starting the runtime, and start it before creating sources with the helper here.
// Clips and mixers are shared by path, so loading a path again gives the same object.
AudioSource* NewSource(std::string_view clipPath, bool loop = false) {
  auto* source = GameObject::Create("Speaker")->AddComponent<AudioSource>();
  // Gives null when there is no such clip, and the source is still created; the pause test uses
  // that for a source with nothing to play.
  source->clip = AudioClip::Load(clipPath);
  source->loop = loop;
  return source;
}

TEST_F(AudioTest, ClipsDecodeFromFilesUnderAssetsOnceEach) {
  WriteAsset("Audio/Slow.wav", Level(-3000, 0.25, 22050));
  WriteAsset("Audio/Both.wav", Level(10, 1.0));
  WriteAsset("Audio/Both.ogg", "not a sound at all");  // .ogg is tried first
  // A real Vorbis file from the test assets, copied into the temporary folder so that it loads
  // like the generated clips.
  auto vorbis = Files::ReadAll(std::filesystem::path(SR_TEST_ASSETS_DIR) / "Audio/CountDown.ogg");
  ASSERT_TRUE(vorbis);
  WriteAsset("Audio/Beep.ogg", *vorbis);
  Start();
  LogCapture log;

  AudioClip* half = AudioClip::Load("Audio/Half");
  ASSERT_TRUE(half);
  EXPECT_NEAR(half->length(), 0.5f, 1e-3f);
  EXPECT_EQ(half->resourcePath(), "Audio/Half");
  EXPECT_EQ(AudioClip::Load("Audio/Half"), half);
  // Another rate is converted to the output's, keeping its length.
  ASSERT_TRUE(AudioClip::Load("Audio/Slow"));
  EXPECT_NEAR(AudioClip::Load("Audio/Slow")->length(), 0.25f, 2e-3f);
  ASSERT_TRUE(AudioClip::Load("Audio/Beep"));
  // 12219 samples; the decoder may pad a file this short to its last block.
  EXPECT_NEAR(AudioClip::Load("Audio/Beep")->length(), 12219.0f / 44100, 5e-3f);

  // The bad .ogg settles the result: the loader does not fall back to the good .wav of the same
  // name.
  EXPECT_EQ(AudioClip::Load("Audio/Both"), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Audio clip does not decode"));
  // Forgets the decoding error, so the check below sees only what the next paths log.
  log.Clear();
  // None of these may load, and none may log. The third would lead back to a clip that exists, but
  // by a path that climbs out of the assets folder.
  for (const char* path : {"Audio/Missing", "", "../assets/Audio/Half", "/tmp/Half"}) {
    EXPECT_EQ(AudioClip::Load(path), nullptr) << path;
  }
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(AudioTest, SourcesPlayOnRealTimeWhateverTheTimeScale) {
  Start();
  AudioSource* source = NewSource("Audio/Half");
  // On scaled time the 15 frames below would advance the clip by only 0.0025 s instead of 0.25 s.
  Time::SetTimeScale(0.01f);
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->time(), 0);
  runtime->Run(15);
  EXPECT_NEAR(source->time(), 0.25f, 1e-4f);
  // 29 frames in all are about 0.483 s, still inside the half second.
  runtime->Run(14);
  EXPECT_TRUE(source->isPlaying());
  runtime->Run(2);  // 31 frames of 1/60 s: the half second is over
  EXPECT_FALSE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->time(), 0);

  AudioSource* looped = NewSource("Audio/Half", true);
  looped->Play();
  // 45 frames are 0.75 s: one whole pass of 0.5 s and 0.25 s of the next.
  runtime->Run(45);
  EXPECT_TRUE(looped->isPlaying());
  EXPECT_NEAR(looped->time(), 0.25f, 1e-4f);
}

TEST_F(AudioTest, PauseKeepsThePlaceStopRewindsAndPlayStartsOver) {
  Start();
  AudioSource* source = NewSource("Audio/Half");
  source->Pause();  // not playing: nothing to keep
  source->UnPause();
  EXPECT_FALSE(source->isPlaying());

  source->Play();
  runtime->Run(6);
  source->Pause();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_TRUE(source->isPaused());
  // A whole second, twice the clip's length, yet the place stays at the 0.1 s reached in the first
  // 6 frames.
  runtime->Run(60);  // a paused clip never runs out
  EXPECT_NEAR(source->time(), 0.1f, 1e-4f);
  source->UnPause();
  EXPECT_TRUE(source->isPlaying());
  runtime->Run(6);
  EXPECT_NEAR(source->time(), 0.2f, 1e-4f);

  // Play on a source that is already playing goes back to the top at once, before a frame runs.
  source->Play();
  EXPECT_FLOAT_EQ(source->time(), 0);
  runtime->Run(3);
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_FALSE(source->isPaused());
  EXPECT_FLOAT_EQ(source->time(), 0);
  // Stop gave up the place, so unlike after Pause there is nothing to resume.
  source->UnPause();
  EXPECT_FALSE(source->isPlaying());

  source->Play();
  // Hiding the object stops the source within the call, with no frame needed.
  source->gameObject()->SetActive(false);
  EXPECT_FALSE(source->isPlaying());

  AudioSource* silent = NewSource("Audio/Missing");
  silent->Play();
  EXPECT_FALSE(silent->isPlaying());
}

TEST_F(AudioTest, MixerParametersScaleTheirGroupsOnTopOfEachSourceVolume) {
  Start();
  AudioMixer* mixer = AudioMixer::Load("Audio/Mixer");
  ASSERT_TRUE(mixer);
  EXPECT_EQ(AudioMixer::Load("Audio/Mixer"), mixer);
  float value = -1;
  EXPECT_TRUE(mixer->GetFloat("MusicVolume", value));
  EXPECT_FLOAT_EQ(value, 1);
  EXPECT_TRUE(mixer->SetFloat("SFXVolume", 0.3f));
  EXPECT_TRUE(mixer->GetFloat("SFXVolume", value));
  EXPECT_FLOAT_EQ(value, 0.3f);
  EXPECT_FALSE(mixer->SetFloat("MasterVolume", 0.5f));
  // A marker value: a failed GetFloat must leave the caller's variable alone.
  value = 7;
  EXPECT_FALSE(mixer->GetFloat("MasterVolume", value));
  EXPECT_FLOAT_EQ(value, 7);

  AudioSource* source = NewSource("Audio/Half");
  const struct {
    const char* group;  // nullptr: no group
    float volume, musicVolume, gain;
  } cases[] = {
      {"Music", 1, 1, 1},     {"Music", 0.5f, 0.5f, 0.25f}, {"Music", 0.8f, 0, 0},
      {"Music", 1.5f, 1, 1},  {"Music", 0.5f, 2, 0.5f},     {"Music", 1, -1, 0},
      {"Dry", 0.6f, 0.1f, 0.6f}, {nullptr, 0.7f, 0.1f, 0.7f},
  };
  // Volume and parameter are each held to 0..1 before they multiply: 0.5 with a parameter of 2
  // gives 0.5, and 1 with -1 gives 0. Dry names no parameter and the last case has no group, so a
  // MusicVolume of 0.1 leaves their 0.6 and 0.7 unchanged.
  for (const auto& c : cases) {
    source->outputAudioMixerGroup = c.group ? mixer->FindGroup(c.group) : nullptr;
    source->volume = c.volume;
    // SetFloat also reports success for 2 and -1; it fails only for a name the mixer does not
    // have, as with MasterVolume above.
    ASSERT_TRUE(mixer->SetFloat("MusicVolume", c.musicVolume));
    EXPECT_FLOAT_EQ(source->outputGain(), c.gain) << (c.group ? c.group : "-") << " " << c.volume << " "
                                                  << c.musicVolume;
  }
  EXPECT_EQ(mixer->FindGroup("SFX")->audioMixer(), mixer);
  EXPECT_EQ(mixer->FindGroup("Master"), nullptr);
}

TEST_F(AudioTest, MalformedMixerDocumentsAreRefused) {
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"[1, 2]", "not a JSON object"},
      {R"({"parameters": {"MusicVolume": "loud"}})", "not a number"},
      {R"({"groups": [{"volume": "MusicVolume"}]})", "no name"},
      {R"({"parameters": {"A": 1}, "groups": [{"name": "Music", "volume": "B"}]})", "no parameter"},
      {R"({"groups": [{"name": "Music"}, {"name": "Music"}]})", "two groups"},
  };
  // Each text gets a file of its own, because a mixer is looked up by its path.
  for (std::size_t i = 0; i < std::size(cases); ++i) WriteAsset("Audio/Bad" + std::to_string(i) + ".json", cases[i].text);
  Start();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // A new capture for each document, so the reason found belongs to this one and not to an
    // earlier case.
    LogCapture log;
    EXPECT_EQ(AudioMixer::Load("Audio/Bad" + std::to_string(i)), nullptr) << cases[i].text;
    EXPECT_TRUE(log.Contains(LogLevel::Error, cases[i].reason)) << cases[i].text;
  }
  EXPECT_EQ(AudioMixer::Load("Audio/NoSuchMixer"), nullptr);
}

TEST_F(AudioTest, DocumentsNameClipsMixersAndGroupsByPath) {
  Start();
  LogCapture log;
  Json doc = Json::parse(R"({"objects": [
    {"name": "Music", "components": [{"type": "AudioSource", "clip": "Audio/Half",
      "outputAudioMixerGroup": {"mixer": "Audio/Mixer", "group": "Music"}, "volume": 0.7, "loop": true}]},
    {"name": "Broken", "components": [{"type": "AudioSource", "clip": "Audio/Gone",
      "outputAudioMixerGroup": {"mixer": "Audio/Mixer", "group": "Voices"}}]}
  ]})");
  SceneManager::LoadSceneFromJson("Doc", doc);
  auto* music = GameObject::Find("Music")->GetComponent<AudioSource>();
  ASSERT_TRUE(music);
  // Comparing pointers shows that the document's paths lead to the same shared objects as a direct
  // Load.
  EXPECT_EQ(music->clip.get(), AudioClip::Load("Audio/Half"));
  EXPECT_EQ(music->outputAudioMixerGroup.get(), AudioMixer::Load("Audio/Mixer")->FindGroup("Music"));
  EXPECT_FLOAT_EQ(music->volume, 0.7f);
  EXPECT_TRUE(music->loop);
  // Loading the document does not start the source by itself, even with a clip and loop set.
  EXPECT_FALSE(music->isPlaying());
  // Writing the object out must turn the pointers back into the paths they were loaded from. The
  // searched text has no spaces because dump() without arguments writes compact JSON.
  Json written = DescribeObject(music->gameObject());
  EXPECT_EQ(written.dump().find(R"("clip":"Audio/Half")") != std::string::npos, true) << written.dump();
  EXPECT_NE(written.dump().find(R"("outputAudioMixerGroup":{"mixer":"Audio/Mixer","group":"Music"})"),
            std::string::npos)
      << written.dump();

  // A reference that cannot be resolved leaves its field null and logs an error, but the component
  // is still created.
  auto* broken = GameObject::Find("Broken")->GetComponent<AudioSource>();
  ASSERT_TRUE(broken);
  EXPECT_FALSE(broken->clip);
  EXPECT_FALSE(broken->outputAudioMixerGroup);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no audio clip \"Audio/Gone\""));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no audio mixer group"));
}

// The largest distance from zero, or 0 for an empty recording. Samples are widened to int first,
// so -32768 counts as 32768, which 16 bits could not hold.
int Loudest(const std::vector<std::int16_t>& samples) {
  int loudest = 0;
  for (std::int16_t s : samples) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
  return loudest;
}

// Seconds from the first to the last sounding sample of a stereo recording.
double SoundingSpan(const std::vector<std::int16_t>& samples) {
  auto first = std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
  auto last = std::find_if(samples.rbegin(), samples.rend(), [](std::int16_t s) { return s != 0; });
  // A silent or empty recording has no first sounding sample, and its span is 0.
  if (first == samples.end()) return 0;
  // last.base() is one past the last sounding sample. The two channels are interleaved, so a
  // second holds 88200 values.
  return static_cast<double>(std::distance(first, last.base())) / (2 * 44100);
}

TEST_F(AudioTest, TheDevicePlaysEachSourceAtItsVolumeTimesItsGroupsGain) {
  // Two seconds long, so the clip is still sounding when the recording stops after about 0.3 s of
  // output.
  WriteAsset("Audio/Loud.wav", Level(16000, 2.0));
  StartRecording();
  AudioSource* source = NewSource("Audio/Loud");
  source->outputAudioMixerGroup = AudioMixer::Load("Audio/Mixer")->FindGroup("Music");
  source->volume = 0.5f;
  AudioMixer::Load("Audio/Mixer")->SetFloat("MusicVolume", 0.5f);
  runtime->Step();
  source->Play();
  WaitForOutput(0.3);
  auto samples = StopRecording();
  std::size_t sounding = std::count_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
  EXPECT_GT(sounding, 4410u);  // at least 50 ms of sound on both channels
  // Source volume 0.5 times group gain 0.5 leaves a quarter: 16000 becomes 4000, give or take 2
  // for rounding.
  EXPECT_NEAR(Loudest(samples), 16000 / 4, 2);
}

// Ogg Vorbis clips are decoded while they play: a play starts the sound from
// the top (also after its end), a loop goes round, a clip that does not loop
// falls silent at its end, and the gain applies as for any clip.
TEST_F(AudioTest, VorbisClipsPlayWholeLoopedAgainAndAtTheirGain) {
  auto vorbis = Files::ReadAll(std::filesystem::path(SR_TEST_ASSETS_DIR) / "Audio/CountDown.ogg");
  ASSERT_TRUE(vorbis);
  WriteAsset("Audio/Beep.ogg", *vorbis);
  const double length = 12219.0 / 44100;
  const struct {
    const char* name;
    bool loop;
    float volume;
    double playAgainAt;  // seconds of output after the first play; 0: once
    // Bounds in seconds around a clip of about 0.277 s. Played once it must span 0.257 to 0.282.
    // Played again at 0.5 it ends near 0.777, and the upper bound of about 0.927 leaves room for
    // the second play to start late.
    double minSpan, maxSpan;
  } cases[] = {
      {"once", false, 1, 0, length - 0.02, length + 0.005},
      {"looped", true, 1, 0, 1.0, 10},
      {"again after its end", false, 1, 0.5, 0.5 + length - 0.02, 0.6 + length + 0.05},
      {"quieter", false, 0.25f, 0, length - 0.02, length + 0.005},
  };
  // The loudest sample of the cases at volume 1, which the quieter case is measured against, so
  // that case has to come after them.
  int fullLevel = 0;
  for (const auto& c : cases) {
    // StopRecording destroys the runtime, so each case starts a new one and makes its source
    // again; no source pointer outlives its case.
    StartRecording();
    AudioSource* source = NewSource("Audio/Beep", c.loop);
    source->volume = c.volume;
    source->Play();
    if (c.playAgainAt > 0) {
      WaitForOutput(c.playAgainAt);
      source->Play();
    }
    // Waits far longer than the clip lasts after the last play, so the recording also shows
    // whether a clip without loop falls silent.
    WaitForOutput(c.playAgainAt + 1.2);
    auto samples = StopRecording();
    double span = SoundingSpan(samples);
    EXPECT_GE(span, c.minSpan) << c.name;
    EXPECT_LE(span, c.maxSpan) << c.name;
    if (c.volume == 1) {
      fullLevel = std::max(fullLevel, Loudest(samples));
    } else {
      EXPECT_NEAR(Loudest(samples), fullLevel * c.volume, 2) << c.name;
    }
  }
  // Without this, recordings of pure silence would satisfy the volume check, as 0 is a quarter of
  // 0.
  EXPECT_GT(fullLevel, 1000);
}

// A clip that does not loop leaves the device's mix at its end, whatever its
// format, even when no frame runs to stop its source (a long frame, a
// headless clock ahead of the device).
TEST_F(AudioTest, AChannelEndsWithItsClip) {
  auto vorbis = Files::ReadAll(std::filesystem::path(SR_TEST_ASSETS_DIR) / "Audio/CountDown.ogg");
  ASSERT_TRUE(vorbis);
  WriteAsset("Audio/Beep.ogg", *vorbis);
  // As long as the Vorbis clip, so one time limit suits both formats.
  WriteAsset("Audio/Short.wav", Level(1000, 12219.0 / 44100));
  StartRecording();
  for (const char* clip : {"Audio/Short", "Audio/Beep"}) {
    SCOPED_TRACE(clip);
    AudioSource* source = NewSource(clip);
    source->Play();
    // -1 asks SDL_mixer for the number of playing channels, so the clip before must have left the
    // mix already.
    EXPECT_EQ(Mix_Playing(-1), 1);
    bool ended = false;
    // The loop never steps the runtime, so no frame can stop the source; the channel has to end on
    // the device's side.
    for (int i = 0; i < 200 && !ended; ++i) {  // the clip lasts 0.28 s; at most 2 s
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ended = Mix_Playing(-1) == 0;
    }
    EXPECT_TRUE(ended);
    Destroy(source->gameObject());
    runtime->Step();
  }
  // The samples are not needed, but the call closes the device and puts back the audio driver
  // variables, which would otherwise stay set for later tests in this process.
  StopRecording();
}

}  // namespace
