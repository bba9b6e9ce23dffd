// Textures: decoding PNG and JPEG bytes, the placeholder left by bytes that do
// not decode, image resources decoded on first use, render targets,
// destroying, and texture fields in documents.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/media/Texture.h"
#include "engine/media/VideoPlayer.h"
#include "tests/engine/media/MediaTest.h"

namespace {

using namespace engine;
using mediatest::Dominant;
using mediatest::FixtureBytes;
using TextureTest = mediatest::MediaTest;

std::array<int, 4> Pixel(const Texture& t, int x, int y) {
  auto p = t.pixels().subspan((static_cast<std::size_t>(y) * t.width() + x) * 4, 4);
  return {p[0], p[1], p[2], p[3]};
}

TEST_F(TextureTest, DecodedImagesReplaceTheSizeTheTextureWasMadeWith) {
  Texture2D* icon = Texture2D::New(256, 256);
  EXPECT_EQ(icon->width(), 256);
  ASSERT_EQ(icon->pixels().size(), 256u * 256u * 4u);
  EXPECT_EQ(Pixel(*icon, 10, 10), (std::array<int, 4>{0, 0, 0, 0}));
  std::uint64_t before = icon->revision();

  ASSERT_TRUE(icon->LoadImage(FixtureBytes("three-by-two.png")));
  EXPECT_EQ(icon->width(), 3);
  EXPECT_EQ(icon->height(), 2);
  ASSERT_EQ(icon->pixels().size(), 3u * 2u * 4u);
  EXPECT_NE(icon->revision(), before);
  // Rows from the top, alpha kept as it is.
  EXPECT_EQ(Pixel(*icon, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(*icon, 2, 0), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(*icon, 1, 1), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(Pixel(*icon, 2, 1), (std::array<int, 4>{128, 128, 128, 128}));

  ASSERT_TRUE(icon->LoadImage(FixtureBytes("green-40x24.jpg")));
  EXPECT_EQ(icon->width(), 40);
  EXPECT_EQ(icon->height(), 24);
  EXPECT_EQ(Dominant(*icon, 20, 12), 'g');
  EXPECT_EQ(Pixel(*icon, 0, 0)[3], 255);
}

TEST_F(TextureTest, BytesThatAreNoPngOrJpegLeaveThePlaceholderAndReportFailure) {
  std::string png = FixtureBytes("three-by-two.png");
  // A PNG header claiming 20000 × 20000 pixels: refused before any decoding.
  std::string huge = png;
  huge[16] = 0, huge[17] = 0, huge[18] = 0x4e, huge[19] = 0x20;
  huge[20] = 0, huge[21] = 0, huge[22] = 0x4e, huge[23] = 0x20;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"nothing", ""},
      {"text", "<html>404 Not Found</html>"},
      {"a cut PNG", png.substr(0, 40)},
      {"a cut JPEG", FixtureBytes("green-40x24.jpg").substr(0, 100)},
      {"a BMP", std::string("BM\x3e\0\0\0\0\0\0\0\x36\0\0\0", 14) + std::string(48, '\0')},
      {"an oversized PNG", huge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Texture2D* t = Texture2D::New(960, 540);
    std::uint64_t before = t->revision();
    EXPECT_FALSE(t->LoadImage(c.bytes));
    EXPECT_EQ(t->width(), Texture2D::kPlaceholderSize);
    EXPECT_EQ(t->height(), Texture2D::kPlaceholderSize);
    ASSERT_EQ(t->pixels().size(), 8u * 8u * 4u);
    EXPECT_EQ(Pixel(*t, 0, 0), (std::array<int, 4>{255, 0, 255, 255}));
    EXPECT_EQ(Pixel(*t, 2, 0), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_NE(t->revision(), before);
    // The same texture decodes a good image afterwards.
    EXPECT_TRUE(t->LoadImage(png));
    EXPECT_EQ(t->width(), 3);
  }
}

TEST_F(TextureTest, DestroyedTexturesReadAsAbsentEverywhere) {
  Texture2D* a = Texture2D::New(4, 4);
  Ref<Texture2D> field = a;
  Ref<Texture> shown = a;
  Destroy(field);
  EXPECT_FALSE(field);
  EXPECT_FALSE(shown);
  Destroy(field);  // destroying what is gone, or nothing, does nothing
  Destroy(static_cast<Texture*>(nullptr));

  // The slot a texture leaves is not mistaken for a later texture.
  Texture2D* b = Texture2D::New(2, 2);
  EXPECT_FALSE(shown);
  EXPECT_EQ(Ref<Texture2D>(b).get(), b);
}

TEST_F(TextureTest, RenderTargetsHoldPixelsBetweenCreateAndRelease) {
  RenderTexture* target = RenderTexture::New(32, 16);
  EXPECT_FALSE(target->IsCreated());
  EXPECT_TRUE(target->pixels().empty());
  EXPECT_EQ(target->width(), 32);

  std::uint64_t r0 = target->revision();
  target->Create();
  EXPECT_TRUE(target->IsCreated());
  EXPECT_EQ(target->pixels().size(), 32u * 16u * 4u);
  std::uint64_t r1 = target->revision();
  EXPECT_NE(r1, r0);
  target->Create();  // already created: nothing changes
  EXPECT_EQ(target->revision(), r1);

  target->Release();
  EXPECT_FALSE(target->IsCreated());
  EXPECT_TRUE(target->pixels().empty());
  EXPECT_EQ(target->height(), 16);  // the size stays for the next Create
  EXPECT_NE(target->revision(), r1);
}

TEST_F(TextureTest, TextureResourcesLoadOncePerRuntime) {
  WriteResource("Textures/VideoTarget.json", R"({"type": "RenderTexture", "width": 320, "height": 180})");
  WriteResource("Textures/Stars.png", FixtureBytes("three-by-two.png"));
  WriteResource("Textures/Photo.jpg", FixtureBytes("green-40x24.jpg"));
  WriteResource("Textures/Broken.png", "not an image");
  WriteResource("Textures/Settings.json", R"({"type": "Something", "width": 4, "height": 4})");

  RenderTexture* target = RenderTexture::Load("Textures/VideoTarget");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->width(), 320);
  EXPECT_FALSE(target->IsCreated());
  EXPECT_EQ(target->resourcePath(), "Textures/VideoTarget");
  EXPECT_EQ(RenderTexture::Load("Textures/VideoTarget"), target);

  Texture2D* stars = Texture2D::Load("Textures/Stars");
  ASSERT_TRUE(stars);
  EXPECT_EQ(stars->width(), 3);
  EXPECT_EQ(Texture2D::Load("Textures/Stars"), stars);
  ASSERT_TRUE(Texture2D::Load("Textures/Photo"));
  EXPECT_EQ(Texture2D::Load("Textures/Photo")->width(), 40);

  {
    LogCapture log;
    Texture2D* broken = Texture2D::Load("Textures/Broken");
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->width(), Texture2D::kPlaceholderSize);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Broken.png"));
  }
  EXPECT_EQ(Texture2D::Load("Textures/Missing"), nullptr);
  EXPECT_EQ(RenderTexture::Load("Textures/Settings"), nullptr);
  EXPECT_EQ(RenderTexture::Load("Textures/Stars"), nullptr);

  // A destroyed resource comes back as a new texture on the next load.
  Destroy(stars);
  Texture2D* again = Texture2D::Load("Textures/Stars");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->width(), 3);
}

