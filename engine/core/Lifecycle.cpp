// The frame loop and the component lifecycle.
#include <algorithm>
#include <thread>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/RuntimeImpl.h"
#include "engine/core/Time.h"

namespace engine {
namespace {

// Asked again after OnEnable and Start, since either can disable or destroy its own component.
bool Live(Component* c) { return c && !c->IsDestroying() && c->isActiveAndEnabled(); }

}  // namespace

Runtime::Impl::Impl(Runtime& o) : owner(o) {
  // The dummy slot has to go in before anything registers, or the first object would take index 0.
  slots.reserve(1024);
  slots.push_back({});  // index 0 is never used
  persistentScene = NewScene("DontDestroyOnLoad");
  ObjectAccess::ScenePersistent(*persistentScene) = true;
  templateScene = NewScene("Templates");
  ObjectAccess::SceneTemplates(*templateScene) = true;
  fixedDelta = 0.02f;
}

Runtime::Impl::~Impl() = default;

void Runtime::Impl::Shutdown() {
  shuttingDown = true;
  // Scenes are unloaded (objects get their disable and destroy callbacks),
  // then whatever is left is freed. The persistent scene goes last: objects
  // made while the others unload wait in it.
  std::vector<Scene*> all;
  for (auto& s : scenes)
    if (s.get() != persistentScene) all.push_back(s.get());
  all.push_back(persistentScene);
  for (Scene* s : all) UnloadScene(s);
  // Carries out the destroys that callbacks requested during the unloads, while routines and
  // invokes still exist.
  FlushDestroys();
  routines.clear();
  invokes.clear();
  objects.clear();
  // Systems stop only after the objects are freed, so they are still there while the last objects
  // are destroyed.
  ForEachSystem([](RuntimeSystem& s) { s.Shutdown(); });
  systems.clear();
}

// Freed slots are reused, and the generation tells the tenants apart: once slot 7 is freed at
// generation 3, its next object gets {7, 4} and the old handle {7, 3} no longer matches.
ObjectHandle Runtime::Impl::Register(Object* o) {
  std::uint32_t index;
  if (!freeSlots.empty()) {
    index = freeSlots.back();
    freeSlots.pop_back();
  } else {
    index = static_cast<std::uint32_t>(slots.size());
    slots.push_back({});
  }
  slots[index].object = o;
  ObjectHandle h{index, slots[index].generation};
  ObjectAccess::SetHandle(*o, h, nextInstanceId++);
  return h;
}

void Runtime::Impl::Unregister(Object* o) {
  ObjectHandle h = o->handle();
  // A second call for the same object stops here, because the first one raised the generation;
  // otherwise the slot would be listed as free twice.
  if (h.index >= slots.size() || slots[h.index].generation != h.generation) return;
  slots[h.index].object = nullptr;
  // A counter that wraps to 0 moves on to 1, so a reused slot never carries generation 0.
  if (++slots[h.index].generation == 0) slots[h.index].generation = 1;
  freeSlots.push_back(h.index);
}

// The objects list takes ownership. The returned pointer survives growth of the list and ends with
// DestroyNow or Shutdown.
GameObject* Runtime::Impl::Adopt(std::unique_ptr<GameObject> go) {
  GameObject* raw = go.get();
  objects.push_back(std::move(go));
  return raw;
}

// ---------------------------------------------------------------- lifecycle

void Runtime::Impl::AwakeAndEnable(Component* c) {
  if (dynamic_cast<Transform*>(c)) return;
  GameObject* go = c->gameObject();
  if (!ObjectAccess::Awoken(*c)) {
    // Set before the call, so an Awake that reactivates its own object does not run a second time.
    ObjectAccess::Awoken(*c) = true;
    Guard(c, "Awake", [&] { c->Awake(); });
  }
  // Awake runs for disabled components too, and it may have deactivated or destroyed the object;
  // only what is still active goes on to OnEnable.
  if (c->IsDestroying() || !go->activeInHierarchy() || go->IsDestroying()) return;
  if (c->enabled()) EnableComponent(c);
}

void Runtime::Impl::EnableComponent(Component* c) {
  if (ObjectAccess::EnabledCalled(*c)) return;
  // This flag pairs OnEnable with OnDisable: neither runs twice in a row, however often activation
  // passes over the component.
  ObjectAccess::EnabledCalled(*c) = true;
  Guard(c, "OnEnable", [&] { c->OnEnable(); });
  if (!Live(c)) return;
  // A first enable waits for Start before it joins the updates; a later one joins at once. The
  // search prevents a second entry when a component is disabled and enabled again before its
  // Start.
  if (!ObjectAccess::Started(*c)) {
    if (std::find(pendingStart.begin(), pendingStart.end(), c) == pendingStart.end()) pendingStart.push_back(c);
  } else {
    AddToUpdate(c);
  }
}

void Runtime::Impl::DisableComponent(Component* c) {
  if (!ObjectAccess::EnabledCalled(*c)) return;
  ObjectAccess::EnabledCalled(*c) = false;
  // Leaves the update list before the callback, but a pending Start entry stays and is checked
  // when its turn comes.
  RemoveFromUpdate(c);
  Guard(c, "OnDisable", [&] { c->OnDisable(); });
}

// Activation marks the whole subtree active first, then wakes it in
// hierarchy order, so a component that searches the scene while it wakes
// finds every object that is becoming active with it.
void Runtime::Impl::MarkActive(GameObject* go) {
  ObjectAccess::ActiveInHierarchy(*go) = true;
  for (Transform* t : ObjectAccess::Children(*go->transform())) {
    GameObject* child = t->gameObject();
    // A child switched off by itself ends the descent, so its whole subtree stays inactive.
    if (child->activeSelf() && !child->activeInHierarchy() && !child->IsDestroying()) MarkActive(child);
  }
}

void Runtime::Impl::WakeActive(GameObject* go) {
  // Index loops: callbacks may add components or children.
  auto& comps = ObjectAccess::Components(*go);
  for (std::size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i].get();
    if (c->IsDestroying()) continue;
    AwakeAndEnable(c);
    // A callback may have deactivated this object; the remaining components and children must then
    // not wake.
    if (!go->activeInHierarchy() || go->IsDestroying()) return;
  }
  auto& kids = ObjectAccess::Children(*go->transform());
  for (std::size_t i = 0; i < kids.size(); ++i) {
    GameObject* child = kids[i]->gameObject();
    // An earlier callback may have deactivated this child since it was marked.
    if (child->activeInHierarchy()) WakeActive(child);
    if (!go->activeInHierarchy()) return;
  }
}

