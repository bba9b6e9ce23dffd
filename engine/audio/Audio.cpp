// Clips, mixers and sources, and the SDL_mixer device they play on. Every
// source that has played owns one mixing channel; its volume there is kept
// in step with its gain once a frame.
//
// Ogg Vorbis clips stay compressed in memory and are decoded on the audio
// thread while they play, so loading one costs no decoding and a long music
// loop holds a tenth of its decoded size; WAV and MP3 clips are decoded in
// full when loaded.
#include <SDL.h>
#include <SDL_mixer.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/RuntimeImpl.h"
#include "engine/core/Time.h"
#include "engine/storage/Files.h"

namespace engine {

struct AudioClip::Samples {
  Mix_Chunk* chunk = nullptr;                 // decoded in full
  std::shared_ptr<const std::string> vorbis;  // or the compressed file, decoded as it plays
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

// Compressed Ogg Vorbis bytes in memory as a vorbisfile data source.
struct VorbisReader {
  std::shared_ptr<const std::string> bytes;
  std::size_t offset = 0;

  static std::size_t Read(void* out, std::size_t size, std::size_t count, void* self) {
    auto& r = *static_cast<VorbisReader*>(self);
    if (size == 0) return 0;
    std::size_t n = std::min(count, (r.bytes->size() - r.offset) / size);
    std::memcpy(out, r.bytes->data() + r.offset, n * size);
    r.offset += n * size;
    return n;
  }
  static int Seek(void* self, ogg_int64_t offset, int whence) {
    auto& r = *static_cast<VorbisReader*>(self);
    ogg_int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<ogg_int64_t>(r.offset)
                                            : static_cast<ogg_int64_t>(r.bytes->size());
    ogg_int64_t to = base + offset;
    if (to < 0 || to > static_cast<ogg_int64_t>(r.bytes->size())) return -1;
    r.offset = static_cast<std::size_t>(to);
    return 0;
  }
  static long Tell(void* self) { return static_cast<long>(static_cast<VorbisReader*>(self)->offset); }

  // Opens the bytes for decoding; false when they are not Ogg Vorbis.
  bool Open(OggVorbis_File& file) {
    offset = 0;
    return ov_open_callbacks(this, &file, nullptr, 0, ov_callbacks{Read, Seek, nullptr, Tell}) == 0;
  }
};

// The output's format, as the device was opened.
struct DeviceFormat {
  int frequency = 0;
  Uint16 format = 0;
  int channels = 0;
};

// Decodes an Ogg Vorbis clip into a channel while it plays: the channel plays
// a short silent chunk over and over, and the stream, as the channel's
// effect, writes the clip's sound over it. The mixer's volume, pause and halt
// work on the channel as for any chunk, and the effect leaves with the
// halt. The audio thread uses a stream only while its effect is registered;
// the main thread sets it up for a play while the channel is halted.
class VorbisStream {
 public:
  ~VorbisStream() { Close(); }

  // Rewinds to the clip's start; false when the clip cannot be decoded to the output's format.
  bool Start(const std::shared_ptr<const std::string>& clip, bool looped, const DeviceFormat& device) {
    loop = looped;
    ended = false;
    soundSinceRewind = false;
    if (converter && reader.bytes == clip && ov_pcm_seek(&file, 0) == 0) {
      SDL_AudioStreamClear(converter);
      return true;
    }
    Close();
    reader.bytes = clip;
    if (!reader.Open(file)) return false;
    open = true;
    const vorbis_info* info = ov_info(&file, -1);
    converter = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(info->channels), static_cast<int>(info->rate),
                                   device.format, static_cast<Uint8>(device.channels), device.frequency);
    if (!converter) Close();
    return converter != nullptr;
  }

  // The clip's length in frames of the output, rounded up; 0 when unknown.
  std::int64_t OutputFrames(int frequency) {
    const std::int64_t frames = ov_pcm_total(&file, -1);
    const std::int64_t rate = ov_info(&file, -1)->rate;
    return frames > 0 && rate > 0 ? (frames * frequency + rate - 1) / rate : 0;
  }

  static void Effect(int, void* out, int len, void* self) {
    static_cast<VorbisStream*>(self)->Fill(static_cast<Uint8*>(out), len);
  }

 private:
  void Close() {
    if (converter) SDL_FreeAudioStream(converter);
    converter = nullptr;
    if (open) ov_clear(&file);
    open = false;
  }

  // The next len bytes of sound; silence after the end of a clip that does not loop.
  void Fill(Uint8* out, int len) {
    int filled = 0;
    while (filled < len) {
      int got = SDL_AudioStreamGet(converter, out + filled, len - filled);
      if (got < 0 || (got == 0 && !Decode())) break;
      filled += got;
    }
    std::memset(out + filled, 0, static_cast<std::size_t>(len - filled));
  }

  // Gives the converter more of the clip; false once there is no more.
  bool Decode() {
    if (ended) return false;
    char pcm[4096];
    int section = 0;
    long got = ov_read(&file, pcm, sizeof pcm, SDL_BYTEORDER == SDL_BIG_ENDIAN, 2, 1, &section);
    if (got > 0) {
      soundSinceRewind = true;
      return SDL_AudioStreamPut(converter, pcm, static_cast<int>(got)) == 0;
    }
    if (got == OV_HOLE) return true;  // a gap in the data: decoding goes on after it
    // A loop starts over, unless a whole pass gave no sound at all.
    if (got == 0 && loop && soundSinceRewind && ov_pcm_seek(&file, 0) == 0) {
      soundSinceRewind = false;
      return true;
    }
    ended = true;
    SDL_AudioStreamFlush(converter);  // what the converter still holds
    return true;
  }

