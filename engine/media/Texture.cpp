/*
 * Keeps the pixels of a runtime's textures in memory and ties them to resource files and document
 * fields. A store in the runtime owns the textures and maps resource paths to handles, so a path
 * is normally loaded once. Loading an image reads just its header and keeps the file's bytes; the
 * first read of the pixels decodes them. Render targets start without pixels and gain them on
 * Create or BeginDraw. Allocate, Replace, Free and Defer each raise the revision that the renderer
 * compares.
 */
#include "engine/media/Texture.h"

#include <stb_image.h>

#include <algorithm>
#include <map>
#include <memory>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/RuntimeImpl.h"
#include "engine/storage/Files.h"

namespace engine {

// Every texture of a runtime. A runtime system, so the textures go while the
// object table still exists.
struct TextureStore : RuntimeSystem {
  std::vector<std::unique_ptr<Texture>> textures;
  // Holds handles and not pointers, because Remove leaves the entry here after its texture is
  // gone.
  std::map<std::string, ObjectHandle, std::less<>> resources;

  static TextureStore& Get() { return Internals().System<TextureStore>(45); }

  template <class T>
  T* Add(int width, int height) {
    auto* texture = new T(width, height);
    textures.emplace_back(texture);
    return texture;
  }

  template <class T>
  T* Cached(std::string_view path) {
    auto it = resources.find(path);
    return it == resources.end() ? nullptr : dynamic_cast<T*>(detail::Resolve(it->second));
  }

  void Remember(std::string_view path, Texture* texture) {
    texture->resourcePath_ = std::string(path);
    resources.insert_or_assign(std::string(path), texture->handle());
  }

  void Remove(Texture* texture) {
    auto it = std::find_if(textures.begin(), textures.end(), [&](auto& t) { return t.get() == texture; });
    if (it == textures.end()) return;
    // The texture is moved out and its slot filled from the back, which changes the order of the
    // vector. It dies when this function returns, after the vector is whole again.
    std::unique_ptr<Texture> doomed = std::move(*it);
    *it = std::move(textures.back());
    textures.pop_back();
  }
};

Texture::Texture(int width, int height) : width_(std::max(width, 0)), height_(std::max(height, 0)) {}

namespace {
bool IsPngOrJpeg(std::string_view bytes) {
  static constexpr std::string_view png = "\x89PNG\r\n\x1a\n";
  static constexpr std::string_view jpeg = "\xff\xd8\xff";
  return bytes.starts_with(png) || bytes.starts_with(jpeg);
}

const stbi_uc* Data(std::string_view bytes) { return reinterpret_cast<const stbi_uc*>(bytes.data()); }
// stb_image takes an int length, so a size above INT32_MAX is capped and cannot turn negative in
// the cast.
int Length(std::string_view bytes) { return static_cast<int>(std::min<std::size_t>(bytes.size(), INT32_MAX)); }

// The size in the header of a PNG or JPEG image that a texture can hold. It is
// read before decoding so that a forged header never makes the decoder
// allocate more than that.
bool ImageSize(std::string_view bytes, int& w, int& h) {
  int channels = 0;
  return IsPngOrJpeg(bytes) && stbi_info_from_memory(Data(bytes), Length(bytes), &w, &h, &channels) && w > 0 && h > 0 &&
         w <= Texture2D::kMaxSize && h <= Texture2D::kMaxSize;
}

// The image as RGBA pixels of its header's size w × h; false when it does not decode.
bool DecodeImage(std::string_view bytes, int w, int h, std::vector<std::uint8_t>& pixels) {
  int dw = 0, dh = 0, channels = 0;
  stbi_uc* decoded = stbi_load_from_memory(Data(bytes), Length(bytes), &dw, &dh, &channels, 4);
  // The pixels must match the size the caller took from the header, so an image that decodes to
  // another size is refused.
  bool whole = decoded && dw == w && dh == h;
  if (whole) pixels.assign(decoded, decoded + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  stbi_image_free(decoded);
  return whole;
}

// A magenta and black checker, which nobody mistakes for a picture.
void PaintPlaceholder(std::vector<std::uint8_t>& pixels, int w, int h) {
  pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  std::uint8_t* p = pixels.data();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x, p += 4) {
      // Squares are two pixels wide: (0,0) gives 0 and is magenta, (2,0) gives 1 and is black,
      // (2,2) gives 2 and is magenta again.
      bool lit = ((x / 2) + (y / 2)) % 2 == 0;
      p[0] = lit ? 255 : 0;
      p[1] = 0;
      p[2] = lit ? 255 : 0;
      p[3] = 255;
    }
}
}  // namespace

void Texture::Allocate(int width, int height) {
  // Clamped before the casts below, where a negative side would become a huge unsigned size. A 4 ×
  // 2 texture gets 32 zero bytes.
  width = std::max(width, 0);
  height = std::max(height, 0);
  Replace(width, height,
          std::vector<std::uint8_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4));
}

void Texture::Replace(int width, int height, std::vector<std::uint8_t> pixels) {
  width_ = width;
  height_ = height;
  // Image bytes still waiting to be decoded must go, or the next pixels() would decode them over
  // the new pixels.
  encoded_.clear();
  pixels_ = std::move(pixels);
  Touch();
}

// Width and height stay, so that Create can allocate the same size again.
void Texture::Free() {
  encoded_.clear();
  pixels_.clear();
  pixels_.shrink_to_fit();
  Touch();
}

