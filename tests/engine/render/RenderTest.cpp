// Primitive geometry, the GPU matrices of cameras, and pictures drawn
// offscreen by the window's renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/render/Camera.h"
#include "engine/render/Lighting.h"
#include "engine/render/MeshGeometry.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"
#include "tests/engine/core/TestRuntime.h"

namespace {

using namespace engine;

using RenderTest = enginetest::RuntimeTest;

TEST(MeshGeometryTest, EveryPrimitiveFillsItsBoundsWithOutwardNormals) {
  for (const char* primitive : {"Cube", "Sphere", "Capsule", "Cylinder", "Plane"}) {
    for (Vector3 size : {Vector3{1, 1, 1}, Vector3{0.24f, 0.5f, 0.24f}, Vector3{1.6f, 0.2f, 10}}) {
      Mesh mesh{primitive, {0.5f, -0.1f, 5}, size};
      // A plane has no thickness, so its expected bounds must have none either.
      if (mesh.primitive == "Plane") mesh.size.y = 0;
      MeshGeometry g = BuildGeometry(mesh);
      ASSERT_FALSE(g.indices.empty()) << primitive;
      EXPECT_EQ(g.indices.size() % 3, 0u);
      constexpr float inf = std::numeric_limits<float>::infinity();
      // Starting from inverted infinities, the first vertex sets both corners.
      Vector3 lo{inf, inf, inf}, hi{-inf, -inf, -inf};
      for (const auto& v : g.vertices) {
        lo = Vector3::Min(lo, v.position);
        hi = Vector3::Max(hi, v.position);
        EXPECT_NEAR(v.normal.magnitude(), 1.0f, 1e-3f) << primitive;
        Vector3 out = v.position - mesh.center;
        // A vertex at the centre has no outward direction to compare with. For the others, the
        // normal must not point back towards the centre. Zero is allowed, since a flat plane's
        // normals stand at right angles to the offsets.
        if (out.magnitude() > 1e-3f) {
          EXPECT_GE(Vector3::Dot(out, v.normal), -1e-4f) << primitive << " normal points in";
        }
      }
      for (std::uint32_t i : g.indices) EXPECT_LT(i, g.vertices.size());
      Bounds b = mesh.bounds();
      // Compares both corners for equality, so a shape that stays inside its bounds without
      // filling them fails as well.
      for (auto [got, want] : {std::pair{lo, b.center - b.extents}, std::pair{hi, b.center + b.extents}}) {
        EXPECT_NEAR(got.x, want.x, 1e-4f) << primitive;
        EXPECT_NEAR(got.y, want.y, 1e-4f) << primitive;
        EXPECT_NEAR(got.z, want.z, 1e-4f) << primitive;
      }
    }
  }
}

TEST_F(RenderTest, TheGpuMatricesPlacePointsWhereTheCameraSaysTheyAre) {
  Screen::SetResolution(800, 600);
  auto* go = GameObject::Create("Camera");
  go->transform()->SetPosition({1, 2, -3});
  go->transform()->SetEulerAngles({20, -30, 0});
  auto* cam = go->AddComponent<Camera>();
  cam->nearClipPlane = 0.5f;
  cam->farClipPlane = 50;
  // The right-hand matrix acts first: world to camera space, then the projection. The clip planes
  // are set beforehand because the projection depends on them.
  Matrix4x4 viewProjection = cam->projectionMatrix() * cam->worldToCameraMatrix();
  for (Vector3 screen : {Vector3{400, 300, 5}, Vector3{10, 590, 1}, Vector3{700, 40, 30}}) {
    Vector3 world = cam->ScreenToWorldPoint(screen);
    Vector3 ndc = viewProjection.MultiplyPoint(world);
    // Normalised coordinates run from -1 to 1, so adding 1 and multiplying by half the screen's
    // size (400 by 300) gives pixels. This ties the matrices to ScreenToWorldPoint, which supplied
    // the world point.
    EXPECT_NEAR((ndc.x + 1) * 400, screen.x, 0.05f);
    EXPECT_NEAR((ndc.y + 1) * 300, screen.y, 0.05f);
    EXPECT_GT(ndc.z, -1);
    EXPECT_LT(ndc.z, 1);
  }
  // Depth maps to -1 at the near plane (0.5) and to 1 at the far plane (50).
  EXPECT_NEAR(viewProjection.MultiplyPoint(cam->ScreenToWorldPoint({400, 300, 0.5f})).z, -1, 1e-3f) << "near plane";
  EXPECT_NEAR(viewProjection.MultiplyPoint(cam->ScreenToWorldPoint({400, 300, 50})).z, 1, 1e-3f) << "far plane";
}

TEST_F(RenderTest, HeadlessTheNullRendererGathersNothing) {
  auto* cam = GameObject::Create("Camera");
  cam->SetTag("MainCamera");
  cam->AddComponent<Camera>();
  auto* box = GameObject::Create("Box");
  box->AddComponent<MeshFilter>();
  box->AddComponent<MeshRenderer>();
  // The scene has a main camera and a mesh renderer, so the empty frame below comes from having no
  // device and not from having nothing to draw.
  runtime.Step();
  EXPECT_FALSE(Graphics::deviceAvailable());
  EXPECT_TRUE(Graphics::lastFrame().items.empty());
}

// The sum of the differences in red, green and blue, from 0 to 3 for channels between 0 and 1.
// Alpha is left out.
float Distance(Color a, Color b) { return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b); }

