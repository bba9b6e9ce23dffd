#pragma once
// The device's services on the desktop. Alerts, the share sheet and the
// review prompt are modal panels drawn in the game over everything else
// (DesktopDialog), shown one at a time in the order they were asked for. Local notifications are kept in
// "LocalNotifications.json" in the persistent data folder, so a later launch
// sees what was scheduled; each frame (at most once a second of real time) the
// ones whose fire date has passed are delivered: raised, logged and shown by
// the desktop's notifier. One that came due while the game was closed is the
// launch notification of the next start. The leaderboards come from the
// game-services settings resource.
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Json.h"
#include "engine/services/NativeServices.h"
#include "engine/storage/Files.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"

namespace engine::services {

// The game-services settings: the leaderboards the game knows, in order.
struct GameServicesSettings {
  static constexpr const char* ResourcePath = "Services/GameServicesSettings";
  std::vector<LeaderboardMetadata> Leaderboards;
  void Fields(FieldVisitor& v) { v("Leaderboards", Leaderboards); }
};

// The panel of one dialog: a title, a message, an optional link line and a
// row of buttons, each named by its label, copied from a template button.
class DesktopDialog : public Behaviour {
 public:
  SR_COMPONENT_BODY();
  Ref<Text> title;
  Ref<Text> message;
  Ref<Text> link;                // hidden when the dialog has no link
  Ref<RectTransform> buttonRow;  // the buttons are spread across it
  Ref<GameObject> buttonTemplate;

  void Fields(FieldVisitor& v) override;
  void Fill(const std::string& titleText, const std::string& messageText, const std::string& linkText,
            const std::vector<std::string>& labels);
};

// Shows a delivered notification on the desktop (title, body).
using DesktopNotifier = std::function<void(const std::string& title, const std::string& body)>;

// Starts `notify-send -- title body` (no shell) when notify-send is in a
// folder of PATH; returns the child's id, or 0 when none was started.
pid_t NotifySend(const std::string& title, const std::string& body);

class DesktopNativeServices : public NativeServices {
 public:
  static constexpr const char* ScheduleFile = "LocalNotifications.json";
  // The panel every dialog is drawn in.
  static constexpr const char* DialogLayout = "Resources/Services/AlertDialog";

  // Reads the schedule; a notification already due becomes the launch one.
  // Delivered notifications are shown by `notifier` (none: NotifySend).
  explicit DesktopNativeServices(DesktopNotifier notifier = {});
  ~DesktopNativeServices() override;

  void ShowAlertDialog(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                       AlertCompletion completion = {}) override;
  void ShowShareSheet(const ShareSheet& sheet, std::function<void(ShareResult)> completion) override;
  void AskForReviewNow() override;

  void RegisterNotificationTypes(NotificationType types) override { registeredTypes_ = types; }
  std::string ScheduleLocalNotification(const CrossPlatformNotification& notification) override;
  void CancelAllLocalNotifications() override;
  void ClearNotifications() override;
  std::vector<ScheduledNotification> GetScheduledLocalNotifications() const override { return scheduled_; }
  std::vector<LeaderboardMetadata> LeaderboardMetadataCollection() const override;
  void DispatchEvents() override;

  NotificationType registeredTypes() const { return registeredTypes_; }
  // Delivered and not yet cleared, oldest first.
  const std::vector<ScheduledNotification>& delivered() const { return delivered_; }
  // The dialogs shown or waiting to be.
  std::size_t queuedDialogs() const { return dialogs_.size(); }

  // A button of the shown dialog was pressed: it closes, its requester gets
  // the label and the next dialog opens.
  void Answer(const DesktopDialog* dialog, const std::string& label);

 private:
  struct Dialog {
    std::string title, message, link;
    std::vector<std::string> buttons;
    std::function<void(const std::string&)> answer;
  };
  void Queue(Dialog dialog);
  void ShowNext();
  // Takes what is due at `now` off the schedule (repeating ones move on) and
  // keeps it as delivered.
  std::vector<CrossPlatformNotification> TakeDue(std::chrono::system_clock::time_point now);
  void Deliver(const CrossPlatformNotification& notification);
  void Load();
  // Writes the schedule on the file writer, as a system keeps its own store
  // without holding the game up; a failure is reported on the next dispatch.
  void Save() const;
  void ReportSave();

  DesktopNotifier notifier_;
  std::filesystem::path file_;
  std::deque<Dialog> dialogs_;
  Ref<DesktopDialog> shown_;
  NotificationType registeredTypes_ = NotificationType::None;
  std::vector<ScheduledNotification> scheduled_, delivered_;
  long long lastId_ = 0;
  std::optional<CrossPlatformNotification> launch_;  // raised with the first frame
  double lastCheck_ = -1e9;
  std::vector<pid_t> children_;
  mutable std::shared_ptr<const Files::BackgroundWrite> save_;  // the latest
};

}  // namespace engine::services
