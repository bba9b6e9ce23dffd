#include "engine/ui/UISystem.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/core/RuntimeImpl.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace engine {
namespace {

constexpr float kAtlasFontSize = 48;  // drawn at any size; larger sizes stay sharp enough
constexpr int kDefaultGUIFontSize = 13;
constexpr Color kPressedTint{0.78f, 0.78f, 0.78f, 1};
constexpr Color kDisabledTint{0.78f, 0.78f, 0.78f, 0.5f};
const char* const kFontFiles[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};

Color Tinted(Color c, Color t, float alpha) { return {c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a * alpha}; }

ImU32 ToImGui(Color c) {
  auto b = [](float v) { return static_cast<int>(std::lround(Mathf::Clamp01(v) * 255.0f)); };
  return IM_COL32(b(c.r), b(c.g), b(c.b), b(c.a));
}

// Screen rectangles count from the bottom; ImGui counts from the top.
ImVec2 TopLeft(const Rect& r) { return {r.x, static_cast<float>(Screen::height()) - (r.y + r.height)}; }
ImVec2 BottomRight(const Rect& r) { return {r.x + r.width, static_cast<float>(Screen::height()) - r.y}; }

// The rectangle an object draws in: its rect transform's, or for an object
// without one, its parent's (the whole canvas at the top).
Rect ScreenRectOf(const GameObject& go) {
  if (auto* rt = go.GetComponent<RectTransform>()) return rt->screenRect();
  if (const Transform* parent = go.transform()->parent()) return ScreenRectOf(*parent->gameObject());
  return {0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

Selectable* SelectableFor(GameObject* go) {
  for (const Transform* t = go->transform(); t; t = t->parent())
    if (auto* s = t->gameObject()->GetComponent<Selectable>(); s && s->isActiveAndEnabled()) return s;
  return nullptr;
}

struct Visit {
  GameObject* object;
  float alpha;      // the groups' alpha above and at it
  bool raycasts;    // no group above it stops presses
};

// A canvas that draws at its own order rather than within its parent's.
bool SortsOnItsOwn(const Canvas* canvas) {
  return canvas && canvas->isActiveAndEnabled() &&
         (canvas->overrideSorting || UI::CanvasOf(*canvas->gameObject()) == canvas);
}

void ApplyGroup(const GameObject& go, float& alpha, bool& raycasts) {
  if (auto* group = go.GetComponent<CanvasGroup>(); group && group->enabled()) {
    alpha *= Mathf::Clamp01(group->alpha);
    raycasts = raycasts && group->blocksRaycasts;
  }
}

template <class Visitor>
void Walk(GameObject* go, float alpha, bool raycasts, Visitor& visit) {
  if (!go->activeInHierarchy()) return;
  ApplyGroup(*go, alpha, raycasts);
  visit(Visit{go, alpha, raycasts});
  for (Transform* child : go->transform()->Children())
    if (!SortsOnItsOwn(child->gameObject()->GetComponent<Canvas>())) Walk(child->gameObject(), alpha, raycasts, visit);
}

// A canvas drawn on its own still fades and stops presses with the groups above it.
void WalkCanvas(Canvas* canvas, auto& visit) {
  float alpha = 1.0f;
  bool raycasts = true;
  for (const Transform* t = canvas->transform()->parent(); t; t = t->parent())
    ApplyGroup(*t->gameObject(), alpha, raycasts);
  Walk(canvas->gameObject(), alpha, raycasts, visit);
}

// Every active object of every canvas drawn on its own (root canvases and
// those overriding the sorting) in drawing order: canvases by sorting order,
// then parents before children. `roots` is kept by the caller so that routing
// a press allocates nothing once it has grown.
template <class Visitor>
void ForEachWidget(std::vector<Canvas*>& roots, Visitor&& visit) {
  roots.clear();
  std::vector<Canvas*>* out = &roots;  // a capture small enough for the search's callback to hold in place
  detail::ForEachActiveComponent([out](Component* c) {
    if (auto* canvas = dynamic_cast<Canvas*>(c); SortsOnItsOwn(canvas)) out->push_back(canvas);
    return true;
  });
  // By sorting order, equal ones in scene order: an insertion sort in place (a stable sort would take a buffer).
  for (std::size_t i = 1; i < roots.size(); ++i)
    for (std::size_t j = i; j > 0 && roots[j - 1]->sortingOrder > roots[j]->sortingOrder; --j)
      std::swap(roots[j - 1], roots[j]);
  for (Canvas* c : roots) WalkCanvas(c, visit);
}

class UISystem : public RuntimeSystem {
 public:
  Ref<Selectable> pressed;
  bool wasHeld = false;
  Vector2 lastPoint;
  bool imgui = false;
  int closingToken = 0;
  ImFont* font = nullptr;
  // GPU copies of the textures drawn, refreshed when a texture's pixels change.
  struct Upload {
    Ref<Texture> texture;
    GLuint id = 0;
    std::uint64_t revision = 0;
  };
  std::vector<Upload> uploads;

  ~UISystem() override {
    if (imgui) ImGui::DestroyContext();
  }

  // ---------------------------------------------------------------- presses

  std::vector<Canvas*> roots;
  // A graphic that takes presses, with the rectangle it takes them in.
  struct Target {
    Graphic* graphic;
    Rect rect;
  };
  // Kept between searches so that they allocate nothing once grown.
  std::vector<Target> targets;
  std::vector<Selectable*> candidates;

  static bool IsTarget(const Graphic* g) { return g && g->enabled() && !g->IsDestroying() && g->raycastTarget; }

  Graphic* TopmostTarget(Vector2 point) {
    Graphic* hit = nullptr;
    ForEachWidget(roots, [&](const Visit& v) {
      if (!v.raycasts) return;
      for (const auto& c : v.object->Components())
        if (auto* g = dynamic_cast<Graphic*>(c.get()); IsTarget(g) && UI::Contains(ScreenRectOf(*v.object), point))
          hit = g;
    });
    return hit;
  }

  // Widgets' handlers run game code: what they throw is logged, as for any
  // component callback, and the frame goes on.
  template <class Call>
  static void Guard(Selectable* s, const char* what, Call call) {
    try {
      call();
    } catch (const std::exception& e) {
      Debug::LogError(std::string(s->TypeName()) + "." + what + ": " + e.what());
    }
  }

  void EarlyFrame() override {
    PointerState p = Input::pointer();
    if (p.held && !wasHeld) {
      if (Graphic* hit = TopmostTarget(p.position)) {
        Input::CapturePointer();
        Selectable* s = SelectableFor(hit->gameObject());
        if (s && s->IsInteractable()) {
          pressed = s;
          Guard(s, "OnPointerDown", [&] { s->OnPointerDown(p.position); });
        }
      }
    } else if (p.held && pressed) {
      if (p.position.x != lastPoint.x || p.position.y != lastPoint.y)
        Guard(pressed.get(), "OnDrag", [&] { pressed->OnDrag(p.position); });
    } else if (!p.held && wasHeld && pressed) {
      Selectable* s = pressed.get();
      pressed = {};
      Graphic* hit = TopmostTarget(p.position);
      if (hit && SelectableFor(hit->gameObject()) == s && s->IsInteractable())
        Guard(s, "OnPointerClick", [&] { s->OnPointerClick(); });
    }
    if (pressed && !pressed->IsInteractable()) pressed = {};
    wasHeld = p.held;
    lastPoint = p.position;
    if (Input::GetKeyDown(KeyCode::Escape)) PressBack();
  }

  void PressBack() {
    Selectable* target = nullptr;
    ForEachPressable([&](Selectable* s) {
      if (auto* b = dynamic_cast<Button*>(s); b && b->back) target = b;
    });
    if (target) Guard(target, "OnPointerClick", [&] { target->OnPointerClick(); });
  }

  // A clickable widget reachable at its centre, for each one in drawing order.
  // One walk finds the widgets and every press target; the topmost target at a
  // widget's centre is the last one drawn there.
  template <class Visitor>
  void ForEachPressable(Visitor&& visit) {
    targets.clear();
    candidates.clear();
    ForEachWidget(roots, [&](const Visit& v) {
      if (!v.raycasts) return;
      for (const auto& c : v.object->Components()) {
        if (auto* g = dynamic_cast<Graphic*>(c.get()); IsTarget(g)) {
          targets.push_back({g, ScreenRectOf(*v.object)});
        } else if (auto* s = dynamic_cast<Selectable*>(c.get());
                   s && (dynamic_cast<Button*>(s) || dynamic_cast<Toggle*>(s)) && s->isActiveAndEnabled() &&
                   s->IsInteractable()) {
          candidates.push_back(s);
        }
      }
    });
    for (Selectable* s : candidates) {
      const Rect r = ScreenRectOf(*s->gameObject());
      const Vector2 centre{r.x + r.width / 2, r.y + r.height / 2};
      auto hit = std::find_if(targets.rbegin(), targets.rend(),
                              [&](const Target& t) { return UI::Contains(t.rect, centre); });
      if (hit != targets.rend() && SelectableFor(hit->graphic->gameObject()) == s) visit(s);
    }
  }

  // ---------------------------------------------------------------- drawing

  void StartImGui() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    for (const char* file : kFontFiles)
      if (!font && std::filesystem::exists(file)) font = io.Fonts->AddFontFromFileTTF(file, kAtlasFontSize);
    if (!font) font = io.Fonts->AddFontDefault();
    ImGui_ImplOpenGL3_Init("#version 330 core");
    imgui = true;
    closingToken = Graphics::deviceClosing().AddListener([this] { StopImGui(); });
  }

  void StopImGui() {
    if (!imgui) return;
    for (const Upload& u : uploads) glDeleteTextures(1, &u.id);
    uploads.clear();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext();
    imgui = false;
    font = nullptr;
    Graphics::deviceClosing().RemoveListener(closingToken);
  }

  void Render() override {
    if (!Graphics::deviceAvailable()) return;
    if (!imgui) StartImGui();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    io.DeltaTime = std::max(Time::unscaledDeltaTime(), 1e-4f);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    std::erase_if(uploads, [](const Upload& u) {
      if (!u.texture) glDeleteTextures(1, &u.id);
      return !u.texture;
    });
    ForEachWidget(roots, [&](const Visit& v) { DrawObject(*list, v); });
    DrawGUILabels(*list);
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  }

  // The texture on the GPU, uploaded again when its pixels have changed;
  // nullptr for none (or a released render target).
  ImTextureID TextureId(const Texture* texture) {
    if (!texture || texture->pixels().empty()) return nullptr;
    auto it = std::find_if(uploads.begin(), uploads.end(), [&](const Upload& u) { return u.texture.get() == texture; });
    if (it == uploads.end()) {
      Upload u;
      u.texture = const_cast<Texture*>(texture);
      glGenTextures(1, &u.id);
      glBindTexture(GL_TEXTURE_2D, u.id);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      it = uploads.insert(uploads.end(), u);
    }
    if (it->revision != texture->revision()) {
      // Rows from the top, as ImGui's texture coordinates count them.
      glBindTexture(GL_TEXTURE_2D, it->id);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width(), texture->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   texture->pixels().data());
      it->revision = texture->revision();
    }
    return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(it->id));
  }

