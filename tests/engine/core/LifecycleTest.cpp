// The component lifecycle and the frame order the game relies on.
#include <algorithm>
#include <utility>

#include "TestRuntime.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/core/RuntimeImpl.h"
#include "engine/core/Time.h"

namespace enginetest {
// Checks which callbacks a component gets, in what order and in which frame. Recorder appends
// "label:Callback" to one static journal, and most tests set up objects, step the runtime and
// compare that journal with an expected list. Waking happens inside the call that creates or
// activates an object, while Start and Update come from Step. Since the journal is shared between
// tests, it has to be cleared before each one that reads it. Tests needing other behaviour declare
// small components of their own, and the last test follows the order of runtime systems instead.
SR_COMPONENT(Recorder);
}

namespace {
using namespace engine;
using enginetest::Recorder;
using enginetest::RuntimeTest;

class LifecycleTest : public RuntimeTest {
 protected:
  // The journal is static and outlives each test, so entries of the test before would otherwise
  // show up in this one.
  LifecycleTest() { Recorder::Journal().clear(); }
  static std::vector<std::string>& J() { return Recorder::Journal(); }
  // Gives -1 for an entry that is not there. A test that one entry precedes another therefore also
  // has to check that the first exists, since -1 is less than any index.
  static std::ptrdiff_t IndexOf(const std::string& e) {
    auto it = std::find(J().begin(), J().end(), e);
    return it == J().end() ? -1 : it - J().begin();
  }
};

// Spawns a Recorder during its own Update.
class Spawner : public Behaviour {
 public:
  SR_COMPONENT_BODY();
  // Keeps later frames from spawning again.
  bool done = false;
  void Update() override {
    if (done) return;
    done = true;
    Recorder::Journal().push_back("spawner:before");
    auto* go = GameObject::Create("late");
    // The object is inactive while the Recorder is added, so Awake waits until the label is set.
    // Added to an active object, it would wake at once and log under its default label.
    go->SetActive(false);
    go->AddComponent<Recorder>()->label = "late";
    // Awake and OnEnable run inside this call, which is why they fall between the two spawner
    // entries.
    go->SetActive(true);
    Recorder::Journal().push_back("spawner:after");
  }
};
SR_COMPONENT(Spawner);

// Objects wake parent first, in document order, each with Awake directly followed by OnEnable, and
// the Starts come after the last of these. b is disabled but its object is active, so it gets
// Awake and nothing more; c is inactive and gets nothing.
TEST_F(LifecycleTest, SceneLoadEnablesEveryoneBeforeAnyoneStarts) {
  Json doc = Json::parse(R"({"objects": [
    {"name": "a", "components": [{"type": "Recorder", "label": "a"}],
     "children": [{"name": "a1", "components": [{"type": "Recorder", "label": "a1"}]}]},
    {"name": "b", "components": [{"type": "Recorder", "label": "b", "enabled": false}]},
    {"name": "c", "active": false, "components": [{"type": "Recorder", "label": "c"}]}
  ]})");
  SceneManager::LoadSceneFromJson("Doc", doc);
  runtime.Step();
  std::vector<std::string> expected = {"a:Awake", "a:OnEnable", "a1:Awake", "a1:OnEnable", "b:Awake",
                                       "a:Start", "a1:Start",   "a:Update", "a1:Update"};
  EXPECT_EQ(J(), expected);
}

// Finds the other recorder of the scene while it wakes.
class Seeker : public Behaviour {
 public:
  SR_COMPONENT_BODY();
  bool found = false;
  // Runs during the load, so the result shows which objects exist and can be found at that moment.
  void OnEnable() override { found = FindObjectOfType<Recorder>() != nullptr; }
};
SR_COMPONENT(Seeker);

// The seeker is first in the document and the Recorder sits on a child of the second object, so it
// is found only if the whole tree is built before the first object wakes.
TEST_F(LifecycleTest, ObjectsWakingInALoadSeeThoseLaterInTheDocument) {
  Json doc = Json::parse(R"({"objects": [
    {"name": "seeker", "components": [{"type": "Seeker"}]},
    {"name": "later", "children": [{"name": "deep", "components": [{"type": "Recorder", "label": "deep"}]}]}
  ]})");
  SceneManager::LoadSceneFromJson("Doc", doc);
  EXPECT_TRUE(GameObject::Find("seeker")->GetComponent<Seeker>()->found);
  EXPECT_EQ(J(), (std::vector<std::string>{"deep:Awake", "deep:OnEnable"}));
}

