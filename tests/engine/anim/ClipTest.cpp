// Animator states: clips driving properties, playback speed, trigger and
// end-of-clip transitions, and events fired at clip times.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "tests/engine/core/TestRuntime.h"

namespace {

using namespace engine;
using Kind = AnimatorControllerParameterType;

// Receives the clip events by method name, and remembers the frame of each.
class Receiver : public Behaviour {
 public:
  // Method name and frame number of each call, in the order they arrived.
  std::vector<std::pair<std::string, int>> calls;
  Receiver() {
    for (const char* name : {"FadeOutComplete", "Beat", "Start"})
      DeclareMethod(name, [this, name] { calls.emplace_back(name, Time::frameCount()); });
  }
};

// A number to animate, bound the way the UI binds its components' numbers.
class Dial : public Component {
 public:
  const char* TypeName() const override { return "Dial"; }
  // Starts outside the 0 to 1 range of the fixture's ramps, so a 0 written by a curve differs from
  // a field that was never driven.
  float alpha = -1;
};
// Ties the component and property names used in curves to a setter. The cast relies on the
// component really being a Dial. No setter is registered here for "beta", which a later test uses
// as an unknown property.
const AnimationBindingRegistrar kDial{"Dial", "alpha", [](Component& c, float v) { static_cast<Dial&>(c).alpha = v; }};

// Two keys with a straight line between them: Ramp(0, 1, 1) gives 0.5 at half a second.
AnimationCurve Ramp(float from, float to, float length) {
  return {"", "Dial", "alpha", {{0, from}, {length, to}}};
}

class ClipTest : public enginetest::RuntimeTest {
 protected:
  ClipTest() {
    go = GameObject::Create("Fader");
    dial = go->AddComponent<Dial>();
    receiver = go->AddComponent<Receiver>();
    anim = go->AddComponent<Animator>();
    anim->parameters = {{"FadeOut", Kind::Trigger, 0}, {"FadeIn", Kind::Trigger, 0}};
    // Order matters: the first state is the one that plays from the start, and tests reach into
    // states[0] and states[1]. The event of FadeOut sits exactly at the clip's length, so it fires
    // only if playback reaches the very end.
    anim->states = {
        {"Idle", {"Idle", 1, true, {Ramp(0, 0, 1)}, {}}, 1},
        {"FadeOut", {"FadeOut", 1, false, {Ramp(0, 1, 1)}, {{1.0f, "FadeOutComplete"}}}, 1},
        {"FadeIn", {"FadeIn", 0.5f, false, {Ramp(1, 0, 0.5f)}, {}}, 1},
    };
    // The first two are taken from whatever state is playing when their trigger is set. The third
    // has no trigger and is followed when FadeIn ends. FadeOut has no such way out, so it holds
    // its last value.
    anim->transitions = {{"", "FadeOut", "FadeOut"}, {"", "FadeIn", "FadeIn"}, {"FadeIn", "Idle", ""}};
  }
  GameObject* go;
  Dial* dial;
  Receiver* receiver;
  Animator* anim;
};

TEST_F(ClipTest, TheEndEventFiresWhenTheClipEndsAtThePlaybackSpeed) {
  struct Case {
    float speed, stateSpeed;
    int frame;  // at 60 frames a second, one second of clip at speed s ends after 60 / s frames
  };
  // The two speeds multiply: 2 x 1.5 plays at 3, and 60 / 3 gives 20 frames.
  for (const Case& c : {Case{1, 1, 60}, Case{1.5f, 1, 40}, Case{1, 1.5f, 40}, Case{2, 1.5f, 20}}) {
    anim->speed = c.speed;
    anim->states[1].speed = c.stateSpeed;
    // The previous case left the animator held in FadeOut, so each case goes back to Idle and
    // forgets the earlier calls.
    anim->Play("Idle");
    receiver->calls.clear();
    runtime.Step();
    // Read after the step and before the trigger, so the difference counts just the frames that
    // play the fade.
    int start = Time::frameCount();
    anim->SetTrigger("FadeOut");
    // Runs well past the slowest case of 60 frames, so a second firing would show up in the count.
    for (int i = 0; i < 100; ++i) runtime.Step();
    ASSERT_EQ(receiver->calls.size(), 1u) << "speed " << c.speed << " x " << c.stateSpeed << ": fired once";
    EXPECT_EQ(receiver->calls[0].second - start, c.frame) << "speed " << c.speed << " x " << c.stateSpeed;
    EXPECT_FLOAT_EQ(dial->alpha, 1.0f) << "held at the end";
    EXPECT_TRUE(anim->IsInState("FadeOut"));
  }
}

TEST_F(ClipTest, TriggersMoveBetweenStatesAndAreConsumed) {
  runtime.Step();
  EXPECT_TRUE(anim->IsInState("Idle")) << "the first state plays from the start";
  EXPECT_FLOAT_EQ(dial->alpha, 0);
  anim->SetTrigger("FadeOut");
  for (int i = 0; i < 30; ++i) runtime.Step();
  EXPECT_TRUE(anim->IsInState("FadeOut"));
  EXPECT_FALSE(anim->IsTriggerArmed("FadeOut")) << "the transition consumed it";
  EXPECT_NEAR(dial->alpha, 0.5f, 1e-3f) << "half way through the fade";

  anim->SetTrigger("FadeIn");
  // FadeIn lasts half a second, so 15 frames are half of it and alpha has come down from 1 to 0.5.
  for (int i = 0; i < 15; ++i) runtime.Step();
  EXPECT_TRUE(anim->IsInState("FadeIn"));
  EXPECT_NEAR(dial->alpha, 0.5f, 1e-3f);
  for (int i = 0; i < 15; ++i) runtime.Step();
  EXPECT_FLOAT_EQ(dial->alpha, 0.0f);
  // The clip reaches its end after 30 frames; one more frame lets the end transition show.
  runtime.Step();
  EXPECT_TRUE(anim->IsInState("Idle")) << "an ended clip follows its end transition";
  EXPECT_TRUE(receiver->calls.empty()) << "the fade out never reached its end";

  anim->SetTrigger("FadeOut");
  for (int i = 0; i < 30; ++i) runtime.Step();
  // Hiding and showing happen with no frame between them, and that alone must reset the state. The
  // single step afterwards accounts for the 1/60 s of state time.
  go->SetActive(false);
  go->SetActive(true);
  runtime.Step();
  EXPECT_TRUE(anim->IsInState("Idle")) << "shown again, it starts over";
  EXPECT_NEAR(anim->stateTime(), 1.0f / 60.0f, 1e-4f);
}

TEST_F(ClipTest, UnscaledAnimatorsPlayThroughAPause) {
  Time::SetTimeScale(0.01f);
  anim->SetTrigger("FadeOut");
  // Half a second at scale 0.01 moves the clip by 0.005 s, so alpha is about 0.005.
  for (int i = 0; i < 30; ++i) runtime.Step();
  EXPECT_LT(dial->alpha, 0.01f) << "scaled time has hardly moved";
  anim->updateMode = AnimatorUpdateMode::UnscaledTime;
  // The clip goes on from where it was: 0.005 plus half an unscaled second gives 0.505, inside the
  // tolerance of 0.01.
  for (int i = 0; i < 30; ++i) runtime.Step();
  EXPECT_NEAR(dial->alpha, 0.5f, 0.01f);
  Time::SetTimeScale(1);
}

TEST_F(ClipTest, LoopingClipsFireTheirEventsOncePerPass) {
  anim->states[0].clip.events = {{0.0f, "Start"}, {0.5f, "Beat"}};
  anim->speed = 2;  // a pass every 30 frames; the next pass begins in the frame that ends one
  for (int i = 0; i < 90; ++i) runtime.Step();
  // At speed 2 the beat at 0.5 s of clip falls 15 frames into a pass. The event at time 0 fires in
  // frame 1 for the first pass, and later in the frame that wraps round: 30, 60 and 90.
  std::vector<std::pair<std::string, int>> want{{"Start", 1},  {"Beat", 15}, {"Start", 30}, {"Beat", 45},
                                                {"Start", 60}, {"Beat", 75}, {"Start", 90}};
  EXPECT_EQ(receiver->calls, want);
}

TEST_F(ClipTest, CurvesDriveChildTransformsAndUnknownTargetsAreReported) {
  auto* label = GameObject::Create("Label");
  label->transform()->SetParent(go->transform(), false);
  // After 30 frames the clip is at 0.5 s: the scale is half way from 1 to 3, and the position is
  // exactly on its middle key, 10. The last two curves have no valid target and must not keep the
  // first two from playing.
  anim->states[0].clip.curves = {{"Label", "Transform", "localScale.x", {{0, 1}, {1, 3}}},
                                 {"Label", "Transform", "localPosition.y", {{0, 0}, {0.5f, 10}, {1, 0}}},
                                 {"Missing", "Transform", "localScale.x", {{0, 1}}},
                                 {"", "Dial", "beta", {{0, 1}}}};
  LogCapture log;
  for (int i = 0; i < 30; ++i) runtime.Step();
  EXPECT_NEAR(label->transform()->localScale().x, 2.0f, 1e-3f);
  EXPECT_NEAR(label->transform()->localPosition().y, 10.0f, 1e-3f);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "cannot drive Missing: Transform.localScale.x"));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "cannot drive Dial.beta"));
}

