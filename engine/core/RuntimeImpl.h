#pragma once
// The runtime's internals, shared by the engine's own source files only.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"

namespace engine {

// Private state of objects, reached only by the engine's own code.
struct ObjectAccess {
  static void SetHandle(Object& o, ObjectHandle h, std::uint64_t id) {
    o.handle_ = h;
    o.instanceId = id;
  }
  static void MarkDestroying(Object& o) { o.destroying = true; }
  static Component& C(Component& c) { return c; }
  static void SetOwner(Component& c, GameObject* go) { c.owner = go; }
  static bool& Awoken(Component& c) { return c.awoken; }
  static bool& Started(Component& c) { return c.started; }
  static bool& EnabledCalled(Component& c) { return c.enabledCalled; }
  static std::size_t& UpdateIndex(Component& c) { return c.updateIndex; }
  static constexpr std::size_t kNotUpdated = Component::kNotUpdated;
  static bool& EnabledFlag(Component& c) { return c.enabled_; }
  static bool& ActiveInHierarchy(GameObject& g) { return g.activeInHierarchy_; }
  static bool& ActiveSelf(GameObject& g) { return g.activeSelf_; }
  static Scene*& SceneOf(GameObject& g) { return g.scene_; }
  static Transform*& TransformOf(GameObject& g) { return g.transform_; }
  static std::vector<std::unique_ptr<Component>>& Components(GameObject& g) { return g.components; }
  static Transform*& Parent(Transform& t) { return t.parent_; }
  static std::vector<Transform*>& Children(Transform& t) { return t.children; }
  static std::vector<GameObject*>& Roots(Scene& s) { return s.roots; }
  static std::string& SceneName(Scene& s) { return s.name_; }
  static int& SceneHandle(Scene& s) { return s.handle_; }
  static bool& SceneLoaded(Scene& s) { return s.loaded; }
  static bool& ScenePersistent(Scene& s) { return s.persistent; }
  static bool& SceneTemplates(Scene& s) { return s.templates; }
};

struct RoutineAccess {
  static const std::function<void()>* Find(const Behaviour& b, const std::string& name) { return b.FindMethod(name); }
};

struct RoutineState {
  Routine::Handle handle;
  ObjectHandle owner;
  Behaviour* ownerPtr = nullptr;
  bool done = false;
  bool running = false;
  bool stopRequested = false;
  std::shared_ptr<RoutineState> waitingParent;  // resumed when this one ends
};

struct InvokeEntry {
  ObjectHandle owner;
  Behaviour* ownerPtr = nullptr;
  std::string method;
  double due = 0;
  float repeat = -1;  // < 0: once
  bool cancelled = false;
};

// Engine libraries hook into the frame through systems (physics, input,
// animation, rendering, audio, network).
class RuntimeSystem {
 public:
  virtual ~RuntimeSystem() = default;
  virtual void EarlyFrame() {}            // input and network progress
  virtual void PhysicsStep(float) {}      // after the per-physics-step calls
  virtual void Animate() {}               // after late per-frame
  virtual void BeginGUI() {}              // before the immediate-mode GUI pass
  virtual void Render() {}                // 3D, UI, debug GUI
  virtual void EndFrame() {}              // after deferred destroys
  // The runtime is ending: every object is gone, every system still works.
  virtual void Shutdown() {}
};

struct Runtime::Impl {
  explicit Impl(Runtime& owner);
  ~Impl();
  void Step();
  void Shutdown();

  // Objects
  ObjectHandle Register(Object* o);
  void Unregister(Object* o);
  Object* Resolve(ObjectHandle h) const {
    if (h.index >= slots.size()) return nullptr;
    const Slot& s = slots[h.index];
    return s.generation == h.generation ? s.object : nullptr;
  }
  GameObject* Adopt(std::unique_ptr<GameObject> go);

  // Lifecycle
  void ActivateHierarchy(GameObject* go);    // became active in hierarchy
  void ActivateRoots(std::span<GameObject* const> roots);  // several at once, as a scene load does
  void MarkActive(GameObject* go);
  void WakeActive(GameObject* go);
  void DeactivateHierarchy(GameObject* go);  // stopped being active in hierarchy
  void EnableComponent(Component* c);
  void DisableComponent(Component* c);
  void AwakeAndEnable(Component* c);
  void RunPendingStarts();
  void AddToUpdate(Component* c);
  void RemoveFromUpdate(Component* c);
  void CompactUpdateList();  // drops the places of removed components
  void ApplicationPause(bool paused);  // to every component in play
  void RequestDestroy(Object* o, float delay);
  void DestroyNow(Object* o);
  void FlushDestroys();

