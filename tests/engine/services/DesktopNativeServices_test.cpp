// The desktop's native services: dialogs drawn in the game and answered by
// pressing their buttons, the share sheet and the review prompt, the local
// notification schedule kept in the data folder and delivered as it comes
// due, the desktop notifier's command, and the configured leaderboards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/services/DesktopNativeServices.h"
#include "engine/services/Services.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "tests/shared/TestDir.h"

namespace {
using namespace engine;
using namespace engine::services;
using ::testing::ElementsAre;
using Clock = std::chrono::system_clock;

// Each test gets a data folder, a runtime and a freshly installed service of its own, so no queued
// dialog carries over to the next. The tests drive it by hand: ask for a dialog, step a frame,
// look up the one DesktopDialog, press a button by its name.
class DesktopDialogsTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the runtime is already up here. The fixed 1280
  // by 720 screen is what the layout test's 640 and 360 are halves of.
  DesktopDialogsTest() {
    Screen::SetResolution(1280, 720);
    SceneManager::CreateScene("Game");
  }

  // A game screen under the dialogs: a canvas with a button in the middle.
  void AddGameButton() {
    GameObject* canvas = GameObject::Create("GameCanvas");
    canvas->AddComponent<Canvas>()->sortingOrder = 90;
    canvas->AddComponent<RectTransform>();
    GameObject* button = GameObject::Create("PlayButton");
    button->transform()->SetParent(canvas->transform(), false);
    button->AddComponent<RectTransform>()->sizeDelta = {400, 200};
    button->AddComponent<Image>();
    button->AddComponent<Button>();
  }

  // What can be pressed now, in order, without the game's own button, so a test can compare the
  // list with the dialog's buttons alone.
  static std::vector<std::string> Pressable() {
    std::vector<std::string> names = UI::PressableNames();
    std::erase(names, "PlayButton");
    return names;
  }

  // The order of these three matters: the runtime takes the folder's path and the service is
  // installed into the running runtime. They go in reverse, so the folder outlives the runtime
  // that writes to it.
  sr_test::TempFolder folder;
  Runtime runtime{{.dataDir = folder.path(), .assetsDir = SR_TEST_ASSETS_DIR}};
  // The notifier passed in does nothing, so these tests start no desktop command.
  DesktopNativeServices& native = Install<DesktopNativeServices>([](const std::string&, const std::string&) {});
};

// Three alerts are queued before the first frame. One is on screen at a time, and its completion
// gets the label of the pressed button, not an index.
TEST_F(DesktopDialogsTest, AlertsShowOneAtATimeInOrderAndAnswerWithThePressedLabel) {
  std::vector<std::string> answers;
  native.ShowAlertDialog("Purchase", "Buy 100 coins?", {"Purchase", "Cancel"},
                         [&](const std::string& b) { answers.push_back("first " + b); });
  native.ShowAlertDialog("Done", "Thanks!", {"Ok"}, [&](const std::string& b) { answers.push_back("second " + b); });
  native.ShowAlertDialog("No completion", "", {"Ok"});
  // Dialogs have to appear and answer while the game's own time almost stands still.
  Time::SetTimeScale(0.01f);  // the game's pause
  runtime.Step();
  auto* shown = FindObjectOfType<DesktopDialog>();
  // A fatal check, since the lines below read through these pointers.
  ASSERT_TRUE(shown && shown->title && shown->message);
  EXPECT_EQ(shown->title->text, "Purchase");
  EXPECT_EQ(shown->message->text, "Buy 100 coins?");
  EXPECT_EQ(Pressable(), (std::vector<std::string>{"Purchase", "Cancel"}));
  // The dialog on screen still counts until it is answered: one shown and two waiting make 3.
  EXPECT_EQ(native.queuedDialogs(), 3u);

  EXPECT_TRUE(UI::Press("Cancel"));
  // Checked before the next step: the completion runs inside the press itself, not a frame later.
  EXPECT_EQ(answers, std::vector<std::string>{"first Cancel"});
  runtime.Step();
  EXPECT_EQ(Pressable(), std::vector<std::string>{"Ok"});
  EXPECT_EQ(FindObjectOfType<DesktopDialog>()->title->text, "Done");
  EXPECT_TRUE(UI::Press("Ok"));
  // The second and third alerts both have an Ok button, so this press finds the third without a
  // step between. That one has no completion, which must be accepted, and so the answers stay at
  // two.
  EXPECT_TRUE(UI::Press("Ok"));  // the third follows at once
  runtime.Step();
  EXPECT_EQ(answers, (std::vector<std::string>{"first Cancel", "second Ok"}));
  EXPECT_TRUE(Pressable().empty());
  EXPECT_EQ(FindObjectOfType<DesktopDialog>(), nullptr);
  EXPECT_EQ(native.queuedDialogs(), 0u);
}