TEST_F(LifecycleTest, InstantiatedDuringAFrameWakesAtOnceAndStartsBeforeItsFirstUpdate) {
  GameObject::Create("spawner")->AddComponent<Spawner>();
  runtime.Step();
  // The object was made during Update, so its Start does not belong to this frame.
  EXPECT_EQ(J(), (std::vector<std::string>{"spawner:before", "late:Awake", "late:OnEnable", "spawner:after"}));
  runtime.Step();
  EXPECT_LT(IndexOf("late:Start"), IndexOf("late:Update"));
  // Rules out the case where Start is missing and the comparison above passes on its -1.
  EXPECT_GE(IndexOf("late:Start"), 0);
}

// The step taken while disabled adds no entry. After the second OnEnable comes an Update with no
// new Start.
TEST_F(LifecycleTest, DisableAndReenableDoNotStartTwice) {
  auto* r = GameObject::Create("x")->AddComponent<Recorder>();
  runtime.Step();
  r->SetEnabled(false);
  runtime.Step();
  r->SetEnabled(true);
  runtime.Step();
  EXPECT_EQ(J(), (std::vector<std::string>{"r:Awake", "r:OnEnable", "r:Start", "r:Update", "r:OnDisable",
                                           "r:OnEnable", "r:Update"}));
}

// Awake depends on the object being active, not on the component being enabled. Adding to an
// inactive object logs nothing, activation brings Awake alone, and the step afterwards adds
// neither Start nor Update.
TEST_F(LifecycleTest, AwakeRunsForADisabledComponentOnlyOnceActive) {
  auto* go = GameObject::Create("x");
  go->SetActive(false);
  auto* r = go->AddComponent<Recorder>();
  r->SetEnabled(false);
  EXPECT_TRUE(J().empty());
  go->SetActive(true);
  EXPECT_EQ(J(), (std::vector<std::string>{"r:Awake"}));
  runtime.Step();
  EXPECT_EQ(J().size(), 1u);
}

TEST_F(LifecycleTest, DeactivatingAParentDisablesChildrenAndReactivationEnablesThem) {
  auto* parent = GameObject::Create("p");
  auto* child = GameObject::Create("c");
  child->transform()->SetParent(parent->transform());
  child->AddComponent<Recorder>();
  runtime.Step();
  parent->SetActive(false);
  EXPECT_FALSE(child->activeInHierarchy());
  // The child's own flag is untouched by the parent, which is what lets it come back when the
  // parent does.
  EXPECT_TRUE(child->activeSelf());
  // The callbacks run inside SetActive; no step is needed to see them.
  EXPECT_EQ(J().back(), "r:OnDisable");
  parent->SetActive(true);
  EXPECT_EQ(J().back(), "r:OnEnable");
}

TEST_F(LifecycleTest, DestroyIsDeferredToTheEndOfTheFrameAndSilencesTheObject) {
  auto* go = GameObject::Create("x");
  auto* r = go->AddComponent<Recorder>();
  Ref<Recorder> ref = r;
  Ref<GameObject> goRef = go;
  runtime.Step();
  J().clear();
  Destroy(go);
  EXPECT_TRUE(ref);  // still there until the frame ends
  runtime.Step();
  // No Update appears: the object stays reachable through the frame but is no longer run.
  EXPECT_EQ(J(), (std::vector<std::string>{"r:OnDisable", "r:OnDestroy"}));
  EXPECT_FALSE(ref);
  EXPECT_FALSE(goRef);
}

// Layouts may lack an object a screen switches: a reference to nothing, or
// to an object gone, is passed over.
TEST_F(LifecycleTest, SetActiveThroughAReferencePassesOverAMissingOrDestroyedObject) {
  auto* go = GameObject::Create("x");
  Ref<GameObject> ref = go;
  SetActive(ref, false);
  EXPECT_FALSE(go->activeSelf());
  SetActive(Ref<GameObject>(), true);
  Destroy(go);
  runtime.Step();
  SetActive(ref, true);
  EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, DestroyWithADelayWaitsForScaledTime) {
  auto* go = GameObject::Create("x");
  Ref<GameObject> ref = go;
  // 0.5 s is 30 frames at 60 a second. The checks fall at frames 29 and 31, so rounding at frame
  // 30 itself does not matter.
  Destroy(go, 0.5f);
  runtime.Run(29);  // 29/60 s
  EXPECT_TRUE(ref);
  runtime.Run(2);
  EXPECT_FALSE(ref);
}

