// Clips, mixers and sources, and the SDL_mixer device they play on. Every
// source that has played owns one mixing channel; its volume there is kept
// in step with its gain once a frame.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/RuntimeImpl.h"
#include "engine/core/Time.h"

namespace engine {

struct AudioClip::Samples {
  Mix_Chunk* chunk = nullptr;
  ~Samples() {
    if (chunk) Mix_FreeChunk(chunk);
  }
};

AudioClip::~AudioClip() = default;
AudioMixer::~AudioMixer() = default;

namespace {

constexpr int kFrequency = 44100;
constexpr int kChunkSize = 1024;

// The file a path under assets/ names with one of the extensions, or nothing
// (also when the path tries to leave the assets folder).
std::optional<std::filesystem::path> LocateAsset(std::string_view path,
                                                 std::initializer_list<std::string_view> extensions) {
  std::filesystem::path rel(path);
  if (rel.empty() || rel.is_absolute()) return std::nullopt;
  for (const auto& part : rel)
    if (part == "..") return std::nullopt;
  for (std::string_view extension : extensions) {
    std::filesystem::path file = Application::assetsPath() / rel;
    file += extension;
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) return file;
  }
  return std::nullopt;
}

int ToDeviceVolume(float gain) { return static_cast<int>(std::lround(std::clamp(gain, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

}  // namespace

// The device, the clips and mixers of a runtime, and the sources that have
// played. A runtime system, so that clips are freed and the device closed
// while the object table still exists.
struct AudioSystem : RuntimeSystem {
  enum class Device { Unopened, Open, Failed };
  Device device = Device::Unopened;
  int bytesPerSecond = 0;
  std::vector<std::unique_ptr<AudioClip>> clips;
  std::map<std::string, ObjectHandle, std::less<>> clipPaths;
  std::vector<std::unique_ptr<AudioMixer>> mixers;
  std::map<std::string, ObjectHandle, std::less<>> mixerPaths;
  std::vector<AudioSource*> sources;
  std::vector<int> freeChannels;
  std::vector<int> channelVolumes;  // what each channel was last given, -1 unknown

  static AudioSystem& Get() { return Internals().System<AudioSystem>(70); }

  ~AudioSystem() override {
    clips.clear();
    if (device == Device::Open) {
      Mix_CloseAudio();
      Mix_Quit();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
  }

  static bool TryOpen() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(kFrequency, AUDIO_S16SYS, 2, kChunkSize) != 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    return true;
  }

  // Opens the device on first use. Without a usable one the sound goes to
  // SDL's dummy driver, which keeps the same timing and plays nothing.
  bool Open() {
    if (device != Device::Unopened) return device == Device::Open;
    bool opened = TryOpen();
    if (!opened) {
      Debug::LogWarning(std::string("No audio device (") + SDL_GetError() + "); sound is not played");
      SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
      opened = TryOpen();
      SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    }
    if (!opened) {
      Debug::LogError(std::string("The audio output cannot be opened: ") + SDL_GetError());
      device = Device::Failed;
      return false;
    }
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    bytesPerSecond = frequency * channels * (SDL_AUDIO_BITSIZE(format) / 8);
    Mix_AllocateChannels(0);
    device = Device::Open;
    return true;
  }

  AudioClip* LoadClip(std::string_view path) {
    if (auto it = clipPaths.find(path); it != clipPaths.end())
      if (auto* cached = static_cast<AudioClip*>(detail::Resolve(it->second))) return cached;
    auto file = LocateAsset(path, {".ogg", ".wav", ".mp3"});
    if (!file || !Open()) return nullptr;
    Mix_Chunk* chunk = Mix_LoadWAV(file->c_str());
    if (!chunk) {
      Debug::LogError("Audio clip does not decode: " + file->string() + " (" + Mix_GetError() + ")");
      return nullptr;
    }
    auto* clip = new AudioClip();
    clips.emplace_back(clip);
    clip->samples_ = std::make_unique<AudioClip::Samples>();
    clip->samples_->chunk = chunk;
    clip->resourcePath_ = std::string(path);
    clip->length_ = static_cast<float>(static_cast<double>(chunk->alen) / bytesPerSecond);
    clipPaths.insert_or_assign(std::string(path), clip->handle());
    return clip;
  }

  AudioMixer* LoadMixer(std::string_view path) {
    if (auto it = mixerPaths.find(path); it != mixerPaths.end())
      if (auto* cached = static_cast<AudioMixer*>(detail::Resolve(it->second))) return cached;
    auto file = LocateAsset(path, {".json"});
    if (!file) return nullptr;
    std::ifstream in(*file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto doc = ParseJson(text.str());
    std::string problem = !doc || !doc->is_object() ? "not a JSON object" : "";
    std::unique_ptr<AudioMixer> mixer(new AudioMixer());
    if (problem.empty()) problem = Fill(*mixer, *doc);
    if (!problem.empty()) {
      Debug::LogError("Audio mixer " + file->string() + " is malformed: " + problem);
      return nullptr;
    }
    mixer->resourcePath_ = std::string(path);
    AudioMixer* result = mixer.get();
    mixers.push_back(std::move(mixer));
    mixerPaths.insert_or_assign(std::string(path), result->handle());
    return result;
  }

  // Reads a mixer document; the reason it cannot be used, or empty.
  static std::string Fill(AudioMixer& mixer, const Json& doc) {
    const Json parameters = doc.value("parameters", Json::object());
    if (!parameters.is_object()) return "\"parameters\" is not an object";
    for (const auto& [name, value] : parameters.items()) {
      if (!value.is_number()) return "parameter \"" + name + "\" is not a number";
      mixer.parameters_[name] = value.get<float>();
    }
    const Json groups = doc.value("groups", Json::array());
    if (!groups.is_array()) return "\"groups\" is not an array";
    for (const auto& g : groups) {
      if (!g.is_object() || !g.contains("name") || !g["name"].is_string()) return "a group has no name";
      std::string name = g["name"].get<std::string>();
      if (mixer.FindGroup(name)) return "two groups are called \"" + name + "\"";
      std::string volume;
      if (g.contains("volume")) {
        if (!g["volume"].is_string() || !mixer.parameters_.contains(g["volume"].get<std::string>()))
          return "group \"" + name + "\" has its volume in no parameter of the mixer";
        volume = g["volume"].get<std::string>();
      }
      auto group = std::make_unique<AudioMixerGroup>();
      group->name_ = std::move(name);
      group->volumeParameter_ = std::move(volume);
      group->mixer_ = &mixer;
      mixer.groups_.push_back(std::move(group));
    }
    return "";
  }

  // The source's channel, taken on its first play; -1 without a device.
  int ChannelOf(AudioSource& source) {
    if (source.channel_ >= 0 || !Open()) return source.channel_;
    if (freeChannels.empty()) {
      freeChannels.push_back(static_cast<int>(channelVolumes.size()));
      channelVolumes.push_back(-1);
      Mix_AllocateChannels(static_cast<int>(channelVolumes.size()));
    }
    source.channel_ = freeChannels.back();
    freeChannels.pop_back();
    sources.push_back(&source);
    return source.channel_;
  }

  void ApplyVolume(const AudioSource& source) {
    if (source.channel_ < 0) return;
    int volume = ToDeviceVolume(source.outputGain());
    int& last = channelVolumes[static_cast<std::size_t>(source.channel_)];
    if (volume == last) return;
    Mix_Volume(source.channel_, volume);
    last = volume;
  }

  void Release(AudioSource& source) {
    if (source.channel_ < 0) return;
    Mix_HaltChannel(source.channel_);
    freeChannels.push_back(source.channel_);
    std::erase(sources, &source);
    source.channel_ = -1;
  }

  // Sources whose clip has run out stop; the rest play at their current gain.
  void Animate() override {
    for (AudioSource* source : sources) {  // neither stopping nor a volume change leaves the list
      if (source->playing_ && !source->loop && !source->paused_ && source->Position() >= source->playingLength_)
        source->Stop();
      ApplyVolume(*source);
    }
  }
};

// ---------------------------------------------------------------- clips

AudioClip* AudioClip::Load(std::string_view path) { return AudioSystem::Get().LoadClip(path); }

bool JsonTraits<Ref<AudioClip>>::Read(FieldVisitor& f, const Json& j, Ref<AudioClip>& v) {
  if (j.is_null()) {
    v = {};
    return true;
  }
  if (!j.is_string()) return false;
  v = AudioClip::Load(j.get<std::string>());
  if (!v) f.AddError("no audio clip " + j.dump());
  return true;
}

Json JsonTraits<Ref<AudioClip>>::Write(FieldVisitor&, const Ref<AudioClip>& v) {
  if (!v) return nullptr;
  return v->resourcePath();
}

// ---------------------------------------------------------------- mixers

float AudioMixerGroup::gain() const {
  float value = 1;
  if (!volumeParameter_.empty()) mixer_->GetFloat(volumeParameter_, value);
  return value;
}

AudioMixer* AudioMixer::Load(std::string_view path) { return AudioSystem::Get().LoadMixer(path); }

bool AudioMixer::SetFloat(std::string_view name, float value) {
  auto it = parameters_.find(name);
  if (it == parameters_.end()) return false;
  it->second = value;
  return true;
}

bool AudioMixer::GetFloat(std::string_view name, float& value) const {
  auto it = parameters_.find(name);
  if (it == parameters_.end()) return false;
  value = it->second;
  return true;
}

AudioMixerGroup* AudioMixer::FindGroup(std::string_view name) const {
  for (const auto& g : groups_)
    if (g->name() == name) return g.get();
  return nullptr;
}

bool JsonTraits<Ref<AudioMixer>>::Read(FieldVisitor& f, const Json& j, Ref<AudioMixer>& v) {
  if (j.is_null()) {
    v = {};
    return true;
  }
  if (!j.is_string()) return false;
  v = AudioMixer::Load(j.get<std::string>());
  if (!v) f.AddError("no audio mixer " + j.dump());
  return true;
}

Json JsonTraits<Ref<AudioMixer>>::Write(FieldVisitor&, const Ref<AudioMixer>& v) {
  if (!v) return nullptr;
  return v->resourcePath();
}

bool JsonTraits<Ref<AudioMixerGroup>>::Read(FieldVisitor& f, const Json& j, Ref<AudioMixerGroup>& v) {
  if (j.is_null()) {
    v = {};
    return true;
  }
  if (!j.is_object() || !j.contains("mixer") || !j["mixer"].is_string() || !j.contains("group") ||
      !j["group"].is_string())
    return false;
  AudioMixer* mixer = AudioMixer::Load(j["mixer"].get<std::string>());
  v = mixer ? mixer->FindGroup(j["group"].get<std::string>()) : nullptr;
  if (!v) f.AddError("no audio mixer group " + j.dump());
  return true;
}

Json JsonTraits<Ref<AudioMixerGroup>>::Write(FieldVisitor&, const Ref<AudioMixerGroup>& v) {
  if (!v) return nullptr;
  return Json{{"mixer", v->audioMixer()->resourcePath()}, {"group", v->name()}};
}

// ---------------------------------------------------------------- sources

SR_COMPONENT(AudioSource);

double AudioSource::Position() const {
  return paused_ ? pausedAt_ : Time::unscaledTimeAsDouble() - startedAt_;
}

void AudioSource::Play() {
  auto& system = AudioSystem::Get();
  AudioClip* played = clip.get();
  playing_ = played != nullptr;
  paused_ = false;
  pausedAt_ = 0;
  startedAt_ = Time::unscaledTimeAsDouble();
  playingLength_ = played ? played->length() : 0;
  int channel = system.ChannelOf(*this);
  if (channel < 0) return;
  if (!played) {
    Mix_HaltChannel(channel);
    return;
  }
  system.ApplyVolume(*this);
  Mix_PlayChannel(channel, played->samples()->chunk, loop ? -1 : 0);
  Mix_Resume(channel);
}

void AudioSource::Pause() {
  if (!isPlaying()) return;
  pausedAt_ = Position();
  paused_ = true;
  if (channel_ >= 0) Mix_Pause(channel_);
}

void AudioSource::UnPause() {
  if (!paused_) return;
  paused_ = false;
  startedAt_ = Time::unscaledTimeAsDouble() - pausedAt_;
  if (channel_ >= 0) Mix_Resume(channel_);
}

void AudioSource::Stop() {
  playing_ = false;
  paused_ = false;
  pausedAt_ = 0;
  if (channel_ >= 0) Mix_HaltChannel(channel_);
}

bool AudioSource::isPlaying() const {
  return playing_ && !paused_ && (loop || Position() < playingLength_);
}

float AudioSource::time() const {
  if (!playing_ || playingLength_ <= 0) return 0;
  double position = Position();
  if (loop) return static_cast<float>(std::fmod(position, static_cast<double>(playingLength_)));
  return static_cast<float>(std::min(position, static_cast<double>(playingLength_)));
}

float AudioSource::outputGain() const {
  AudioMixerGroup* group = outputAudioMixerGroup.get();
  float groupGain = group ? std::clamp(group->gain(), 0.0f, 1.0f) : 1.0f;
  return std::clamp(volume, 0.0f, 1.0f) * groupGain;
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() {
  Stop();
  AudioSystem::Get().Release(*this);
}

void AudioSource::Fields(FieldVisitor& v) {
  v("clip", clip);
  v("outputAudioMixerGroup", outputAudioMixerGroup);
  v("volume", volume);
  v("loop", loop);
}

}  // namespace engine