  VorbisReader reader;
  OggVorbis_File file{};
  bool open = false;
  SDL_AudioStream* converter = nullptr;
  bool loop = false, ended = false, soundSinceRewind = false;
};

}  // namespace

// The device, the clips and mixers of a runtime, and the sources that have
// played. A runtime system, so that clips are freed and the device closed
// while the object table still exists.
struct AudioSystem : RuntimeSystem {
  enum class Device { Unopened, Open, Failed };
  Device device = Device::Unopened;
  DeviceFormat output;
  int bytesPerSecond = 0;
  std::vector<Uint8> silentBytes;  // what the channels of Vorbis clips play
  Mix_Chunk* silence = nullptr;
  std::vector<std::unique_ptr<VorbisStream>> streams;  // one a channel, used by the audio thread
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
      Mix_FreeChunk(silence);  // halts the channels that play it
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
    Mix_Init(MIX_INIT_MP3);
    Mix_QuerySpec(&output.frequency, &output.format, &output.channels);
    int frameBytes = output.channels * (SDL_AUDIO_BITSIZE(output.format) / 8);
    bytesPerSecond = output.frequency * frameBytes;
    silentBytes.assign(static_cast<std::size_t>(kChunkSize * frameBytes), 0);
    silence = Mix_QuickLoad_RAW(silentBytes.data(), static_cast<Uint32>(silentBytes.size()));
    Mix_AllocateChannels(0);
    device = Device::Open;
    return true;
  }

  AudioClip* LoadClip(std::string_view path) {
    if (auto it = clipPaths.find(path); it != clipPaths.end())
      if (auto* cached = static_cast<AudioClip*>(detail::Resolve(it->second))) return cached;
    auto file = LocateAsset(path, {".ogg", ".wav", ".mp3"});
    if (!file || !Open()) return nullptr;
    auto samples = std::make_unique<AudioClip::Samples>();
    std::string problem;
    double length =
        file->extension() == ".ogg" ? ReadVorbis(*file, *samples, problem) : DecodeInFull(*file, *samples, problem);
    if (!problem.empty()) {
      Debug::LogError("Audio clip does not decode: " + file->string() + " (" + problem + ")");
      return nullptr;
    }
    auto* clip = new AudioClip();
    clips.emplace_back(clip);
    clip->samples_ = std::move(samples);
    clip->resourcePath_ = std::string(path);
    clip->length_ = static_cast<float>(length);
    clipPaths.insert_or_assign(std::string(path), clip->handle());
    return clip;
  }

  // Keeps the compressed file; its length in seconds, or a problem.
  static double ReadVorbis(const std::filesystem::path& file, AudioClip::Samples& samples, std::string& problem) {
    auto bytes = Files::ReadAll(file);
    if (!bytes) {
      problem = "unreadable";
      return 0;
    }
    VorbisReader reader{std::make_shared<const std::string>(std::move(*bytes))};
    OggVorbis_File vorbis;
    if (!reader.Open(vorbis)) {
      problem = "not Ogg Vorbis";
      return 0;
    }
    double length = static_cast<double>(ov_pcm_total(&vorbis, -1)) / static_cast<double>(ov_info(&vorbis, -1)->rate);
    ov_clear(&vorbis);
    samples.vorbis = std::move(reader.bytes);
    return length;
  }

  // Decodes the whole file to the output's format; its length in seconds, or a problem.
  double DecodeInFull(const std::filesystem::path& file, AudioClip::Samples& samples, std::string& problem) const {
    samples.chunk = Mix_LoadWAV(file.c_str());
    if (!samples.chunk) problem = Mix_GetError();
    return samples.chunk ? static_cast<double>(samples.chunk->alen) / bytesPerSecond : 0;
  }

  // Starts the samples from their beginning on the channel.
  void PlayOn(int channel, const AudioClip::Samples& samples, bool loop) {
    // Halting also drops an earlier play's stream effect, so the audio thread has let go of the stream.
    Mix_HaltChannel(channel);
    if (samples.chunk) {
      Mix_PlayChannel(channel, samples.chunk, loop ? -1 : 0);
      return;
    }
    VorbisStream& stream = *streams[static_cast<std::size_t>(channel)];
    if (!stream.Start(samples.vorbis, loop, output)) return;
    Mix_RegisterEffect(channel, VorbisStream::Effect, nullptr, &stream);
    // The silent chunk plays as often as the clip needs, so that the channel
    // ends with the clip as it does with a chunk's; a loop goes on until stopped.
    int repeats = -1;
    if (!loop) {
      const std::int64_t chunks = (stream.OutputFrames(output.frequency) + kChunkSize - 1) / kChunkSize;
      repeats = static_cast<int>(std::max<std::int64_t>(chunks, 1) - 1);
    }
    Mix_PlayChannel(channel, silence, repeats);
  }

  AudioMixer* LoadMixer(std::string_view path) {
    if (auto it = mixerPaths.find(path); it != mixerPaths.end())
      if (auto* cached = static_cast<AudioMixer*>(detail::Resolve(it->second))) return cached;
    auto file = LocateAsset(path, {".json"});
    if (!file) return nullptr;
    auto doc = ParseJson(Files::ReadAll(*file).value_or(""));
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
      streams.push_back(std::make_unique<VorbisStream>());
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
  system.PlayOn(channel, *played->samples(), loop);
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
  return std::clamp(volume, 0.0f, 1.0f) * groupGain * AudioListener::volume();
}

namespace {
struct ListenerState {
  float volume = 1;
};
}  // namespace

float AudioListener::volume() { return RuntimeStatic<ListenerState>().volume; }

void AudioListener::SetVolume(float volume) { RuntimeStatic<ListenerState>().volume = std::clamp(volume, 0.0f, 1.0f); }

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