// Awake runs inside AddComponent and asks for the destruction of its own object. The object still
// exists until the frame ends, yet OnEnable must not follow. After the step d points to freed
// memory, so the rest goes through the reference.
TEST_F(LifecycleTest, ASingletonThatDestroysItselfInAwakeGetsNoFurtherCallbacks) {
  struct Dup : Behaviour {
    int enables = 0, starts = 0;
    void Awake() override { Destroy(gameObject()); }
    void OnEnable() override { ++enables; }
    void Start() override { ++starts; }
  };
  auto* go = GameObject::Create("dup");
  auto* d = go->AddComponent<Dup>();
  EXPECT_EQ(d->enables, 0);
  Ref<GameObject> ref = go;
  runtime.Step();
  EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, ReferencesReadEmptyAfterTheirSceneIsUnloaded) {
  auto* go = GameObject::Create("old");
  Ref<GameObject> ref = go;
  Ref<Transform> tref = go->transform();
  // Making the new scene unloads the old one at once: the references are empty without a step.
  SceneManager::CreateScene("Next");
  EXPECT_FALSE(ref);
  EXPECT_FALSE(tref);
}

TEST_F(LifecycleTest, PersistentObjectsSurviveALoadAndTheChangeCarriesBothScenes) {
  auto* keep = GameObject::Create("keep");
  keep->AddComponent<Recorder>()->label = "keep";
  DontDestroyOnLoad(keep);
  Ref<GameObject> ref = keep;
  std::vector<std::string> changes;
  SceneManager::activeSceneChanged().AddListener(
      [&](const SceneChange& c) { changes.push_back(c.oldName + "->" + c.newName); });
  SceneManager::CreateScene("Next");
  runtime.Step();
  EXPECT_TRUE(ref);
  EXPECT_TRUE(keep->activeInHierarchy());
  // One change is reported, from the fixture's scene "Test" to the new one.
  EXPECT_EQ(changes, (std::vector<std::string>{"Test->Next"}));
  // The object is carried over as it is, not disabled and enabled again on the way.
  EXPECT_EQ(IndexOf("keep:OnDisable"), -1);
}

TEST_F(LifecycleTest, SceneWideSearchFindsActiveObjectsOnly) {
  auto* a = GameObject::Create("a");
  a->AddComponent<Recorder>()->label = "a";
  auto* b = GameObject::Create("b");
  b->AddComponent<Recorder>()->label = "b";
  b->SetActive(false);
  auto found = FindObjectsOfType<Recorder>();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->label, "a");
  EXPECT_EQ(GameObject::Find("b"), nullptr);
  EXPECT_EQ(GameObject::Find("a"), a);
  // In-children search includes the object itself; in-parent too.
  auto* child = GameObject::Create("child");
  child->transform()->SetParent(a->transform());
  EXPECT_EQ(child->GetComponentInParent<Recorder>()->label, "a");
  EXPECT_EQ(a->GetComponentInChildren<Recorder>()->label, "a");
}

// Closing the runtime unloads its scenes, which calls OnDisable, which makes a new object in the
// middle of the shutdown. That object must be freed without waking. The test has no fixture, so it
// clears the journal itself.
TEST(RuntimeShutdownTest, ObjectsMadeWhileScenesUnloadAreFreedQuietly) {
  struct MakesOnDisable : Behaviour {
    void OnDisable() override { GameObject::Create("late")->AddComponent<Recorder>(); }
  };
  Recorder::Journal().clear();
  {
    Runtime rt({.assetsDir = SR_TEST_ASSETS_DIR});
    SceneManager::CreateScene("S");
    GameObject::Create("maker")->AddComponent<MakesOnDisable>();
    // Puts the maker into play before the runtime's destructor runs at the end of this block.
    rt.Step();
  }
  EXPECT_TRUE(Recorder::Journal().empty());  // never woke
}