// All roots are marked before the first one wakes, so a component in the first root can find
// objects in the last. Neither activeSelf nor the parent is checked: callers pass only objects
// that should become active.
void Runtime::Impl::ActivateRoots(std::span<GameObject* const> roots) {
  for (GameObject* go : roots)
    if (!go->IsDestroying()) MarkActive(go);
  for (GameObject* go : roots)
    if (go->activeInHierarchy() && !go->IsDestroying()) WakeActive(go);
}

void Runtime::Impl::ActivateHierarchy(GameObject* go) { ActivateRoots({&go, 1}); }

// Works from the leaves up and clears the flag last, so an object still counts as active in the
// hierarchy while its own OnDisable callbacks run.
void Runtime::Impl::DeactivateHierarchy(GameObject* go) {
  auto& kids = ObjectAccess::Children(*go->transform());
  for (std::size_t i = 0; i < kids.size(); ++i) {
    GameObject* child = kids[i]->gameObject();
    if (child->activeInHierarchy()) DeactivateHierarchy(child);
  }
  auto& comps = ObjectAccess::Components(*go);
  for (std::size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i].get();
    // DisableComponent does not touch routines, so they are stopped here.
    if (auto* b = dynamic_cast<Behaviour*>(c)) StopRoutinesOf(b);
    DisableComponent(c);
  }
  ObjectAccess::ActiveInHierarchy(*go) = false;
}

void Runtime::Impl::AddToUpdate(Component* c) {
  std::size_t& index = ObjectAccess::UpdateIndex(*c);
  if (index != ObjectAccess::kNotUpdated) return;
  index = updateList.size();
  updateList.push_back(c);
}

// Each component knows its place in the list, so that leaving it costs the
// same however many components there are (a scene unload removes them all).
void Runtime::Impl::RemoveFromUpdate(Component* c) {
  std::size_t& index = ObjectAccess::UpdateIndex(*c);
  if (index == ObjectAccess::kNotUpdated) return;
  // The entry becomes a hole instead of being erased: the frame loops walk this list by index, and
  // shifting it would make them skip a component.
  updateList[index] = nullptr;
  index = ObjectAccess::kNotUpdated;
}

