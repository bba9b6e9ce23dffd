/*
 * Lays out widgets in canvas units and turns the result into screen pixels. canvasRect asks
 * ParentArea, which asks the parent's canvasRect, until the root canvas or an object whose parent
 * has no rect transform supplies the whole canvas. screenRect then applies the scales on the way
 * up and finally the canvas's scale factor. Rectangles are not cached, so a changed field shows in
 * the next call, and each call walks the hierarchy again.
 */
#include "engine/ui/Canvas.h"

#include <cmath>

#include "engine/anim/AnimationClip.h"
#include "engine/core/Screen.h"
#include "engine/ui/UISystem.h"

namespace engine {

SR_COMPONENT(Canvas);
SR_COMPONENT(RectTransform);
SR_COMPONENT(CanvasGroup);

void Canvas::Fields(FieldVisitor& v) {
  v("sortingOrder", sortingOrder);
  v("overrideSorting", overrideSorting);
  v("matchWidthOrHeight", matchWidthOrHeight);
}

void Canvas::OnEnable() { detail::EnsureUISystem(); }

Vector2 Canvas::referenceResolution() const {
  ScreenOrientation o = Screen::orientation();
  bool portrait = o == ScreenOrientation::Portrait || o == ScreenOrientation::PortraitUpsideDown;
  return portrait ? Vector2{1080, 1920} : Vector2{1920, 1080};
}

float Canvas::scaleFactor() const {
  Vector2 ref = referenceResolution();
  float w = std::log2(static_cast<float>(Screen::width()) / ref.x);
  float h = std::log2(static_cast<float>(Screen::height()) / ref.y);
  // Blending logarithms lets a halving and a doubling cancel out. A 3840x1080 landscape screen
  // gives w = 1 and h = 0: matching width scales by 2, matching height by 1, and 0.5 by 2^0.5,
  // about 1.41.
  return std::exp2(w + (h - w) * Mathf::Clamp01(matchWidthOrHeight));
}

Vector2 Canvas::size() const {
  float s = scaleFactor();
  return {static_cast<float>(Screen::width()) / s, static_cast<float>(Screen::height()) / s};
}

void RectTransform::Fields(FieldVisitor& v) {
  v("anchorMin", anchorMin);
  v("anchorMax", anchorMax);
  v("pivot", pivot);
  v("anchoredPosition", anchoredPosition);
  v("sizeDelta", sizeDelta);
}

namespace {

bool IsRootCanvas(const GameObject& go) {
  Canvas* own = go.GetComponent<Canvas>();
  // A canvas inside another fails this test, because CanvasOf returns the topmost one.
  return own && UI::CanvasOf(go) == own;
}

const RectTransform* ParentRect(const RectTransform& rt) {
  const Transform* parent = rt.transform()->parent();
  return parent ? parent->gameObject()->GetComponent<RectTransform>() : nullptr;
}

Rect ParentArea(const RectTransform& rt) {
  if (IsRootCanvas(*rt.gameObject())) {
    Vector2 size = rt.GetComponent<Canvas>()->size();
    return {0, 0, size.x, size.y};
  }
  if (const RectTransform* parent = ParentRect(rt)) return parent->canvasRect();
  Canvas* canvas = UI::CanvasOf(*rt.gameObject());
  Vector2 size = canvas ? canvas->size() : Vector2{static_cast<float>(Screen::width()),
                                                   static_cast<float>(Screen::height())};
  return {0, 0, size.x, size.y};
}

Vector2 PivotPoint(const RectTransform& rt, const Rect& r) {
  return {r.x + r.width * rt.pivot.x, r.y + r.height * rt.pivot.y};
}

}  // namespace

Rect RectTransform::canvasRect() const {
  Rect p = ParentArea(*this);
  if (IsRootCanvas(*gameObject())) return p;  // the root of a canvas is the whole canvas
  float minX = p.x + p.width * anchorMin.x, minY = p.y + p.height * anchorMin.y;
  float maxX = p.x + p.width * anchorMax.x, maxY = p.y + p.height * anchorMax.y;
  // With anchors 0 to 1 across a parent 1920 wide, sizeDelta.x = -40, pivot 0.5 and no offset, w =
  // 1880 and px = 960, so x = 20: a margin of 20 on either side.
  float w = maxX - minX + sizeDelta.x, h = maxY - minY + sizeDelta.y;
  float px = minX + (maxX - minX) * pivot.x + anchoredPosition.x;
  float py = minY + (maxY - minY) * pivot.y + anchoredPosition.y;
  return {px - w * pivot.x, py - h * pivot.y, w, h};
}

Vector2 RectTransform::scale() const {
  Vector2 s{1, 1};
  // The root canvas's own scale is left out; on the screen its scaleFactor applies instead.
  for (const Transform* t = transform(); t && !IsRootCanvas(*t->gameObject()); t = t->parent())
    s = {s.x * t->localScale().x, s.y * t->localScale().y};
  return s;
}

Rect RectTransform::screenRect() const {
  Rect r = canvasRect();
  // Each scale on the way up shrinks or grows everything below it about
  // that object's pivot.
  for (const Transform* t = transform(); t && !IsRootCanvas(*t->gameObject()); t = t->parent()) {
    const auto* rt = t->gameObject()->GetComponent<RectTransform>();
    if (!rt) continue;
    Vector2 s{t->localScale().x, t->localScale().y};
    Vector2 c = PivotPoint(*rt, rt->canvasRect());
    // r already carries the scales from below. With scale 2 about the pivot point (960, 540),
    // {910, 490, 100, 100} becomes {860, 440, 200, 200}.
    r = {c.x + (r.x - c.x) * s.x, c.y + (r.y - c.y) * s.y, r.width * s.x, r.height * s.y};
  }
  Canvas* canvas = UI::CanvasOf(*gameObject());
  float k = canvas ? canvas->scaleFactor() : 1.0f;
  return {r.x * k, r.y * k, r.width * k, r.height * k};
}

namespace {
// The cast is unchecked, so the component passed in must be a CanvasGroup.
const AnimationBindingRegistrar kGroupAlpha{"CanvasGroup", "alpha",
                                            [](Component& c, float v) { static_cast<CanvasGroup&>(c).alpha = v; }};
// Clips drive switches as numbers: any value but 0 is on.
const AnimationBindingRegistrar kGroupBlocks{
    "CanvasGroup", "blocksRaycasts", [](Component& c, float v) { static_cast<CanvasGroup&>(c).blocksRaycasts = v != 0; }};
}  // namespace

void CanvasGroup::Fields(FieldVisitor& v) {
  v("alpha", alpha);
  v("interactable", interactable);
  v("blocksRaycasts", blocksRaycasts);
}

namespace UI {

Canvas* CanvasOf(const GameObject& object) {
  Canvas* found = nullptr;
  // The walk does not stop at the first canvas: a later hit overwrites an earlier one, which
  // leaves the topmost.
  for (const Transform* t = object.transform(); t; t = t->parent())
    if (auto* c = t->gameObject()->GetComponent<Canvas>()) found = c;
  return found;
}

bool Contains(const Rect& r, Vector2 p) {
  // A negative scale gives a negative width or height: x = 10 with width -4 covers 6 to 10. The
  // edges count as inside.
  float x0 = std::fmin(r.x, r.x + r.width), x1 = std::fmax(r.x, r.x + r.width);
  float y0 = std::fmin(r.y, r.y + r.height), y1 = std::fmax(r.y, r.y + r.height);
  return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
}

}  // namespace UI
}  // namespace engine
