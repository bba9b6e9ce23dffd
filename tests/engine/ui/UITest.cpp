// Sliders, text labels and the immediate-mode debug GUI.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/ui/GUI.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "tests/engine/core/TestRuntime.h"

namespace {

using namespace engine;

using UITest = enginetest::RuntimeTest;

TEST_F(UITest, SliderClampsAndReportsOnlyChanges) {
  auto* s = GameObject::Create("Bar")->AddComponent<Slider>();
  std::vector<float> changes;
  s->onValueChanged.AddListener([&](float v) { changes.push_back(v); });
  // Traced: 0.5 is a change, the second 0.5 is not, 2.0 clamps to 1.0, the following 1.0 equals
  // that, and -3.0 clamps to 0.0. Three events result from five calls.
  for (float v : {0.5f, 0.5f, 2.0f, 1.0f, -3.0f}) s->SetValue(v);
  EXPECT_EQ(changes, (std::vector<float>{0.5f, 1.0f, 0.0f}));
  s->maxValue = 10;
  s->wholeNumbers = true;
  s->SetValue(6.4f);
  EXPECT_FLOAT_EQ(s->value(), 6.0f);
}

TEST_F(UITest, WidgetsLoadFromADocumentWithTheirValuesInRange) {
  // The value 7 lies outside 0 to 1 and must come out as 1 after loading.
  Json doc = Json::parse(R"({"objects": [{"name": "Canvas", "children": [
    {"name": "Bar", "components": [{"type": "Slider", "minValue": 0, "maxValue": 1, "value": 7}]},
    {"name": "Label", "components": [{"type": "Text", "text": "Smash!", "color": "#ffd60a", "fontSize": 72}]}]}]})");
  SceneManager::LoadSceneFromJson("Doc", doc);
  EXPECT_FLOAT_EQ(GameObject::Find("Canvas/Bar")->GetComponent<Slider>()->value(), 1.0f);
  auto* label = GameObject::Find("Canvas/Label")->GetComponent<Text>();
  EXPECT_EQ(label->text, "Smash!");
  EXPECT_EQ(label->fontSize, 72);
  EXPECT_NEAR(label->color.g, 0xd6 / 255.0f, 1e-3f);
}

class Overlay : public Behaviour {
 public:
  int lines = 2;
  bool endArea = true;
  void OnGUI() override {
    GUIStyle style{Font{"Fonts/Roboto"}, 40};
    GUILayout::BeginArea({50, 50, 1000, 800});
    for (int i = 0; i < lines; ++i) GUILayout::Label("line " + std::to_string(i), style);
    if (endArea) GUILayout::EndArea();
  }
};

TEST_F(UITest, EachGUIPassKeepsItsLabelsStackedInTheirArea) {
  auto* overlay = GameObject::Create("Overlay")->AddComponent<Overlay>();
  runtime.Step();
  const auto& labels = GUI::DrawnLabels();
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].text, "line 0");
  // Both labels take the full width of the area and are 50 high, so the second starts at 50 + 50 =
  // 100.
  EXPECT_EQ(labels[0].rect, Rect(50, 50, 1000, 50));
  EXPECT_EQ(labels[1].rect, Rect(50, 100, 1000, 50));
  EXPECT_EQ(labels[1].style.font.path, "Fonts/Roboto");

  overlay->lines = 1;
  runtime.Step();
  EXPECT_EQ(GUI::DrawnLabels().size(), 1u) << "a pass starts empty";

  // The pass that leaves its area open runs before the capture begins. The error is expected from
  // the next pass, which closes its own area, so it reports what the previous pass left behind and
  // still draws its one label.
  overlay->endArea = false;
  runtime.Step();
  LogCapture log;
  overlay->endArea = true;
  runtime.Step();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "an area was begun and never ended"));
  EXPECT_EQ(GUI::DrawnLabels().size(), 1u);
}

}  // namespace
