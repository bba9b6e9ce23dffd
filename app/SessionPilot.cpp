#include "app/SessionPilot.h"

#include "app/RunnerDemo.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "actors/EnemyWave.h"
#include "actors/RunRecord.h"
#include "actors/Timer.h"
#include "engine/core/Application.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Json.h"
#include "engine/input/Input.h"
#include "engine/services/Analytics.h"
#include "engine/services/Services.h"
#include "engine/ui/Selectable.h"
#include "crosspromo/VeltoAds.h"
#include "crosspromo/VeltoAdsIcon.h"
#include "crosspromo/VeltoAdsInterstitial.h"
#include "crosspromo/VeltoAdsVideo.h"
#include "mediation/ConsentDialogue.h"
#include "kit/DAZ_GamePlay.h"
#include "progress/SaveData.h"
#include "runner/GameManager.h"
#include "runner/HulkMovement.h"
#include "runner/LevelManager.h"
#include "runner/PlayerInput.h"

namespace {

using engine::Vector3;

namespace fs = std::filesystem;

// The desktop analytics service, when the game talks to it.
engine::services::DesktopAnalytics* DesktopAnalyticsService() {
  return dynamic_cast<engine::services::DesktopAnalytics*>(&engine::services::Get<engine::services::Analytics>());
}

// Creative files in the cache: the numbered project folders of the data folder.
int CachedCreatives() {
  int files = 0;
  std::error_code error;
  for (const auto& folder : fs::directory_iterator(engine::Application::persistentDataPath(), error)) {
    const std::string name = folder.path().filename().string();
    if (!folder.is_directory() || name.empty() || !std::ranges::all_of(name, ::isdigit)) continue;
    for (const auto& file : fs::recursive_directory_iterator(folder.path(), error)) files += file.is_regular_file();
  }
  return files;
}

// One line of a run's record.
std::string RunFigures(const RunRecord& record) {
  char line[160];
  std::snprintf(line, sizeof line, "%.0f m run (best %.0f m%s), %d obstacles smashed, %d runners beaten",
                static_cast<double>(record.distance), static_cast<double>(record.bestDistance),
                record.newBest ? ", a new best" : "", record.obstaclesSmashed, record.runnersBeaten);
  return line;
}

struct Tally {
  int downloads = 0;  // creative files downloaded this run
};

Tally& Counts() { return engine::RuntimeStatic<Tally>(); }

int Coins() {
  const auto& save = VeltoInteractive::DaviRozIda::SaveData::Instance();
  return save ? save->Coins : 0;
}

class SessionPilot : public engine::Behaviour {
 public:
  static constexpr float kThinkTime = 0.6f;   // real seconds between two presses, like a person
  static constexpr float kResultTime = 2.5f;  // real seconds the result dialogue is looked at
  static constexpr float kGameplayShot = 14.0f;  // game seconds into the level of the gameplay picture
  static constexpr float kLongestLinger = 20.0f;
  static constexpr std::chrono::seconds kLongestCreativeWait{30};
  static constexpr const char* kConsentWidgets[] = {"PrivacyToggle", "ConsentToggle", "AcceptButton", "CloseButton"};

  enum class Phase { FirstMenu, Selection, SecondMenu, Playing, Result, BackToMenu, Done };

  ConsentAnswer consent = ConsentAnswer::Accept;
  std::string moment;  // where the pilot lingers for a picture
  bool momentCame = false;
  float lingerSince = -1;
  std::vector<engine::Json> analyticsEvents;  // those this session put in the outbox
  std::chrono::steady_clock::time_point startedAt = std::chrono::steady_clock::now();

  Phase phase = Phase::FirstMenu;
  float nextAction = 0;
  float resultSeen = -1;
  std::optional<std::chrono::steady_clock::time_point> lastCreativeWait;  // a frame of the wait under way
  std::chrono::steady_clock::duration creativeWaited{};
  bool creativeWaitOver = false;
  int coinsBefore = 0;
  std::string result;
  // The level being played, found again after each scene load.
  engine::Ref<PlayerInput> input;
  engine::Ref<EnemyWave> waves;
  engine::Ref<LevelManager> level;
  int lastSecond = -1;
  float playStartedAt = 0;
  bool steering = false;
  bool lookedAround = false;
  bool storeOpened = false;
  std::string figures = "not run";  // the record of the level played
  std::vector<std::string> pressable;  // the names Press can click, listed at frame pressableFrame
  int pressableFrame = -1;

