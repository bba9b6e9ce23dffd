// Canvas scaling and anchoring, presses routed to widgets before the game,
// slider drags, toggles, rich text, and widgets drawn offscreen.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/render/Window.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "tests/engine/core/TestRuntime.h"

namespace {

using namespace engine;

// Compares within a hundredth of a unit, because the scale factor of two thirds has no exact float
// value.
void ExpectRect(const Rect& got, const Rect& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-2f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-2f) << what;
  EXPECT_NEAR(got.width, want.width, 1e-2f) << what;
  EXPECT_NEAR(got.height, want.height, 1e-2f) << what;
}

// Gives each test a root canvas on a 1280x720 screen. Its size is then 1920x1080 units at a scale
// of 2/3, and the tests state positions in those units with y growing upwards from the bottom left
// corner. Screen pixels are units times 2/3.
class WidgetTest : public enginetest::RuntimeTest {
 protected:
  WidgetTest() {
    Screen::SetResolution(1280, 720);
    canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
  }

  // A child of `parent` with a rect transform placed by anchors, pivot, position and size.
  static RectTransform* Place(GameObject* parent, const std::string& name, Vector2 anchorMin, Vector2 anchorMax,
                              Vector2 pivot, Vector2 position, Vector2 size) {
    auto* go = GameObject::Create(name);
    go->transform()->SetParent(parent->transform(), false);
    auto* rt = go->AddComponent<RectTransform>();
    rt->anchorMin = anchorMin;
    rt->anchorMax = anchorMax;
    rt->pivot = pivot;
    rt->anchoredPosition = position;
    rt->sizeDelta = size;
    return rt;
  }

  // Holds the pointer at a point given in canvas units for one frame.
  void PressAt(Vector2 canvasPoint, bool held = true) {
    // Input takes screen pixels, so the point is scaled first: (960, 540) becomes (640, 360). Each
    // call runs exactly one frame, which is why a full click needs two calls, one held and one
    // released.
    float k = canvas->GetComponent<Canvas>()->scaleFactor();
    Input::SimulatePointer(held, {canvasPoint.x * k, canvasPoint.y * k});
    runtime.Step();
  }

  // Belongs to the current scene, so a test that loads another scene must point this at a canvas
  // there before it calls PressAt.
  GameObject* canvas;
};

TEST_F(WidgetTest, TheCanvasScalesItsReferenceResolutionByOrientation) {
  struct Case {
    int width, height;
    ScreenOrientation orientation;
    float match, scale;
  };
  // In portrait the reference turns to 1080x1920, so 720 / 1080 gives 2/3. The 960x1080 screen has
  // a width ratio of 0.5 and a height ratio of 1. Match 0 takes the first and match 1 the second,
  // while 0.5 gives their geometric mean, the square root of 0.5, not the average 0.75.
  for (const Case& c : {Case{1280, 720, ScreenOrientation::LandscapeLeft, 0.5f, 2.0f / 3.0f},
                        Case{1920, 1080, ScreenOrientation::LandscapeRight, 0.5f, 1.0f},
                        Case{720, 1280, ScreenOrientation::Portrait, 0.5f, 2.0f / 3.0f},
                        Case{1080, 1920, ScreenOrientation::PortraitUpsideDown, 0.0f, 1.0f},
                        Case{960, 1080, ScreenOrientation::LandscapeLeft, 0.0f, 0.5f},
                        Case{960, 1080, ScreenOrientation::LandscapeLeft, 1.0f, 1.0f},
                        Case{960, 1080, ScreenOrientation::LandscapeLeft, 0.5f, std::sqrt(0.5f)}}) {
    Screen::SetResolution(c.width, c.height);
    Screen::SetOrientation(c.orientation);
    auto* cv = canvas->GetComponent<Canvas>();
    cv->matchWidthOrHeight = c.match;
    EXPECT_NEAR(cv->scaleFactor(), c.scale, 1e-4f) << c.width << "x" << c.height << " match " << c.match;
    EXPECT_NEAR(cv->size().x * c.scale, static_cast<float>(c.width), 1e-2f);
    ExpectRect(canvas->GetComponent<RectTransform>()->canvasRect(), {0, 0, cv->size().x, cv->size().y},
               "the canvas's own rectangle is all of it");
  }
}

