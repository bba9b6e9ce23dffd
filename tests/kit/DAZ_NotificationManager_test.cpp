// The kit's local notification: one pending notification per start, due
// TimeValue hours after the latest start and repeating hourly, its message
// picked at random with the engine's generator, and the device's events
// written to the engine log.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/core/Scene.h"
#include "engine/services/FakeNativeServices.h"
#include "engine/services/Services.h"
#include "kit/DAZ_NotificationManager.h"
#include "tests/shared/TestDir.h"

namespace {

using namespace VeltoInteractive::DaviRozIda;
using engine::services::CrossPlatformNotification;
using engine::services::FakeNativeServices;
using engine::services::NativeServices;
using engine::services::NotificationRepeatInterval;
using engine::services::NotificationType;
using Clock = std::chrono::system_clock;

// Checks the notification manager by starting the kit's own prefab and reading back what it handed
// to the device's notification service. Each test begins with a running engine on a temporary
// folder, and Start can replace that engine to imitate a new launch while the folder stays.
// NewManager then creates the prefab, pins its clock and steps one frame, so start-up has already
// run when a test gets the pointer. Where the fake service is used, it is installed after the
// engine exists and before the manager starts, so the start-up calls land in it.
class NotificationManagerTest : public ::testing::Test {
 protected:
  NotificationManagerTest() { Start(); }

  // A new run of the game on the same data folder.
  void Start(std::optional<std::uint64_t> seed = std::nullopt) {
    // The old runtime is destroyed first. Assigning the new one directly would build it while the
    // old one was still alive, with both on the same folder.
    runtime.reset();
    runtime = std::make_unique<engine::Runtime>(
        engine::RuntimeOptions{.dataDir = folder.path(), .assetsDir = SR_TEST_ASSETS_DIR, .seed = seed});
    engine::SceneManager::CreateScene("GamePlay");
  }

  // The shipped manager, made with the clock at `at` and started.
  DAZ_NotificationManager* NewManager(Clock::time_point at) {
    engine::Ref<engine::GameObject> copy = engine::Instantiate(engine::LoadPrefab("Prefabs/Kit/NotificationManager"));
    EXPECT_TRUE(copy);
    if (!copy) return nullptr;
    // The clock has to be replaced between Instantiate and the first Step, because the start in
    // that step computes the fire date from it. `at` is captured by value since the lambda
    // outlives this call.
    if (auto* manager = copy->GetComponent<DAZ_NotificationManager>()) manager->clock = [at] { return at; };
    runtime->Step();
    // A duplicate manager destroys its object during the step, which turns `copy` false, so
    // callers get null for it.
    return copy ? copy->GetComponent<DAZ_NotificationManager>() : nullptr;
  }

  // Declared before the runtime, so it is destroyed after it and the engine does not outlive its
  // data folder.
  sr_test::TempFolder folder;
  std::unique_ptr<engine::Runtime> runtime;
  // Cut to whole seconds because the fire dates are compared for exact equality.
  const Clock::time_point now = std::chrono::floor<std::chrono::seconds>(Clock::now());
};

TEST_F(NotificationManagerTest, TwoStartsAMinuteApartLeaveOneNotificationDueAfterTheSecond) {
  // No fake is installed here. Both runs use the runtime's own service on one folder, so the final
  // count of one also covers whatever the first run left behind.
  NewManager(now);
  ASSERT_EQ(engine::services::Get<NativeServices>().GetScheduledLocalNotifications().size(), 1u);
  Start();
  DAZ_NotificationManager* manager = NewManager(now + std::chrono::minutes(1));
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->TimeValue, 24);
  auto scheduled = engine::services::Get<NativeServices>().GetScheduledLocalNotifications();
  ASSERT_EQ(scheduled.size(), 1u);
  const CrossPlatformNotification& n = scheduled[0].Notification;
  // Counted from the second start: 60 + 86400 = 86460 seconds after `now`.
  EXPECT_EQ(n.FireDate, now + std::chrono::minutes(1) + std::chrono::hours(24));
  EXPECT_EQ(n.RepeatInterval, NotificationRepeatInterval::Hour);
  // The pick is random, so only membership in the list can be checked. The ticker must then equal
  // the body, which a second draw would not guarantee.
  EXPECT_NE(std::find(manager->Messages.begin(), manager->Messages.end(), n.AlertBody), manager->Messages.end());
  EXPECT_EQ(n.AndroidProperties.TickerText, n.AlertBody);
  EXPECT_EQ(n.AndroidProperties.ContentTitle, "Smash Runner");
  EXPECT_EQ(n.AndroidProperties.LargeIcon, "Icon.png");
  EXPECT_TRUE(n.iOSProperties.HasAction);
  EXPECT_EQ(n.iOSProperties.AlertAction, "alert action");
  EXPECT_EQ(n.SoundName, "Notification.mp3");
  EXPECT_EQ(n.UserInfo, (std::map<std::string, std::string>{{"data", "custom data"}}));
}

TEST_F(NotificationManagerTest, StartCancelsClearsRegistersAllTypesAndSchedulesHourlyWhateverTheSceneSet) {
  auto& native = engine::services::Install<FakeNativeServices>();
  // The old entry tests the order of the start: without the cancel two entries would remain, and
  // with a cancel after scheduling none would.
  native.scheduled.push_back({"old", {}});
  engine::GameObject* copy = engine::Instantiate(engine::LoadPrefab("Prefabs/Kit/NotificationManager"));
  auto* manager = copy->GetComponent<DAZ_NotificationManager>();
  // Set before the first step, so the start has a different value to overwrite, both in the field
  // and in the notification.
  manager->Interval = NotificationRepeatInterval::Minute;
  runtime->Step();
  EXPECT_EQ(native.cancelled, 1);
  EXPECT_EQ(native.cleared, 1);
  EXPECT_EQ(native.registeredTypes, NotificationType::Alert | NotificationType::Sound | NotificationType::Badge);
  ASSERT_EQ(native.scheduled.size(), 1u);
  EXPECT_EQ(manager->Interval, NotificationRepeatInterval::Hour);
  EXPECT_EQ(native.scheduled[0].Notification.RepeatInterval, NotificationRepeatInterval::Hour);
}