// Closes the holes and keeps the order: [A, null, B] becomes [A, B], with B's index going from 2
// to 1. It must not run while a loop is walking the list.
void Runtime::Impl::CompactUpdateList() {
  std::size_t kept = 0;
  for (Component* c : updateList) {
    if (!c) continue;
    ObjectAccess::UpdateIndex(*c) = kept;
    updateList[kept++] = c;
  }
  updateList.resize(kept);
}

void Runtime::Impl::RunPendingStarts() {
  // Starts may enable further components: take the list in rounds.
  while (!pendingStart.empty()) {
    // The batch borrows the storage of startRound and returns it empty below, so that steady
    // frames need no new allocation. After the swap, pendingStart is empty and collects the next
    // round.
    std::vector<Component*> batch = std::move(startRound);
    batch.swap(pendingStart);
    for (Component* c : batch) {
      // An earlier Start may have disabled this component. Skipping it loses nothing, since
      // enabling it again puts it back in the queue.
      if (!Live(c) || ObjectAccess::Started(*c)) continue;
      ObjectAccess::Started(*c) = true;
      Guard(c, "Start", [&] { c->Start(); });
      if (Live(c) && ObjectAccess::EnabledCalled(*c)) AddToUpdate(c);
    }
    batch.clear();
    startRound = std::move(batch);
  }
}

void Runtime::Impl::RequestDestroy(Object* o, float delay) {
  if (o->IsDestroying()) return;
  // Until the delay is over the object is not marked and works as usual. The entry keeps a handle,
  // so an object destroyed earlier is simply not found when the time comes.
  if (delay > 0) {
    delayedDestroys.push_back({o->handle(), scaledTime + delay});
    return;
  }
  if (dynamic_cast<Transform*>(o)) {
    Debug::LogError("A transform cannot be destroyed; destroy its game object");
    return;
  }
  // The subtree is marked at once, which hides it from GetComponent and the update loops for the
  // rest of the frame. Only the top object is queued, because DestroyNow takes the children with
  // it.
  std::function<void(GameObject*)> mark = [&](GameObject* go) {
    ObjectAccess::MarkDestroying(*go);
    for (auto& c : go->Components()) ObjectAccess::MarkDestroying(*c);
    for (Transform* child : go->transform()->Children()) mark(child->gameObject());
  };
  if (auto* go = dynamic_cast<GameObject*>(o))
    mark(go);
  else
    ObjectAccess::MarkDestroying(*o);
  destroyQueue.push_back(o);
}

void Runtime::Impl::DestroyNow(Object* o) {
  if (auto* c = dynamic_cast<Component*>(o)) {
    if (dynamic_cast<Transform*>(c)) return;
    GameObject* go = c->gameObject();
    if (go->activeInHierarchy()) {
      if (auto* b = dynamic_cast<Behaviour*>(c)) StopRoutinesOf(b);
      DisableComponent(c);
    }
    // A component that never woke gets no OnDestroy.
    if (ObjectAccess::Awoken(*c)) Guard(c, "OnDestroy", [&] { c->OnDestroy(); });
    // Both lists hold plain pointers, so the component must leave them before the erase below
    // frees it.
    pendingStart.erase(std::remove(pendingStart.begin(), pendingStart.end(), c), pendingStart.end());
    RemoveFromUpdate(c);
    auto& comps = ObjectAccess::Components(*go);
    auto it = std::find_if(comps.begin(), comps.end(), [&](auto& p) { return p.get() == c; });
    if (it != comps.end()) comps.erase(it);
    return;
  }
  auto* go = dynamic_cast<GameObject*>(o);
  if (!go) return;
  // The whole subtree is deactivated first, so its OnDisable callbacks run before the first
  // OnDestroy.
  if (go->activeInHierarchy()) DeactivateHierarchy(go);
  // Children first, then the object itself.
  while (!go->transform()->Children().empty()) DestroyNow(go->transform()->Children().back()->gameObject());
  auto& comps = ObjectAccess::Components(*go);
  for (auto& c : comps) {
    if (ObjectAccess::Awoken(*c)) Guard(c.get(), "OnDestroy", [&] { c->OnDestroy(); });
    // Comes after OnDestroy, which could still have started a routine.
    if (auto* b = dynamic_cast<Behaviour*>(c.get())) StopRoutinesOf(b);
    RemoveFromUpdate(c.get());
  }
  pendingStart.erase(std::remove_if(pendingStart.begin(), pendingStart.end(),
                                    [&](Component* c) { return c->gameObject() == go; }),
                     pendingStart.end());
  Transform* t = go->transform();
  // Unlinking from the parent is also what ends the parent's loop over its children above.
  if (Transform* p = t->parent()) {
    auto& sib = ObjectAccess::Children(*p);
    sib.erase(std::remove(sib.begin(), sib.end(), t), sib.end());
  } else if (Scene* s = go->scene()) {
    auto& roots = ObjectAccess::Roots(*s);
    roots.erase(std::remove(roots.begin(), roots.end(), go), roots.end());
  }
  // Cached prefab entries that refer to this object are reset to an empty handle.
  for (auto& [path, h] : prefabCache)
    if (h == go->handle()) h = {};
  auto it = std::find_if(objects.begin(), objects.end(), [&](auto& p) { return p.get() == go; });
  if (it != objects.end()) {
    // Ownership is taken out first, so the destructor runs at the end of the block, when the list
    // is whole again. The last object fills the gap, which makes removal cheap but does not keep
    // the order.
    std::unique_ptr<GameObject> doomed = std::move(*it);
    *it = std::move(objects.back());
    objects.pop_back();
  }
}