TEST_F(WidgetTest, RectanglesFollowAnchorsPivotPositionAndSize) {
  struct Case {
    const char* what;
    Vector2 anchorMin, anchorMax, pivot, position, size;
    Rect rect;  // in the 1920x1080 canvas
  };
  // A rectangle's size is the anchored span plus the size field, and its pivot lands on the anchor
  // point plus the position. For the top right corner, x = 1920 - 20 - 300 = 1600 and y = 1080 -
  // 10 - 80 = 990. Stretched across the top, the width is 1920 - 100 = 1820 and x is 960 - 910 =
  // 50.
  for (const Case& c : {
           Case{"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {860, 490, 200, 100}},
           Case{"top right corner", {1, 1}, {1, 1}, {1, 1}, {-20, -10}, {300, 80}, {1600, 990, 300, 80}},
           Case{"bottom left, pivot at the corner", {0, 0}, {0, 0}, {0, 0}, {40, 30}, {100, 50}, {40, 30, 100, 50}},
           Case{"stretched across the top", {0, 1}, {1, 1}, {0.5f, 1}, {0, -50}, {-100, 120}, {50, 910, 1820, 120}},
           Case{"stretched everywhere with a margin", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -40},
                {20, 20, 1880, 1040}},
       }) {
    RectTransform* rt = Place(canvas, c.what, c.anchorMin, c.anchorMax, c.pivot, c.position, c.size);
    ExpectRect(rt->canvasRect(), c.rect, c.what);
    ExpectRect(rt->screenRect(), {c.rect.x * 2 / 3, c.rect.y * 2 / 3, c.rect.width * 2 / 3, c.rect.height * 2 / 3},
               std::string(c.what) + " on the 1280x720 screen");
  }
  // A child is placed in its parent's rectangle, and scales about its parents' pivots.
  RectTransform* panel = Place(canvas, "Panel", {0, 0}, {0, 0}, {0, 0}, {100, 100}, {400, 200});
  // The anchor is the middle of the panel's top edge, (300, 300). Ten units down is 290, and with
  // the pivot at the label's own top centre its corner falls at 300 - 50 = 250 and 290 - 40 = 250.
  RectTransform* label = Place(panel->gameObject(), "Label", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -10}, {100, 40});
  ExpectRect(label->canvasRect(), {250, 250, 100, 40}, "inside the panel");
  panel->transform()->SetLocalScale({2, 2, 1});
  float k = 2.0f / 3.0f;
  // The panel's pivot is its corner at (100, 100). The label's offset of 150 from it doubles to
  // 300, giving 400 on both axes, and its 100x40 size becomes 200x80, all before the conversion to
  // pixels.
  ExpectRect(label->screenRect(), {400 * k, 400 * k, 200 * k, 80 * k}, "doubled about the panel's corner");
  EXPECT_EQ(label->scale(), Vector2(2, 2));
}

// Stands for game code that polls the pointer. It counts only what Input shows to an Update, so a
// press taken by a widget must leave both counters unchanged.
class GameReader : public Behaviour {
 public:
  int framesHeld = 0, presses = 0;
  void Update() override {
    if (Input::GetMouseButton(0)) ++framesHeld;
    if (Input::GetMouseButtonDown(0)) ++presses;
  }
};

