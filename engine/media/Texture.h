#pragma once
// Textures as pixel buffers in memory: images decoded from PNG or JPEG bytes,
// and render targets that the video player draws into. The renderer uploads
// a texture whenever its revision differs from the one it last uploaded.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Json.h"
#include "engine/core/Object.h"

namespace engine {

class Texture : public Object {
 public:
  int width() const { return width_; }
  int height() const { return height_; }
  // RGBA, 8 bits a channel, rows from the top; width × height × 4 bytes, or
  // none while a render texture is released. An image resource is decoded
  // here, the first time its pixels are read.
  std::span<const std::uint8_t> pixels() const {
    if (!encoded_.empty()) Decode();
    return pixels_;
  }
  // Changes whenever the size or the pixels change.
  std::uint64_t revision() const { return revision_; }
  // The resource this texture was loaded from; empty for one made at run time.
  const std::string& resourcePath() const { return resourcePath_; }

 protected:
  Texture(int width, int height);
  void Allocate(int width, int height);  // zeroed pixels of that size
  void Replace(int width, int height, std::vector<std::uint8_t> pixels);
  void Free();
  // Keeps an image file of that size, decoded when its pixels are first read.
  void Defer(int width, int height, std::string encoded, std::string source);
  std::uint8_t* MutablePixels() { return pixels_.data(); }
  void Touch() { ++revision_; }

 private:
  friend struct TextureStore;
  void Decode() const;
  int width_ = 0;
  int height_ = 0;
  mutable std::vector<std::uint8_t> pixels_;
  mutable std::string encoded_;  // an image not decoded yet
  std::string encodedFrom_;      // the file it came from
  std::uint64_t revision_ = 1;
  std::string resourcePath_;
};

// An image texture. Made with a size, then usually replaced by a decoded image.
class Texture2D : public Texture {
 public:
  // A transparent texture of that size, kept by the runtime until destroyed.
  static Texture2D* New(int width, int height);
  // The image resource at path (assets/Resources/<path>.png, .jpg or .jpeg),
  // loaded once per runtime; nullptr when there is none.
  static Texture2D* Load(std::string_view path);

  // Replaces size and pixels with the PNG or JPEG image in bytes. When the
  // bytes are not such an image the texture becomes a small placeholder and
  // the answer is false.
  bool LoadImage(std::string_view bytes);

  static constexpr int kPlaceholderSize = 8;
  static constexpr int kMaxSize = 16384;  // the largest side a texture can have on the GPU

 private:
  using Texture::Texture;
  friend struct TextureStore;
};

// A render target: its pixels exist between Create and Release. Drawing into a
// released target creates it again, so a shared target survives being released
// by one user while another still draws into it.
class RenderTexture : public Texture {
 public:
  // Made released; kept by the runtime until destroyed.
  static RenderTexture* New(int width, int height);
  // The render-target resource at path (assets/Resources/<path>.json holding
  // {"type": "RenderTexture", "width": w, "height": h}), loaded once per
  // runtime; nullptr when there is none.
  static RenderTexture* Load(std::string_view path);

  void Create();
  void Release();
  bool IsCreated() const { return !pixels().empty(); }

 private:
  using Texture::Texture;
  friend struct TextureStore;
  friend class VideoPlayer;
  std::uint8_t* BeginDraw();  // creates the pixels if released
  void EndDraw() { Touch(); }
};

// Frees a texture at once; references to it read empty from then on.
void Destroy(Texture* texture);
void Destroy(Texture* texture, float delay) = delete;  // textures go at once

namespace detail {
bool ReadTextureField(FieldVisitor& f, const Json& j, Texture*& out);
Json WriteTextureField(FieldVisitor& f, const Texture* texture);

template <class T>
struct TextureRefTraits {
  static bool Read(FieldVisitor& f, const Json& j, Ref<T>& v) {
    Texture* texture = nullptr;
    if (!ReadTextureField(f, j, texture)) return false;
    T* typed = dynamic_cast<T*>(texture);
    if (texture && !typed) f.AddError("texture of the wrong kind: ", j);
    v = typed;
    return true;
  }
  static Json Write(FieldVisitor& f, const Ref<T>& v) { return WriteTextureField(f, v.get()); }
};
}  // namespace detail

// Texture fields in documents name a resource path ("Textures/VideoTarget");
// copies made by Instantiate keep the same texture.
template <>
struct JsonTraits<Ref<Texture>> : detail::TextureRefTraits<Texture> {};
template <>
struct JsonTraits<Ref<Texture2D>> : detail::TextureRefTraits<Texture2D> {};
template <>
struct JsonTraits<Ref<RenderTexture>> : detail::TextureRefTraits<RenderTexture> {};

}  // namespace engine