TEST_F(RenderTest, AnOffscreenWindowDrawsLitMeshesOverTheSky) {
  auto window = Window::Open({.width = 320, .height = 240, .offscreen = true});
  ASSERT_TRUE(window) << "an offscreen window needs no display";
  EXPECT_EQ(Screen::width(), 320);
  // The window is wider than high, which makes the screen landscape.
  EXPECT_EQ(Screen::orientation(), ScreenOrientation::LandscapeLeft);
  auto* camObject = GameObject::Create("Camera");
  camObject->SetTag("MainCamera");
  auto* cam = camObject->AddComponent<Camera>();
  cam->backgroundColor = {0.2f, 0.4f, 0.9f, 1};
  // A red box up and to the left of the view's centre, facing the camera.
  auto* box = GameObject::Create("Box");
  box->transform()->SetPosition({-1, 1, 5});
  box->AddComponent<MeshFilter>()->mesh = {"Cube", {}, {1, 1, 1}};
  box->AddComponent<MeshRenderer>()->color = {0.9f, 0.1f, 0.1f, 1};
  auto* light = GameObject::Create("Sun");
  light->transform()->SetEulerAngles({0, 0, 0});  // shining straight ahead, onto the box's face
  light->AddComponent<Light>();
  auto* env = GameObject::Create("Settings")->AddComponent<RenderSettings>();
  // With black ambient light the sun is the only source, so the first picture shows its full
  // effect and the second its absence.
  env->environment.ambientLight = Color::black();

  // Step draws the frame, so the pixels are read after it.
  runtime.Step();
  Picture p = window->ReadPixels();
  ASSERT_EQ(p.width, 320);
  ASSERT_EQ(p.height, 240);
  // The unit cube centred at z = 5 has its near face at 4.5. Projecting the middle of that face,
  // not of the box, picks a pixel well inside it.
  Vector3 boxOnScreen = cam->WorldToScreenPoint({-1, 1, 4.5f});
  Color face = p.GetPixel(static_cast<int>(boxOnScreen.x), static_cast<int>(boxOnScreen.y));
  EXPECT_LT(Distance(face, {0.9f, 0.1f, 0.1f, 1}), 0.05f) << "a face lit head-on keeps its colour";
  EXPECT_LT(Distance(p.GetPixel(300, 20), cam->backgroundColor), 0.02f) << "the sky where nothing is drawn";
  // The box is above the middle, so the mirrored row shows sky. In a picture with its rows
  // reversed, the box would be here.
  EXPECT_LT(Distance(p.GetPixel(static_cast<int>(boxOnScreen.x), 240 - static_cast<int>(boxOnScreen.y)),
                     cam->backgroundColor), 0.02f)
      << "rows are not upside down";

  // Seen from the side the light only grazes: ambient light alone is black.
  light->transform()->SetEulerAngles({0, 90, 0});
  // The light now shines along x, parallel to the face. The same pixel must turn black, which
  // shows that the shading follows the light's direction.
  runtime.Step();
  p = window->ReadPixels();
  EXPECT_LT(Distance(p.GetPixel(static_cast<int>(boxOnScreen.x), static_cast<int>(boxOnScreen.y)), Color::black()),
            0.05f);
  // Destroying the window is what closes it.
  window.reset();
  EXPECT_FALSE(Graphics::deviceAvailable()) << "closing puts the null renderer back";
}

