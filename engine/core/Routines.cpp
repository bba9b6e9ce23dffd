// Resumable routines and delayed calls.
#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/RuntimeImpl.h"

namespace engine {

namespace detail {
namespace {
constexpr std::size_t kFrameClass = 64;
constexpr std::size_t kPooledClasses = 64;  // frames up to 4 KiB are recycled
struct FrameLink {
  FrameLink* next;
};
// Entry i chains free blocks of (i + 1) * 64 bytes. Each thread has its own lists, so they need no
// lock; a block freed on another thread joins that thread's list.
thread_local FrameLink* freeFrames[kPooledClasses] = {};
}  // namespace

void* AllocateFrame(std::size_t size) {
  // Rounds up to whole classes: 200 bytes give (200 + 63) / 64 = 4, a 256-byte block from list 3.
  // 4096 bytes are class 64, the last pooled one; 4097 give 65 and go to the heap.
  std::size_t cls = (size + kFrameClass - 1) / kFrameClass;
  if (cls == 0 || cls > kPooledClasses) return ::operator new(size);
  if (FrameLink* f = freeFrames[cls - 1]) {
    freeFrames[cls - 1] = f->next;
    return f;
  }
  // The full class size is allocated, since the block may later serve a larger request of the same
  // class.
  return ::operator new(cls * kFrameClass);
}

// The size must be the one given to AllocateFrame: the list is worked out from it again, and a
// wrong one would hand out blocks that are too short.
void FreeFrame(void* frame, std::size_t size) noexcept {
  std::size_t cls = (size + kFrameClass - 1) / kFrameClass;
  if (cls == 0 || cls > kPooledClasses) {
    ::operator delete(frame);
    return;
  }
  auto* f = static_cast<FrameLink*>(frame);
  f->next = freeFrames[cls - 1];
  freeFrames[cls - 1] = f;
}

namespace {
// Routine states share the frames' free lists, so that a state let go by
// whoever still held its coroutine is reused as well.
template <class T>
struct FrameAllocator {
  using value_type = T;
  FrameAllocator() = default;
  template <class U>
  FrameAllocator(const FrameAllocator<U>&) {}  // implicit: the shared pointer rebinds it
  T* allocate(std::size_t n) { return static_cast<T*>(AllocateFrame(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { FreeFrame(p, n * sizeof(T)); }
  bool operator==(const FrameAllocator&) const = default;
};
}  // namespace

double ScaledNow() { return Internals().scaledTime; }
double RealNow() { return Internals().unscaledTime; }
double FrameNow() { return static_cast<double>(Internals().frameCount); }
}  // namespace detail

bool Coroutine::IsRunning() const { return state && !state->done; }

// No waitingParent is set here, so this wait ends by polling: the waiter resumes in a routine
// phase that finds the child done. Several routines can thus wait for one coroutine.
void Coroutine::await_suspend(Routine::Handle h) const noexcept {
  auto& w = h.promise().wait;
  w = {};
  w.kind = WaitSpec::Kind::Routine;
  w.child = state;
}

// Runs the child up to its first suspension. Returning false resumes the parent without a pause,
// as when the parent has no listed state or the child ended in that first run.
bool Routine::Awaiter::await_suspend(Routine::Handle parent) {
  auto& rt = Internals();
  // The parent's state is the one whose handle is running now.
  std::shared_ptr<RoutineState> parentState;
  for (auto& r : rt.routines)
    if (r->handle == parent) {
      parentState = r;
      break;
    }
  Behaviour* owner = parentState ? parentState->ownerPtr : nullptr;
  if (!owner) return false;
  state = rt.StartRoutine(owner, child.Release());
  if (!state || state->done) return false;  // finished at once: carry on
  auto& w = parent.promise().wait;
  w = {};
  w.kind = WaitSpec::Kind::Routine;
  w.child = state;
  // Linked only after the start, so a child that ends at once has no parent to resume. From here
  // on FinishRoutine resumes the parent in the same call that ends the child.
  state->waitingParent = parentState;
  return true;
}

// Takes over the frame behind h. The state is listed before its first run, because
// Awaiter::await_suspend finds the running parent by searching that list.
std::shared_ptr<RoutineState> Runtime::Impl::StartRoutine(Behaviour* ownerB, Routine::Handle h) {
  if (!h) return nullptr;
  auto r = std::allocate_shared<RoutineState>(detail::FrameAllocator<RoutineState>{});
  r->handle = h;
  r->owner = ownerB->handle();
  r->ownerPtr = ownerB;
  routines.push_back(r);
  ResumeRoutine(r);
  return r;
}

void Runtime::Impl::ResumeRoutine(const std::shared_ptr<RoutineState>& r) {
  if (r->done || r->running) return;
  // While this is set, FinishRoutine only notes a stop, so the frame and its promise still exist
  // when resume returns.
  r->running = true;
  r->handle.resume();
  r->running = false;
  auto& promise = r->handle.promise();
  if (promise.error) {
    try {
      std::rethrow_exception(promise.error);
    } catch (const std::exception& e) {
      Debug::LogError(std::string("Routine of ") + r->ownerPtr->TypeName() + ": " + e.what());
    } catch (...) {
      Debug::LogError(std::string("Routine of ") + r->ownerPtr->TypeName() + ": unknown exception");
    }
    promise.error = nullptr;
    // The error goes no further than the log: a parent waiting for this routine is resumed as
    // after a normal end.
    FinishRoutine(r);
    return;
  }
  if (r->stopRequested || r->handle.done()) FinishRoutine(r);
}

void Runtime::Impl::FinishRoutine(const std::shared_ptr<RoutineState>& r) {
  if (r->done) return;
  r->done = true;
  if (r->running) {  // stopped from inside itself: freed once it suspends
    r->stopRequested = true;
    r->done = false;
    return;
  }
  // done is already true, so a destructor in the dying frame that stops this routine again returns
  // early.
  if (r->handle) {
    r->handle.destroy();
    r->handle = {};
  }
  auto parent = std::move(r->waitingParent);
  if (parent && !parent->done && Resolve(parent->owner)) ResumeRoutine(parent);
}

bool Runtime::Impl::Ready(const RoutineState& r) const {
  const WaitSpec& w = r.handle.promise().wait;
  switch (w.kind) {
    case WaitSpec::Kind::NextFrame:
      return static_cast<double>(frameCount) > w.until;
    // A microsecond of slack: sums of frame times must not make a wait a frame late.
    case WaitSpec::Kind::ScaledUntil:
      return scaledTime + 1e-6 >= w.until;
    case WaitSpec::Kind::RealUntil:
      return unscaledTime + 1e-6 >= w.until;
    case WaitSpec::Kind::Condition:
      // pollArg may point at the awaiter inside the suspended frame, so it is valid only while
      // that frame exists.
      return w.poll(w.pollArg);
    case WaitSpec::Kind::Routine:
      return !w.child || w.child->done;
  }
  return true;
}

void Runtime::Impl::RunRoutines() {
  // Only routines that exist at the start of the phase run in it.
  std::size_t count = routines.size();
  for (std::size_t i = 0; i < count && i < routines.size(); ++i) {
    // A copy of the pointer: a resumed routine may start others, and the growing list would leave
    // a reference dangling.
    auto r = routines[i];
    if (r->done) continue;
    // The handle is checked first, as ownerPtr may point at a behaviour that is gone.
    if (!Resolve(r->owner) || r->ownerPtr->IsDestroying()) {
      FinishRoutine(r);
      continue;
    }
    if (Ready(*r)) ResumeRoutine(r);
  }
  std::erase_if(routines, [](const std::shared_ptr<RoutineState>& r) { return r->done; });
}

void Runtime::Impl::StopRoutine(const std::shared_ptr<RoutineState>& r) {
  if (!r || r->done) return;
  // Without the link a stop does not run the parent right away. A parent still waiting finds the
  // child done in Ready and goes on in a routine phase.
  r->waitingParent.reset();
  FinishRoutine(r);
}

void Runtime::Impl::StopRoutinesOf(Behaviour* b) {
  for (std::size_t i = 0; i < routines.size(); ++i) {
    auto r = routines[i];
    if (r->ownerPtr == b && !r->done) StopRoutine(r);
  }
}

void Runtime::Impl::RunInvokes() {
  std::size_t count = invokes.size();
  for (std::size_t i = 0; i < count && i < invokes.size(); ++i) {
    InvokeEntry& e = invokes[i];
    if (e.cancelled || e.due > scaledTime + 1e-6) continue;
    Behaviour* b = static_cast<Behaviour*>(Resolve(e.owner));
    if (!b || b->IsDestroying()) {
      e.cancelled = true;
      continue;
    }
    // The name is copied and the entry updated before the call, since the method may add delayed
    // calls and so move the entries in memory.
    std::string method = e.method;
    // An entry fires at most once per pass: due 1.0 with repeat 0.5 at time 2.2 fires now and
    // moves to 1.5, then to 2.0 in the next pass. A repeat of 0 still moves due on by 0.0001.
    if (e.repeat >= 0)
      e.due += std::max(e.repeat, 0.0001f);
    else
      e.cancelled = true;
    if (const auto* fn = RoutineAccess::Find(*b, method)) {
      try {
        (*fn)();
      } catch (const std::exception& ex) {
        Debug::LogError(std::string(b->TypeName()) + "." + method + ": " + ex.what());
      }
    }
  }
  std::erase_if(invokes, [](const InvokeEntry& e) { return e.cancelled; });
}

// ---------------------------------------------------------------- Behaviour

Behaviour::~Behaviour() = default;

// The object must be active, but a disabled behaviour can still start routines. On refusal the
// unreleased parameter destroys its own frame; otherwise the routine has run to its first
// suspension before this returns.
Coroutine Behaviour::StartCoroutine(Routine routine) {
  if (!gameObject() || !gameObject()->activeInHierarchy() || IsDestroying()) {
    Debug::LogError(std::string("Coroutine couldn't be started because the game object '") +
                    (gameObject() ? gameObject()->name() : "") + "' is inactive!");
    return {};
  }
  return Coroutine(Internals().StartRoutine(this, routine.Release()));
}

void Behaviour::StopCoroutine(const Coroutine& routine) {
  if (routine.State() && routine.State()->ownerPtr == this) Internals().StopRoutine(routine.State());
}

void Behaviour::StopAllCoroutines() { Internals().StopRoutinesOf(this); }

void Behaviour::DeclareMethod(std::string name, std::function<void()> method) {
  methods.emplace_back(std::move(name), std::move(method));
}

const std::function<void()>* Behaviour::FindMethod(const std::string& name) const {
  for (auto& [n, f] : methods)
    if (n == name) return &f;
  return nullptr;
}

void Behaviour::Invoke(const std::string& method, float delay) { InvokeRepeating(method, delay, -1); }

void Behaviour::InvokeRepeating(const std::string& method, float delay, float repeatRate) {
  if (!FindMethod(method)) {
    Debug::LogError("Trying to Invoke method: " + std::string(TypeName()) + "." + method + " couldn't be called.");
    return;
  }
  auto& rt = Internals();
  // A negative delay counts as 0. An entry added from a method that RunInvokes is calling lies
  // past that pass's count and waits for the next one.
  rt.invokes.push_back({handle(), this, method, rt.scaledTime + std::max(0.0f, delay), repeatRate, false});
}

// Entries are only marked, because RunInvokes may be walking the list; it erases them at the end
// of its pass.
void Behaviour::CancelInvoke(const std::string& method) {
  for (auto& e : Internals().invokes)
    if (e.ownerPtr == this && e.method == method) e.cancelled = true;
}

void Behaviour::CancelInvoke() {
  for (auto& e : Internals().invokes)
    if (e.ownerPtr == this) e.cancelled = true;
}

bool Behaviour::IsInvoking(const std::string& method) const {
  for (auto& e : Internals().invokes)
    if (e.ownerPtr == this && !e.cancelled && e.method == method) return true;
  return false;
}

bool Behaviour::IsInvoking() const {
  for (auto& e : Internals().invokes)
    if (e.ownerPtr == this && !e.cancelled) return true;
  return false;
}

}  // namespace engine
