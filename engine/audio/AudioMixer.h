#pragma once
// Mixers: groups that sources play through, each scaled by a linear gain
// held in a named float parameter of its mixer. A mixer is a document under
// assets/ ("Audio/SoundMixer" is assets/Audio/SoundMixer.json):
//
//   {"parameters": {"MusicVolume": 1, "SFXVolume": 1},
//    "groups": [{"name": "Music", "volume": "MusicVolume"},
//               {"name": "SFX", "volume": "SFXVolume"}]}
//
// A group without "volume" plays at full gain.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/Object.h"

namespace engine {

class AudioMixer;

class AudioMixerGroup : public Object {
 public:
  const std::string& name() const { return name_; }
  AudioMixer* audioMixer() const { return mixer_; }
  // The group's gain: its parameter's current value, or 1 without one.
  float gain() const;

 private:
  friend struct AudioSystem;
  std::string name_;
  std::string volumeParameter_;
  AudioMixer* mixer_ = nullptr;
};

class AudioMixer : public Object {
 public:
  ~AudioMixer() override;

  // The mixer document at path, loaded once per runtime (its parameters keep
  // their values for the life of the runtime); nullptr when it is missing or
  // malformed (logged as an error).
  static AudioMixer* Load(std::string_view path);

  const std::string& resourcePath() const { return resourcePath_; }

  // Exposed parameters: false, and nothing changes, for a name the mixer
  // does not have.
  bool SetFloat(std::string_view name, float value);
  bool GetFloat(std::string_view name, float& value) const;

  AudioMixerGroup* FindGroup(std::string_view name) const;

 private:
  friend struct AudioSystem;
  AudioMixer() = default;
  std::string resourcePath_;
  std::map<std::string, float, std::less<>> parameters_;
  std::vector<std::unique_ptr<AudioMixerGroup>> groups_;
};

// Mixer fields in documents name the mixer's path ("Audio/SoundMixer"); group
// fields name the mixer and the group: {"mixer": "Audio/SoundMixer", "group": "Music"}.
template <>
struct JsonTraits<Ref<AudioMixer>> {
  static bool Read(FieldVisitor& f, const Json& j, Ref<AudioMixer>& v);
  static Json Write(FieldVisitor& f, const Ref<AudioMixer>& v);
};
template <>
struct JsonTraits<Ref<AudioMixerGroup>> {
  static bool Read(FieldVisitor& f, const Json& j, Ref<AudioMixerGroup>& v);
  static Json Write(FieldVisitor& f, const Ref<AudioMixerGroup>& v);
};

}  // namespace engine