  // Widgets that take presses are tinted on their graphic while pressed or
  // not interactable.
  static Color TintOf(const Graphic& g) {
    Color tint = Color::white();
    for (const auto& c : g.gameObject()->Components()) {
      auto* s = dynamic_cast<Selectable*>(c.get());
      if (!s || (s->targetGraphic && s->targetGraphic.get() != &g)) continue;
      if (!s->IsInteractable())
        tint = kDisabledTint;
      else if (s->pressed())
        tint = kPressedTint;
    }
    return tint;
  }

  void DrawObject(ImDrawList& list, const Visit& v) {
    for (const auto& c : v.object->Components()) {
      auto* g = dynamic_cast<Graphic*>(c.get());
      if (!g || !g->enabled() || g->IsDestroying()) continue;
      Rect r = ScreenRectOf(*v.object);
      Color tint = TintOf(*g);
      Color color = Tinted(g->color, tint, v.alpha);
      if (auto* image = dynamic_cast<Image*>(g)) {
        DrawImage(list, *image, r, color, TextureId(image->sprite.get()));
      } else if (auto* text = dynamic_cast<Text*>(g)) {
        DrawText(list, *text, r, tint, v.alpha);
      } else if (auto* raw = dynamic_cast<RawImage*>(g)) {
        const Rect& uv = raw->uvRect;
        Quad(list, r, color, TextureId(raw->texture.get()), {uv.x, 1 - (uv.y + uv.height)}, {uv.x + uv.width, 1 - uv.y});
      }
    }
  }

