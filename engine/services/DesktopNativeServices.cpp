/*
 * Runs dialogs and local notifications for a desktop game from two in-memory stores, a dialog
 * queue and a notification schedule. Each dialog request goes into the queue, whose front stays
 * there while its panel is open; a button press goes through Answer, which removes it, runs its
 * callback and opens the next. The constructor reads the schedule from disk and takes what is
 * already due, and DispatchEvents, called each frame, later takes and delivers the rest. Changes
 * to the schedule are written back through Save, and the outcome of the write is picked up by a
 * later dispatch.
 */
#include "engine/services/DesktopNativeServices.h"

#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdlib>
#include <string_view>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/core/Resources.h"
#include "engine/core/Time.h"
#include "engine/services/Services.h"
#include "engine/storage/DataFolder.h"
#include "engine/storage/Files.h"
#include "engine/ui/Selectable.h"

// Handed to posix_spawn so that the notifier inherits the game's environment.
extern char** environ;

namespace engine::services {

template <>
std::unique_ptr<NativeServices> MakeDesktop<NativeServices>() {
  return std::make_unique<DesktopNativeServices>();
}

namespace {

using Clock = std::chrono::system_clock;

constexpr double kCheckEvery = 1.0;  // seconds of real time between looks at the schedule
constexpr float kButtonGap = 40;     // canvas units between the buttons of a row
constexpr const char* kNotifier = "notify-send";
constexpr std::size_t kLinkLineLength = 46;  // characters of a link line that fit the dialog's card

// ----------------------------------------------------------------- schedule file

constexpr std::array<std::string_view, 7> kIntervalNames = {"None", "Minute", "Hour", "Day", "Week", "Month", "Year"};

// The enum value is the index into kIntervalNames, so the table must keep the enum's order: Day is
// 3 and gives "Day". A new enumerator needs a name at the same position.
std::string_view IntervalName(NotificationRepeatInterval interval) {
  return kIntervalNames[static_cast<std::size_t>(interval)];
}

// The reverse lookup by position; a name that is not in the table becomes None, so the
// notification fires once.
NotificationRepeatInterval IntervalNamed(std::string_view name) {
  auto it = std::find(kIntervalNames.begin(), kIntervalNames.end(), name);
  return it == kIntervalNames.end() ? NotificationRepeatInterval::None
                                    : static_cast<NotificationRepeatInterval>(it - kIntervalNames.begin());
}

// The next time a repeating notification fires after `at`.
Clock::time_point After(Clock::time_point at, NotificationRepeatInterval interval) {
  using namespace std::chrono;
  // None leaves the time unchanged. TakeDue must not ask for it, because its catch-up loop would
  // then never pass the current time.
  switch (interval) {
    case NotificationRepeatInterval::None: break;
    case NotificationRepeatInterval::Minute: return at + minutes(1);
    case NotificationRepeatInterval::Hour: return at + hours(1);
    case NotificationRepeatInterval::Day: return at + days(1);
    case NotificationRepeatInterval::Week: return at + weeks(1);
    case NotificationRepeatInterval::Month:
    case NotificationRepeatInterval::Year: {
      // Months and years differ in length, so the date is advanced on the calendar and the time of
      // day is put back afterwards. 31 January 18:30 plus a month is first 31 February, which is
      // not a valid date, and so becomes 28 February (29 in a leap year) at 18:30.
      const auto day = floor<days>(at);
      year_month_day date{day};
      date = interval == NotificationRepeatInterval::Month ? date + months(1) : date + years(1);
      if (!date.ok()) date = date.year() / date.month() / last;  // the 31st moves to the month's last day
      return sys_days(date) + (at - day);
    }
  }
  return at;
}

// Whole milliseconds since the epoch; anything finer is cut off, so a date read back can differ
// from the scheduled one by less than a millisecond.
long long UnixMillis(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

Clock::time_point FromUnixMillis(long long ms) {
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(ms)));
}

// The keys and the interval names are the file's format and must match what FromJson reads, or
// saved schedules lose those values.
Json ToJson(const ScheduledNotification& s) {
  const CrossPlatformNotification& n = s.Notification;
  Json userInfo = Json::object();
  for (const auto& [key, value] : n.UserInfo) userInfo[key] = value;
  return {{"Identifier", s.Identifier},
          {"AlertBody", n.AlertBody},
          {"FireDateUnixMs", UnixMillis(n.FireDate)},
          {"RepeatInterval", IntervalName(n.RepeatInterval)},
          {"SoundName", n.SoundName},
          {"UserInfo", std::move(userInfo)},
          {"iOS", {{"HasAction", n.iOSProperties.HasAction}, {"AlertAction", n.iOSProperties.AlertAction}}},
          {"Android",
           {{"ContentTitle", n.AndroidProperties.ContentTitle},
            {"TickerText", n.AndroidProperties.TickerText},
            {"LargeIcon", n.AndroidProperties.LargeIcon}}}};
}

// Throws Json::exception on entries of the wrong shape.
ScheduledNotification FromJson(const Json& j) {
  ScheduledNotification s;
  CrossPlatformNotification& n = s.Notification;
  // The identifier and the fire date are required: at() throws when they are missing. The other
  // fields fall back to defaults, but a value of the wrong type still throws, which Load catches.
  s.Identifier = j.at("Identifier").get<std::string>();
  n.AlertBody = j.value("AlertBody", "");
  n.FireDate = FromUnixMillis(j.at("FireDateUnixMs").get<long long>());
  n.RepeatInterval = IntervalNamed(j.value("RepeatInterval", "None"));
  n.SoundName = j.value("SoundName", "");
  // Kept in a named variable because items() refers to the object it is called on; a temporary
  // would be gone before the loop runs.
  const Json userInfo = j.value("UserInfo", Json::object());
  for (const auto& [key, value] : userInfo.items()) n.UserInfo[key] = value.get<std::string>();
  const Json ios = j.value("iOS", Json::object());
  n.iOSProperties = {ios.value("HasAction", false), ios.value("AlertAction", "")};
  const Json android = j.value("Android", Json::object());
  n.AndroidProperties = {android.value("ContentTitle", ""), android.value("TickerText", ""),
                         android.value("LargeIcon", "")};
  return s;
}

// ----------------------------------------------------------------- the desktop's notifier

// The program's file in a folder of PATH; empty when there is none. Empty
// entries (the working folder) are not searched.
std::string FindOnPath(std::string_view program) {
  // An unset PATH is treated as an empty one, so nothing is found.
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  while (!dirs.empty()) {
    // With "/usr/bin:/bin" the first colon is at 8: the folder is the first 8 characters and 9 are
    // removed. For the last folder find gives npos, and both min calls clamp to the size so that
    // nothing past the end is taken.
    const std::size_t end = std::min(dirs.find(':'), dirs.size());
    const std::string_view dir = dirs.substr(0, end);
    dirs.remove_prefix(std::min(end + 1, dirs.size()));
    if (dir.empty()) continue;
    std::string file = std::string(dir) + "/" + std::string(program);
    if (::access(file.c_str(), X_OK) == 0) return file;
  }
  return {};
}

// Null when the registered service is another implementation, such as a recording one in tests;
// button presses are then ignored.
DesktopNativeServices* Desktop() { return dynamic_cast<DesktopNativeServices*>(&Get<NativeServices>()); }

// A link has no spaces to wrap at: it is broken after its separators (or
// anywhere, for a long run without one) into lines of at most `length`.
std::string BreakLink(std::string_view link, std::size_t length) {
  std::string out;
  std::size_t lineStart = 0, breakAt = std::string::npos;
  for (char c : link) {
    out += c;
    if (std::string_view("/?&=.-_").find(c) != std::string_view::npos) breakAt = out.size();
    if (out.size() - lineStart > length) {
      // Breaks after the last separator of the line if there is one, otherwise just before the
      // character that overflowed. With a length of 5, "ab/cdefg" overflows at "e" and becomes
      // "ab/" and "cdefg", while "abcdef" becomes "abcde" and "f".
      const std::size_t at = breakAt != std::string::npos && breakAt > lineStart ? breakAt : out.size() - 1;
      out.insert(at, "\n");
      // The new line starts after the inserted break, and the characters already carried over to
      // it count towards its length.
      lineStart = at + 1;
      breakAt = std::string::npos;
    }
  }
  return out;
}

// Does nothing when SDL's video subsystem is not running, since the clipboard belongs to it.
void CopyToClipboard(const std::string& text) {
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText(text.c_str()) != 0)
    Debug::LogWarning(std::string("Share (desktop): the clipboard refused the text: ") + SDL_GetError());
}

}  // namespace

