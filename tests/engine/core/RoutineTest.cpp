// Routines, delayed calls and multicast events.
#include "TestRuntime.h"
#include "engine/core/Event.h"
#include "engine/core/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

namespace {
using namespace engine;
using enginetest::RuntimeTest;

// Counts frames to check when coroutines and delayed calls resume, then checks the order and
// bookkeeping of events. Waiter's routines write to its log around each wait, and RoutineTest
// steps the runtime until an entry appears. Frames last 1/60 s, so a wait in seconds becomes an
// exact frame count. The event tests need no runtime unless a component is the listener.
class Waiter : public Behaviour {
 public:
  std::vector<std::string> log;
  int invoked = 0;
  // Invoke finds its target by name, so the method has to be declared under "Ping" before a
  // delayed call can ask for it.
  Waiter() { DeclareMethod("Ping", [this] { ++invoked; }); }

  Routine Scaled(float s) {
    log.push_back("scaled:begin");
    co_await WaitForSeconds(s);
    log.push_back("scaled:end");
  }
  Routine Real(float s) {
    co_await WaitForSecondsRealtime(s);
    log.push_back("real:end");
  }
  // Logs before each wait, so the first entry appears on starting and n entries need n - 1 frames.
  // One more frame passes before the routine ends.
  Routine Frames(int n) {
    for (int i = 0; i < n; ++i) {
      log.push_back("frame" + std::to_string(i));
      co_await NextFrame();
    }
  }
  Routine Child() {
    co_await WaitForSeconds(0.1f);
    log.push_back("child:end");
  }
  Routine Parent() {
    co_await Child();
    log.push_back("parent:end");
  }
};

class RoutineTest : public RuntimeTest {
 protected:
  // Initialised after the base fixture is built, so a runtime is there to create the object in.
  Waiter* w = GameObject::Create("w")->AddComponent<Waiter>();
  // Steps first and looks afterwards, so the result counts frames from the call, not from the
  // start of the test, and is at least 1. It gives -1 if the entry does not appear within the
  // limit.
  int FramesUntil(const std::string& entry, int limit) {
    for (int i = 1; i <= limit; ++i) {
      runtime.Step();
      if (std::find(w->log.begin(), w->log.end(), entry) != w->log.end()) return i;
    }
    return -1;
  }
};

TEST_F(RoutineTest, StartingRunsAtOnceUpToTheFirstWait) {
  w->StartCoroutine(w->Scaled(1));
  EXPECT_EQ(w->log, (std::vector<std::string>{"scaled:begin"}));
  EXPECT_EQ(FramesUntil("scaled:end", 100), 60);
}

TEST_F(RoutineTest, ScaledWaitsSlowUnderTimeScaleWhileRealWaitsDoNot) {
  Time::SetTimeScale(0.01f);
  w->StartCoroutine(w->Scaled(0.05f));  // 5 real seconds at 0.01
  w->StartCoroutine(w->Real(1.0f));
  EXPECT_EQ(FramesUntil("real:end", 400), 60);
  // 0.05 s at a scale of 0.01 is 5 real seconds, or 300 frames; 60 have gone by in the call above,
  // which leaves 240.
  EXPECT_EQ(FramesUntil("scaled:end", 400), 240);  // 300 frames in all
}

TEST_F(RoutineTest, NextFrameResumesOncePerFrame) {
  w->StartCoroutine(w->Frames(3));
  runtime.Run(2);
  EXPECT_EQ(w->log, (std::vector<std::string>{"frame0", "frame1", "frame2"}));
}

// The routine starts inside an Update, in a frame already under way. Its wait must not be met
// later in that same frame, so "frame1" comes with the second step.
TEST_F(RoutineTest, ANextFrameWaitAskedDuringAFrameResumesInTheNextOne) {
  struct Starter : Behaviour {
    Waiter* w = nullptr;
    bool started = false;
    void Update() override {
      if (started) return;
      started = true;
      w->StartCoroutine(w->Frames(2));
    }
  };
  GameObject::Create("s")->AddComponent<Starter>()->w = w;
  runtime.Step();
  EXPECT_EQ(w->log, (std::vector<std::string>{"frame0"}));
  runtime.Step();
  EXPECT_EQ(w->log, (std::vector<std::string>{"frame0", "frame1"}));
}

// Each round must behave like the first. The wait of six frames is still running after 4 and over
// after 7.
TEST_F(RoutineTest, FinishedRoutinesAreReusedWithoutLeakingState) {
  for (int round = 0; round < 3; ++round) {
    w->log.clear();
    auto c = w->StartCoroutine(w->Scaled(0.1f));  // six frames
    runtime.Run(4);
    EXPECT_TRUE(c.IsRunning());
    runtime.Run(3);
    EXPECT_FALSE(c.IsRunning());
    EXPECT_EQ(w->log, (std::vector<std::string>{"scaled:begin", "scaled:end"})) << round;
  }
}

TEST_F(RoutineTest, AwaitingAnotherRoutineResumesWhenItEnds) {
  w->StartCoroutine(w->Parent());
  // The parent resumes in the same frame in which its child ends, so nesting costs no extra frame.
  EXPECT_EQ(FramesUntil("parent:end", 100), 6);
  EXPECT_EQ(w->log, (std::vector<std::string>{"child:end", "parent:end"}));
}

TEST_F(RoutineTest, DeactivationStopsRoutinesButDisablingTheComponentDoesNot) {
  w->StartCoroutine(w->Scaled(0.1f));
  w->SetEnabled(false);
  runtime.Run(10);
  EXPECT_EQ(w->log.back(), "scaled:end");

  w->SetEnabled(true);
  w->log.clear();
  w->StartCoroutine(w->Scaled(0.1f));
  // Switching the object off and on again without a step between still ends the routine; it does
  // not pick up again.
  w->gameObject()->SetActive(false);
  w->gameObject()->SetActive(true);
  runtime.Run(10);
  EXPECT_EQ(w->log, (std::vector<std::string>{"scaled:begin"}));
}

TEST_F(RoutineTest, StopOneOrAllAndNothingResumesAfterDestroy) {
  auto a = w->StartCoroutine(w->Scaled(0.1f));
  w->StartCoroutine(w->Real(0.1f));
  w->StopCoroutine(a);
  EXPECT_FALSE(a.IsRunning());
  runtime.Run(10);
  // The stopped routine keeps the entry it made on starting but never reaches its end, while the
  // other one runs on.
  EXPECT_EQ(w->log, (std::vector<std::string>{"scaled:begin", "real:end"}));
  w->log.clear();
  w->StartCoroutine(w->Real(0.1f));
  w->StopAllCoroutines();
  runtime.Run(10);
  EXPECT_TRUE(w->log.empty());

  struct Ticker : Behaviour {
    // Points to a counter outside the component, which can still be read after the component is
    // destroyed.
    int* ticks = nullptr;
    Routine Tick() {
      for (;;) {
        ++*ticks;
        co_await NextFrame();
      }
    }
  };
  int ticks = 0;
  auto* t = GameObject::Create("t")->AddComponent<Ticker>();
  t->ticks = &ticks;
  t->StartCoroutine(t->Tick());
  runtime.Run(3);
  // One tick on starting and one for each of the three frames.
  EXPECT_EQ(ticks, 4);
  Destroy(t->gameObject());
  runtime.Run(10);
  EXPECT_EQ(ticks, 4);  // nothing resumes once the destroy is asked
}

TEST_F(RoutineTest, DelayedCallsRunOnScaledTimeAndCanBeCancelled) {
  w->Invoke("Ping", 0.5f);
  EXPECT_TRUE(w->IsInvoking("Ping"));
  runtime.Run(29);
  EXPECT_EQ(w->invoked, 0);
  runtime.Run(2);
  EXPECT_EQ(w->invoked, 1);
  EXPECT_FALSE(w->IsInvoking("Ping"));

  w->Invoke("Ping", 0.1f);
  w->CancelInvoke("Ping");
  runtime.Run(20);
  EXPECT_EQ(w->invoked, 1);

  Time::SetTimeScale(0.01f);
  w->Invoke("Ping", 0.1f);
  // 0.1 s at a scale of 0.01 is 10 real seconds, or 600 frames: not due after 500, done after 700.
  runtime.Run(500);
  EXPECT_EQ(w->invoked, 1);
  runtime.Run(200);
  EXPECT_EQ(w->invoked, 2);
}

TEST_F(RoutineTest, DelayedCallsOfADestroyedComponentAreDropped) {
  w->Invoke("Ping", 0.1f);
  Destroy(w);
  runtime.Run(20);  // would crash or count if it still ran
  SUCCEED();
}

TEST_F(RoutineTest, UnknownDelayedMethodIsAnError) {
  LogCapture log;
  w->Invoke("Nope", 0.1f);
  // The error comes from Invoke itself, before any frame runs.
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Nope"));
}

struct Listener {
  std::vector<std::string>* out;
  std::string name;
  Event<>* ev = nullptr;
  void Hear() { out->push_back(name); }
  // Takes itself off the event while that event is being raised, which must not upset the
  // listeners after it.
  void HearAndLeave() {
    out->push_back(name);
    ev->Remove(this, &Listener::HearAndLeave);
  }
  void HearAndAddOther() {
    out->push_back(name);
    ev->Add(this, &Listener::Hear);
  }
};

TEST(EventTest, OrderRemovalAndChangesDuringARaise) {
  std::vector<std::string> out;
  Event<> ev;
  ev.Invoke();  // empty: nothing happens
  Listener a{&out, "a", &ev}, b{&out, "b", &ev}, c{&out, "c", &ev};
  ev.Add(&a, &Listener::Hear);
  ev.Add(&b, &Listener::HearAndLeave);
  ev.Add(&c, &Listener::HearAndAddOther);
  ev.Invoke();
  EXPECT_EQ(out, (std::vector<std::string>{"a", "b", "c"}));  // c's addition waits for the next raise
  out.clear();
  ev.Invoke();
  // b has left; c is heard twice, once through its first subscription and once through the one
  // added during the raise before.
  EXPECT_EQ(out, (std::vector<std::string>{"a", "c", "c"}));
}

TEST(EventTest, RemoveTakesTheMostRecentEqualPair) {
  std::vector<std::string> out;
  Event<> ev;
  Listener a{&out, "a"}, b{&out, "b"};
  ev.Add(&a, &Listener::Hear);
  ev.Add(&b, &Listener::Hear);
  ev.Add(&a, &Listener::Hear);
  ev.Remove(&a, &Listener::Hear);
  ev.Invoke();
  EXPECT_EQ(out, (std::vector<std::string>{"a", "b"}));
  // The object matches but the method does not; both must agree for a removal.
  ev.Remove(&b, &Listener::HearAndLeave);  // not subscribed: no change
  EXPECT_EQ(ev.Count(), 2u);
}

TEST_F(RoutineTest, EventsSkipDestroyedComponents) {
  struct Hearer : Behaviour {
    int heard = 0;
    void Hear() { ++heard; }
  };
  Event<> ev;
  auto* h = GameObject::Create("h")->AddComponent<Hearer>();
  ev.Add(h, &Hearer::Hear);
  ev.Invoke();
  EXPECT_EQ(h->heard, 1);
  Destroy(h->gameObject());
  runtime.Step();
  ev.Invoke();  // the target is gone: skipped, no crash
}

}  // namespace