TEST_F(ClipTest, StatesLoadFromADocument) {
  Json doc = Json::parse(R"({"objects": [{"name": "Fader", "components": [{"type": "Animator", "speed": 1.5,
    "updateMode": 2, "parameters": [{"name": "FadeOut", "type": 9, "value": 0}],
    "states": [{"name": "Idle", "clip": {"name": "Idle", "length": 1, "loop": true}},
               {"name": "FadeOut", "clip": {"name": "FadeOut", "length": 0.5,
                 "curves": [{"component": "Transform", "property": "localScale.y", "keys": [{"time": 0, "value": 1},
                            {"time": 0.5, "value": 2}]}],
                 "events": [{"time": 0.5, "functionName": "FadeOutComplete"}]}}],
    "transitions": [{"from": "", "to": "FadeOut", "trigger": "FadeOut"}]}]}]})");
  SceneManager::LoadSceneFromJson("Doc", doc);
  auto* loaded = GameObject::Find("Fader")->GetComponent<Animator>();
  // The fixture's own object is also called Fader but has three states, so a count of two shows
  // that Find returned the loaded one.
  ASSERT_EQ(loaded->states.size(), 2u);
  EXPECT_EQ(loaded->updateMode, AnimatorUpdateMode::UnscaledTime);
  loaded->SetTrigger("FadeOut");
  for (int i = 0; i < 20; ++i) runtime.Step();
  EXPECT_NEAR(loaded->transform()->localScale().y, 2.0f, 1e-4f) << "0.5 s of clip at speed 1.5 takes 20 frames";
}

}  // namespace
