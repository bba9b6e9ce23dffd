/*
 * Plays music and effects through two separate sources, so an effect never replaces the music
 * clip. Start() hooks into the game's initialisation, after which the saved volumes are put on the
 * mixer. Music is started directly by PlayMusicLoop() or by a two-part fade, in which a coroutine
 * lowers the old loop, swaps the clip and starts itself once more to raise the new one. Two flags
 * carry state between calls: Initialized guards the menu loop against restarts, and
 * musicHeldByPause remembers whether leaving the game interrupted the music.
 */
#include "kit/DAZ_SFXController.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/PersistentInstance.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "progress/DAZ_SaveSystem.h"
#include "progress/SaveData.h"
#include "runner/GameManager.h"
#include "shared/DAZSettings.h"

namespace VeltoInteractive::DaviRozIda {
namespace {
// A source the scene left unset is reported, and the call does nothing.
engine::AudioSource* Source(const engine::Ref<engine::AudioSource>& source, const char* name) {
  engine::AudioSource* s = source.get();
  if (!s) engine::Debug::LogWarning(std::string("DAZ_SFXController: no ") + name);
  return s;
}
}  // namespace

SR_COMPONENT(DAZ_SFXController);

// The instance is held under the base type, so the cast yields nullptr both when there is none and
// when the live one is of another SoundEffects class.
DAZ_SFXController* DAZ_SFXController::Instance() { return dynamic_cast<DAZ_SFXController*>(SoundEffects::Instance()); }

void DAZ_SFXController::Awake() {
  if (!engine::PersistentInstance<SoundEffects>::Claim(this)) return;
}

void DAZ_SFXController::Start() {
  // Subscribed before InitializeGame() is called, so that an event raised during that call is not
  // missed.
  GameManager::Instance().OnGameInitialized.Add(this, &DAZ_SFXController::InitializeController);
  GameManager::Instance().InitializeGame();
}

void DAZ_SFXController::InitializeController() {
  LoadDefaultVolumes();
  GameManager::Instance().OnGameInitialized.Remove(this, &DAZ_SFXController::InitializeController);
}

void DAZ_SFXController::PlayMusicLoop(SoundType audioType) {
  switch (audioType) {
    case SoundType::GamePlayMusic:
      if (auto* music = Source(BGAudioSource, "BGAudioSource")) {
        music->clip = GamePlayMusic;
        music->Play();
      }
      break;
    case SoundType::MenusMusic:
      // Returns before touching the source, so a menu loop that is already running keeps its
      // position and volume.
      if (Initialized) return;
      Initialized = true;
      if (auto* music = Source(BGAudioSource, "BGAudioSource")) {
        music->volume = MenusMusicVolume;
        music->clip = MenusMusic;
        music->Play();
      }
      break;
    default:
      break;
  }
}

void DAZ_SFXController::CrossFadeMusicLoop(SoundType audioType) {
  engine::Ref<engine::AudioClip> clip;
  if (audioType == SoundType::GamePlayMusic) {
    clip = GamePlayMusic;
    // Gameplay music replaces the menu loop, so the next PlayMusicLoop(MenusMusic) must be free to
    // start it again.
    Initialized = false;
  } else if (audioType == SoundType::MenusMusic) {
    clip = MenusMusic;
  }
  StartCoroutine(FadeSwitchAudio(SoundFadeDuration, FadeType::Out, clip));
}

// Both halves share this loop. The timer is a divisor and must be above zero. The body runs at
// least once, so the volume is set even if the first step already takes progress past 1.
engine::Routine DAZ_SFXController::FadeSwitchAudio(float timer, FadeType fadeType,
                                                   engine::Ref<engine::AudioClip> audio) {
  // Both halves end at GamePlayVolume and differ in where they start. With GamePlayVolume 0.4,
  // halfway through the volume is 0.7 in the Out half and 0.2 in the In half.
  const float start = fadeType == FadeType::In ? 0.0f : 1.0f;
  float progress = 0;
  // Progress gained per second of real time: a timer of 0.5 gives 2, so a frame of 0.02 seconds
  // adds 0.04.
  const float step = 1.0f / timer;
  do {
    progress += step * engine::Time::unscaledDeltaTime();
    if (auto* music = Source(BGAudioSource, "BGAudioSource"))
      music->volume = engine::Mathf::Lerp(start, GamePlayVolume, progress);
    co_await engine::WaitForSecondsRealtime(step * engine::Time::unscaledDeltaTime());
  } while (progress <= 1);
  // The In half ends here. Without this return it would start another In half, and the clip would
  // restart without end.
  if (fadeType != FadeType::Out) co_return;
  if (auto* music = Source(BGAudioSource, "BGAudioSource")) {
    music->clip = audio;
    music->Play();
  }
  StartCoroutine(FadeSwitchAudio(SoundFadeDuration, FadeType::In, audio));
}

void DAZ_SFXController::PauseMusicLoop() {
  if (auto* music = Source(BGAudioSource, "BGAudioSource")) music->Pause();
}

void DAZ_SFXController::ResumMusicLoop() {
  if (auto* music = Source(BGAudioSource, "BGAudioSource")) music->UnPause();
}

void DAZ_SFXController::OnApplicationPause(bool paused) {
  engine::AudioSource* music = Source(BGAudioSource, "BGAudioSource");
  if (paused) {
    // The persistent controller is in play on every screen: it keeps the
    // progress as the player leaves, once the record has been loaded.
    if (SaveData::Instance()) DAZ_SaveSystem::SaveProgress();
    // Must be read before PauseMusicLoop(), after which the source no longer counts as playing.
    // Music that was already silent is thus not started on return.
    musicHeldByPause = music && music->isPlaying();
    PauseMusicLoop();
    return;
  }
  // At the pause time scale the music stays held for the game's own resume. The flag is cleared
  // either way, so it covers one absence only.
  if (musicHeldByPause && engine::Time::timeScale() != DAZSettings::GetPauseTimeScale()) ResumMusicLoop();
  musicHeldByPause = false;
}

void DAZ_SFXController::StopMusicLoop() {
  // Cleared even if the source is unset, so that a later request for the menu music starts the
  // loop afresh.
  Initialized = false;
  if (auto* music = Source(BGAudioSource, "BGAudioSource")) music->Stop();
}

// The effects share one source with one clip slot, so a new effect takes the place of the one
// before it.
void DAZ_SFXController::PlaySingleSFX(SoundType audioType) {
  auto* effects = Source(SFXAudioSource, "SFXAudioSource");
  if (!effects) return;
  switch (audioType) {
    case SoundType::GameSplash: effects->clip = SplashScreen; break;
    case SoundType::LevelComplete: effects->clip = LevelComplete; break;
    case SoundType::LevelFailed: effects->clip = LevelFailed; break;
    case SoundType::ButtonPressed: effects->clip = ButtonPress; break;
    case SoundType::CountDown: effects->clip = CountDown; break;
    case SoundType::VirtualItemPurchased: effects->clip = VirtualItemPurchase; break;
    case SoundType::SWOSH: effects->clip = Swoosh; break;
    default: break;
  }
  effects->Play();
}

void DAZ_SFXController::SetMusicVolume(float volume) {
  if (auto* mixer = SoundMixer.get()) mixer->SetFloat("MusicVolume", volume);
}

void DAZ_SFXController::SetSFXVolume(float volume) {
  if (auto* mixer = SoundMixer.get()) mixer->SetFloat("SFXVolume", volume);
}

void DAZ_SFXController::LoadDefaultVolumes() {
  const auto& record = SaveData::Instance();
  // Without a loaded record the mixer keeps the volumes it has.
  if (!record) return;
  SetMusicVolume(record->MusicVolume);
  SetSFXVolume(record->SFXVolume);
}

void DAZ_SFXController::Fields(engine::FieldVisitor& v) {
  v("SoundFadeDuration", SoundFadeDuration);
  v("SplashScreen", SplashScreen);
  v("MenusMusic", MenusMusic);
  v("GamePlayMusic", GamePlayMusic);
  v("MenusMusicVolume", MenusMusicVolume);
  v("GamePlayVolume", GamePlayVolume);
  v("LevelComplete", LevelComplete);
  v("LevelFailed", LevelFailed);
  v("CountDown", CountDown);
  v("Swoosh", Swoosh);
  v("ButtonPress", ButtonPress);
  v("VirtualItemPurchase", VirtualItemPurchase);
  v("BGAudioSource", BGAudioSource);
  v("SFXAudioSource", SFXAudioSource);
  v("SoundMixer", SoundMixer);
  v("Initialized", Initialized);
}

}  // namespace VeltoInteractive::DaviRozIda
