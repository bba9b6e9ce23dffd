#pragma once
// A recording stand-in for the device's services (tests): it keeps every
// dialog, share sheet, review request and notification; tests answer a dialog
// with Press.
#include <string>
#include <vector>

#include "engine/services/NativeServices.h"

namespace engine::services {

class FakeNativeServices : public NativeServices {
 public:
  struct Alert {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    AlertCompletion completion;
  };
  struct Share {
    ShareSheet sheet;
    std::function<void(ShareResult)> completion;
  };
  std::vector<Alert> alerts;
  std::vector<Share> shares;
  int reviewRequests = 0;
  NotificationType registeredTypes = NotificationType::None;
  std::vector<ScheduledNotification> scheduled;
  int cancelled = 0;  // calls of CancelAllLocalNotifications
  int cleared = 0;    // calls of ClearNotifications
  std::vector<LeaderboardMetadata> leaderboards;

  void ShowAlertDialog(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                       AlertCompletion completion) override {
    alerts.push_back({title, message, buttons, std::move(completion)});
  }
  // Answers the latest dialog as if `button` had been pressed.
  void Press(const std::string& button) {
    Alert alert = alerts.back();
    if (alert.completion) alert.completion(button);
  }
  void ShowShareSheet(const ShareSheet& sheet, std::function<void(ShareResult)> completion) override {
    shares.push_back({sheet, std::move(completion)});
  }
  void AskForReviewNow() override { ++reviewRequests; }
  void RegisterNotificationTypes(NotificationType types) override { registeredTypes = types; }
  std::string ScheduleLocalNotification(const CrossPlatformNotification& notification) override {
    std::string id = "fake-" + std::to_string(++lastId);
    scheduled.push_back({id, notification});
    return id;
  }
  void CancelAllLocalNotifications() override {
    ++cancelled;
    scheduled.clear();
  }
  void ClearNotifications() override { ++cleared; }
  std::vector<ScheduledNotification> GetScheduledLocalNotifications() const override { return scheduled; }
  std::vector<LeaderboardMetadata> LeaderboardMetadataCollection() const override { return leaderboards; }

 private:
  int lastId = 0;
};

}  // namespace engine::services
