// The animator's parameter store, its layer weights and the IK pass.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "tests/engine/core/TestRuntime.h"

namespace {

using namespace engine;
using Kind = AnimatorControllerParameterType;

// Drives an Animator by direct calls and by stepping frames, then reads back its parameters, its
// layer weights and the order of its IK callbacks. The fixture gives one object an Animator with
// three parameters of different kinds and three layers, and the tests address those layers by
// index, so their order matters. Refused calls are judged by the warning they log, and callback
// order by a journal that two recorder components share. The last test builds its Animator from a
// JSON document instead.
class AnimatorTest : public enginetest::RuntimeTest {
 protected:
  AnimatorTest() {
    body = GameObject::Create("Body");
    anim = body->AddComponent<Animator>();
    anim->parameters = {{"forward", Kind::Float, 0}, {"Grounded", Kind::Bool, 0}, {"Punch", Kind::Trigger, 0}};
    // The number is the weight and the flag asks for an IK pass. Layer 1 has weight 0 but still
    // asks for one, which is why the IK test expects "ik1".
    anim->layers = {{"Base Layer", 1, false}, {"Turning Layer", 0, true}, {"Punch Layer", 0.5f, true}};
  }
  GameObject* body;
  Animator* anim;
};

TEST_F(AnimatorTest, ParametersHoldTheirKindAndRefuseOthers) {
  anim->SetFloat("forward", 4.5f);
  anim->SetBool("Grounded", true);
  anim->SetTrigger("Punch");
  EXPECT_FLOAT_EQ(anim->GetFloat("forward"), 4.5f);
  EXPECT_TRUE(anim->GetBool("Grounded"));
  EXPECT_TRUE(anim->IsTriggerArmed("Punch"));
  anim->ResetTrigger("Punch");
  EXPECT_FALSE(anim->IsTriggerArmed("Punch"));

  struct Case {
    const char* what;
    std::function<void()> call;
    const char* warning;
  };
  for (const Case& c : {Case{"unknown float", [&] { anim->SetFloat("speed", 1); }, "Parameter 'speed' does not exist."},
                        Case{"float as bool", [&] { anim->SetBool("forward", true); }, "'forward' is not a Bool"},
                        Case{"bool as trigger", [&] { anim->SetTrigger("Grounded"); }, "'Grounded' is not a Trigger"},
                        Case{"trigger as float", [&] { anim->SetFloat("Punch", 2); }, "'Punch' is not a Float"}}) {
    LogCapture log;
    c.call();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, c.warning)) << c.what;
  }
  // A refused call must leave the store as it was, so the values set before the cases are still
  // there.
  EXPECT_FLOAT_EQ(anim->GetFloat("forward"), 4.5f);
  EXPECT_TRUE(anim->GetBool("Grounded"));
  EXPECT_FALSE(anim->IsTriggerArmed("Punch"));
}

TEST_F(AnimatorTest, LayerWeightsByNameClampedWithTheBaseLayerFixed) {
  EXPECT_EQ(anim->GetLayerIndex("Punch Layer"), 2);
  EXPECT_EQ(anim->GetLayerIndex("Missing"), -1);
  struct Case {
    int layer;
    float set, read;
  };
  // Weights are held to 0..1, so 2 reads back as 1 and -1 as 0. Layer 0 ignores the setter: 0.2
  // still reads 1.
  for (const Case& c : {Case{1, 0.3f, 0.3f}, Case{1, 2, 1}, Case{1, -1, 0}, Case{0, 0.2f, 1}, Case{2, 0.75f, 0.75f}}) {
    anim->SetLayerWeight(c.layer, c.set);
    EXPECT_FLOAT_EQ(anim->GetLayerWeight(c.layer), c.read) << c.layer << " set to " << c.set;
  }
  LogCapture log;
  // The -1 for an unknown name goes straight into the setter, which has to warn about it.
  anim->SetLayerWeight(anim->GetLayerIndex("Missing"), 1);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "no layer with index -1"));
}

class IKRecorder : public Behaviour {
 public:
  std::vector<std::string>* journal = nullptr;
  void LateUpdate() override { journal->push_back("late"); }
  void OnAnimatorIK(int layer) override { journal->push_back("ik" + std::to_string(layer)); }
};

TEST_F(AnimatorTest, IKPassRunsAfterLateUpdateForEachLayerThatAsks) {
  std::vector<std::string> journal;
  auto* rec = body->AddComponent<IKRecorder>();
  rec->journal = &journal;
  auto* other = GameObject::Create("Other")->AddComponent<IKRecorder>();
  other->journal = &journal;  // not on the animator's object: never called for IK
  runtime.Step();
  // Drops whatever the first frame recorded, so that just one later frame is compared.
  journal.clear();
  runtime.Step();
  // Both recorders finish LateUpdate before the IK pass begins, and the two IK entries come from
  // rec alone.
  EXPECT_EQ(journal, (std::vector<std::string>{"late", "late", "ik1", "ik2"}));

  journal.clear();
  anim->SetEnabled(false);
  runtime.Step();
  EXPECT_EQ(journal, (std::vector<std::string>{"late", "late"}));

  journal.clear();
  anim->SetEnabled(true);
  // The one "late" left comes from other; a disabled rec gets neither LateUpdate nor IK, although
  // the animator is enabled again.
  rec->SetEnabled(false);
  runtime.Step();
  EXPECT_EQ(journal, (std::vector<std::string>{"late"}));
}

TEST_F(AnimatorTest, ControllerVocabularyLoadsFromADocument) {
  Json doc = Json::parse(R"({"objects": [{"name": "Hero", "components": [{"type": "Animator",
    "parameters": [{"name": "xMovement", "type": 1, "value": 0.25}, {"name": "Punch", "type": 9}],
    "layers": [{"name": "Base Layer"}, {"name": "Punch Layer", "weight": 0, "ikPass": true}]}]}]})");
  SceneManager::LoadSceneFromJson("Doc", doc);
  auto* loaded = GameObject::Find("Hero")->GetComponent<Animator>();
  ASSERT_TRUE(loaded);
  EXPECT_FLOAT_EQ(loaded->GetFloat("xMovement"), 0.25f);
  EXPECT_FALSE(loaded->IsTriggerArmed("Punch"));
  EXPECT_EQ(loaded->GetLayerIndex("Punch Layer"), 1);
  EXPECT_TRUE(loaded->layers[1].ikPass);
}

}  // namespace
