#pragma once
// The canvas and the layout of its widgets. A canvas is laid out at a
// reference resolution that follows the screen's orientation (1920x1080 in
// landscape, 1080x1920 in portrait) and scaled to the screen, matching width
// and height by matchWidthOrHeight (0: width, 1: height, between: a
// logarithmic blend). Canvas units count from the canvas's bottom left, y up.
//
// A rect transform places its object's rectangle inside its parent's (or the
// canvas's): anchors are fractions of the parent's rectangle, the pivot is a
// fraction of its own, the anchored position moves the pivot away from the
// anchors' reference point and sizeDelta is what the size adds to the
// anchors' span.
#include "engine/core/GameObject.h"
#include "engine/ui/GUI.h"

namespace engine {

// A canvas inside another lays out in its parent's and draws with it, unless
// it overrides the sorting: it then draws, and takes presses, at its own
// order among the root canvases, so a dialogue that lives in a screen can sit
// above canvases the screen itself is below.
class Canvas : public Component {
 public:
  SR_COMPONENT_BODY();
  int sortingOrder = 0;  // canvases of a higher order draw on top
  bool overrideSorting = false;
  float matchWidthOrHeight = 0.5f;

  Vector2 referenceResolution() const;
  float scaleFactor() const;  // screen pixels per canvas unit
  Vector2 size() const;       // the canvas in canvas units

  void OnEnable() override;
  void Fields(FieldVisitor& v) override;
};

class RectTransform : public Component {
 public:
  SR_COMPONENT_BODY();
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchoredPosition;
  Vector2 sizeDelta{100, 100};

  // The rectangle in canvas units (y up), before the transforms' scales.
  Rect canvasRect() const;
  // The rectangle on the screen in pixels (origin bottom left, y up), with
  // every scale of the object and its parents applied about their pivots.
  Rect screenRect() const;
  // The combined scale of the object and its parents (x and y).
  Vector2 scale() const;

  void Fields(FieldVisitor& v) override;
};

// A group of widgets faded and switched together: its alpha multiplies the
// alpha of everything below it; not interactable or not blocking means the
// widgets below take no presses.
class CanvasGroup : public Component {
 public:
  SR_COMPONENT_BODY();
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  void Fields(FieldVisitor& v) override;
};

namespace UI {
// The canvas an object draws in: the root-most canvas among itself and its
// parents, or nullptr.
Canvas* CanvasOf(const GameObject& object);
// Whether the screen point (pixels, y up) lies inside the rectangle.
bool Contains(const Rect& screenRect, Vector2 point);
}  // namespace UI

}  // namespace engine