  // A rectangle of the colour, or of the texture's part between uv0 and uv1
  // multiplied by it.
  static void Quad(ImDrawList& list, const Rect& r, Color color, ImTextureID texture, ImVec2 uv0 = {0, 0},
                   ImVec2 uv1 = {1, 1}) {
    if (texture)
      list.AddImage(texture, TopLeft(r), BottomRight(r), uv0, uv1, ToImGui(color));
    else
      list.AddRectFilled(TopLeft(r), BottomRight(r), ToImGui(color));
  }

  static void DrawImage(ImDrawList& list, const Image& image, Rect r, Color color, ImTextureID texture) {
    float t = image.type == Image::Type::Filled ? Mathf::Clamp01(image.fillAmount) : 1.0f;
    if (t <= 0) return;
    ImVec2 uv0{0, 0}, uv1{1, 1};
    if (image.type == Image::Type::Filled && image.fillMethod == Image::FillMethod::Radial360) {
      Pie(list, r, color, texture, image.fillOrigin, image.fillClockwise ? t : -t);
      return;
    }
    if (image.type == Image::Type::Filled && image.fillMethod == Image::FillMethod::Horizontal) {
      if (image.fillOrigin == 1) {
        r.x += r.width * (1 - t);
        uv0.x = 1 - t;
      } else {
        uv1.x = t;
      }
      r.width *= t;
    } else if (image.type == Image::Type::Filled && image.fillMethod == Image::FillMethod::Vertical) {
      if (image.fillOrigin == 1) {
        r.y += r.height * (1 - t);
        uv1.y = t;
      } else {
        uv0.y = 1 - t;
      }
      r.height *= t;
    }
    Quad(list, r, color, texture, uv0, uv1);
  }

