#pragma once
// The device's own services that the kit's screens use: alert dialogs, the
// share sheet, the store's review prompt, local notifications with their
// events, and the configured leaderboards. Replies and events arrive on the
// main thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Json.h"
#include "engine/core/Math.h"

namespace engine::services {

// Which kinds of notification the game may post (flags).
enum class NotificationType : std::uint32_t { None = 0, Badge = 1, Sound = 2, Alert = 4 };
constexpr NotificationType operator|(NotificationType a, NotificationType b) {
  return static_cast<NotificationType>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

enum class NotificationRepeatInterval { None, Minute, Hour, Day, Week, Month, Year };

// A local notification as the game describes it; each platform uses its part.
struct CrossPlatformNotification {
  struct iOSSpecificProperties {
    bool HasAction = false;
    std::string AlertAction;
  };
  struct AndroidSpecificProperties {
    std::string ContentTitle;
    std::string TickerText;
    std::string LargeIcon;
  };
  std::string AlertBody;
  std::chrono::system_clock::time_point FireDate;
  NotificationRepeatInterval RepeatInterval = NotificationRepeatInterval::None;
  std::string SoundName;
  std::map<std::string, std::string> UserInfo;
  iOSSpecificProperties iOSProperties;
  AndroidSpecificProperties AndroidProperties;
};

// A scheduled notification and the identifier it was given.
struct ScheduledNotification {
  std::string Identifier;
  CrossPlatformNotification Notification;
};

enum class ShareResult { Closed = 0, Shared = 1 };

struct ShareSheet {
  std::string Text;
  std::string URL;
  Vector2 AnchorPosition;  // where a popover points (screen pixels), on devices that use one
};

enum class LeaderboardTimeScope { Today, Week, AllTime };

struct LeaderboardMetadata {
  std::string GlobalID;
  std::string iOSID;
  std::string AndroidID;
  void Fields(FieldVisitor& v) {
    v("GlobalID", GlobalID);
    v("iOSID", iOSID);
    v("AndroidID", AndroidID);
  }
};

// A leaderboard opened on the game service.
struct Leaderboard {
  std::string GlobalID;
  LeaderboardTimeScope TimeScope = LeaderboardTimeScope::AllTime;
  int MaxResults = 0;
};

class NativeServices {
 public:
  using Interface = NativeServices;
  using AlertCompletion = std::function<void(const std::string& pressedButton)>;
  virtual ~NativeServices() = default;

  // A modal alert; the completion (optional) receives the label pressed.
  virtual void ShowAlertDialog(const std::string& title, const std::string& message,
                               const std::vector<std::string>& buttons, AlertCompletion completion = {}) = 0;
  virtual void ShowShareSheet(const ShareSheet& sheet, std::function<void(ShareResult)> completion) = 0;
  // Asks the store to show its review prompt now.
  virtual void AskForReviewNow() = 0;

  virtual void RegisterNotificationTypes(NotificationType types) = 0;
  // Returns the identifier the notification was scheduled under.
  virtual std::string ScheduleLocalNotification(const CrossPlatformNotification& notification) = 0;
  virtual void CancelAllLocalNotifications() = 0;
  // Removes the notifications already delivered.
  virtual void ClearNotifications() = 0;
  virtual std::vector<ScheduledNotification> GetScheduledLocalNotifications() const = 0;

  // The leaderboards configured in the game-services settings, in their order.
  virtual std::vector<LeaderboardMetadata> LeaderboardMetadataCollection() const = 0;

  // Called by the engine at the start of each frame.
  virtual void DispatchEvents() {}

  // The player pressed the rate button of the review prompt.
  Event<> RateButtonPressed;
  Event<const CrossPlatformNotification&> DidLaunchWithLocalNotification;
  Event<const CrossPlatformNotification&> DidLaunchWithRemoteNotification;
  Event<const CrossPlatformNotification&> DidReceiveLocalNotification;
  Event<const CrossPlatformNotification&> DidReceiveRemoteNotification;
  // (device token, error text; empty when none)
  Event<const std::string&, const std::string&> DidFinishRegisterForRemoteNotification;
};

}  // namespace engine::services