TEST_F(WidgetTest, APressOnAButtonReachesTheButtonAndNotTheGame) {
  auto* game = GameObject::Create("Game")->AddComponent<GameReader>();
  // Covers 760 to 1160 by 440 to 640 in canvas units, so (960, 540) is its centre and (100, 100)
  // is well outside it.
  RectTransform* rt = Place(canvas, "Play", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200});
  rt->gameObject()->AddComponent<Image>();
  auto* button = rt->gameObject()->AddComponent<Button>();
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });

  for (int i = 0; i < 3; ++i) PressAt({960, 540});
  EXPECT_EQ(clicks, 0) << "a click is the release";
  EXPECT_TRUE(button->pressed());
  PressAt({960, 540}, false);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(game->framesHeld, 0) << "the game never saw the press";
  EXPECT_EQ(game->presses, 0);

  PressAt({100, 100});  // beside the button
  PressAt({100, 100}, false);
  EXPECT_EQ(clicks, 1);
  // The press lasted one held frame and the second call was the release, hence one frame and one
  // press for the game.
  EXPECT_EQ(game->framesHeld, 1);
  EXPECT_EQ(game->presses, 1);

  PressAt({960, 540});  // pressed on it, released beside it: no click
  // The pointer is now over empty canvas with the button still held. The game must not see this
  // frame, because the press began on a widget.
  PressAt({100, 100});
  PressAt({100, 100}, false);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(game->framesHeld, 1) << "the press stays the UI's until released";

  // Added after the counting listener, so the click is counted before the exception is thrown. The
  // exception must end up in the log rather than leave runtime.Step().
  button->onClick.AddListener([] { throw std::runtime_error("the handler failed"); });
  {
    LogCapture log;
    PressAt({960, 540});
    PressAt({960, 540}, false);
    EXPECT_EQ(clicks, 2) << "listeners before the failing one ran";
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Button.OnPointerClick: the handler failed"));
  }
  // Clears the throwing listener so that the following presses count on their own, then puts the
  // counting one back.
  button->onClick.RemoveAllListeners();
  button->onClick.AddListener([&] { ++clicks; });

  button->interactable = false;
  PressAt({960, 540});
  PressAt({960, 540}, false);
  EXPECT_EQ(clicks, 2) << "not interactable";
  EXPECT_EQ(game->framesHeld, 1) << "yet it still covers the game";

  button->interactable = true;
  // Two listeners are attached at this point, adding 1 and 10. If either outlived the removal, the
  // count would be 3, 12 or 13 instead of 2.
  button->onClick.AddListener([&] { clicks += 10; });
  button->onClick.RemoveAllListeners();
  PressAt({960, 540});
  PressAt({960, 540}, false);
  EXPECT_EQ(clicks, 2) << "every listener is gone";

  // A hidden panel takes nothing; a group that lets presses through gives them to the game.
  button->onClick.AddListener([&] { ++clicks; });
  rt->gameObject()->SetActive(false);
  PressAt({960, 540});
  PressAt({960, 540}, false);
  rt->gameObject()->SetActive(true);
  // The group sits on the canvas and governs the button below it, so the button need not be
  // changed to let presses through.
  canvas->AddComponent<CanvasGroup>()->blocksRaycasts = false;
  PressAt({960, 540});
  PressAt({960, 540}, false);
  EXPECT_EQ(clicks, 2);
  // The count was 1 before this part. The press through the hidden button and the press through
  // the group each add one held frame.
  EXPECT_EQ(game->framesHeld, 3);
}

TEST_F(WidgetTest, ScriptedPressesClickOnlyWhatAPersonCouldClick) {
  RectTransform* rt = Place(canvas, "Play", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200});
  rt->gameObject()->AddComponent<Image>();
  auto* button = rt->gameObject()->AddComponent<Button>();
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  // UI::Press looks a widget up by its object's name and returns whether it could be clicked. The
  // list of names must agree with it, so both are checked against the same states.
  EXPECT_EQ(UI::PressableNames(), std::vector<std::string>{"Play"});
  EXPECT_TRUE(UI::Press("Play"));
  EXPECT_FALSE(UI::Press("Quit"));
  button->interactable = false;
  EXPECT_FALSE(UI::Press("Play"));
  button->interactable = true;

  // A modal panel drawn over the button hides it from presses.
  RectTransform* modal = Place(canvas, "Modal", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  // With anchors at opposite corners and no extra size, the panel fills the canvas. Being placed
  // after the button under the same parent, it is drawn over it. It needs no Button of its own to
  // block the press.
  modal->gameObject()->AddComponent<Image>();
  EXPECT_FALSE(UI::Press("Play"));
  EXPECT_TRUE(UI::PressableNames().empty());
  modal->gameObject()->SetActive(false);
  EXPECT_TRUE(UI::Press("Play"));
  // Only the two calls that returned true may have clicked; a refused press must not run the
  // listeners.
  EXPECT_EQ(clicks, 2);
}