// The completion of the first alert queues another while the first is still being closed. The
// queue must take a new entry at that moment and put it at the end, giving One, Two, Three.
TEST_F(DesktopDialogsTest, AnAnswerThatAsksAgainQueuesBehindTheWaitingDialogs) {
  std::vector<std::string> titles;
  native.ShowAlertDialog("One", "", {"Ok"}, [&](const std::string&) { native.ShowAlertDialog("Three", "", {"Ok"}); });
  native.ShowAlertDialog("Two", "", {"Ok"});
  for (int i = 0; i < 3; ++i) {
    runtime.Step();
    // The title is copied before the press, since the panel may show the next dialog as soon as
    // this one is answered.
    titles.push_back(FindObjectOfType<DesktopDialog>()->title->text);
    ASSERT_TRUE(UI::Press("Ok"));
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"One", "Two", "Three"}));
}

TEST_F(DesktopDialogsTest, TheShadeCoversTheGameAndTheButtonsSitInACentredRow) {
  AddGameButton();
  runtime.Step();
  // Shows that the game's button can be pressed before the dialog comes, so the refusal below is
  // due to the dialog.
  ASSERT_THAT(UI::PressableNames(), ElementsAre("PlayButton"));
  native.ShowAlertDialog("Revive?", "Watch a video to keep running.", {"Yes", "No", "Later"});
  runtime.Step();
  // The game's canvas sorts at 90, so the dialog has to lie above that for its shade to block this
  // press.
  EXPECT_FALSE(UI::Press("PlayButton"));
  EXPECT_EQ(UI::PressableNames(), (std::vector<std::string>{"Yes", "No", "Later"}));

  std::vector<Rect> rects;
  for (const char* name : {"Yes", "No", "Later"})
    rects.push_back(GameObject::Find(name)->GetComponent<RectTransform>()->screenRect());
  // Starts at 1 because each button is compared with the first for height and width, and with its
  // left neighbour for the gap.
  for (std::size_t i = 1; i < rects.size(); ++i) {
    EXPECT_FLOAT_EQ(rects[i].y, rects[0].y);
    EXPECT_FLOAT_EQ(rects[i].width, rects[0].width);
    EXPECT_GT(rects[i].x, rects[i - 1].x + rects[i - 1].width);  // a gap between neighbours
  }
  // The midpoint between the row's left and right edges: a row from 400 to 880, say, gives 640,
  // half the screen's width. Checking the whole row keeps this true for any number of buttons.
  const float middle = (rects.front().x + rects.back().x + rects.back().width) / 2;
  EXPECT_NEAR(middle, 640.0f, 0.5f);
  // Screen y grows upwards, so a value under 360 is in the lower half.
  EXPECT_LT(rects[0].y, 360.0f);  // below the message

  EXPECT_TRUE(UI::Press("Later"));
  runtime.Step();
  // The shade must go with its dialog, or the game would stay blocked after the answer.
  EXPECT_TRUE(UI::Press("PlayButton"));
}