TEST_F(TextureTest, ResourceImagesAreDecodedWhenTheirPixelsAreFirstRead) {
  const std::string png = FixtureBytes("three-by-two.png");
  WriteResource("Textures/Stars.png", png);
  // The header (signature and size chunk) whole, the pixel data cut off.
  WriteResource("Textures/Torn.png", png.substr(0, 33) + "cut off");

  LogCapture log;
  Texture2D* stars = Texture2D::Load("Textures/Stars");
  Texture2D* torn = Texture2D::Load("Textures/Torn");
  ASSERT_TRUE(stars && torn);
  // The sizes come from the headers; nothing is decoded yet.
  EXPECT_EQ(torn->width(), 3);
  EXPECT_EQ(torn->height(), 2);
  const std::uint64_t revision = stars->revision();
  EXPECT_FALSE(log.Contains(LogLevel::Error, "Torn.png"));

  ASSERT_EQ(stars->pixels().size(), 3u * 2u * 4u);
  EXPECT_EQ(Pixel(*stars, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(*stars, 2, 1), (std::array<int, 4>{128, 128, 128, 128}));
  EXPECT_EQ(stars->revision(), revision);  // the same picture all along

  // One that fails shows the checker at its size and says which file it was.
  ASSERT_EQ(torn->pixels().size(), 3u * 2u * 4u);
  EXPECT_EQ(Pixel(*torn, 0, 0), (std::array<int, 4>{255, 0, 255, 255}));
  EXPECT_EQ(Pixel(*torn, 2, 0), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Image resource does not decode"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Torn.png"));
}

TEST_F(TextureTest, DocumentsShareTextureResourcesAndCopiesKeepTheirTexture) {
  WriteResource("Textures/VideoTarget.json", R"({"type": "RenderTexture", "width": 64, "height": 36})");
  WriteResource("Textures/Stars.png", FixtureBytes("three-by-two.png"));
  LogCapture log;
  SceneManager::LoadSceneFromJson("Doc", Json::parse(R"({"objects": [
    {"name": "A", "components": [{"type": "VideoPlayer", "targetTexture": "Textures/VideoTarget"}]},
    {"name": "B", "components": [{"type": "VideoPlayer", "targetTexture": "Textures/VideoTarget"}]},
    {"name": "C", "components": [{"type": "VideoPlayer", "targetTexture": "Textures/Stars"}]},
    {"name": "D", "components": [{"type": "VideoPlayer", "targetTexture": "Textures/Nowhere"}]}]})"));
  auto* a = GameObject::Find("A")->GetComponent<VideoPlayer>();
  auto* b = GameObject::Find("B")->GetComponent<VideoPlayer>();
  ASSERT_TRUE(a->targetTexture);
  EXPECT_EQ(a->targetTexture.get(), b->targetTexture.get());
  EXPECT_EQ(a->targetTexture->width(), 64);
  // An image where a render target belongs, or no resource at all: empty, and said so.
  EXPECT_FALSE(GameObject::Find("C")->GetComponent<VideoPlayer>()->targetTexture);
  EXPECT_FALSE(GameObject::Find("D")->GetComponent<VideoPlayer>()->targetTexture);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "wrong kind"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Textures/Nowhere"));

  // Copies keep the resource, and a texture made at run time, as it is.
  auto* copyA = Instantiate(a);
  EXPECT_EQ(copyA->targetTexture.get(), a->targetTexture.get());
  RenderTexture* own = RenderTexture::New(8, 8);
  b->targetTexture = own;
  EXPECT_EQ(Instantiate(b)->targetTexture.get(), own);
}

}  // namespace