TEST_F(NotificationManagerTest, HoursBecomeSecondsIn32BitArithmetic) {
  struct Case {
    std::int32_t hours;
    std::int64_t seconds;
  };
  auto& native = engine::services::Install<FakeNativeServices>();
  DAZ_NotificationManager* manager = NewManager(now);
  // 596524 * 3600 = 2147486400 is over the 32-bit limit of 2147483647 and wraps by 4294967296 to
  // -2147480896. The largest count of hours that fits is 596523.
  for (const Case& c : {Case{1, 3600}, Case{24, 86400}, Case{596524, -2147480896}}) {
    native.scheduled.clear();
    manager->TimeValue = c.hours;
    manager->ScheduleNotification();
    ASSERT_EQ(native.scheduled.size(), 1u);
    // For the wrapped case this date lies about 68 years before `now`, and the notification is
    // still scheduled.
    EXPECT_EQ(native.scheduled[0].Notification.FireDate, now + std::chrono::seconds(c.seconds)) << c.hours;
  }
}

TEST_F(NotificationManagerTest, TheMessageIsPickedWithTheEnginesGenerator) {
  auto picks = [&](std::uint64_t seed, std::vector<std::string> messages) {
    // A new runtime for each call puts the generator back at its seed, which is what lets two
    // calls with 42 be compared.
    Start(seed);
    engine::services::Install<FakeNativeServices>();
    DAZ_NotificationManager* manager = NewManager(now);
    // Replaced after start-up, so the start's own pick came from the prefab's list.
    manager->Messages = std::move(messages);
    std::vector<std::string> out;
    for (int i = 0; i < 24; ++i)
      out.push_back(manager->CreateNotification(60, NotificationRepeatInterval::Hour).AlertBody);
    return out;
  };
  EXPECT_EQ(picks(1, {"only"}), std::vector<std::string>(24, "only"));
  const std::vector<std::string> four = {"a", "b", "c", "d"};
  const auto seeded = picks(42, four);
  EXPECT_EQ(picks(42, four), seeded);  // a seeded run repeats
  // With the seed fixed, whether 24 draws reach all four messages does not vary from run to run.
  EXPECT_EQ(std::set<std::string>(seeded.begin(), seeded.end()), std::set<std::string>(four.begin(), four.end()));
}

TEST_F(NotificationManagerTest, NoMessagesSchedulesNothing) {
  auto& native = engine::services::Install<FakeNativeServices>();
  engine::LogCapture log;
  engine::GameObject* copy = engine::Instantiate(engine::LoadPrefab("Prefabs/Kit/NotificationManager"));
  // The list must be empty before the start runs, so this test creates the prefab itself instead
  // of calling NewManager, which steps at once.
  copy->GetComponent<DAZ_NotificationManager>()->Messages.clear();
  runtime->Step();
  EXPECT_TRUE(native.scheduled.empty());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no messages"));
}

TEST_F(NotificationManagerTest, ALaterCopyGoesAndTheFirstLivesOnAcrossScenes) {
  auto& native = engine::services::Install<FakeNativeServices>();
  DAZ_NotificationManager* first = NewManager(now);
  ASSERT_EQ(DAZ_NotificationManager::Instance(), first);
  engine::SceneManager::CreateScene("Other");  // the first scene goes
  EXPECT_EQ(NewManager(now), nullptr);  // its object went at the end of the frame it was made in
  runtime->Step();
  EXPECT_EQ(DAZ_NotificationManager::Instance(), first);
  EXPECT_EQ(native.cancelled, 1);  // the copy did nothing
  // A second start would have raised the cancel count to 2, so the copy must leave before its
  // start-up reaches the service.
  EXPECT_EQ(native.scheduled.size(), 1u);
}

TEST_F(NotificationManagerTest, TheDevicesEventsAreLoggedWhileEnabled) {
  auto& native = engine::services::Install<FakeNativeServices>();
  DAZ_NotificationManager* manager = NewManager(now);
  auto raiseAll = [&] {
    const CrossPlatformNotification n;
    native.DidLaunchWithLocalNotification.Invoke(n);
    native.DidLaunchWithRemoteNotification.Invoke(n);
    native.DidReceiveLocalNotification.Invoke(n);
    native.DidReceiveRemoteNotification.Invoke(n);
    // Both a token and an error are passed, but the expected line below holds only the error.
    native.DidFinishRegisterForRemoteNotification.Invoke("token", "no network");
  };
  {
    engine::LogCapture log;
    raiseAll();
    std::vector<std::string> lines;
    for (const auto& e : log.Entries()) {
      EXPECT_EQ(e.level, engine::LogLevel::Info);
      lines.push_back(e.message);
    }
    const std::vector<std::string> expected = {
        "Application did launch with local notification.",
        "Application did launch with remote notification.",
        "Application received local notification.",
        "Application received remote notification.",
        "Request to register for remote notification finished. Error = no network.",
    };
    // Comparing the whole list also fixes the order and rules out extra lines, such as one with
    // the token.
    EXPECT_EQ(lines, expected);
  }
  manager->SetEnabled(false);
  // The capture begins after the manager is disabled, so it holds only what the events themselves
  // write.
  engine::LogCapture log;
  raiseAll();
  EXPECT_TRUE(log.Entries().empty());
}

}  // namespace
