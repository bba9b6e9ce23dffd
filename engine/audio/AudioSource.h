#pragma once
// A source plays one clip at a time through a mixer group. Its playback
// position runs on real (unscaled) frame time, so the game's time scale never
// slows a sound, and a headless run with its fixed frame time keeps the same
// state and timing as a windowed one. The sound goes to the audio device at
// volume × the group's gain × the listener's volume.
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Component.h"

namespace engine {

class AudioSource : public Component {
 public:
  SR_COMPONENT_BODY();

  Ref<AudioClip> clip;
  Ref<AudioMixerGroup> outputAudioMixerGroup;  // none: straight to the output
  float volume = 1;                            // linear, 0..1
  bool loop = false;

  // Plays the clip from its start (also while playing or paused).
  void Play();
  // Keeps the position; UnPause goes on from there.
  void Pause();
  void UnPause();
  // Stops and rewinds.
  void Stop();

  // True from Play until Stop, Pause or the end of a clip that does not loop.
  bool isPlaying() const;
  bool isPaused() const { return paused_; }
  // Seconds into the clip.
  float time() const;
  // The gain the device plays this source at: volume × the group's gain ×
  // the listener's volume, each kept within 0..1.
  float outputGain() const;

  void OnDisable() override;
  void OnDestroy() override;
  void Fields(FieldVisitor& v) override;

 private:
  friend struct AudioSystem;
  double Position() const;  // unwrapped seconds since the start of the clip
  bool playing_ = false;    // started and not stopped (possibly paused)
  bool paused_ = false;
  double startedAt_ = 0;    // unscaled time at which position 0 was (while running)
  double pausedAt_ = 0;     // position while paused
  float playingLength_ = 0; // the length of the clip Play started
  int channel_ = -1;        // the device channel, once it has played
};

}  // namespace engine