  void Awake() override {
    engine::SceneManager::activeSceneChanged().Add(this, &SessionPilot::SceneOpened);
  }
  void OnDestroy() override { engine::SceneManager::activeSceneChanged().Remove(this, &SessionPilot::SceneOpened); }
  void SceneOpened(const engine::SceneChange& change) { std::printf("Scene \"%s\" opened.\n", change.newName.c_str()); }

  void Update() override {
    if (phase == Phase::Playing) FindLevel();
    if (phase == Phase::Done || momentCame) return;
    const float now = engine::Time::unscaledTime();
    if (Lingering(now)) return;
    if (now < nextAction) return;
    if (ClearTheWay() || Advance(now)) nextAction = now + kThinkTime;
  }

  void Report() {
    if (phase != Phase::Playing || !steering || !input || !input->player || !level) return;
    const int second = static_cast<int>(std::floor(engine::Time::time() - playStartedAt + 1e-4f));
    if (second <= lastSecond || second % 5 != 0) return;
    lastSecond = second;
    const Vector3 p = input->transform()->position();
    const HulkMovement& hero = *input->player;
    const Timer* timer = engine::FindObjectOfType<Timer>();
    RunRecord* record = engine::FindObjectOfType<RunRecord>();
    if (record) record->Measure();
    std::printf("  t=%3ds  hero at z %7.1f, speed %.1f  smashed %d  runners %d / %d  time left %s\n", second, p.z,
                hero.currentSpeed, record ? record->obstaclesSmashed : 0, waves ? waves->targetAcheived : 0,
                waves ? waves->totalTarget : 0, timer && timer->counterText ? timer->counterText->text.c_str() : "-");
  }

  bool completed() const { return phase == Phase::Done; }
  bool momentHasCome() const { return momentCame; }

  // Holds the pilot where a picture is wanted until the screen has settled
  // there (an ad drawn, a dialogue shown) for a moment.
  bool Lingering(float now) {
    bool there = false, settled = false;
    if (moment == "store") {
      there = settled = storeOpened && Pressable("CloseStoreButton");
    } else if (moment == "menu") {
      there = phase == Phase::SecondMenu && Pressable("PlayButton");
      settled = engine::FindObjectOfType<VeltoAdsIcon>() && engine::FindObjectOfType<VeltoAdsVideo>();
    } else if (moment == "selection") {
      there = settled = phase == Phase::Selection && lookedAround;
    } else if (moment == "gameplay") {
      there = settled = phase == Phase::Playing && steering && engine::Time::time() - playStartedAt > kGameplayShot;
    } else if (moment == "result") {
      there = settled = phase == Phase::Result && resultSeen >= 0;
    } else if (moment == "interstitial") {
      there = settled = engine::FindObjectOfType<VeltoAdsInterstitial>() != nullptr;
    }
    if (!there) {
      lingerSince = -1;
      return false;
    }
    if (lingerSince < 0) lingerSince = now;
    // A second to settle; without the ads after a while, the picture is taken anyway.
    if ((settled && now >= lingerSince + 1) || now >= lingerSince + kLongestLinger) momentCame = true;
    return true;
  }

  void PrintSummary() const {
    std::map<std::string, int> shown;  // cross-promotion ads displayed, by format
    // Displays and taps by format and creative file, as the publisher's report counts them.
    std::map<std::pair<std::string, std::string>, std::pair<int, int>> byCreative;
    std::map<std::string, int> network;  // the mediation network's ads on the screen, by format
    for (const engine::Json& event : analyticsEvents) {
      const std::string id = event.value("eventId", std::string());
      // "DaroRorazarad:Displayed:<store>:<format>"
      if (id.rfind("DaroRorazarad:Displayed:", 0) == 0) {
        if (const std::size_t store = id.find(':', 24); store != std::string::npos) ++network[id.substr(store + 1)];
        continue;
      }
      // "VeltoAds:<Displayed|Clicked>:<store>:<format>:<game>"
      const bool displayed = id.rfind("VeltoAds:Displayed:", 0) == 0;
      if (!displayed && id.rfind("VeltoAds:Clicked:", 0) != 0) continue;
      const std::size_t store = id.find(':', displayed ? 19 : 17), format = id.find(':', store + 1);
      if (store == std::string::npos || format == std::string::npos) continue;
      const std::string name = id.substr(store + 1, format - store - 1);
      if (displayed) ++shown[name];
      auto& counts = byCreative[{name, event.value("creative", std::string())}];
      ++(displayed ? counts.first : counts.second);
    }
    const auto list = [](const std::map<std::string, int>& counts) {
      std::string text;
      for (const auto& [format, count] : counts)
        text += (text.empty() ? "" : ", ") + format + " " + std::to_string(count);
      return text.empty() ? std::string("none") : text;
    };
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
    std::printf("== Session summary\n");
    std::printf("  result:      level %s\n", result.c_str());
    std::printf("  run:         %s\n", figures.c_str());
    std::printf("  coins:       %d before, %d after\n", coinsBefore, Coins());
    std::printf("  house ads:   %s shown\n", list(shown).c_str());
    for (const auto& [ad, counts] : byCreative)
      std::printf("    %s %s: %d shown, %d tapped\n", ad.first.c_str(), ad.second.empty() ? "-" : ad.second.c_str(),
                  counts.first, counts.second);
    std::printf("  network ads: %s shown\n", list(network).c_str());
    std::printf("  creatives:   %d in the cache, %d downloaded this run\n", CachedCreatives(), Counts().downloads);
    const auto* analytics = DesktopAnalyticsService();
    std::printf("  analytics:   %zu events sent, %zu delivered to the collector, %zu waiting\n",
                analyticsEvents.size(), analytics ? analytics->delivered() : 0, analytics ? analytics->waiting() : 0);
    std::printf("  time:        %.1f s of game time in %.1f s\n", engine::Time::time(), seconds);
  }

