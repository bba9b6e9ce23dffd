#pragma once
// A picture read back from the screen: 8-bit RGBA pixels, top row first, and
// its PNG file.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;

  // x from the left, y from the bottom, as screen points count them.
  Color GetPixel(int x, int y) const;
};

// Writes a PNG file; false (and a logged error) when it cannot.
bool WritePng(const Picture& picture, const std::filesystem::path& file);

}  // namespace engine