  // The part of the rectangle swept from the origin's edge by `turns` of a
  // full turn (negative: anticlockwise), as a fan of triangles.
  static void Pie(ImDrawList& list, const Rect& r, Color color, ImTextureID texture, int origin, float turns) {
    ImVec2 a = TopLeft(r), b = BottomRight(r);
    ImVec2 centre{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
    float hw = r.width * 0.5f, hh = r.height * 0.5f;
    if (hw <= 0 || hh <= 0) return;
    // ImGui's y grows downward, so growing angles turn clockwise on screen; 0 is the right edge.
    float start = Mathf::PI * 0.5f - static_cast<float>(origin) * Mathf::PI * 0.5f;
    int steps = std::max(2, static_cast<int>(std::ceil(std::fabs(turns) * 96)));
    ImVec2 white = ImGui::GetFontTexUvWhitePixel();
    auto uvAt = [&](ImVec2 p) { return texture ? ImVec2{(p.x - a.x) / r.width, (p.y - a.y) / r.height} : white; };
    ImU32 col = ToImGui(color);
    if (texture) list.PushTextureID(texture);
    list.PrimReserve(steps * 3, steps + 2);
    auto base = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
    list.PrimWriteVtx(centre, uvAt(centre), col);
    for (int i = 0; i <= steps; ++i) {
      float angle = start + 2 * Mathf::PI * turns * static_cast<float>(i) / static_cast<float>(steps);
      float c = std::cos(angle), s = std::sin(angle);
      // Out from the centre to the rectangle's edge.
      float reach = std::min(std::fabs(c) > 1e-6f ? hw / std::fabs(c) : FLT_MAX, std::fabs(s) > 1e-6f ? hh / std::fabs(s) : FLT_MAX);
      ImVec2 p{centre.x + c * reach, centre.y + s * reach};
      list.PrimWriteVtx(p, uvAt(p), col);
    }
    for (int i = 0; i < steps; ++i) {
      list.PrimWriteIdx(base);
      list.PrimWriteIdx(static_cast<ImDrawIdx>(base + 1 + i));
      list.PrimWriteIdx(static_cast<ImDrawIdx>(base + 2 + i));
    }
    if (texture) list.PopTextureID();
  }

  struct Piece {
    std::string text;
    ImU32 color;
    float size, width;
    bool bold;
  };
  struct Line {
    std::vector<Piece> pieces;
    float width = 0, height = 0;
  };

  void DrawText(ImDrawList& list, const Text& text, Rect r, Color tint, float alpha) {
    if (text.text.empty() || !font) return;
    auto* rt = text.GetComponent<RectTransform>();
    Canvas* canvas = UI::CanvasOf(*text.gameObject());
    float pixels = (canvas ? canvas->scaleFactor() : 1.0f) * (rt ? std::fabs(rt->scale().y) : 1.0f);
    float size = static_cast<float>(text.fontSize) * pixels;
    auto base = static_cast<float>(text.fontSize);
    std::vector<TextRun> runs = text.richText ? ParseRichText(text.text, text.color, base)
                                              : std::vector<TextRun>{{text.text, text.color, base, false, false}};
    std::vector<Line> lines(1);
    auto measure = [&](const std::string& s, float sz) { return font->CalcTextSizeA(sz, FLT_MAX, 0, s.c_str()).x; };
    for (const auto& run : runs) {
      ImU32 col = ToImGui(Tinted(run.color, tint, alpha));
      float runSize = run.size * pixels;  // sizes are canvas units
      std::size_t i = 0;
      while (i < run.text.size()) {
        if (run.text[i] == '\n') {
          lines.push_back({});
          ++i;
          continue;
        }
        bool space = run.text[i] == ' ';
        std::size_t j = i;
        while (j < run.text.size() && run.text[j] != '\n' && (run.text[j] == ' ') == space) ++j;
        Piece p{run.text.substr(i, j - i), col, runSize, 0, run.bold};
        p.width = measure(p.text, p.size);
        Line& line = lines.back();
        if (!space && !line.pieces.empty() && line.width + p.width > r.width) {
          while (!lines.back().pieces.empty() && lines.back().pieces.back().text[0] == ' ') {
            lines.back().width -= lines.back().pieces.back().width;
            lines.back().pieces.pop_back();
          }
          lines.push_back({});
        }
        if (!(space && lines.back().pieces.empty() && lines.size() > 1)) {
          lines.back().pieces.push_back(p);
          lines.back().width += p.width;
        }
        i = j;
      }
    }
    float total = 0;
    for (auto& line : lines) {
      line.height = size;
      for (const auto& p : line.pieces) line.height = std::max(line.height, p.size);
      total += line.height;
    }
    int anchor = static_cast<int>(text.alignment);
    int column = anchor % 3, row = anchor / 3;  // 0 upper/left, 1 middle/centre, 2 lower/right
    ImVec2 a = TopLeft(r), b = BottomRight(r);
    float y = row == 0 ? a.y : row == 1 ? (a.y + b.y - total) * 0.5f : b.y - total;
    for (const auto& line : lines) {
      float x = column == 0 ? a.x : column == 1 ? (a.x + b.x - line.width) * 0.5f : b.x - line.width;
      for (const auto& p : line.pieces) {
        ImVec2 at{x, y + line.height - p.size};
        list.AddText(font, p.size, at, p.color, p.text.c_str());
        if (p.bold) list.AddText(font, p.size, {at.x + std::max(1.0f, p.size * 0.03f), at.y}, p.color, p.text.c_str());
        x += p.width;
      }
      y += line.height;
    }
  }

  void DrawGUILabels(ImDrawList& list) {
    for (const GUILabel& label : GUI::DrawnLabels()) {
      float size = static_cast<float>(label.style.fontSize > 0 ? label.style.fontSize : kDefaultGUIFontSize);
      list.AddText(font, size, {label.rect.x, label.rect.y}, IM_COL32_WHITE, label.text.c_str(), nullptr,
                   label.rect.width > 0 ? label.rect.width : 0.0f);
    }
  }
};

UISystem& System() { return Internals().System<UISystem>(90); }

}  // namespace

namespace UI {
bool Press(std::string_view name) {
  Selectable* target = nullptr;
  System().ForEachPressable([&](Selectable* s) {
    if (s->gameObject()->name() == name) target = s;
  });
  if (!target) return false;
  UISystem::Guard(target, "OnPointerClick", [&] { target->OnPointerClick(); });
  return true;
}

std::vector<std::string> PressableNames() {
  std::vector<std::string> names;
  System().ForEachPressable([&](Selectable* s) { names.push_back(s->gameObject()->name()); });
  return names;
}
}  // namespace UI

namespace detail {
void EnsureUISystem() { System(); }
const Selectable* PressedSelectable() { return System().pressed.get(); }
}  // namespace detail

}  // namespace engine
