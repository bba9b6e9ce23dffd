#pragma once
// A fresh runtime per test on a temporary assets folder, where a test writes
// the clips (16-bit PCM WAV) and mixer documents it needs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"

namespace audiotest {

namespace fs = std::filesystem;

inline fs::path MakeTemp() {
  auto base = fs::temp_directory_path() / "sr-audio-tests";
  fs::create_directories(base);
  std::string pattern = (base / "XXXXXX").string();
  return mkdtemp(pattern.data());
}

// Mono 16-bit samples as a WAV file.
inline std::string Wav(const std::vector<std::int16_t>& samples, int rate) {
  auto u32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::uint32_t bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::string out = "RIFF" + u32(36 + bytes) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
                    u32(rate * 2) + u16(2) + u16(16) + "data" + u32(bytes);
  for (std::int16_t s : samples) out += u16(static_cast<std::uint16_t>(s));
  return out;
}

// A steady level for the given seconds.
inline std::string Level(std::int16_t level, double seconds, int rate = 44100) {
  return Wav(std::vector<std::int16_t>(static_cast<std::size_t>(std::lround(seconds * rate)), level), rate);
}

inline constexpr const char* kMixer = R"({
  "parameters": {"MusicVolume": 1, "SFXVolume": 1},
  "groups": [{"name": "Music", "volume": "MusicVolume"}, {"name": "SFX", "volume": "SFXVolume"}, {"name": "Dry"}]
})";

class AudioTest : public ::testing::Test {
 protected:
  AudioTest() : dataDir(MakeTemp()), assets(dataDir / "assets") {
    WriteAsset("Audio/Mixer.json", kMixer);
    WriteAsset("Audio/Half.wav", Level(1000, 0.5));
  }
  ~AudioTest() override {
    runtime.reset();
    fs::remove_all(dataDir);
  }

  void WriteAsset(const std::string& rel, const std::string& bytes) {
    auto path = assets / rel;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // The runtime starts on first use, so a test writes its assets first.
  engine::Runtime& Start() {
    if (!runtime) {
      runtime = std::make_unique<engine::Runtime>(engine::RuntimeOptions{.dataDir = dataDir, .assetsDir = assets});
      engine::SceneManager::CreateScene("Test");
    }
    return *runtime;
  }

  // What the device plays, from when it opens until the runtime closes it:
  // the disk driver writes it to a file, as 16-bit samples of two channels
  // at 44.1 kHz, at the pace of real time.
  void StartRecording() {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    previousDriver = driver ? std::optional<std::string>(driver) : std::nullopt;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", Recording().c_str(), 1);
    Start();
  }
  // Until the device has played the seconds since it opened (at most ten seconds of waiting).
  void WaitForOutput(double seconds) {
    auto bytes = static_cast<std::uintmax_t>(seconds * 44100 * 4);
    for (int i = 0; i < 1000; ++i) {
      std::error_code ec;
      if (fs::file_size(Recording(), ec) >= bytes && !ec) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::vector<std::int16_t> StopRecording() {
    runtime.reset();  // closes the device
    if (previousDriver)
      setenv("SDL_AUDIODRIVER", previousDriver->c_str(), 1);
    else
      unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    std::ifstream in(Recording(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(Recording());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                             (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return samples;
  }

  fs::path dataDir;
  fs::path assets;
  std::unique_ptr<engine::Runtime> runtime;

 private:
  fs::path Recording() const { return dataDir / "output.raw"; }
  std::optional<std::string> previousDriver;
};

}  // namespace audiotest
