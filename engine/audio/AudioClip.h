#pragma once
// Sound clips from the files under assets/ ("Audio/MenuLoop" is
// assets/Audio/MenuLoop.ogg or .wav), kept by the runtime once loaded. Ogg
// Vorbis clips stay compressed and are decoded as they play.
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Json.h"
#include "engine/core/Object.h"

namespace engine {

class AudioClip : public Object {
 public:
  ~AudioClip() override;

  // The clip at path (without extension; .ogg, .wav and .mp3 are tried in
  // that order), read once per runtime; nullptr when there is no such file
  // or it does not decode (logged as an error).
  static AudioClip* Load(std::string_view path);

  const std::string& resourcePath() const { return resourcePath_; }
  // Seconds of sound at the output's rate.
  float length() const { return length_; }

  struct Samples;  // the sound: decoded to the audio device's format, or compressed
  const Samples* samples() const { return samples_.get(); }

 private:
  friend struct AudioSystem;
  AudioClip() = default;
  std::string resourcePath_;
  float length_ = 0;
  std::unique_ptr<Samples> samples_;
};

// Clip fields in documents name the clip's path ("Audio/MenuLoop").
template <>
struct JsonTraits<Ref<AudioClip>> {
  static bool Read(FieldVisitor& f, const Json& j, Ref<AudioClip>& v);
  static Json Write(FieldVisitor& f, const Ref<AudioClip>& v);
};

}  // namespace engine