pid_t NotifySend(const std::string& title, const std::string& body) {
  const std::string file = FindOnPath(kNotifier);
  if (file.empty()) return 0;
  // The texts come from the game and its server: each is one argument of its
  // own, after "--" so that none is read as an option.
  std::string program = kNotifier, separator = "--", titleArg = title, bodyArg = body;
  // The pointers lead into the local strings above, which must outlive the spawn call; the list
  // ends with a null pointer as exec requires.
  char* argv[] = {program.data(), separator.data(), titleArg.data(), bodyArg.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's output is discarded so that it does not mix with the game's own.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int error = posix_spawn(&child, file.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so the message is made from that value and not
  // from errno.
  if (error != 0) {
    Debug::LogWarning(std::string("Notification (desktop): cannot run notify-send: ") + std::strerror(error));
    return 0;
  }
  // The caller now has to reap this child, or it stays a zombie after it exits; Deliver records it
  // for that.
  return child;
}

// ----------------------------------------------------------------- the dialog panel

SR_COMPONENT(DesktopDialog);

void DesktopDialog::Fields(FieldVisitor& v) {
  v("title", title);
  v("message", message);
  v("link", link);
  v("buttonRow", buttonRow);
  v("buttonTemplate", buttonTemplate);
}

// Meant for a fresh copy of the layout: buttons are added and earlier ones are not removed, so a
// second call would add a second set.
void DesktopDialog::Fill(const std::string& titleText, const std::string& messageText, const std::string& linkText,
                         const std::vector<std::string>& labels) {
  if (title) title->text = titleText;
  if (message) message->text = messageText;
  if (link) {
    link->text = BreakLink(linkText, kLinkLineLength);
    link->gameObject()->SetActive(!linkText.empty());
  }
  GameObject* prototype = buttonTemplate.get();
  RectTransform* row = buttonRow.get();
  if (!prototype || !row) {
    Debug::LogError("DesktopDialog: the layout has no button row or template");
    return;
  }
  // Equal buttons side by side, centred, as wide as the template allows.
  const float count = static_cast<float>(labels.size());
  const float rowWidth = row->canvasRect().width;
  const auto* shape = prototype->GetComponent<RectTransform>();
  // A row 600 wide with two labels and a 400 wide template gives min(400, (600 - 40) / 2) = 280
  // per button and a total of 600. The positions are then -300 + 140 = -160 and -160 + 320 = 160,
  // symmetrical about zero. The max avoids a division by zero when there are no labels.
  const float width =
      std::min(shape ? shape->sizeDelta.x : rowWidth, (rowWidth - kButtonGap * (count - 1)) / std::max(count, 1.0f));
  const float total = count * width + (count - 1) * kButtonGap;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    GameObject* button = Instantiate(prototype, row->transform());
    button->SetName(labels[i]);
    if (auto* rt = button->GetComponent<RectTransform>()) {
      rt->sizeDelta.x = width;
      rt->anchoredPosition.x = -total / 2 + width / 2 + static_cast<float>(i) * (width + kButtonGap);
    }
    if (auto* label = button->GetComponentInChildren<Text>(true)) label->text = labels[i];
    // The label is captured by value because the list belongs to the caller and is gone by the
    // time of the press. The panel's own pointer lets Answer tell which dialog was pressed.
    if (auto* press = button->GetComponent<Button>())
      press->onClick.AddListener([this, label = labels[i]] {
        if (DesktopNativeServices* services = Desktop()) services->Answer(this, label);
      });
    // Activated last, once the copy is named, placed and wired, so the template itself can stay
    // inactive in the layout.
    button->SetActive(true);
  }
}

// ----------------------------------------------------------------- the service

DesktopNativeServices::DesktopNativeServices(DesktopNotifier notifier)
    : notifier_(std::move(notifier)), file_(Application::persistentDataPath() / ScheduleFile) {
  Load();
  // What came due while the game was closed: the player opened the game
  // from the first of them.
  std::vector<CrossPlatformNotification> due = TakeDue(Clock::now());
  // Only one notification can be the launch one; TakeDue keeps schedule order, so this is the one
  // scheduled first. It is held until the first dispatch because nobody can listen to the events
  // during construction.
  if (!due.empty()) launch_ = due.front();
}

DesktopNativeServices::~DesktopNativeServices() {
  // WNOHANG collects children that have exited without making the shutdown wait for one still
  // running.
  for (pid_t child : children_) ::waitpid(child, nullptr, WNOHANG);
}

void DesktopNativeServices::ShowAlertDialog(const std::string& title, const std::string& message,
                                            const std::vector<std::string>& buttons, AlertCompletion completion) {
  // A dialog without buttons could never be closed: it gets an "Ok".
  Queue({title, message, "", buttons.empty() ? std::vector<std::string>{"Ok"} : buttons,
         std::move(completion)});
}

void DesktopNativeServices::ShowShareSheet(const ShareSheet& sheet, std::function<void(ShareResult)> completion) {
  std::string shared = sheet.Text;
  // A space joins the two parts only when there is a text: "Hi" and a link give "Hi", a space and
  // the link, while a link alone gets no leading space.
  if (!sheet.URL.empty()) shared += (shared.empty() ? "" : " ") + sheet.URL;
  Queue({"Share", sheet.Text, sheet.URL, {"Copy", "Close"},
         [completion = std::move(completion), shared](const std::string& label) {
           const bool copied = label == "Copy";
           if (copied) CopyToClipboard(shared);
           if (completion) completion(copied ? ShareResult::Shared : ShareResult::Closed);
         }});
}

void DesktopNativeServices::AskForReviewNow() {
  Queue({"Enjoying the game?",
         "Rate " + Application::productName() + " in the store and tell us what you think!", "", {"Rate", "Later"},
         [this](const std::string& label) {
           if (label == "Rate") RateButtonPressed.Invoke();
         }});
}

void DesktopNativeServices::Queue(Dialog dialog) {
  dialogs_.push_back(std::move(dialog));
  ShowNext();
}

// The shown dialog stays at the front of the queue until it is answered, which is why Answer can
// take the front entry as the one pressed.
void DesktopNativeServices::ShowNext() {
  while (!shown_ && !dialogs_.empty()) {
    const Dialog& next = dialogs_.front();
    GameObject* layout = LoadPrefab(DialogLayout);
    DesktopDialog* view = layout ? layout->GetComponent<DesktopDialog>() : nullptr;
    if (!view) {
      Debug::LogError(std::string("The dialog layout is missing: ") + DialogLayout);
      // Dropped so that the loop moves on instead of trying the same entry forever.
      dialogs_.pop_front();
      continue;
    }
    GameObject* copy = Instantiate(layout);
    // Keeps the panel through a scene change; otherwise it would vanish unanswered.
    DontDestroyOnLoad(copy);
    view = copy->GetComponent<DesktopDialog>();
    view->Fill(next.title, next.message, next.link, next.buttons);
    shown_ = view;
  }
}

void DesktopNativeServices::Answer(const DesktopDialog* dialog, const std::string& label) {
  // Ignores a press that comes from any panel but the current one, such as a second click on a
  // dialog already answered.
  if (!shown_ || shown_.get() != dialog || dialogs_.empty()) return;
  // The entry is taken out and shown_ cleared before the callback runs, because the callback may
  // request another dialog and so re-enter Queue and ShowNext. The final ShowNext then finds a
  // panel open and does nothing.
  Dialog answered = std::move(dialogs_.front());
  dialogs_.pop_front();
  GameObject* panel = shown_->gameObject();
  panel->SetActive(false);
  Destroy(panel);
  shown_ = {};
  if (answered.answer) answered.answer(label);
  ShowNext();
}

std::string DesktopNativeServices::ScheduleLocalNotification(const CrossPlatformNotification& notification) {
  // The counter is saved with the schedule, so numbering goes on across launches: after "local-4"
  // comes "local-5", even if the earlier ones were cancelled.
  ScheduledNotification scheduled{"local-" + std::to_string(++lastId_), notification};
  scheduled_.push_back(scheduled);
  Save();
  return scheduled.Identifier;
}

void DesktopNativeServices::CancelAllLocalNotifications() {
  // Notifications already delivered stay listed; ClearNotifications is the counterpart that
  // empties that list and keeps the schedule.
  scheduled_.clear();
  Save();
}

void DesktopNativeServices::ClearNotifications() {
  delivered_.clear();
  Save();
}

std::vector<LeaderboardMetadata> DesktopNativeServices::LeaderboardMetadataCollection() const {
  return Resources::SettingsAsset<GameServicesSettings>(GameServicesSettings::ResourcePath).Leaderboards;
}

std::vector<CrossPlatformNotification> DesktopNativeServices::TakeDue(Clock::time_point now) {
  std::vector<CrossPlatformNotification> due;
  // The predicate does the work as it goes: returning true removes a one-time notification, false
  // keeps one that is not due or that repeats.
  std::erase_if(scheduled_, [&](ScheduledNotification& s) {
    CrossPlatformNotification& n = s.Notification;
    if (n.FireDate > now) return false;
    // Copied before the fire date moves on, so listeners see the date that came due.
    due.push_back(n);
    // One entry per notification in the delivered list, the latest delivery.
    std::erase_if(delivered_, [&](const ScheduledNotification& d) { return d.Identifier == s.Identifier; });
    delivered_.push_back(s);
    // A repeating notification is delivered once however many times it was missed. One due each
    // minute from 12:00 and checked at 12:03:30 is taken once and next set to 12:04.
    if (n.RepeatInterval == NotificationRepeatInterval::None) return true;
    while (n.FireDate <= now) n.FireDate = After(n.FireDate, n.RepeatInterval);
    return false;
  });
  if (!due.empty()) Save();
  return due;
}

void DesktopNativeServices::Deliver(const CrossPlatformNotification& n) {
  const std::string& title =
      n.AndroidProperties.ContentTitle.empty() ? Application::productName() : n.AndroidProperties.ContentTitle;
  Debug::Log("Notification (desktop): " + title + ": " + n.AlertBody);
  // A notifier given to the constructor replaces notify-send entirely. A result of 0 is not
  // stored, since waitpid would read it as any child in the process group.
  if (notifier_) {
    notifier_(title, n.AlertBody);
  } else if (pid_t child = NotifySend(title, n.AlertBody)) {
    children_.push_back(child);
  }
  // Raised whether or not a desktop message could be shown.
  DidReceiveLocalNotification.Invoke(n);
}

void DesktopNativeServices::ReportSave() {
  // Leaves an unfinished write for a later frame. A finished one is let go below, so a failure is
  // logged once.
  if (!save_ || !save_->isDone()) return;
  if (!save_->succeeded())
    Debug::LogError("Notification (desktop): cannot write " + file_.string() + ": " + save_->error());
  save_.reset();
}

void DesktopNativeServices::DispatchEvents() {
  ReportSave();
  if (launch_) {
    // Moved out and cleared before the event is raised, so it is raised only once.
    const CrossPlatformNotification launch = std::move(*launch_);
    launch_.reset();
    Debug::Log("Notification (desktop): the game was opened from \"" + launch.AlertBody + "\"");
    DidLaunchWithLocalNotification.Invoke(launch);
  }
  // Unscaled time keeps the checks going while the game's time is slowed or paused.
  const double now = Time::unscaledTimeAsDouble();
  // lastCheck_ starts far in the past, so the first dispatch checks at once.
  if (now - lastCheck_ < kCheckEvery) return;
  lastCheck_ = now;
  // waitpid gives 0 while a child still runs, which keeps it in the list; an exited child or an
  // error removes it.
  std::erase_if(children_, [](pid_t child) { return ::waitpid(child, nullptr, WNOHANG) != 0; });
  // TakeDue has finished with the schedule and returned its own list, so a listener may schedule
  // or cancel notifications during delivery.
  for (const CrossPlatformNotification& n : TakeDue(Clock::now())) Deliver(n);
}

void DesktopNativeServices::Load() {
  const std::optional<std::string> text = Files::ReadAll(file_);
  // No readable file, as on a first launch, means an empty schedule.
  if (!text) return;
  try {
    const Json j = Json::parse(*text);
    lastId_ = j.value("LastId", 0LL);
    const Json scheduled = j.value("Scheduled", Json::array()), delivered = j.value("Delivered", Json::array());
    for (const Json& s : scheduled) scheduled_.push_back(FromJson(s));
    for (const Json& s : delivered) delivered_.push_back(FromJson(s));
  } catch (const Json::exception& e) {
    Debug::LogError("Notification (desktop): " + file_.string() + " cannot be read, starting empty: " + e.what());
    // Entries read before the bad one are already in the lists, so both are emptied rather than
    // left half loaded.
    scheduled_.clear();
    delivered_.clear();
  }
}

void DesktopNativeServices::Save() const {
  if (!DataFolder::Writable()) return;  // the schedule lives for this run only
  Json scheduled = Json::array(), delivered = Json::array();
  for (const auto& s : scheduled_) scheduled.push_back(ToJson(s));
  for (const auto& s : delivered_) delivered.push_back(ToJson(s));
  const Json j = {{"LastId", lastId_}, {"Scheduled", std::move(scheduled)}, {"Delivered", std::move(delivered)}};
  // The text is complete before the call, so later changes to the lists do not affect the write.
  // Invalid UTF-8 in a notification is replaced instead of making dump throw.
  save_ = Files::ReplaceInBackground(file_, j.dump(4, ' ', false, Json::error_handler_t::replace) + "\n");
}

}  // namespace engine::services
