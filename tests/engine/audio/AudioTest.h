#pragma once
// A fresh runtime per test on a temporary assets folder, where a test writes
// the clips (16-bit PCM WAV) and mixer documents it needs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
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

  fs::path dataDir;
  fs::path assets;
  std::unique_ptr<engine::Runtime> runtime;
};

}  // namespace audiotest