// A repeated SetPaused with the same value sends nothing, so two calls each way give one Pause and
// one Resume per component. The disabled b and the inactive c are left out, while the object kept
// across loads is reached after those of the scene.
TEST_F(LifecycleTest, LeavingTheApplicationReachesEveryComponentInPlayOncePerChange) {
  Json doc = Json::parse(R"({"objects": [
    {"name": "a", "components": [{"type": "Recorder", "label": "a"}]},
    {"name": "b", "components": [{"type": "Recorder", "label": "b", "enabled": false}]},
    {"name": "c", "active": false, "components": [{"type": "Recorder", "label": "c"}]}
  ]})");
  SceneManager::LoadSceneFromJson("Doc", doc);
  auto* kept = GameObject::Create("kept");
  DontDestroyOnLoad(kept);
  kept->AddComponent<Recorder>()->label = "kept";
  runtime.Step();
  J().clear();
  EXPECT_FALSE(Application::isPaused());
  Application::SetPaused(true);
  Application::SetPaused(true);
  EXPECT_TRUE(Application::isPaused());
  Application::SetPaused(false);
  Application::SetPaused(false);
  EXPECT_EQ(J(), (std::vector<std::string>{"a:Pause", "kept:Pause", "a:Resume", "kept:Resume"}));
}

TEST_F(LifecycleTest, FixedStepsFollowScaledTime) {
  struct Counter : Behaviour {
    int fixed = 0;
    float seenDelta = 0;
    void FixedUpdate() override {
      ++fixed;
      // Inside a fixed step deltaTime is the step of 0.02 s, not the frame's 1/60 s.
      seenDelta = Time::deltaTime();
    }
  };
  auto* c = GameObject::Create("c")->AddComponent<Counter>();
  runtime.Run(60);  // one second: 50 steps of 0.02
  // The tolerance of one step allows for rounding as frame times are summed.
  EXPECT_NEAR(c->fixed, 50, 1);
  EXPECT_FLOAT_EQ(c->seenDelta, 0.02f);
  c->fixed = 0;
  Time::SetTimeScale(0.01f);
  runtime.Run(600);  // 10 real seconds = 0.1 s of game time
  // 0.1 s of game time divided by 0.02 is five steps.
  EXPECT_NEAR(c->fixed, 5, 1);
  c->fixed = 0;
  Time::SetTimeScale(0.0f);
  runtime.Run(120);
  EXPECT_EQ(c->fixed, 0);
}

TEST_F(LifecycleTest, ExceptionsInCallbacksAreLoggedAndTheFrameGoesOn) {
  struct Thrower : Behaviour {
    void Update() override { throw std::runtime_error("boom"); }
  };
  struct After : Behaviour {
    int updates = 0;
    void Update() override { ++updates; }
  };
  LogCapture log;
  // Made before the After object, so its exception comes first in each frame and would keep the
  // other from updating if it ended the pass.
  GameObject::Create("t")->AddComponent<Thrower>();
  auto* after = GameObject::Create("a")->AddComponent<After>();
  runtime.Run(2);
  EXPECT_EQ(after->updates, 2);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "boom"));
}

// Systems are made on first use, also by another system in the middle of a
// pass: the pass goes on with those made ahead of it, those made behind it
// take their turn from the next frame on, and none runs twice.
std::vector<int>& Rendered() {
  static std::vector<int> order;
  return order;
}
// The order is a template argument, so each number is a type of its own and gets its own system.
// Render is defined further down because it needs MakeProbes, which in turn names this type.
template <int Order>
struct Probe : RuntimeSystem {
  void Render() override;
};
// The fold over the comma operator makes the systems from left to right.
template <int... Orders>
void MakeProbes(std::integer_sequence<int, Orders...>) {
  (Internals().System<Probe<Orders>>(Orders), ...);
}
template <int Order>
void Probe<Order>::Render() {
  Rendered().push_back(Order);
  // Only the probe at 500 makes others, in the middle of the pass that is calling it.
  if constexpr (Order == 500) {
    MakeProbes(std::integer_sequence<int, 100, 101, 102, 103, 104, 105, 106, 107>{});  // behind it
    MakeProbes(std::integer_sequence<int, 900, 901, 902, 903, 904, 905, 906, 907>{});  // ahead of it
  }
}

// In the first frame the eight at 900 and up still run after 500, while the eight at 100 and up
// are behind it and wait. In the second frame 500 asks for the same systems again and gets the
// existing ones, so the list has 17 entries and no doubles.
TEST_F(LifecycleTest, SystemsMadeDuringAPassTakeTheirPlaces) {
  Rendered().clear();
  Internals().System<Probe<500>>(500);
  runtime.Step();
  EXPECT_EQ(Rendered(), (std::vector<int>{500, 900, 901, 902, 903, 904, 905, 906, 907}));
  Rendered().clear();
  runtime.Step();
  EXPECT_EQ(Rendered(), (std::vector<int>{100, 101, 102, 103, 104, 105, 106, 107, 500, 900, 901, 902, 903, 904,
                                          905, 906, 907}));
}

}  // namespace
