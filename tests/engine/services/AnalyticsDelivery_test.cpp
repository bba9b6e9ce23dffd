// Delivery of analytics events from the outbox to a loopback collector:
// batches, retries, a collector that refuses, a full outbox, consent, and
// what a previous run left behind.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "engine/services/Analytics.h"
#include "engine/services/Services.h"
#include "tests/engine/services/StubCollector.h"
#include "tests/shared/TestDir.h"

namespace {
using namespace engine;
using namespace engine::services;
using analytics_test::StubCollector;

// Shared by the game and the collector, so signatures match until a test gives the collector
// another key.
constexpr const char* kSecret = "the game's analytics secret";

// The order of the members matters: folder comes before runtime, which keeps its data there, and
// so is still in place when the runtime shuts down.
class AnalyticsDelivery : public ::testing::Test {
 protected:
  sr_test::TempFolder folder;
  std::unique_ptr<Runtime> runtime = NewRuntime();
  StubCollector collector{kSecret};

  // Uses the same folder each time, so a second runtime stands for the next start of the same
  // game. Tests reset the old one first, because a plain assignment would build the new runtime
  // while the old one is still alive.
  std::unique_ptr<Runtime> NewRuntime() {
    return std::make_unique<Runtime>(RuntimeOptions{.dataDir = folder.path(), .seed = 7});
  }

  // Needs a live runtime and is called again after each restart. It points the static collector
  // URL back at the stub, so a test that wants another URL must set it after this call. Consent
  // comes last, once the keys and the project are in place.
  DesktopAnalytics& Start(AnalyticsConsent consent = AnalyticsConsent::Granted) {
    DesktopAnalytics::SetCollectorUrl(collector.Url());
    auto& analytics = dynamic_cast<DesktopAnalytics&>(Get<Analytics>());
    analytics.Initialize("GAME", kSecret);
    analytics.SetProject(3);
    analytics.SetConsent(consent);
    return analytics;
  }