// The back key presses the way back of what is on top: a dialogue's close
// button over the screen's own way out, and nothing that is merely a button.
TEST_F(WidgetTest, TheBackKeyPressesTheTopmostWayBack) {
  std::vector<std::string> clicked;
  // Builds a button and logs its name on each click. The name is captured by value because the
  // listener runs long after the parameter is gone, while the shared list is captured by
  // reference.
  auto button = [&](GameObject* parent, const std::string& name, Vector2 at, bool back) {
    RectTransform* rt = Place(parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, at, {200, 100});
    rt->gameObject()->AddComponent<Image>();
    auto* b = rt->gameObject()->AddComponent<Button>();
    b->back = back;
    b->onClick.AddListener([&clicked, name] { clicked.push_back(name); });
    return b;
  };
  // One frame with the key down and one with it up. Without the second frame the key would still
  // be held at the next call, and no new press would begin.
  auto back = [&] {
    Input::SimulateKey(KeyCode::Escape, true);
    runtime.Step();
    Input::SimulateKey(KeyCode::Escape, false);
    runtime.Step();
  };
  button(canvas, "Play", {0, 0}, false);
  back();
  EXPECT_TRUE(clicked.empty()) << "no way back on this screen";
  button(canvas, "Quit", {0, -200}, true);
  RectTransform* dialogue = Place(canvas, "Dialogue", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  dialogue->gameObject()->AddComponent<Image>();
  button(dialogue->gameObject(), "Close", {0, 0}, true);
  // Added last and inside the dialogue, yet not marked as a way back. It shows that the choice
  // rests on the mark as well as on what is on top.
  button(dialogue->gameObject(), "Confirm", {0, 200}, false);
  back();
  EXPECT_EQ(clicked, std::vector<std::string>{"Close"});
  dialogue->gameObject()->SetActive(false);
  back();
  EXPECT_EQ(clicked, (std::vector<std::string>{"Close", "Quit"}));
}

TEST_F(WidgetTest, ADialogueInsideAScreenCanSitAboveTheCanvasesAboveTheScreen) {
  // The screen's canvas draws under an ad's; its dialogue overrides the sorting.
  canvas->GetComponent<Canvas>()->sortingOrder = 10;
  GameObject* ad = GameObject::Create("Ad");
  ad->AddComponent<Canvas>()->sortingOrder = 40;
  ad->AddComponent<RectTransform>();
  RectTransform* install = Place(ad, "Install", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200});
  install->gameObject()->AddComponent<Image>();
  int installs = 0;
  install->gameObject()->AddComponent<Button>()->onClick.AddListener([&] { ++installs; });
  RectTransform* dialogue = Place(canvas, "Dialogue", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  dialogue->gameObject()->AddComponent<Image>();  // the shade over everything below it
  auto* own = dialogue->gameObject()->AddComponent<Canvas>();
  // This number has no effect on the drawing order until overrideSorting is set below; until then
  // the dialogue keeps the screen's order of 10, under the ad's 40.
  own->sortingOrder = 80;
  RectTransform* no = Place(dialogue->gameObject(), "No", {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 0}, {200, 100});
  no->gameObject()->AddComponent<Image>();
  no->gameObject()->AddComponent<Button>();
  // A canvas nested in another must not scale its content a second time. The button is centred on
  // 960 and 200 wide, so it starts at 860 units, and one factor of 2/3 turns that into pixels.
  ExpectRect(no->screenRect(), {(960 - 100) * 2 / 3.0f, 0, 200 * 2 / 3.0f, 100 * 2 / 3.0f},
             "laid out in its parent's rectangle");

  auto tap = [&] {
    PressAt({960, 540});
    PressAt({960, 540}, false);
  };
  tap();
  EXPECT_EQ(installs, 1) << "without the override the dialogue draws with its screen, under the ad";
  // Both can be pressed because they do not overlap: "No" occupies the bottom 100 units, and
  // "Install" starts at 440.
  EXPECT_EQ(UI::PressableNames(), (std::vector<std::string>{"No", "Install"}));

  // Now 80 beats the ad's 40. The dialogue's full-size image lies over "Install", which therefore
  // leaves the list of pressable names as well.
  own->overrideSorting = true;
  tap();
  EXPECT_EQ(installs, 1) << "the dialogue's shade takes the press";
  EXPECT_EQ(UI::PressableNames(), std::vector<std::string>{"No"});

  // It still fades and lets presses through with the groups above it.
  canvas->AddComponent<CanvasGroup>()->blocksRaycasts = false;
  tap();
  EXPECT_EQ(installs, 2);
}

TEST_F(WidgetTest, DraggingASliderFollowsThePointerWithinItsRange) {
  auto* game = GameObject::Create("Game")->AddComponent<GameReader>();
  // The bar runs from 100 to 1100 across, so with a range of 0 to 10 the value at x is (x - 100) /
  // 100.
  RectTransform* rt = Place(canvas, "Volume", {0, 0}, {0, 0}, {0, 0}, {100, 100}, {1000, 50});
  rt->gameObject()->AddComponent<Image>();
  RectTransform* fill = Place(rt->gameObject(), "Fill", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  // The fill is drawn over the bar and would be hit first. Turning it off as a target leaves the
  // press to the object that carries the slider.
  fill->gameObject()->AddComponent<Image>()->raycastTarget = false;
  auto* slider = rt->gameObject()->AddComponent<Slider>();
  slider->minValue = 0;
  slider->maxValue = 10;
  slider->fillRect = fill;
  std::vector<float> changes;
  slider->onValueChanged.AddListener([&](float v) { changes.push_back(v); });

  PressAt({350, 120});   // a quarter of the way
  PressAt({850, 120});   // dragged to three quarters
  PressAt({850, 120});   // held still: no change
  PressAt({1500, 400});  // far past the end, off the slider
  PressAt({1500, 400}, false);
  // From the formula, 350 gives 2.5 and 850 gives 7.5. At 1500 it would be 14, which clamps to 10.
  // That last point is also above the bar, so the drag must go on after the pointer leaves it.
  EXPECT_EQ(changes, (std::vector<float>{2.5f, 7.5f, 10.0f}));
  EXPECT_EQ(game->framesHeld, 0);
  ExpectRect(fill->canvasRect(), {100, 100, 1000, 50}, "the fill follows the value");

  slider->wholeNumbers = true;
  // The point 430 gives 3.3, which rounds to 3. The fill then takes 3/10 of the 1000 units, so it
  // is drawn from the rounded value and not from the pointer.
  PressAt({100 + 1000 * 0.33f, 120});
  PressAt({100 + 1000 * 0.33f, 120}, false);
  EXPECT_FLOAT_EQ(slider->value(), 3.0f);
  ExpectRect(fill->canvasRect(), {100, 100, 300, 50}, "three tenths");
}

TEST_F(WidgetTest, AToggleFlipsOnReleaseAndShowsItsMark) {
  RectTransform* rt = Place(canvas, "Sound", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {80, 80});
  rt->gameObject()->AddComponent<Image>();
  RectTransform* mark = Place(rt->gameObject(), "Check", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  auto* check = mark->gameObject()->AddComponent<Image>();
  auto* toggle = rt->gameObject()->AddComponent<Toggle>();
  toggle->graphic = check;
  std::vector<bool> changes;
  toggle->onValueChanged.AddListener([&](bool on) { changes.push_back(on); });
  EXPECT_TRUE(toggle->isOn());
  // The toggle starts on, so the first tap reports false and the second true, which leaves it on
  // for the calls below.
  for (int i = 0; i < 2; ++i) {
    PressAt({960, 540});
    PressAt({960, 540}, false);
  }
  toggle->SetIsOn(true);  // no change, no event
  toggle->SetIsOn(false);
  EXPECT_EQ(changes, (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(check->enabled());
}

TEST(RichTextTest, TagsSplitTheTextIntoStyledRuns) {
  const Color white = Color::white();
  const Color consent{0x1e / 255.0f, 0x90 / 255.0f, 0xff / 255.0f, 0x80 / 255.0f};
  struct Case {
    const char* text;
    std::vector<TextRun> runs;
  };
  // Known tags nest, and closing one brings back the style around it: after the size tag closes,
  // "!" is back at 20, and no longer bold since that tag closed too. Unknown tags, bad colours and
  // closing tags without an opening one stay in the text as written and do not split the run.
  for (const Case& c : {
           Case{"plain", {{"plain", white, 20}}},
           Case{"Read our <color=#1e90ff80>Privacy Policy</color>.",
                {{"Read our ", white, 20}, {"Privacy Policy", consent, 20}, {".", white, 20}}},
           Case{"<b>Big <size=40>win</size></b>!",
                {{"Big ", white, 20, true}, {"win", white, 40, true}, {"!", white, 20}}},
           Case{"<color=red>a<i>b</i></color>", {{"a", Color::red(), 20}, {"b", Color::red(), 20, false, true}}},
           Case{"a < b and </b> stays", {{"a < b and </b> stays", white, 20}}},
           Case{"<color=#zz0000>x</color>", {{"<color=#zz0000>x</color>", white, 20}}},
           Case{"<wave>hi</wave>", {{"<wave>hi</wave>", white, 20}}},
       }) {
    EXPECT_EQ(ParseRichText(c.text, white, 20), c.runs) << c.text;
  }
}

// Sums the differences of the three colour channels and ignores alpha. Identical colours give 0,
// and pure red against pure blue gives 2.
float Distance(Color a, Color b) { return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b); }

TEST_F(WidgetTest, WidgetsAreDrawnOverTheSceneInHierarchyOrder) {
  auto window = Window::Open({.width = 640, .height = 360, .offscreen = true});
  ASSERT_TRUE(window);
  // The canvas is 1920x1080 units on a 640x360 screen: 3 units a pixel.
  RectTransform* panel = Place(canvas, "Panel", {0, 0}, {1, 0.5f}, {0.5f, 0}, {0, 0}, {0, 0});
  panel->gameObject()->AddComponent<Image>()->color = {0, 0, 1, 1};
  // Covers the panel exactly and comes later in the hierarchy, so it hides the blue wherever it is
  // filled. A quarter of 640 pixels is 160, which puts x = 40 in the red and x = 400 in the blue.
  RectTransform* bar = Place(panel->gameObject(), "Bar", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  auto* fill = bar->gameObject()->AddComponent<Image>();
  fill->color = {1, 0, 0, 1};
  fill->type = Image::Type::Filled;
  fill->fillAmount = 0.25f;
  // Stretched along the top edge and 300 units high, which is 100 pixels, so the title occupies
  // rows 260 to 360, the rows counted below.
  RectTransform* title = Place(canvas, "Title", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 300});
  auto* text = title->gameObject()->AddComponent<Text>();
  text->text = "<color=#00ff00ff>SMASH</color>";
  text->fontSize = 200;
  text->alignment = TextAnchor::MiddleCenter;
  // Its centre is at three quarters of the screen, pixel (480, 270), and it is 50 pixels wide.
  // White at half alpha over the black background gives the grey expected there.
  auto* faded = Place(canvas, "Faded", {0.75f, 0.75f}, {0.75f, 0.75f}, {0.5f, 0.5f}, {0, 0}, {150, 150});
  faded->gameObject()->AddComponent<Image>()->color = Color::white();
  faded->gameObject()->AddComponent<CanvasGroup>()->alpha = 0.5f;

  runtime.Step();
  Picture p = window->ReadPixels();
  EXPECT_LT(Distance(p.GetPixel(40, 90), {1, 0, 0, 1}), 0.05f) << "the fill covers the first quarter";
  EXPECT_LT(Distance(p.GetPixel(400, 90), {0, 0, 1, 1}), 0.05f) << "the panel shows beyond it";
  EXPECT_LT(Distance(p.GetPixel(600, 200), {0, 0, 0, 1}), 0.05f) << "no camera: the background";
  EXPECT_LT(Distance(p.GetPixel(480, 270), {0.5f, 0.5f, 0.5f, 1}), 0.05f) << "half faded over black";
  int green = 0;
  // Letter edges are blended with the background and the exact shapes depend on the font, so the
  // test counts near-pure green pixels. The threshold is 500 out of the 24000 scanned.
  for (int x = 200; x < 440; ++x)
    for (int y = 260; y < 360; ++y)
      if (Distance(p.GetPixel(x, y), {0, 1, 0, 1}) < 0.1f) ++green;
  EXPECT_GT(green, 500) << "the title's letters in their marked-up colour";

  panel->gameObject()->SetActive(false);
  runtime.Step();
  EXPECT_LT(Distance(window->ReadPixels().GetPixel(40, 90), {0, 0, 0, 1}), 0.05f) << "a hidden panel is not drawn";
}

}  // namespace

namespace {

using namespace engine;

TEST_F(WidgetTest, AnimatorsFadePanelsAndScaleLabels) {
  RectTransform* panel = Place(canvas, "Panel", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  auto* group = panel->gameObject()->AddComponent<CanvasGroup>();
  RectTransform* label = Place(panel->gameObject(), "Praise", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                               {400, 100});
  auto* text = label->gameObject()->AddComponent<Text>();
  auto* anim = panel->gameObject()->AddComponent<Animator>();
  // Each curve names an object by its path from the animator, a component and one of its fields,
  // followed by keys of time and value. The empty path is the animator's own object, here the
  // panel, and "Praise" is its child.
  anim->states = {{"Show", {"Show", 1, false,
                            {{"", "CanvasGroup", "alpha", {{0, 0}, {1, 1}}},
                             {"Praise", "Transform", "localScale.x", {{0, 1}, {1, 2}}},
                             {"Praise", "Transform", "localScale.y", {{0, 1}, {1, 2}}},
                             {"Praise", "Text", "color.a", {{0, 1}, {1, 0.5f}}}},
                            {}},
                   1}};
  // Thirty frames are half a second, midway between the keys: alpha reaches 0.5, the scale 1.5,
  // and the text's alpha falls from 1 to 0.75.
  for (int i = 0; i < 30; ++i) runtime.Step();
  EXPECT_NEAR(group->alpha, 0.5f, 1e-3f);
  EXPECT_NEAR(text->color.a, 0.75f, 1e-3f);
  ExpectRect(label->canvasRect(), {760, 490, 400, 100}, "the layout is unscaled");
  float k = 2.0f / 3.0f;
  // The pivot is the label's centre at (960, 540). At 1.5 times, 400x100 becomes 600x150, reaching
  // 300 and 75 units out from that centre.
  ExpectRect(label->screenRect(), {(960 - 300) * k, (540 - 75) * k, 600 * k, 150 * k}, "scaled by 1.5 about its pivot");
}

}  // namespace

namespace {

using namespace engine;

class Overlay : public Behaviour {
 public:
  void OnGUI() override {
    GUILayout::BeginArea({10, 10, 300, 200});
    GUILayout::Label("FPS 60", {Font{}, 40});
    GUILayout::EndArea();
  }
};

TEST_F(WidgetTest, TexturesRadialFillsAndTheDebugGUIAreDrawn) {
  auto window = Window::Open({.width = 640, .height = 360, .offscreen = true});
  ASSERT_TRUE(window);
  // A texture of two pixels, red then blue, from PNG bytes.
  Picture two{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
  auto file = dataDir / "two.png";
  // LoadImage takes an encoded picture as bytes, so the pixels make a round trip through a PNG
  // file in the test's data folder.
  ASSERT_TRUE(WritePng(two, file));
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Texture2D* texture = Texture2D::New(1, 1);
  ASSERT_TRUE(texture->LoadImage(bytes));

  // The left half of the screen shows the texture, stretched.
  RectTransform* photo = Place(canvas, "Photo", {0, 0}, {0.5f, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  photo->gameObject()->AddComponent<RawImage>()->texture = texture;
  // The right half: a quarter of a pie from the bottom, clockwise (over the lower left quarter).
  RectTransform* timer = Place(canvas, "Timer", {0.5f, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  // Its rectangle is the right half of the screen, with the centre at pixel (480, 180). Sweeping a
  // quarter clockwise from the bottom fills x 320 to 480 and y 0 to 180. The sample at (340, 20)
  // is inside, while (620, 20) and (340, 340) lie in other quarters.
  auto* pie = timer->gameObject()->AddComponent<Image>();
  pie->color = {0, 1, 0, 1};
  pie->type = Image::Type::Filled;
  pie->fillMethod = Image::FillMethod::Radial360;
  pie->fillAmount = 0.25f;
  GameObject::Create("Overlay")->AddComponent<Overlay>();

  runtime.Step();
  Picture p = window->ReadPixels();
  EXPECT_LT(Distance(p.GetPixel(20, 180), {1, 0, 0, 1}), 0.1f) << "the texture's left pixel";
  EXPECT_LT(Distance(p.GetPixel(300, 180), {0, 0, 1, 1}), 0.1f) << "its right pixel";
  EXPECT_LT(Distance(p.GetPixel(340, 20), {0, 1, 0, 1}), 0.05f) << "the pie's quarter";
  EXPECT_LT(Distance(p.GetPixel(620, 20), {0, 0, 0, 1}), 0.05f) << "not yet swept";
  EXPECT_LT(Distance(p.GetPixel(340, 340), {0, 0, 0, 1}), 0.05f);

  // The debug label, drawn last, in white near the top left (y counted from the top in GUI rectangles).
  int white = 0;
  // The area starts 10 pixels below the top of a 360 pixel screen, which is row 350 counted from
  // the bottom, so the label is looked for in the rows just under that.
  for (int x = 10; x < 200; ++x)
    for (int y = 300; y < 350; ++y)
      if (Distance(p.GetPixel(x, y), Color::white()) < 0.1f) ++white;
  EXPECT_GT(white, 100);

  pie->fillAmount = 1;
  // The texture was already drawn in the previous frame. Its new content must still show, so the
  // picture used for that frame may not be kept.
  texture->LoadImage("not an image");  // a placeholder instead, uploaded again
  runtime.Step();
  p = window->ReadPixels();
  EXPECT_LT(Distance(p.GetPixel(620, 20), {0, 1, 0, 1}), 0.05f) << "the whole rectangle once full";
  EXPECT_GT(Distance(p.GetPixel(300, 180), {0, 0, 1, 1}), 0.1f) << "the changed texture is shown";
}

}  // namespace

namespace {

using namespace engine;

// A component that a scene document can create by its registered name. Its constructor declares a
// method under a string, which is how a button in the document finds it, and the calls are
// recorded in order.
class Dialogue : public Behaviour {
 public:
  SR_COMPONENT_BODY();
  std::vector<std::string> calls;
  Dialogue() {
    DeclareMethod("AcceptConsentStatus", [this] { calls.push_back("accept"); });
  }
};
SR_COMPONENT_NAME(Dialogue, "TestDialogue");

TEST_F(WidgetTest, DocumentsWireButtonsToDeclaredMethodsThatOutliveRemoveAllListeners) {
  Json doc = Json::parse(R"({"objects": [{"name": "Consent", "components": [{"type": "Canvas"}, {"type": "RectTransform"},
    {"type": "TestDialogue"}], "children": [
      {"name": "Accept", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        {"type": "Image"},
        {"type": "Button", "onClick": [{"target": "Consent", "method": "AcceptConsentStatus"},
                                       {"target": "Consent", "method": "Missing"}]}]}]}]})");
  SceneManager::LoadSceneFromJson("Doc", doc);
  // PressAt reads the scale factor from this object, so it has to be replaced before the first
  // press.
  canvas = GameObject::Find("Consent");  // the fixture's canvas went with its scene
  auto* dialogue = FindObjectOfType<Dialogue>();
  ASSERT_TRUE(dialogue);
  auto* button = GameObject::Find("Consent/Accept")->GetComponent<Button>();
  std::vector<std::string>& calls = dialogue->calls;
  button->onClick.AddListener([&] { calls.push_back("listener"); });
  LogCapture log;
  // The button is anchored to all four corners of the canvas, so any point on it would do.
  PressAt({500, 500});
  PressAt({500, 500}, false);
  // Calls wired in the document run before listeners added in code. The undeclared method
  // "Missing" only logs a warning, and the listener after it still runs.
  EXPECT_EQ(calls, (std::vector<std::string>{"accept", "listener"}));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "no method 'Missing' on Consent"));
  button->onClick.RemoveAllListeners();
  PressAt({500, 500});
  PressAt({500, 500}, false);
  // Removing the listeners drops what was added in code and leaves the document's calls, so the
  // second click adds "accept" alone.
  EXPECT_EQ(calls, (std::vector<std::string>{"accept", "listener", "accept"}));
}

}  // namespace