 private:
  void FindLevel() {
    if (input && input->gameObject()->activeInHierarchy()) return;
    input = engine::FindObjectOfType<PlayerInput>();
    waves = engine::FindObjectOfType<EnemyWave>();
    level = engine::FindObjectOfType<LevelManager>();
  }

  // The UI is walked once a frame for what can be pressed (each walk places
  // every widget), and again only to press what is there.
  bool Pressable(std::string_view name) {
    if (pressableFrame != engine::Time::frameCount()) {
      pressable = engine::UI::PressableNames();
      pressableFrame = engine::Time::frameCount();
    }
    return std::ranges::find(pressable, name) != pressable.end();
  }

  bool Press(const char* name, const char* what) {
    if (!Pressable(name) || !engine::UI::Press(name)) return false;
    pressableFrame = -1;  // the press may change the screen
    std::printf("%s\n", what);
    return true;
  }

  // On a main menu the pilot, like a person looking at it, waits for the
  // catalogue and the creatives still coming before it presses on: the menu shows its house
  // ads as they land, so a session shows the same ads whether the files come
  // from the server or the cache, and one that quits leaves the cache whole.
  // At most kLongestCreativeWait of the wall clock in all. Downloads come in
  // wall time, so the wait paces the frames, which a fixed clock would
  // otherwise run through by the thousand.
  bool CreativesComing() {
    const auto now = std::chrono::steady_clock::now();
    const VeltoAds* ads = engine::FindObjectOfType<VeltoAds>();
    const bool coming = ads && ads->FetchesInFlight();
    if (!coming || creativeWaited >= kLongestCreativeWait) {
      if (coming && !creativeWaitOver) std::printf("Main menu: creatives still coming, going on without them.\n");
      creativeWaitOver = creativeWaitOver || coming;
      lastCreativeWait.reset();
      return false;
    }
    if (lastCreativeWait)
      creativeWaited += now - *lastCreativeWait;
    else
      std::printf("Main menu: waiting for the creatives still coming.\n");
    lastCreativeWait = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
  }

  // What stands in front of the screen comes first: the consent dialogue,
  // alerts, and full-screen ads once they may be closed.
  bool ClearTheWay() {
    return AnswerConsent() || Press("Ok", "Dialog: pressed Ok.") || Press("CloseBtn", "Ad: closed the interstitial.") ||
           Press("CloseButton", "Ad: closed the network's full-screen ad.");
  }

  // Ticks the privacy terms (and, to accept, the consent), then answers.
  bool AnswerConsent() {
    // Without one of its widgets to press, the dialogue is not looked for.
    if (std::ranges::none_of(kConsentWidgets, [this](const char* name) { return Pressable(name); })) return false;
    const auto* dialogue = engine::FindObjectOfType<VeltoInteractive::DaroRorazarad::ConsentDialogue>();
    if (!dialogue || !dialogue->PrivacyToggle || !dialogue->ConsentToggle) return false;
    if (!dialogue->PrivacyToggle->isOn()) return Press("PrivacyToggle", "Consent: read the privacy terms.");
    if (consent == ConsentAnswer::Close) return Press("CloseButton", "Consent: closed the dialogue without accepting.");
    if (!dialogue->ConsentToggle->isOn()) return Press("ConsentToggle", "Consent: agreed to personalised ads.");
    return Press("AcceptButton", "Consent: accepted the privacy terms.");
  }