  // Steps frames of 1/60 s of game time, giving the network a moment each.
  void Run(double seconds) {
    // Game time and real time differ widely here: 7.5 s of game time is 450 frames, with only
    // about 0.09 s of sleep between them.
    const int frames = static_cast<int>(seconds * 60);
    for (int i = 0; i < frames; ++i) {
      runtime->Step();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  template <class P>
  bool RunUntil(P done, double seconds = 20) {
    for (int i = 0; i < seconds * 60; ++i) {
      runtime->Step();
      {
        // done() runs with the collector's mutex held, so it may read the collector's fields but
        // must not lock the mutex itself, as Attempts() does. The lock ends before the sleep, to
        // let the collector take in requests meanwhile.
        std::lock_guard lock(collector.mutex);
        if (done()) return true;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return false;
  }

  // The outbox holds one event a line, so this can be compared with waiting(). A file that does
  // not exist counts as 0.
  std::size_t OutboxLines() {
    std::ifstream in(folder.path() / DesktopAnalytics::OutboxFileName);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  std::size_t Attempts() {
    std::lock_guard lock(collector.mutex);
    return collector.attempts.size();
  }
};

TEST_F(AnalyticsDelivery, EventsRaisedWhileTheCollectorIsDownArriveOnceWhenItReturns) {
  collector.downStatus = 503;
  auto& analytics = Start();
  for (int i = 0; i < 5; ++i) analytics.NewDesignEvent("VeltoAds:Displayed:Google:ICON:Game" + std::to_string(i));
  // 1 s, 2 s, 4 s apart (less a fifth at most): four tries in about 7 s of real time.
  Run(7.5);
  {
    std::lock_guard lock(collector.mutex);
    // Tries fall at about 0, 1, 3 and 7 s. The range allows one more or one fewer for the
    // shortened waits and the timing of replies.
    ASSERT_GE(collector.attempts.size(), 3u);
    ASSERT_LE(collector.attempts.size(), 5u);
    EXPECT_EQ(collector.attempts[0].project, "3");
    collector.downStatus = 0;
  }
  // Failed tries must lose nothing, neither from the count in memory nor from the file.
  EXPECT_EQ(analytics.waiting(), 5u);
  EXPECT_EQ(OutboxLines(), 5u);
  ASSERT_TRUE(RunUntil([&] { return collector.received.size() == 5; }, 30));
  Run(12);  // a later batch would come after 10 s
  std::lock_guard lock(collector.mutex);
  EXPECT_EQ(collector.events.size(), 5u);
  // received counts the arrivals of each event id, so a batch sent twice would show here as 2.
  for (const auto& [id, times] : collector.received) EXPECT_EQ(times, 1) << id;
  EXPECT_EQ(analytics.waiting(), 0u);
  EXPECT_EQ(analytics.delivered(), 5u);
  EXPECT_EQ(OutboxLines(), 0u);
}

TEST_F(AnalyticsDelivery, ARefusedSignatureKeepsTheBatchAndBacksOff) {
  // The game still signs with kSecret, so the collector refuses its batches until the keys match
  // again.
  collector.secret = "another key";
  auto& analytics = Start();
  analytics.NewProgressionEvent(ProgressionStatus::Fail, "7");
  Run(3.6);
  // Sent at once, then after 1 s and 2 s of the game's real time: never in a loop.
  {
    std::lock_guard lock(collector.mutex);
    // Only the upper bound is checked here, since replies may lag behind the frames; the lower one
    // is waited for below.
    EXPECT_LE(collector.attempts.size(), 3u);
  }
  // The replies come in wall-clock time while frames go by far faster, so on a
  // busy machine the first retry may need more frames than the backoff alone.
  ASSERT_TRUE(RunUntil([&] { return collector.attempts.size() >= 2; }, 60));
  {
    std::lock_guard lock(collector.mutex);
    EXPECT_TRUE(collector.events.empty());
  }
  // A refused batch still counts as waiting and stays in the file.
  EXPECT_EQ(analytics.waiting(), 1u);
  EXPECT_EQ(OutboxLines(), 1u);
  {
    std::lock_guard lock(collector.mutex);
    collector.secret = kSecret;
  }
  ASSERT_TRUE(RunUntil([&] { return collector.received.size() == 1; }, 60));
  std::lock_guard lock(collector.mutex);
  EXPECT_EQ(collector.events[0]["status"], "Fail");
  EXPECT_EQ(collector.events[0]["progression"], Json::array({"7"}));
}

TEST_F(AnalyticsDelivery, BatchesHoldAHundredEventsAndWaitTenSecondsBetween) {
  auto& analytics = Start();
  for (int i = 0; i < 250; ++i) analytics.NewDesignEvent("E" + std::to_string(i));
  // Full batches go at once; the rest waits its ten seconds.
  ASSERT_TRUE(RunUntil([&] { return collector.received.size() == 200; }, 2));
  // Still short of the ten seconds between batches, so the last fifty must not have gone yet.
  Run(8);
  EXPECT_EQ(analytics.waiting(), 50u);
  // A run that ends here with the collector down leaves those fifty to the
  // next, and only those.
  {
    std::lock_guard lock(collector.mutex);
    // Makes a delivery at the quit below fail, so the fifty have to survive in the file.
    collector.downStatus = 503;
  }
  runtime.reset();
  {
    std::lock_guard lock(collector.mutex);
    collector.downStatus = 0;
  }
  runtime = NewRuntime();
  auto& next = Start();
  EXPECT_EQ(next.waiting(), 50u);
  // The limit of 3 s is well under the ten between batches: what an earlier run left behind goes
  // out soon after the start.
  ASSERT_TRUE(RunUntil([&] { return collector.received.size() == 250; }, 3));
  Run(1);
  std::lock_guard lock(collector.mutex);
  for (const auto& [id, times] : collector.received) EXPECT_EQ(times, 1) << id;
  // Two full batches from the first run and the rest from the second. Events already delivered
  // must not be sent again after the restart.
  EXPECT_EQ(collector.batches, (std::vector<std::size_t>{100, 100, 50}));
  // In the order they were raised.
  EXPECT_EQ(collector.events.front()["eventId"], "E0");
  EXPECT_EQ(collector.events.back()["eventId"], "E249");
}

TEST_F(AnalyticsDelivery, WhatWaitsWhenTheGameQuitsGoesOutBeforeItEnds) {
  auto& analytics = Start();
  // The first event goes out promptly and begins the ten-second wait, which then holds back the
  // three raised after it.
  analytics.NewDesignEvent("Before");
  ASSERT_TRUE(RunUntil([&] { return collector.received.size() == 1; }, 3));
  for (int i = 0; i < 3; ++i) analytics.NewDesignEvent("Last " + std::to_string(i));
  Run(1);  // the next batch would wait ten seconds
  EXPECT_EQ(analytics.waiting(), 3u);
  // Destroying the runtime is the quit. The last delivery is over when this returns, so the checks
  // can follow at once.
  runtime.reset();
  std::lock_guard lock(collector.mutex);
  EXPECT_EQ(collector.events.size(), 4u);
  for (const auto& [id, times] : collector.received) EXPECT_EQ(times, 1) << id;
  EXPECT_EQ(collector.events.back()["eventId"], "Last 2");
  EXPECT_EQ(OutboxLines(), 0u);
}

// Accepts connections and never answers.
class SilentServer {
 public:
  // The port is left at 0, so the system picks a free one, and getsockname reads it back after the
  // bind. The code never calls accept: the system completes connections to a listening socket by
  // itself, so a client connects, sends and then waits for a reply.
  SilentServer() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 16);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(fd); }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/analytics/collect"; }

 private:
  int fd = -1;
  int port = 0;
};

// A quit is held up by the last delivery for two seconds at most, and what
// did not go waits in the outbox for the next start.
TEST_F(AnalyticsDelivery, ACollectorDownOrSilentAtQuitNeverHoldsTheQuitAndTheEventsWaitForTheNextStart) {
  SilentServer silent;
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "the collector answers 503" : "the collector never answers");
    {
      std::lock_guard lock(collector.mutex);
      collector.downStatus = 503;
      // Cleared so that each pass counts its own arrivals. events keeps growing across the passes,
      // which is why the check below looks at its last entry.
      collector.received.clear();
    }
    auto& analytics = Start();
    // Must come after Start, which sets the stub's URL, and before the event is raised.
    if (!answers) DesktopAnalytics::SetCollectorUrl(silent.Url());
    analytics.NewDesignEvent("Left");
    Run(0.5);
    const auto quitting = std::chrono::steady_clock::now();
    runtime.reset();
    const std::chrono::duration<double> held = std::chrono::steady_clock::now() - quitting;
    // The extra second leaves room for the rest of the shutdown.
    EXPECT_LT(held.count(), DesktopAnalytics::kQuitSeconds + 1.0);
    EXPECT_EQ(OutboxLines(), 1u);
    {
      std::lock_guard lock(collector.mutex);
      collector.downStatus = 0;
    }
    runtime = NewRuntime();
    // Also points the URL back at the stub, which by now accepts again.
    Start();
    ASSERT_TRUE(RunUntil([&] { return collector.received.size() == 1; }, 3));
    // Time and a second quit in which a repeated delivery would show up.
    Run(0.5);
    runtime.reset();
    std::lock_guard lock(collector.mutex);
    EXPECT_EQ(collector.received.size(), 1u);
    EXPECT_EQ(collector.events.back()["eventId"], "Left");
    // The next pass begins with Start, which needs a live runtime.
    runtime = NewRuntime();
  }
}

TEST_F(AnalyticsDelivery, AFullOutboxDropsTheOldestAndTheNextBatchSaysHowMany) {
  DesktopAnalytics::SetCollectorUrl("");
  auto& analytics = dynamic_cast<DesktopAnalytics&>(Get<Analytics>());
  // The setup is written out because Start would set the stub's URL, which is to come only after
  // the outbox is full.
  analytics.Initialize("GAME", kSecret);
  analytics.SetProject(3);
  analytics.SetConsent(AnalyticsConsent::Granted);
  // One more than the outbox may hold, so at least one event has to go. How many go at once is
  // left open: the checks use raised - kept.
  const std::size_t raised = DesktopAnalytics::kOutboxEvents + 1;
  for (std::size_t i = 0; i < raised; ++i) analytics.NewDesignEvent("E" + std::to_string(i));
  const std::size_t kept = analytics.waiting();
  EXPECT_LE(kept, DesktopAnalytics::kOutboxEvents);
  EXPECT_EQ(OutboxLines(), kept);
  DesktopAnalytics::SetCollectorUrl(collector.Url());
  ASSERT_TRUE(RunUntil([&] { return collector.batches.size() >= 2; }, 15));
  std::lock_guard lock(collector.mutex);
  // The first batch reports the loss and the second reports 0, so the same loss is not counted
  // twice.
  EXPECT_EQ(collector.dropped[0], raised - kept);
  EXPECT_EQ(collector.dropped[1], 0u);
  // The newest are the ones kept.
  EXPECT_EQ(collector.events.front()["eventId"], "E" + std::to_string(raised - kept));
}

TEST_F(AnalyticsDelivery, BytesBoundTheOutboxToo) {
  DesktopAnalytics::SetCollectorUrl("");
  auto& analytics = dynamic_cast<DesktopAnalytics&>(Get<Analytics>());
  analytics.Initialize("GAME", kSecret);
  analytics.SetProject(3);
  analytics.SetConsent(AnalyticsConsent::Granted);
  const std::string longName(4000, 'x');
  // The names alone come to 2000 × 4000 = 8,000,000 bytes.
  for (int i = 0; i < 2000; ++i) analytics.NewDesignEvent(longName);
  EXPECT_LT(analytics.waiting(), 2000u);
  EXPECT_LE(std::filesystem::file_size(folder.path() / DesktopAnalytics::OutboxFileName),
            DesktopAnalytics::kOutboxBytes);
}

TEST_F(AnalyticsDelivery, NothingIsKeptOrSentWithoutAYes) {
  auto& analytics = Start(AnalyticsConsent::Undecided);
  analytics.NewDesignEvent("Undecided");
  analytics.SetConsent(AnalyticsConsent::Declined);
  analytics.NewDesignEvent("Declined");
  // Longer than the ten seconds between batches, so a timed delivery would have shown up.
  Run(12);
  EXPECT_EQ(Attempts(), 0u);
  EXPECT_EQ(analytics.waiting(), 0u);
  // Events raised without consent are not written at all, so not even the file appears.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / DesktopAnalytics::OutboxFileName));

  analytics.SetConsent(AnalyticsConsent::Granted);
  analytics.NewDesignEvent("Granted");
  // The answer changes before any frame runs, so the event is recorded but has had no chance to
  // go. Consent when an event is raised decides whether it is kept, and consent later decides
  // whether it may be sent.
  analytics.SetConsent(AnalyticsConsent::Declined);
  Run(12);
  EXPECT_EQ(Attempts(), 0u);  // kept, but held back while the answer is no
  EXPECT_EQ(analytics.waiting(), 1u);
  analytics.SetConsent(AnalyticsConsent::Granted);
  ASSERT_TRUE(RunUntil([&] { return collector.received.size() == 1; }, 3));
  std::lock_guard lock(collector.mutex);
  EXPECT_EQ(collector.events[0]["eventId"], "Granted");
}

TEST_F(AnalyticsDelivery, WhatARunLeftInTheOutboxGoesOutAtTheNextStart) {
  std::string install;
  {
    DesktopAnalytics::SetCollectorUrl("");
    auto& analytics = Start();
    // Repeated because Start has just set the stub's URL.
    DesktopAnalytics::SetCollectorUrl("");
    install = analytics.installId();
    analytics.NewDesignEvent("First run");
  }
  runtime.reset();
  {
    // A run killed in the middle of writing a line.
    std::ofstream out(folder.path() / DesktopAnalytics::OutboxFileName, std::ios::app);
    // A cut-off record without a line end. The next start must get past it and still deliver the
    // whole line before it.
    out << R"({"id":"ab","time")";
  }
  runtime = NewRuntime();
  auto& analytics = Start();
  EXPECT_EQ(analytics.installId(), install);
  ASSERT_TRUE(RunUntil([&] { return collector.received.size() == 1; }, 3));
  analytics.NewInstall();
  EXPECT_NE(analytics.installId(), install);
  analytics.NewDesignEvent("After reset");
  // The second event may have to wait out the ten seconds after the first batch, hence the longer
  // limit.
  ASSERT_TRUE(RunUntil([&] { return collector.received.size() == 2; }, 15));
  std::lock_guard lock(collector.mutex);
  EXPECT_EQ(collector.events[0]["eventId"], "First run");
  // An event carries the install id it was raised under, so resetting the id later does not change
  // what was sent before.
  EXPECT_EQ(collector.events[0]["install"], install);
  EXPECT_NE(collector.events[1]["install"], install);
  EXPECT_NE(collector.events[0]["session"], collector.events[1]["session"]);
}

}  // namespace
