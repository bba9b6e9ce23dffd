#pragma once
// Resumable routines: C++20 coroutines owned by a behaviour and resumed by
// the runtime once per frame, after the per-frame calls, in start order.
//
//   engine::Routine Hide() {
//     co_await engine::WaitForSeconds(1.0f);
//     label->SetActive(false);
//   }
//   StartCoroutine(Hide());
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace engine {

class Behaviour;
struct RoutineState;

namespace detail {
// Routine frames come from size-class free lists, so routines started in
// steady play reuse the memory of finished ones.
void* AllocateFrame(std::size_t size);
void FreeFrame(void* frame, std::size_t size) noexcept;
}  // namespace detail

// What a suspended routine waits for.
struct WaitSpec {
  enum class Kind { NextFrame, ScaledUntil, RealUntil, Condition, Routine } kind = Kind::NextFrame;
  double until = 0;
  // Condition: polled each frame in the routine phase.
  bool (*poll)(const void*) = nullptr;
  const void* pollArg = nullptr;
  std::shared_ptr<RoutineState> child;
};

class Routine {
 public:
  struct promise_type {
    WaitSpec wait;
    std::exception_ptr error;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
    static void* operator new(std::size_t size) { return detail::AllocateFrame(size); }
    static void operator delete(void* frame, std::size_t size) noexcept { detail::FreeFrame(frame, size); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle(h) {}
  Routine(Routine&& o) noexcept : handle(o.handle) { o.handle = {}; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle) handle.destroy();
      handle = o.handle;
      o.handle = {};
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (handle) handle.destroy();
  }
  Handle Release() {
    Handle h = handle;
    handle = {};
    return h;
  }

  // `co_await Other()` runs Other as a routine of the same owner and resumes
  // when it has finished.
  struct Awaiter;
  Awaiter operator co_await() &&;

 private:
  Handle handle;
};

// A running routine, as returned by StartCoroutine; empty once it finished.
class Coroutine {
 public:
  Coroutine() = default;
  explicit Coroutine(std::shared_ptr<RoutineState> s) : state(std::move(s)) {}
  bool IsRunning() const;
  explicit operator bool() const { return IsRunning(); }
  const std::shared_ptr<RoutineState>& State() const { return state; }

  // `co_await coroutine` waits for it to finish.
  bool await_ready() const noexcept { return !IsRunning(); }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}

 private:
  std::shared_ptr<RoutineState> state;
};

namespace detail {
template <class Self>
struct SuspendWith {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { static_cast<const Self*>(this)->Set(h.promise().wait); }
  void await_resume() const noexcept {}
};
double ScaledNow();
double RealNow();
double FrameNow();  // the number of the frame being run
std::shared_ptr<RoutineState> StartChild(Routine::Handle parent, Routine child);
}  // namespace detail

// Resumes in the next frame's routine phase (never in the frame it was asked in).
struct NextFrame : detail::SuspendWith<NextFrame> {
  void Set(WaitSpec& w) const {
    w = {};
    w.until = detail::FrameNow();
  }
};

// Resumes on the first frame at which the seconds of scaled time have passed.
struct WaitForSeconds : detail::SuspendWith<WaitForSeconds> {
  explicit WaitForSeconds(float s) : seconds(s) {}
  float seconds;
  void Set(WaitSpec& w) const {
    w = {};
    w.kind = WaitSpec::Kind::ScaledUntil;
    w.until = detail::ScaledNow() + seconds;
  }
};

// The same on real (unscaled) time.
struct WaitForSecondsRealtime : detail::SuspendWith<WaitForSecondsRealtime> {
  explicit WaitForSecondsRealtime(float s) : seconds(s) {}
  float seconds;
  void Set(WaitSpec& w) const {
    w = {};
    w.kind = WaitSpec::Kind::RealUntil;
    w.until = detail::RealNow() + seconds;
  }
};

// Resumes once the predicate holds (checked once per frame).
struct WaitUntil : detail::SuspendWith<WaitUntil> {
  explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
  std::function<bool()> predicate;
  bool await_ready() const { return predicate(); }
  void Set(WaitSpec& w) const {
    w = {};
    w.kind = WaitSpec::Kind::Condition;
    w.poll = [](const void* self) { return static_cast<const WaitUntil*>(self)->predicate(); };
    w.pollArg = this;
  }
};

// Anything with `bool isDone() const` (scene loads, web requests) can be awaited.
template <class T>
concept Pollable = requires(const T& t) {
  { t.isDone() } -> std::convertible_to<bool>;
};

template <Pollable T>
struct WaitFor : detail::SuspendWith<WaitFor<T>> {
  explicit WaitFor(const T& t) : target(&t) {}
  const T* target;
  bool await_ready() const { return target->isDone(); }
  void Set(WaitSpec& w) const {
    w = {};
    w.kind = WaitSpec::Kind::Condition;
    w.poll = [](const void* p) { return static_cast<const T*>(p)->isDone(); };
    w.pollArg = target;
  }
};

struct Routine::Awaiter {
  Routine child;
  std::shared_ptr<RoutineState> state;
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::Handle parent);
  void await_resume() const noexcept {}
};
inline Routine::Awaiter Routine::operator co_await() && { return Awaiter{std::move(*this), nullptr}; }

}  // namespace engine
