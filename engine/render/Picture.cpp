/*
 * Reads single pixels from a picture and saves it as a PNG after checking that its pixel data
 * matches its size.
 */
#include "engine/render/Picture.h"

#include <stb_image_write.h>

#include "engine/core/Log.h"

namespace engine {

Color Picture::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return Color::clear();
  // Rows are stored top first, so y is flipped: in a picture 4 wide and 3 high, (1, 0) starts at
  // byte (2 * 4 + 1) * 4 = 36.
  std::size_t i = (static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)) * 4;
  return {rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, rgba[i + 3] / 255.0f};
}

bool WritePng(const Picture& p, const std::filesystem::path& file) {
  if (p.width <= 0 || p.height <= 0 || p.rgba.size() != static_cast<std::size_t>(p.width * p.height * 4)) {
    Debug::LogError("Cannot write " + file.string() + ": the picture is empty");
    return false;
  }
  std::error_code ec;
  // A folder that cannot be made is not reported here; the write below then fails and logs.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  if (!stbi_write_png(file.c_str(), p.width, p.height, 4, p.rgba.data(), p.width * 4)) {
    Debug::LogError("Cannot write " + file.string());
    return false;
  }
  return true;
}

}  // namespace engine