  bool Advance(float now) {
    switch (phase) {
      case Phase::FirstMenu:
        if (!Pressable("PlayersButton") || CreativesComing()) return false;
        if (moment == "store" && !storeOpened) {
          storeOpened = Press("StoreButton", "Main menu: opening the store.");
          return storeOpened;
        }
        coinsBefore = Coins();
        std::printf("Main menu: %d coins.\n", coinsBefore);
        Press("PlayersButton", "Main menu: opening player selection.");
        phase = Phase::Selection;
        return true;
      case Phase::Selection:
        if (!lookedAround) {
          lookedAround = Press("NextPlayerButton", "Player selection: looking at the next hero.");
          return lookedAround;
        }
        if (Press("ChooseButton", "Player selection: chose the shown hero.")) return true;
        if (!Press("BackButton", "Player selection: back to the main menu.")) return false;
        phase = Phase::SecondMenu;
        return true;
      case Phase::SecondMenu:
        if (!Pressable("PlayButton") || CreativesComing() || !Press("PlayButton", "Main menu: play.")) return false;
        phase = Phase::Playing;
        return true;
      case Phase::Playing:
        // The autopilot takes the hero once the gameplay panel is up.
        if (!steering && engine::FindObjectOfType<VeltoInteractive::DaviRozIda::DAZ_GamePlay>()) {
          RunnerDemoStart();
          steering = true;
          playStartedAt = engine::Time::time();
          lastSecond = -1;
        }
        if (!steering || !level || !level->gameOver) return false;
        result = waves && waves->totalTarget > 0 && waves->targetAcheived >= waves->totalTarget ? "won" : "lost";
        if (const RunRecord* record = engine::FindObjectOfType<RunRecord>()) figures = RunFigures(*record);
        std::printf("Level %s at %.1f s: %s.\n", result.c_str(), engine::Time::time() - playStartedAt,
                    figures.c_str());
        engine::Input::SetPointerSource(nullptr);  // hands off the screen
        engine::Input::SimulatePointer(false, {});
        phase = Phase::Result;
        return true;
      case Phase::Result:
        if (resultSeen < 0) {
          if (!Pressable("MenuButton")) return false;
          resultSeen = now;  // the dialogue is up
        }
        if (now < resultSeen + kResultTime) return false;
        std::printf("Result: %d coins paid, %d in all.\n", Coins() - coinsBefore, Coins());
        if (!Press("MenuButton", "Result: back to the main menu.")) return false;
        phase = Phase::BackToMenu;
        return true;
      case Phase::BackToMenu:
        if (!Pressable("PlayButton") || CreativesComing()) return false;
        PrintSummary();
        phase = Phase::Done;
        engine::Application::Quit();
        return true;
      case Phase::Done:
        return false;
    }
    return false;
  }
};

struct PilotState {
  engine::Ref<SessionPilot> pilot;
};

}  // namespace

bool IsSessionMoment(std::string_view moment) {
  for (const char* known : {"menu", "store", "selection", "gameplay", "result", "interstitial"})
    if (moment == known) return true;
  return false;
}

void SessionPilotStart(ConsentAnswer consent, std::string_view moment) {
  auto* object = engine::GameObject::Create("SessionPilot");
  engine::DontDestroyOnLoad(object);
  auto* pilot = object->AddComponent<SessionPilot>();
  pilot->consent = consent;
  pilot->moment = moment;
  if (auto* analytics = DesktopAnalyticsService()) {
    engine::Ref<SessionPilot> self = pilot;
    analytics->SetOnRecorded([self](const engine::Json& event) {
      if (self) self->analyticsEvents.push_back(event);
    });
  }
  engine::RuntimeStatic<PilotState>().pilot = pilot;
  if (const engine::Scene* scene = engine::SceneManager::GetActiveScene())
    std::printf("Scene \"%s\" opened.\n", scene->name().c_str());
  engine::Input::SetPointerSource(nullptr);
}

void SessionPilotReport() {
  if (SessionPilot* pilot = engine::RuntimeStatic<PilotState>().pilot.get()) pilot->Report();
}

void SessionPilotObserve(std::string_view line) {
  if (line.find("Ads download Complete.") != std::string_view::npos) ++Counts().downloads;
}

bool SessionPilotAt() {
  SessionPilot* pilot = engine::RuntimeStatic<PilotState>().pilot.get();
  return pilot && pilot->momentHasCome();
}

bool SessionPilotCompleted() {
  SessionPilot* pilot = engine::RuntimeStatic<PilotState>().pilot.get();
  return pilot && pilot->completed();
}