void Texture::Defer(int width, int height, std::string encoded, std::string source) {
  width_ = width;
  height_ = height;
  pixels_.clear();
  pixels_.shrink_to_fit();
  encoded_ = std::move(encoded);
  encodedFrom_ = std::move(source);
  Touch();
}

void Texture::Decode() const {
  // Emptied before decoding, so the attempt happens once even when it fails. The revision stays as
  // it was, and a failed image gets a placeholder of the header's size, so width and height remain
  // true.
  const std::string encoded = std::move(encoded_);
  encoded_.clear();
  if (DecodeImage(encoded, width_, height_, pixels_)) return;
  Debug::LogError("Image resource does not decode: " + encodedFrom_);
  PaintPlaceholder(pixels_, width_, height_);
}

// ---------------------------------------------------------------- Texture2D

Texture2D* Texture2D::New(int width, int height) {
  auto* texture = TextureStore::Get().Add<Texture2D>(width, height);
  texture->Allocate(width, height);
  return texture;
}

Texture2D* Texture2D::Load(std::string_view path) {
  auto& store = TextureStore::Get();
  if (auto* cached = store.Cached<Texture2D>(path)) return cached;
  for (std::string_view extension : {".png", ".jpg", ".jpeg"}) {
    auto file = Resources::Locate(path, extension);
    if (!file) continue;
    auto bytes = Files::ReadAll(*file);
    Texture2D* texture = New(kPlaceholderSize, kPlaceholderSize);
    // Most images of a scene are never drawn in a run without a window: they
    // are decoded when first drawn.
    int w = 0, h = 0;
    // A usable header defers the decoding. Otherwise LoadImage fails on the same header check and
    // paints the placeholder, and the error is logged.
    if (bytes && ImageSize(*bytes, w, h))
      texture->Defer(w, h, std::move(*bytes), file->string());
    else if (!bytes || !texture->LoadImage(*bytes))
      Debug::LogError("Image resource does not decode: " + file->string());
    // Remembered even after a failure, so later loads of the path return this texture without
    // reading the file or logging again.
    store.Remember(path, texture);
    return texture;
  }
  return nullptr;
}

bool Texture2D::LoadImage(std::string_view bytes) {
  int w = 0, h = 0;
  std::vector<std::uint8_t> pixels;
  if (ImageSize(bytes, w, h) && DecodeImage(bytes, w, h, pixels)) {
    Replace(w, h, std::move(pixels));
    return true;
  }
  PaintPlaceholder(pixels, kPlaceholderSize, kPlaceholderSize);
  Replace(kPlaceholderSize, kPlaceholderSize, std::move(pixels));
  return false;
}

// ---------------------------------------------------------------- RenderTexture

RenderTexture* RenderTexture::New(int width, int height) {
  return TextureStore::Get().Add<RenderTexture>(width, height);
}

RenderTexture* RenderTexture::Load(std::string_view path) {
  auto& store = TextureStore::Get();
  if (auto* cached = store.Cached<RenderTexture>(path)) return cached;
  auto j = Resources::LoadJson(path);
  // No error is logged here: ReadTextureField tries this function first for a path and goes on to
  // images when it gets nullptr.
  if (!j || !j->is_object() || j->value("type", "") != "RenderTexture") return nullptr;
  int w = j->value("width", 0), h = j->value("height", 0);
  if (w <= 0 || h <= 0 || w > Texture2D::kMaxSize || h > Texture2D::kMaxSize) {
    Debug::LogError("Render texture resource has no usable size: " + std::string(path));
    return nullptr;
  }
  RenderTexture* texture = New(w, h);
  store.Remember(path, texture);
  return texture;
}

void RenderTexture::Create() {
  if (!IsCreated()) Allocate(width(), height());
}

void RenderTexture::Release() {
  if (IsCreated()) Free();
}

// The pointer is good until the target is next allocated or released. EndDraw must follow the
// writing, which by itself does not change the revision.
std::uint8_t* RenderTexture::BeginDraw() {
  Create();
  return MutablePixels();
}

// ---------------------------------------------------------------- lifetime and fields

void Destroy(Texture* texture) {
  if (texture && Runtime::Exists()) TextureStore::Get().Remove(texture);
}

namespace detail {

// True means the value was dealt with, if only by reporting an error. False is left for a value
// that is neither null nor a string when the visitor has no references to resolve it.
bool ReadTextureField(FieldVisitor& f, const Json& j, Texture*& out) {
  out = nullptr;
  if (j.is_null()) return true;
  if (j.is_string()) {
    // A resource of either kind: a render target's description, else an image.
    std::string path = j.get<std::string>();
    out = RenderTexture::Load(path);
    if (!out) out = Texture2D::Load(path);
    if (!out) f.AddError("no texture resource " + j.dump());
    return true;
  }
  if (!f.References()) return false;
  Object* target = f.References()->ReadReference(j);
  out = dynamic_cast<Texture*>(target);
  if (!out) f.AddError("reference to no texture: " + j.dump());
  return true;
}

// Tries the resource path, then a reference, then a mere description such as "(256x128 texture)",
// which identifies no texture.
Json WriteTextureField(FieldVisitor& f, const Texture* texture) {
  if (!texture) return nullptr;
  if (!texture->resourcePath().empty()) return texture->resourcePath();
  if (f.References()) return f.References()->WriteReference(texture);
  const std::string size = std::to_string(texture->width()) + "x" + std::to_string(texture->height());
  return "(" + size + " texture)";
}

}  // namespace detail

}  // namespace engine
