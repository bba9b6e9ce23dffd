#pragma once
// Brings lapsed players back: at every start of the game it cancels what it
// scheduled before and schedules one local notification with a message
// picked at random, due TimeValue hours later and then every hour. While
// enabled it logs the device's notification events. One persistent instance.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/services/NativeServices.h"

namespace VeltoInteractive::DaviRozIda {

class DAZ_NotificationManager : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  // The live manager, or nullptr.
  static DAZ_NotificationManager* Instance();

  std::int32_t TimeValue = 0;  // hours from start to the first notification
  engine::services::NotificationRepeatInterval Interval = engine::services::NotificationRepeatInterval::None;
  std::string Title;  // the notification's title on Android
  std::vector<std::string> Messages;

  // The local time now (tests move it).
  std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };

  void CancelAllLocalNotifications();
  void InitNotificationManager();
  void ScheduleNotification();
  engine::services::CrossPlatformNotification CreateNotification(
      std::int64_t _fireAfterSec, engine::services::NotificationRepeatInterval _repeatInterval);
  std::string ScheduleLocalNotification(const engine::services::CrossPlatformNotification& _notification);
  void UpdateTitleValue();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  void DidLaunchWithLocalNotification(const engine::services::CrossPlatformNotification& notification);
  void DidLaunchWithRemoteNotification(const engine::services::CrossPlatformNotification& notification);
  void DidReceiveLocalNotification(const engine::services::CrossPlatformNotification& notification);
  void DidReceiveRemoteNotification(const engine::services::CrossPlatformNotification& notification);
  void DidFinishRegisterForRemoteNotification(const std::string& deviceToken, const std::string& error);
};

}  // namespace VeltoInteractive::DaviRozIda
