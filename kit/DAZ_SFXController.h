#pragma once
// The kit's sound: one persistent controller with a looping music source and
// a one-shot effects source, both playing through the sound mixer whose
// "MusicVolume" and "SFXVolume" parameters hold the player's volumes. Screens
// ask it for the menu and gameplay music, music switches, pauses and effects
// named by SoundType; they first check GameManager::IsSFXControllerAvailable().
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "runner/SoundEffects.h"
#include "shared/Vocabulary.h"

namespace VeltoInteractive::DaviRozIda {

class DAZ_SFXController : public SoundEffects {
 public:
  SR_COMPONENT_BODY();

  enum class FadeType : std::int32_t { In = 0, Out = 1 };

  // The live controller, or nullptr.
  static DAZ_SFXController* Instance();

  float SoundFadeDuration = 0.5f;
  engine::Ref<engine::AudioClip> SplashScreen;
  engine::Ref<engine::AudioClip> MenusMusic;
  engine::Ref<engine::AudioClip> GamePlayMusic;
  float MenusMusicVolume = 0;
  float GamePlayVolume = 0;
  engine::Ref<engine::AudioClip> LevelComplete;
  engine::Ref<engine::AudioClip> LevelFailed;
  engine::Ref<engine::AudioClip> CountDown;
  engine::Ref<engine::AudioClip> Swoosh;
  engine::Ref<engine::AudioClip> ButtonPress;
  engine::Ref<engine::AudioClip> VirtualItemPurchase;
  engine::Ref<engine::AudioSource> BGAudioSource;
  engine::Ref<engine::AudioSource> SFXAudioSource;
  engine::Ref<engine::AudioMixer> SoundMixer;
  // Set while the menu music loop has been started and not replaced, so that
  // opening another menu does not restart it.
  bool Initialized = false;

  // MenusMusic starts the menu loop once; GamePlayMusic switches at once.
  void PlayMusicLoop(SoundType audioType);
  // Fades the music towards GamePlayVolume, then starts the new loop and
  // fades it in again.
  void CrossFadeMusicLoop(SoundType audioType);
  // One half of a music switch, on real time so that it runs at full pace
  // while the game is paused. Nothing cancels it: overlapping switches each
  // set the volume on their own steps, and each Out half starts its own In.
  engine::Routine FadeSwitchAudio(float timer, FadeType fadeType, engine::Ref<engine::AudioClip> audio);
  void PauseMusicLoop();
  void ResumMusicLoop();
  void StopMusicLoop();
  // Plays the effect of the type; for the music types (and any other value)
  // the effects source plays whatever clip it already holds.
  void PlaySingleSFX(SoundType audioType) override;
  void SetMusicVolume(float volume);
  void SetSFXVolume(float volume);
  // The save record's volumes onto the mixer.
  void LoadDefaultVolumes();
  // Once per subscription to GameManager::OnGameInitialized.
  void InitializeController();

  void Awake() override;
  void Start() override;
  // Leaving the game writes the save and silences the music; coming back
  // brings the music back unless the game is paused (its resume does).
  void OnApplicationPause(bool paused) override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  bool musicHeldByPause = false;  // the music was playing when the game was left
};

}  // namespace VeltoInteractive::DaviRozIda