TEST_F(RenderTest, TheWindowsShapeSetsTheScreensSizeAndOrientation) {
  struct Case {
    int width, height;
    ScreenOrientation before, after;
  };
  // An orientation that already fits the window's shape is kept, as LandscapeRight is at 320 by
  // 180. One that does not fit becomes LandscapeLeft for a wide window and Portrait for a tall
  // one.
  for (const Case& c : {Case{320, 180, ScreenOrientation::Portrait, ScreenOrientation::LandscapeLeft},
                        Case{320, 180, ScreenOrientation::LandscapeRight, ScreenOrientation::LandscapeRight},
                        Case{180, 320, ScreenOrientation::LandscapeLeft, ScreenOrientation::Portrait},
                        Case{180, 320, ScreenOrientation::PortraitUpsideDown, ScreenOrientation::PortraitUpsideDown}}) {
    Screen::SetOrientation(c.before);
    // The window lives for one pass of the loop, so each case closes its own before the next
    // opens.
    auto window = Window::Open({.width = c.width, .height = c.height, .offscreen = true});
    ASSERT_TRUE(window);
    EXPECT_EQ(Screen::width(), c.width);
    EXPECT_EQ(Screen::height(), c.height);
    EXPECT_EQ(Screen::orientation(), c.after) << c.width << "x" << c.height;
  }
}

TEST_F(RenderTest, FogFadesFarMeshesIntoTheFogColour) {
  auto window = Window::Open({.width = 160, .height = 120, .offscreen = true});
  ASSERT_TRUE(window);
  auto* camObject = GameObject::Create("Camera");
  camObject->SetTag("MainCamera");
  camObject->AddComponent<Camera>()->backgroundColor = Color::black();
  auto* env = GameObject::Create("Settings")->AddComponent<RenderSettings>();
  // Fog grows evenly between the two distances: none at 4, (10 - 5) / (15 - 5) = half at 10, and
  // all of it at 20. Half fog over red gives equal parts of red and green.
  env->environment = {.ambientLight = Color::white(), .fog = true, .fogColor = {0, 1, 0, 1},
                      .fogStartDistance = 5, .fogEndDistance = 15};
  GameObject::Create("Dark")->AddComponent<Light>()->intensity = 0;  // ambient light alone: colours as given
  auto* wall = GameObject::Create("Wall");
  // Large enough to cover the middle of the view at each depth tested. The near face is 0.05
  // closer than the wall's centre, which shifts the fog by only 0.005, well within the tolerance.
  wall->AddComponent<MeshFilter>()->mesh = {"Cube", {}, {40, 40, 0.1f}};
  wall->AddComponent<MeshRenderer>()->color = {1, 0, 0, 1};
  struct Case {
    float depth;
    Color seen;
  };
  for (const Case& c : {Case{4, {1, 0, 0, 1}}, Case{10, {0.5f, 0.5f, 0, 1}}, Case{20, {0, 1, 0, 1}}}) {
    wall->transform()->SetPosition({0, 0, c.depth});
    runtime.Step();
    // The middle pixel of 160 by 120 looks straight ahead, where the distance to the wall and its
    // depth are the same.
    EXPECT_LT(Distance(window->ReadPixels().GetPixel(80, 60), c.seen), 0.06f) << c.depth;
  }
}

}  // namespace