TEST_F(DesktopDialogsTest, ADialogStaysOverAnotherScene) {
  native.ShowAlertDialog("Connection lost", "Check your network.", {"Ok"});
  runtime.Step();
  // A dialog owned by the scene it was opened in would vanish here and its completion would never
  // be called.
  SceneManager::CreateScene("Next");  // the game scene goes
  runtime.Step();
  EXPECT_EQ(Pressable(), std::vector<std::string>{"Ok"});
}

// An empty button list would leave a shade that nobody could dismiss, so the dialog brings an Ok
// of its own and reports that label to the completion.
TEST_F(DesktopDialogsTest, AnAlertWithoutButtonsCanStillBeClosed) {
  bool answered = false;
  native.ShowAlertDialog("Notice", "Saved.", {}, [&](const std::string& b) { answered = b == "Ok"; });
  runtime.Step();
  EXPECT_TRUE(UI::Press("Ok"));
  EXPECT_TRUE(answered);
}

TEST_F(DesktopDialogsTest, TheShareSheetShowsTextAndLinkAndReportsHowItClosed) {
  struct Case {
    std::string button;
    ShareResult result;
  };
  for (const Case& c : {Case{"Copy", ShareResult::Shared}, Case{"Close", ShareResult::Closed}}) {
    // Left empty until the sheet answers, so a result reported too early is told apart from either
    // real one.
    std::optional<ShareResult> result;
    native.ShowShareSheet({.Text = "I smashed 40 cars!", .URL = "https://example.com/smash"},
                          [&](ShareResult r) { result = r; });
    runtime.Step();
    auto* shown = FindObjectOfType<DesktopDialog>();
    ASSERT_TRUE(shown && shown->link);
    EXPECT_EQ(shown->message->text, "I smashed 40 cars!");
    EXPECT_EQ(shown->link->text, "https://example.com/smash");
    EXPECT_TRUE(shown->link->gameObject()->activeInHierarchy());
    EXPECT_EQ(Pressable(), (std::vector<std::string>{"Copy", "Close"}));
    EXPECT_FALSE(result);
    EXPECT_TRUE(UI::Press(c.button));
    EXPECT_EQ(result, c.result) << c.button;
    // Lets the closed sheet leave the screen before the next round opens its own.
    runtime.Step();
  }
  // A link too long for the card is broken into lines after its separators.
  const std::string store = "https://play.google.com/store/apps/details?id=com.zazuridavuz.smashrunner&hl=en";
  // The link has 79 characters and a line may hold 46, so at least two lines are needed.
  native.ShowShareSheet({.Text = "Play with me", .URL = store}, [](ShareResult) {});
  runtime.Step();
  std::string shown = FindObjectOfType<DesktopDialog>()->link->text, joined;
  std::vector<std::string> lines;
  // Splits the text at its newlines. For the last piece find gives npos, which min turns into the
  // text's size, and start then passes the size and ends the loop. "ab\nc" has size 4: it gives
  // "ab", start becomes 3, then "c", and start becomes 5.
  for (std::size_t start = 0; start <= shown.size();) {
    const std::size_t end = std::min(shown.find('\n', start), shown.size());
    lines.push_back(shown.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_GT(lines.size(), 1u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 46u) << lines[i];
    // The last line ends where the link ends, so only the lines before it must stop at a
    // separator.
    if (i + 1 < lines.size()) {
      EXPECT_NE(std::string("/?&=.-_").find(lines[i].back()), std::string::npos) << lines[i];
    }
    joined += lines[i];
  }
  // Joined without the newlines, the lines must give the very same link: wrapping may neither drop
  // a separator nor add a hyphen.
  EXPECT_EQ(joined, store);
  ASSERT_TRUE(UI::Press("Close"));
  runtime.Step();

  // An alert in the same panel has no link line.
  native.ShowAlertDialog("Title", "Message", {"Ok"});
  runtime.Step();
  // The link's object stays in the panel and is switched off, so a link from the sheet before
  // cannot show under an alert.
  EXPECT_FALSE(FindObjectOfType<DesktopDialog>()->link->gameObject()->activeSelf());
}

// Both answers are given in turn and the event is counted over the two rounds: Later adds nothing
// and Rate adds one, so the total must be exactly 1.
TEST_F(DesktopDialogsTest, TheReviewPromptRaisesRateOnlyForRate) {
  int rated = 0;
  native.RateButtonPressed.AddListener([&] { ++rated; });
  for (const char* button : {"Later", "Rate"}) {
    native.AskForReviewNow();
    runtime.Step();
    EXPECT_EQ(FindObjectOfType<DesktopDialog>()->title->text, "Enjoying the game?");
    EXPECT_EQ(Pressable(), (std::vector<std::string>{"Rate", "Later"}));
    EXPECT_TRUE(UI::Press(button));
    runtime.Step();
  }
  EXPECT_EQ(rated, 1);
  EXPECT_TRUE(Pressable().empty());
}

// ----------------------------------------------------------------- notifications

CrossPlatformNotification Notification(std::string body, Clock::time_point fire,
                                       NotificationRepeatInterval repeat = NotificationRepeatInterval::None) {
  // The title is the same for all notifications built here, which is why the journal lines below
  // read "shown Smash Runner: " and then the body.
  CrossPlatformNotification n;
  n.AlertBody = std::move(body);
  n.FireDate = fire;
  n.RepeatInterval = repeat;
  n.AndroidProperties.ContentTitle = "Smash Runner";
  return n;
}

// The notifier and every notification event, written to a journal.
class NotificationsTest : public ::testing::Test {
 protected:
  // Starts the game, or restarts it: emplace destroys the runtime before it builds the next one on
  // the same folder, so only what was saved comes through. A reference from an earlier call must
  // not be used after a new one. The listeners are added before any frame runs, so they hear the
  // launch event too.
  DesktopNativeServices& Launch() {
    runtime.emplace(RuntimeOptions{.dataDir = folder.path(), .assetsDir = SR_TEST_ASSETS_DIR});
    auto& native = Install<DesktopNativeServices>([this](const std::string& title, const std::string& body) {
      journal.push_back("shown " + title + ": " + body);
    });
    native.DidLaunchWithLocalNotification.AddListener(
        [this](const CrossPlatformNotification& n) { journal.push_back("launched " + n.AlertBody); });
    native.DidReceiveLocalNotification.AddListener(
        [this](const CrossPlatformNotification& n) { journal.push_back("received " + n.AlertBody); });
    return native;
  }
  // Hands over the journal and leaves it empty, so each check sees only what happened since the
  // one before.
  std::vector<std::string> Take() { return std::exchange(journal, {}); }

  sr_test::TempFolder folder;
  std::optional<Runtime> runtime;
  std::vector<std::string> journal;
};

TEST_F(NotificationsTest, TheScheduleSurvivesARestartWithEveryFieldAndNewIdentifiers) {
  CrossPlatformNotification n =
      Notification("Come back!", Clock::now() + std::chrono::hours(24), NotificationRepeatInterval::Hour);
  n.SoundName = "Notification.mp3";
  n.UserInfo = {{"data", "custom data"}};
  n.iOSProperties = {true, "alert action"};
  n.AndroidProperties = {"Smash Runner", "Come back!", "Icon.png"};
  std::string first;
  {
    DesktopNativeServices& native = Launch();
    first = native.ScheduleLocalNotification(n);
    // Two equal notifications are still two entries, each cancelled or moved on by an identifier
    // of its own.
    EXPECT_NE(native.ScheduleLocalNotification(n), first);
  }
  DesktopNativeServices& native = Launch();
  auto scheduled = native.GetScheduledLocalNotifications();
  ASSERT_EQ(scheduled.size(), 2u);
  EXPECT_EQ(scheduled[0].Identifier, first);
  const CrossPlatformNotification& read = scheduled[0].Notification;
  EXPECT_EQ(read.AlertBody, "Come back!");
  // Compared in whole milliseconds, because the clock can be finer than what the saved file keeps.
  EXPECT_EQ(std::chrono::floor<std::chrono::milliseconds>(read.FireDate),
            std::chrono::floor<std::chrono::milliseconds>(n.FireDate));
  EXPECT_EQ(read.RepeatInterval, NotificationRepeatInterval::Hour);
  EXPECT_EQ(read.SoundName, "Notification.mp3");
  EXPECT_EQ(read.UserInfo, n.UserInfo);
  EXPECT_TRUE(read.iOSProperties.HasAction);
  EXPECT_EQ(read.iOSProperties.AlertAction, "alert action");
  EXPECT_EQ(read.AndroidProperties.ContentTitle, "Smash Runner");
  EXPECT_EQ(read.AndroidProperties.TickerText, "Come back!");
  EXPECT_EQ(read.AndroidProperties.LargeIcon, "Icon.png");
  // Identifiers must also stay unique across a restart: one made now may not repeat one read back
  // from the file.
  const std::string later = native.ScheduleLocalNotification(n);
  EXPECT_NE(later, scheduled[0].Identifier);
  EXPECT_NE(later, scheduled[1].Identifier);

  native.CancelAllLocalNotifications();
  EXPECT_TRUE(native.GetScheduledLocalNotifications().empty());
  // Another restart shows that the cancelling reached the file and not just the list in memory.
  EXPECT_TRUE(Launch().GetScheduledLocalNotifications().empty());
  EXPECT_TRUE(Take().empty());  // nothing was due
}

// Follows three notifications through one delivery: a single one that is due, one still an hour
// away, and an hourly one that is due. The order in the journal is the order of scheduling, and
// for each the notifier comes before the event.
TEST_F(NotificationsTest, ADueNotificationIsDeliveredOnceAndRepeatingOnesMoveOn) {
  DesktopNativeServices& native = Launch();
  native.RegisterNotificationTypes(NotificationType::Alert | NotificationType::Sound | NotificationType::Badge);
  // The flags combine as bits, and the three together set the lowest three, which is 7.
  EXPECT_EQ(native.registeredTypes(), static_cast<NotificationType>(7));
  // Taken while the schedule is empty, so the wait for the next look starts here and the frames
  // counted below have a known beginning.
  runtime->Step();  // the first look at the schedule
  // Read once and used for every date, so the hourly one's new date can be compared exactly.
  const auto now = Clock::now();
  native.ScheduleLocalNotification(Notification("once", now - std::chrono::seconds(1)));
  native.ScheduleLocalNotification(Notification("later", now + std::chrono::hours(1)));
  const std::string hourly = native.ScheduleLocalNotification(
      Notification("hourly", now - std::chrono::minutes(30), NotificationRepeatInterval::Hour));
  LogCapture log;
  // 30 frames fall short of that second and the 40 after them pass it, so the notifications must
  // arrive in the second run and not before.
  runtime->Run(30);  // the schedule is looked at once a second
  EXPECT_TRUE(Take().empty());
  runtime->Run(40);
  EXPECT_EQ(Take(), (std::vector<std::string>{"shown Smash Runner: once", "received once",
                                              "shown Smash Runner: hourly", "received hourly"}));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Smash Runner: once"));
  // Long enough for more looks at the schedule: a single notification left in the list, or an
  // hourly one not moved on, would be delivered again here.
  runtime->Run(180);
  EXPECT_TRUE(Take().empty());

  auto scheduled = native.GetScheduledLocalNotifications();
  ASSERT_EQ(scheduled.size(), 2u);
  EXPECT_EQ(scheduled[0].Notification.AlertBody, "later");
  // Moving on changes the date alone: the repeating notification keeps its identifier and its
  // place, so a caller can still refer to it.
  EXPECT_EQ(scheduled[1].Identifier, hourly);
  // It was due at 30 minutes before now, and one hour added to that is 30 minutes after now. The
  // step counts from the old date, not from the moment of delivery.
  EXPECT_EQ(scheduled[1].Notification.FireDate, now + std::chrono::minutes(30));
  ASSERT_EQ(native.delivered().size(), 2u);
  // Clears the delivered ones only; the two still scheduled are untouched, as the restart below
  // shows.
  native.ClearNotifications();
  EXPECT_TRUE(native.delivered().empty());
  EXPECT_EQ(Launch().GetScheduledLocalNotifications().size(), 2u);  // the move was saved
}

TEST_F(NotificationsTest, RepeatingNotificationsMoveOnByTheirInterval) {
  using namespace std::chrono;
  struct Case {
    NotificationRepeatInterval interval;
    Clock::duration step;
  };
  const std::vector<Case> cases = {{NotificationRepeatInterval::Minute, minutes(1)},
                                   {NotificationRepeatInterval::Hour, hours(1)},
                                   {NotificationRepeatInterval::Day, days(1)},
                                   {NotificationRepeatInterval::Week, weeks(1)}};
  DesktopNativeServices& native = Launch();
  // Ten seconds late is less than the shortest interval, so one step is enough to reach the
  // future: the minute one moves to 50 seconds from now.
  const auto fire = Clock::now() - seconds(10);
  for (const Case& c : cases) native.ScheduleLocalNotification(Notification("r", fire, c.interval));
  runtime->Step();
  auto scheduled = native.GetScheduledLocalNotifications();
  ASSERT_EQ(scheduled.size(), cases.size());
  // The list keeps the order of scheduling, so entry i belongs to case i.
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(scheduled[i].Notification.FireDate, fire + cases[i].step) << i;
}

// The first launch never steps a frame, so the overdue notification is still in the file when the
// second launch reads it. It is then reported as the launch notification, without the notifier and
// without the received event.
TEST_F(NotificationsTest, OneThatCameDueWhileTheGameWasClosedIsTheLaunchNotification) {
  {
    DesktopNativeServices& native = Launch();
    native.ScheduleLocalNotification(Notification("while away", Clock::now() - std::chrono::minutes(5)));
    native.ScheduleLocalNotification(Notification("tomorrow", Clock::now() + std::chrono::hours(24)));
  }
  DesktopNativeServices& native = Launch();
  // The overdue one must already be set apart when the schedule is loaded, or this call would
  // remove it along with tomorrow's.
  native.CancelAllLocalNotifications();  // as the kit does at every start, before the first frame
  runtime->Run(120);
  EXPECT_EQ(Take(), std::vector<std::string>{"launched while away"});
  ASSERT_EQ(native.delivered().size(), 1u);
  EXPECT_EQ(native.delivered()[0].Notification.AlertBody, "while away");
  // A third start must stay quiet: a launch notification is reported once and does not remain in
  // the file.
  Launch();
  runtime->Run(120);
  EXPECT_TRUE(Take().empty());
}

TEST_F(NotificationsTest, AnUnreadableScheduleStartsEmptyAndIsReplaced) {
  {
    std::ofstream out(folder.path() / DesktopNativeServices::ScheduleFile);
    // This is well-formed JSON, but the identifier is a number and the other fields are absent, so
    // the failure comes from reading the entry and not from parsing the text.
    out << R"({"Scheduled": [{"Identifier": 5}]})";
  }
  // Capturing starts before the launch, so an error logged while the service loads its file is
  // caught.
  LogCapture log;
  DesktopNativeServices& native = Launch();
  EXPECT_TRUE(native.GetScheduledLocalNotifications().empty());
  EXPECT_TRUE(log.Contains(LogLevel::Error, DesktopNativeServices::ScheduleFile));
  native.ScheduleLocalNotification(Notification("fresh", Clock::now() + std::chrono::hours(1)));
  // Reading one entry back shows that the new schedule took the place of the bad file.
  EXPECT_EQ(Launch().GetScheduledLocalNotifications().size(), 1u);
}

TEST_F(NotificationsTest, AScheduleThatCannotBeWrittenIsReportedAndKeptInMemory) {
  // Launched before the folder is made, so loading goes normally and only the later write meets
  // the obstacle.
  DesktopNativeServices& native = Launch();
  // A folder where the file should be: replacing it fails.
  std::filesystem::create_directory(folder.path() / DesktopNativeServices::ScheduleFile);
  LogCapture log;
  native.ScheduleLocalNotification(Notification("kept", Clock::now() + std::chrono::hours(1)));
  EXPECT_EQ(native.GetScheduledLocalNotifications().size(), 1u);
  // The write runs on the file writer: frames go on until it has answered.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!log.Contains(LogLevel::Error, "cannot write") && std::chrono::steady_clock::now() < deadline) {
    runtime->Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Notification (desktop): cannot write"));
  EXPECT_EQ(native.GetScheduledLocalNotifications().size(), 1u);
}

// ----------------------------------------------------------------- the notifier and leaderboards

// PATH set to a folder of the test's own for the test's length.
class PathTest : public ::testing::Test {
 protected:
  // The folder is declared first, so its path is ready here. An unset PATH is stored as an empty
  // string, since a std::string may not be built from null.
  PathTest() : saved(std::getenv("PATH") ? std::getenv("PATH") : "") { setenv("PATH", folder.path().c_str(), 1); }
  // Runs before the members are destroyed, so PATH no longer names the folder when it is removed.
  ~PathTest() override { setenv("PATH", saved.c_str(), 1); }
  sr_test::TempFolder folder;
  std::string saved;
};

TEST_F(PathTest, TheNotifierGetsTitleAndBodyAsArgumentsOfTheirOwnAndNeverAShell) {
  // The folder is still empty at this point, and 0 in place of a process id says that no child was
  // started.
  EXPECT_EQ(NotifySend("title", "body"), 0);  // none on PATH: nothing runs

  // A stand-in notify-send that writes the arguments it got, one a line.
  const auto out = folder.path() / "args.txt";
  const auto script = folder.path() / "notify-send";
  {
    // The inner scope closes the stream, so the script is complete and no longer open for writing
    // when it is run.
    std::ofstream s(script);
    // The quoted "$@" keeps each argument whole, spaces included. The shell is named by its full
    // path and printf is normally built into it, so the script works although PATH holds nothing
    // but this folder.
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out.string() << "'\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // Quotes, a semicolon, a command substitution and backticks all mean something to a shell.
  // Arriving unchanged, they show that the text was passed as plain arguments.
  const std::string title = "Smash \"Runner\"; touch pwned";
  const std::string body = "$(touch pwned) `id` come back & smash";
  const pid_t child = NotifySend(title, body);
  // Must stop here on 0 or less, because waitpid would take such a value to mean a group of
  // children or any child.
  ASSERT_GT(child, 0);
  int status = 0;
  // Waits for the script to end, so the file of arguments is complete before it is read, and no
  // finished child is left behind.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(out);
  std::vector<std::string> args;
  for (std::string line; std::getline(in, line);) args.push_back(line);
  // The leading "--" ends the options, so a title that begins with a dash is still read as a
  // title.
  EXPECT_EQ(args, (std::vector<std::string>{"--", title, body}));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(DesktopLeaderboards, TheShippedSettingsListTheHighScoreBoardAndMissingSettingsNone) {
  sr_test::TempFolder folder;
  {
    // The inner scope ends this runtime before the one below starts with another assets folder.
    Runtime runtime({.dataDir = folder.path(), .assetsDir = SR_TEST_ASSETS_DIR});
    // Nothing was installed here, so this is the service a game gets when it asks without choosing
    // one.
    EXPECT_NE(dynamic_cast<DesktopNativeServices*>(&Get<NativeServices>()), nullptr);  // the default
    auto boards = Get<NativeServices>().LeaderboardMetadataCollection();
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0].GlobalID, "high_score");
    EXPECT_FALSE(boards[0].iOSID.empty());
    EXPECT_FALSE(boards[0].AndroidID.empty());
  }
  // The empty data folder serves as the assets folder too, so no settings are found; the answer
  // must be an empty list and not an error.
  Runtime runtime({.dataDir = folder.path(), .assetsDir = folder.path()});
  EXPECT_TRUE(Get<NativeServices>().LeaderboardMetadataCollection().empty());
}

}  // namespace
