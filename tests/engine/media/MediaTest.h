#pragma once
// A fresh runtime per test whose assets folder is a temporary one, so a test
// can place the texture resources it needs; the clips and images it plays and
// decodes are the files in fixtures/ beside this header.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/media/Texture.h"
#include "engine/storage/Files.h"

namespace mediatest {

namespace fs = std::filesystem;

inline fs::path Fixture(const std::string& name) {
  return fs::path(SR_TEST_SOURCE_DIR) / "tests/engine/media/fixtures" / name;
}

inline std::string FixtureBytes(const std::string& name) {
  auto bytes = engine::Files::ReadAll(Fixture(name));
  EXPECT_TRUE(bytes) << name;
  return bytes.value_or("");
}

inline fs::path MakeTemp() {
  auto base = fs::temp_directory_path() / "sr-media-tests";
  fs::create_directories(base);
  std::string pattern = (base / "XXXXXX").string();
  return mkdtemp(pattern.data());
}

// The colour that dominates a pixel: 'r', 'g', 'b', or '?' for anything else.
inline char Dominant(const engine::Texture& t, int x, int y) {
  auto p = t.pixels().subspan((static_cast<std::size_t>(y) * t.width() + x) * 4, 4);
  if (p[0] > 180 && p[1] < 80 && p[2] < 80) return 'r';
  if (p[1] > 140 && p[0] < 100 && p[2] < 100) return 'g';
  if (p[2] > 180 && p[0] < 80 && p[1] < 80) return 'b';
  return '?';
}

class MediaTest : public ::testing::Test {
 protected:
  MediaTest() : root(MakeTemp()), runtime({.dataDir = root / "data", .assetsDir = root / "assets", .seed = 1}) {
    fs::create_directories(root / "assets/Resources/Textures");
    engine::SceneManager::CreateScene("Test");
  }
  ~MediaTest() override { fs::remove_all(root); }

  void WriteResource(const std::string& relative, const std::string& bytes) {
    std::ofstream(root / "assets/Resources" / relative, std::ios::binary) << bytes;
  }

  fs::path root;
  engine::Runtime runtime;
};

}  // namespace mediatest
