/*
 * Keeps a single repeating local reminder scheduled, with its text picked at random from Messages.
 * On Start it cancels what earlier runs left behind, registers the notification types and
 * schedules anew, each step relying on the one before. ScheduleNotification turns TimeValue into a
 * delay, CreateNotification builds the platform-neutral record and ScheduleLocalNotification
 * passes it to the native services. The event handlers, connected while the component is enabled,
 * only write to the log.
 */
#include "kit/DAZ_NotificationManager.h"

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/PersistentInstance.h"
#include "engine/core/Random.h"
#include "engine/core/Runtime.h"
#include "engine/services/Services.h"

namespace VeltoInteractive::DaviRozIda {
namespace {
using engine::services::CrossPlatformNotification;
using engine::services::NativeServices;
using engine::services::NotificationRepeatInterval;
using engine::services::NotificationType;

NativeServices& Native() { return engine::services::Get<NativeServices>(); }
}  // namespace

SR_COMPONENT(DAZ_NotificationManager);

DAZ_NotificationManager* DAZ_NotificationManager::Instance() {
  return engine::PersistentInstance<DAZ_NotificationManager>::Get();
}

void DAZ_NotificationManager::Awake() {
  if (!engine::PersistentInstance<DAZ_NotificationManager>::Claim(this)) return;
}

// Each Add here has its matching Remove in OnDisable. Keep the two lists in step, or a handler
// stays registered for a disabled component or is added twice when it is enabled again.
void DAZ_NotificationManager::OnEnable() {
  NativeServices& native = Native();
  native.DidLaunchWithLocalNotification.Add(this, &DAZ_NotificationManager::DidLaunchWithLocalNotification);
  native.DidLaunchWithRemoteNotification.Add(this, &DAZ_NotificationManager::DidLaunchWithRemoteNotification);
  native.DidReceiveLocalNotification.Add(this, &DAZ_NotificationManager::DidReceiveLocalNotification);
  native.DidReceiveRemoteNotification.Add(this, &DAZ_NotificationManager::DidReceiveRemoteNotification);
  native.DidFinishRegisterForRemoteNotification.Add(this,
                                                    &DAZ_NotificationManager::DidFinishRegisterForRemoteNotification);
}

void DAZ_NotificationManager::OnDisable() {
  NativeServices& native = Native();
  native.DidLaunchWithLocalNotification.Remove(this, &DAZ_NotificationManager::DidLaunchWithLocalNotification);
  native.DidLaunchWithRemoteNotification.Remove(this, &DAZ_NotificationManager::DidLaunchWithRemoteNotification);
  native.DidReceiveLocalNotification.Remove(this, &DAZ_NotificationManager::DidReceiveLocalNotification);
  native.DidReceiveRemoteNotification.Remove(this, &DAZ_NotificationManager::DidReceiveRemoteNotification);
  native.DidFinishRegisterForRemoteNotification.Remove(
      this, &DAZ_NotificationManager::DidFinishRegisterForRemoteNotification);
}

void DAZ_NotificationManager::Start() {
  // Has to come before scheduling: it clears reminders from earlier launches, which would
  // otherwise accumulate, and run later it would cancel the new one too.
  CancelAllLocalNotifications();
  // Overrides whatever Interval the scene document supplied, so the reminder repeats hourly after
  // its first firing.
  Interval = NotificationRepeatInterval::Hour;
  InitNotificationManager();
}

void DAZ_NotificationManager::CancelAllLocalNotifications() {
  Native().CancelAllLocalNotifications();
  Native().ClearNotifications();
}

void DAZ_NotificationManager::InitNotificationManager() {
  // The three kinds are combined as bit flags and registered before anything is scheduled.
  Native().RegisterNotificationTypes(NotificationType::Alert | NotificationType::Sound | NotificationType::Badge);
  ScheduleNotification();
}

void DAZ_NotificationManager::ScheduleNotification() {
  // Stops here so that no reminder with an empty body is scheduled.
  if (Messages.empty()) {
    engine::Debug::LogError("DAZ_NotificationManager: no messages, no notification scheduled");
    return;
  }
  // Hours to seconds in 32-bit arithmetic (wrapping as the device's runtime
  // does), then widened.
  const auto seconds = static_cast<std::int32_t>(static_cast<std::uint32_t>(TimeValue) * 3600u);
  // A TimeValue of 24 gives 86400 seconds. The largest value that fits is 596523 (2147482800
  // seconds); 596524 wraps to a negative number, which puts the first firing in the past.
  // Multiplying as unsigned keeps that wrap defined, where signed overflow would not be.
  ScheduleLocalNotification(CreateNotification(static_cast<std::int64_t>(seconds), Interval));
}

CrossPlatformNotification DAZ_NotificationManager::CreateNotification(std::int64_t _fireAfterSec,
                                                                      NotificationRepeatInterval _repeatInterval) {
  // Relies on the upper bound being excluded: with three messages the call is Range(0, 3) and the
  // valid indexes are 0 to 2.
  const int i = engine::Random::Range(0, static_cast<int>(Messages.size()));
  // Checked again because this method can be called without going through ScheduleNotification; an
  // empty list then gives an empty text instead of an out-of-range read.
  const std::string message = Messages.empty() ? std::string() : Messages[i];
  CrossPlatformNotification notification;
  notification.UserInfo = {{"data", "custom data"}};
  notification.iOSProperties.HasAction = true;
  notification.iOSProperties.AlertAction = "alert action";
  notification.AndroidProperties.ContentTitle = Title;
  // The same message serves as the Android ticker and as the alert body below, so both show one
  // random pick.
  notification.AndroidProperties.TickerText = message;
  notification.AndroidProperties.LargeIcon = "Icon.png";
  notification.AlertBody = message;
  // The record takes an absolute time, so the delay is added to the current clock reading: 86400
  // means one day from this call.
  notification.FireDate = clock() + std::chrono::seconds(_fireAfterSec);
  notification.RepeatInterval = _repeatInterval;
  notification.SoundName = "Notification.mp3";
  return notification;
}

// Returns the string the native services give back; ScheduleNotification discards it, since
// clean-up cancels everything at once rather than by identifier.
std::string DAZ_NotificationManager::ScheduleLocalNotification(const CrossPlatformNotification& _notification) {
  return Native().ScheduleLocalNotification(_notification);
}

// Title is copied when a notification is created, so a change here reaches only those created
// afterwards.
void DAZ_NotificationManager::UpdateTitleValue() { Title = engine::Application::productName(); }

void DAZ_NotificationManager::DidLaunchWithLocalNotification(const CrossPlatformNotification&) {
  engine::Debug::Log("Application did launch with local notification.");
}

void DAZ_NotificationManager::DidLaunchWithRemoteNotification(const CrossPlatformNotification&) {
  engine::Debug::Log("Application did launch with remote notification.");
}

void DAZ_NotificationManager::DidReceiveLocalNotification(const CrossPlatformNotification&) {
  engine::Debug::Log("Application received local notification.");
}

void DAZ_NotificationManager::DidReceiveRemoteNotification(const CrossPlatformNotification&) {
  engine::Debug::Log("Application received remote notification.");
}

// Logs every outcome with the error text as received; the first argument is ignored.
void DAZ_NotificationManager::DidFinishRegisterForRemoteNotification(const std::string&, const std::string& error) {
  engine::Debug::Log("Request to register for remote notification finished. Error = " + error + ".");
}

void DAZ_NotificationManager::Fields(engine::FieldVisitor& v) {
  v("TimeValue", TimeValue);
  v("Interval", Interval);
  v("Title", Title);
  v("Messages", Messages);
}

}  // namespace VeltoInteractive::DaviRozIda