void Runtime::Impl::FlushDestroys() {
  // OnDestroy may request further destroys, which are taken in another round.
  while (!destroyQueue.empty()) {
    std::vector<Object*> batch = std::move(destroyRound);
    batch.swap(destroyQueue);
    std::vector<ObjectHandle> handles = std::move(destroyHandles);
    // All handles are read before anything is freed. If a child and its parent are both queued and
    // the parent goes first, the child's handle no longer resolves, and its freed memory is not
    // touched.
    for (Object* o : batch) handles.push_back(o->handle());
    for (ObjectHandle h : handles)
      if (Object* o = Resolve(h)) DestroyNow(o);
    batch.clear();
    handles.clear();
    destroyRound = std::move(batch);
    destroyHandles = std::move(handles);
  }
}

// ---------------------------------------------------------------- frame

void Runtime::Impl::Step() {
  ++frameCount;
  ForEachSystem([](RuntimeSystem& s) { s.EarlyFrame(); });

  // Time advances.
  double dt = owner.options.fixedFrameTime;
  auto now = std::chrono::steady_clock::now();
  // A positive fixedFrameTime gives frames a set length without sleeping. Otherwise the clock
  // decides: at a target of 60, a frame that took 10 ms sleeps about 6.7 ms and is measured again,
  // since a sleep can run over.
  if (dt <= 0) {
    dt = std::chrono::duration<double>(now - lastClock).count();
    int target = Application::targetFrameRate();
    if (target > 0 && dt < 1.0 / target) {
      std::this_thread::sleep_for(std::chrono::duration<double>(1.0 / target - dt));
      now = std::chrono::steady_clock::now();
      dt = std::chrono::duration<double>(now - lastClock).count();
    }
  }
  lastClock = now;
  // Limits the catching up after a stall: with a cap of 0.1 s, steps of 0.02 s and a time scale of
  // 1, two lost seconds cost about five fixed steps, not a hundred.
  dt = std::min<double>(dt, maxDelta);
  unscaledDelta = static_cast<float>(dt);
  unscaledTime += dt;
  double scaledDt = dt * timeScale;

  // Fixed steps on scaled time.
  RunPendingStarts();
  fixedAccumulator += scaledDt;
  // A frame of 0.05 s runs two steps of 0.02 s and carries 0.01 s over to the next. A step of zero
  // would never use up the remainder, hence the second condition.
  while (fixedAccumulator >= fixedDelta && fixedDelta > 0) {
    fixedAccumulator -= fixedDelta;
    fixedTime += fixedDelta;
    inFixedStep = true;
    // Code that reads deltaTime inside a fixed step gets the step length; the frame's own value is
    // set after the loop.
    deltaTime = fixedDelta;
    for (std::size_t i = 0; i < updateList.size(); ++i) {
      Component* c = updateList[i];
      if (c && !c->IsDestroying()) Guard(c, "FixedUpdate", [&] { c->FixedUpdate(); });
    }
    // Physics runs after the FixedUpdate calls, so it sees what they changed in the same step.
    ForEachSystem([&](RuntimeSystem& s) { s.PhysicsStep(fixedDelta); });
    inFixedStep = false;
  }
  scaledTime += scaledDt;
  deltaTime = static_cast<float>(scaledDt);

  // Components enabled during the fixed steps get their Start before their first Update.
  RunPendingStarts();
  for (std::size_t i = 0; i < updateList.size(); ++i) {
    Component* c = updateList[i];
    if (c && !c->IsDestroying()) Guard(c, "Update", [&] { c->Update(); });
  }

  RunRoutines();
  RunInvokes();
  for (std::size_t i = 0; i < delayedDestroys.size();) {
    // The tolerance absorbs rounding: ten additions of 0.1 come to just under 1, and a delay of
    // one second would otherwise slip a frame.
    if (delayedDestroys[i].due <= scaledTime + 1e-6) {
      ObjectHandle h = delayedDestroys[i].handle;
      delayedDestroys.erase(delayedDestroys.begin() + static_cast<std::ptrdiff_t>(i));
      // This only marks and queues the object: it misses LateUpdate and OnGUI and is freed by the
      // flush at the end of this frame.
      if (Object* o = Resolve(h)) RequestDestroy(o, 0);
    } else {
      ++i;
    }
  }

  for (std::size_t i = 0; i < updateList.size(); ++i) {
    Component* c = updateList[i];
    if (c && !c->IsDestroying()) Guard(c, "LateUpdate", [&] { c->LateUpdate(); });
  }
  ForEachSystem([](RuntimeSystem& s) { s.Animate(); });
  ForEachSystem([](RuntimeSystem& s) { s.BeginGUI(); });
  for (std::size_t i = 0; i < updateList.size(); ++i) {
    Component* c = updateList[i];
    if (c && !c->IsDestroying()) Guard(c, "OnGUI", [&] { c->OnGUI(); });
  }
  ForEachSystem([](RuntimeSystem& s) { s.Render(); });

  // Freeing waits until rendering is over, and compaction follows it to close the holes it leaves.
  // The scene load comes after the component loops, so none of them is running when the scenes
  // change.
  FlushDestroys();
  CompactUpdateList();
  ProcessSceneLoad();
  ForEachSystem([](RuntimeSystem& s) { s.EndFrame(); });
}