  // Routines and delayed calls
  std::shared_ptr<RoutineState> StartRoutine(Behaviour* owner, Routine::Handle h);
  void ResumeRoutine(const std::shared_ptr<RoutineState>& r);
  void FinishRoutine(const std::shared_ptr<RoutineState>& r);
  void StopRoutinesOf(Behaviour* owner);
  void StopRoutine(const std::shared_ptr<RoutineState>& r);
  void RunRoutines();
  void RunInvokes();
  bool Ready(const RoutineState& r) const;

  // Scenes
  Scene* NewScene(const std::string& name);
  void UnloadScene(Scene* s);
  Scene* BuildScene(const std::string& name, const Json& document);
  void ProcessSceneLoad();
  void SetActiveScene(Scene* s);

  // Runs a phase of every system in their order. A system made during the
  // pass (systems are made on first use) takes its place by its order; the
  // pass goes on after the system that made it.
  template <class F>
  void ForEachSystem(F&& phase) {
    for (std::size_t i = 0; i < systems.size(); ++i) {
      RuntimeSystem* s = systems[i].second.get();
      phase(*s);
      while (systems[i].second.get() != s) ++i;  // one made with a lower order moved it along
    }
  }

  template <class T>
  T& System(int order) {
    for (auto& [o, sys] : systems)
      if (auto* t = dynamic_cast<T*>(sys.get())) return *t;
    auto sys = std::make_unique<T>();
    T& ref = *sys;
    auto it = systems.begin();
    while (it != systems.end() && it->first <= order) ++it;
    systems.insert(it, {order, std::move(sys)});
    return ref;
  }

  struct Slot {
    Object* object = nullptr;
    std::uint32_t generation = 1;
  };

  Runtime& owner;
  std::vector<Slot> slots;
  std::vector<std::uint32_t> freeSlots;
  std::uint64_t nextInstanceId = 1;
  std::vector<std::unique_ptr<GameObject>> objects;  // every game object, owned here

  std::vector<Component*> updateList;  // started, enabled, active (nulls compacted per frame)
  std::vector<Component*> pendingStart;
  std::vector<Object*> destroyQueue;
  // The lists a round of starts or destroys works through, kept with their
  // memory between frames.
  std::vector<Component*> startRound;
  std::vector<Object*> destroyRound;
  std::vector<ObjectHandle> destroyHandles;
  struct DelayedDestroy {
    ObjectHandle handle;
    double due;
  };
  std::vector<DelayedDestroy> delayedDestroys;

  std::vector<std::shared_ptr<RoutineState>> routines;
  std::vector<InvokeEntry> invokes;

  std::vector<std::unique_ptr<Scene>> scenes;  // loaded scenes, persistent and template scenes
  Scene* activeScene = nullptr;
  Scene* persistentScene = nullptr;
  Scene* templateScene = nullptr;
  int nextSceneHandle = 1;
  std::string pendingLoad;
  std::vector<std::shared_ptr<AsyncOperation>> asyncLoads;
  Event<const SceneChange&> activeSceneChanged;
  std::map<std::string, ObjectHandle, std::less<>> prefabCache;

  // Time
  double scaledTime = 0, unscaledTime = 0, fixedTime = 0, fixedAccumulator = 0;
  float deltaTime = 0, unscaledDelta = 0, timeScale = 1, fixedDelta = 0.02f, maxDelta = 1.0f / 3.0f;
  bool inFixedStep = false;
  std::uint64_t frameCount = 0;
  std::chrono::steady_clock::time_point startClock = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastClock = startClock;

  std::vector<std::pair<int, std::unique_ptr<RuntimeSystem>>> systems;
  bool shuttingDown = false;
};

// Runs a component callback; an exception never escapes it: it is logged and
// the frame goes on.
template <class F>
void Guard(Component* c, const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Debug::LogError(std::string(c->TypeName()) + "." + what + ": " + e.what());
  } catch (...) {
    Debug::LogError(std::string(c->TypeName()) + "." + what + ": unknown exception");
  }
}

// The runtime's internals, for engine code.
inline Runtime::Impl& Internals() { return Runtime::Current().impl(); }

}  // namespace engine