void Runtime::Impl::ApplicationPause(bool paused) {
  // A callback may enable others, which join the end of the list: index loop.
  for (std::size_t i = 0; i < updateList.size(); ++i) {
    Component* c = updateList[i];
    if (c && !c->IsDestroying()) Guard(c, "OnApplicationPause", [&] { c->OnApplicationPause(paused); });
  }
}

// ---------------------------------------------------------------- Time

namespace Time {
float deltaTime() { return Internals().deltaTime; }
float unscaledDeltaTime() { return Internals().unscaledDelta; }
// Inside a fixed step this is the fixed clock, which advances by whole steps; elsewhere it is the
// scaled frame clock.
float time() { return static_cast<float>(Internals().inFixedStep ? Internals().fixedTime : Internals().scaledTime); }
float unscaledTime() { return static_cast<float>(Internals().unscaledTime); }
float realtimeSinceStartup() {
  auto& rt = Internals();
  // With a set frame length, real time follows the simulated frames, so it does not depend on the
  // speed of the machine.
  if (rt.owner.Options().fixedFrameTime > 0) return static_cast<float>(rt.unscaledTime);
  return std::chrono::duration<float>(std::chrono::steady_clock::now() - rt.startClock).count();
}
float fixedDeltaTime() { return Internals().fixedDelta; }
void SetFixedDeltaTime(float step) { Internals().fixedDelta = step; }
float timeScale() { return Internals().timeScale; }
// Negative scales become 0, which stops scaled time while Update still runs with a delta of 0.
void SetTimeScale(float scale) { Internals().timeScale = std::max(0.0f, scale); }
float maximumDeltaTime() { return Internals().maxDelta; }
int frameCount() { return static_cast<int>(Internals().frameCount); }
bool inFixedTimeStep() { return Internals().inFixedStep; }
// Unlike time(), this gives the scaled frame clock inside fixed steps too.
double timeAsDouble() { return Internals().scaledTime; }
double unscaledTimeAsDouble() { return Internals().unscaledTime; }
}  // namespace Time

}  // namespace engine
