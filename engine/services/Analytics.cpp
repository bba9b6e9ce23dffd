/*
 * Keeps analytics events in an outbox on disk and posts them to a collector in signed batches.
 * Record appends an event to the file, then to the queue; DispatchEvents settles a finished
 * request through Finish and starts the next with Send; Quit does the same against a deadline. An
 * event leaves the queue only when its batch is accepted or the outbox overflows. A side file of
 * delivered ids spares rewriting the outbox after each batch and keeps accepted events from being
 * sent again at the next start.
 */
#include "engine/services/Analytics.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "engine/crypto/Hmac.h"
#include "engine/net/WebRequest.h"
#include "engine/services/Services.h"
#include "engine/storage/Files.h"

namespace engine::services {

template <>
std::unique_ptr<Analytics> MakeDesktop<Analytics>() {
  return std::make_unique<DesktopAnalytics>();
}

const char* Name(ProgressionStatus status) {
  switch (status) {
    case ProgressionStatus::Start: return "Start";
    case ProgressionStatus::Complete: return "Complete";
    case ProgressionStatus::Fail: return "Fail";
  }
  return "Start";
}

namespace {

struct CollectorSetting {
  std::string url;
};

// "2026-12-22T20:31:05.042Z"
std::string UtcTimestamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  char out[40];
  std::snprintf(out, sizeof out, "%s.%03dZ", text, static_cast<int>(millis));
  return out;
}

// One line of JSON. Names come from the game and its server: bytes that are
// not UTF-8 are replaced rather than losing the event.
std::string Line(const Json& event) { return event.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

void DesktopAnalytics::SetCollectorUrl(std::string url) { RuntimeStatic<CollectorSetting>().url = std::move(url); }

const std::string& DesktopAnalytics::CollectorUrl() { return RuntimeStatic<CollectorSetting>().url; }

DesktopAnalytics::DesktopAnalytics()
    : outbox_(Application::persistentDataPath() / OutboxFileName),
      delivered_file_(Application::persistentDataPath() / DeliveredFileName),
      state_(Application::persistentDataPath() / StateFileName),
      session_(RandomHexId()) {
  // The state comes before the outbox: trimming an oversized outbox adds to dropped_ and saves it
  // together with install_, so both must already be loaded.
  LoadState();
  LoadOutbox();
}

DesktopAnalytics::~DesktopAnalytics() = default;

void DesktopAnalytics::LoadState() {
  if (auto text = Files::ReadAll(state_)) {
    auto state = ParseJson(*text);
    if (state && state->is_object()) {
      const Json& install = (*state)["install"];
      const Json& dropped = (*state)["dropped"];
      // A missing key reads as null and fails these type checks. An install id whose length is not
      // 32 is passed over, and a new one is made below.
      if (install.is_string() && install.get<std::string>().size() == 32) install_ = install.get<std::string>();
      if (dropped.is_number_unsigned()) dropped_ = dropped.get<std::uint64_t>();
    }
  }
  if (install_.empty()) NewInstall();
}

void DesktopAnalytics::SaveState() {
  std::string error;
  if (!Files::ReplaceAtomically(state_, Json{{"install", install_}, {"dropped", dropped_}}.dump(), &error))
    Debug::LogError("Analytics (desktop): cannot write " + state_.string() + ": " + error);
}

// Lines that cannot be read (the end of a line cut short by a kill) are
// skipped; the rest go out.
void DesktopAnalytics::LoadOutbox() {
  std::unordered_set<std::string> delivered;
  {
    std::ifstream in(delivered_file_, std::ios::binary);
    for (std::string id; std::getline(in, id);) delivered.insert(id);
  }
  std::ifstream in(outbox_, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    auto event = ParseJson(line);
    if (!event || !event->is_object() || !(*event)["id"].is_string() || !(*event)["project"].is_number_integer() ||
        delivered.count((*event)["id"].get<std::string>()))
      continue;
    // The extra byte is the line feed, so bytes_ counts what the queued lines take up in the file.
    bytes_ += line.size() + 1;
    queue_.push_back({(*event)["id"].get<std::string>(), (*event)["project"].get<std::int32_t>(), std::move(line)});
  }
  const std::uint64_t before = dropped_;
  while (queue_.size() > kOutboxEvents || bytes_ > kOutboxBytes) DropOldest();
  // Rewriting here makes the trim last; otherwise the next start would read the same lines and
  // count them as dropped again.
  if (dropped_ != before) {
    SaveState();
    RewriteOutbox();
  }
}

void DesktopAnalytics::Initialize(const std::string& gameKey, const std::string& secretKey) {
  // Until both keys are given, Record drops events and nothing is sent.
  if (gameKey.empty() || secretKey.empty()) {
    Debug::LogError("Analytics (desktop): game key or secret key missing, not started");
    return;
  }
  initialized_ = true;
  secretKey_ = secretKey;
  // What a killed run left goes out first, without waiting for a full batch.
  nextBatchAt_ = Time::unscaledTimeAsDouble();
  Debug::Log("Analytics (desktop): started, events wait in " + outbox_.string() + " for " +
             (CollectorUrl().empty() ? std::string("no collector") : CollectorUrl()));
}

void DesktopAnalytics::SetProject(std::int32_t project) { project_ = project; }

void DesktopAnalytics::SetConsent(AnalyticsConsent consent) { consent_ = consent; }

// Events already queued keep the old id, since it is part of their finished line.
void DesktopAnalytics::NewInstall() {
  install_ = RandomHexId();
  SaveState();
}

void DesktopAnalytics::Record(Json event) {
  if (!initialized_) {
    Debug::LogWarning("Analytics (desktop): event before start dropped");
    return;
  }
  if (consent_ != AnalyticsConsent::Granted) return;  // not even kept on the device
  if (project_ < 0) {
    Debug::LogWarning("Analytics (desktop): event without a project dropped");
    return;
  }
  Json full = {{"id", RandomHexId()}, {"time", UtcTimestamp()}, {"install", install_},
               {"session", session_}, {"project", project_}};
  // The event's own keys win over the common ones above when names clash.
  for (auto& [key, value] : event.items()) full[key] = std::move(value);
  std::string line = Line(full);
  if (line.size() > kEventBytes) {
    Debug::LogWarning("Analytics (desktop): event longer than " + std::to_string(kEventBytes) + " bytes dropped");
    return;
  }
  // On disk before it counts: a run killed from here on still sends it.
  {
    std::ofstream out(outbox_, std::ios::app | std::ios::binary);
    out << line << '\n';
    out.flush();
    if (!out) {
      Debug::LogError("Analytics (desktop): cannot write " + outbox_.string());
      return;
    }
  }
  bytes_ += line.size() + 1;
  queue_.push_back({full["id"].get<std::string>(), project_, std::move(line)});
  if (onRecorded_) onRecorded_(full);
  if (queue_.size() > kOutboxEvents || bytes_ > kOutboxBytes) {
    // A tenth at a time, so that a full outbox is rewritten once per
    // thousand events rather than at each one.
    const std::size_t keepEvents = kOutboxEvents - kOutboxEvents / 10, keepBytes = kOutboxBytes - kOutboxBytes / 10;
    while (!queue_.empty() && (queue_.size() > keepEvents || bytes_ > keepBytes)) DropOldest();
    SaveState();
    RewriteOutbox();
  }
}

// Needs a non-empty queue and changes memory only; the caller saves the count and rewrites the
// file. It may take an event that is being sent, which Finish allows for.
void DesktopAnalytics::DropOldest() {
  bytes_ -= queue_.front().line.size() + 1;
  queue_.pop_front();
  ++dropped_;
}

// Replacing the outbox before deleting the ids matters: in the other order, a kill in between
// would bring accepted events back at the next start. When the replacement fails, the ids stay.
bool DesktopAnalytics::RewriteOutbox() {
  std::string text;
  text.reserve(bytes_);
  for (const Entry& e : queue_) text.append(e.line).push_back('\n');
  std::string error;
  // The delivered ids go once the outbox no longer holds them.
  if (Files::ReplaceAtomically(outbox_, text, &error)) return Files::Delete(delivered_file_);
  Debug::LogError("Analytics (desktop): cannot write " + outbox_.string() + ": " + error);
  return false;
}

void DesktopAnalytics::NewProgressionEvent(ProgressionStatus status, const std::string& progression01,
                                           const std::string& progression02) {
  Json names = Json::array({progression01});
  if (!progression02.empty()) names.push_back(progression02);
  Record({{"category", "progression"}, {"status", Name(status)}, {"progression", std::move(names)}});
}

void DesktopAnalytics::NewDesignEvent(const std::string& eventName, const std::string& creative) {
  Json event = {{"category", "design"}, {"eventId", eventName}};
  if (!creative.empty()) event["creative"] = creative;
  Record(std::move(event));
}

// One request at a time: while it runs nothing else starts, and once it is settled the next batch
// may leave in the same call. Withdrawn consent stops new batches but leaves the queue in place.
void DesktopAnalytics::DispatchEvents() {
  const double now = Time::unscaledTimeAsDouble();
  if (request_) {
    if (!request_->isDone()) return;
    Finish(now);
  }
  if (!initialized_ || consent_ != AnalyticsConsent::Granted || CollectorUrl().empty() || queue_.empty()) return;
  if (now < retryAt_) return;
  // A full batch goes at once and a smaller one waits for nextBatchAt_. After a failure only
  // retryAt_ decides, so a small batch is retried as soon as the delay is over.
  if (queue_.size() < kBatchEvents && now < nextBatchAt_ && failures_ == 0) return;
  Send();
}

void DesktopAnalytics::Quit() {
  if (!initialized_ || consent_ != AnalyticsConsent::Granted || CollectorUrl().empty()) return;
  using Clock = std::chrono::steady_clock;
  // One deadline for all batches together: each request gets only the time that is left. The
  // steady clock is not moved by changes to the system time.
  const auto end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<float>(kQuitSeconds));
  const auto left = [&] { return std::chrono::duration<float>(end - Clock::now()).count(); };
  // The batch on its way first, then the rest, while the collector takes them.
  while (request_ || !queue_.empty()) {
    if (!request_) {
      // With under 0.05 s left no further batch is started; its events stay in the outbox.
      if (left() < 0.05f) break;
      Send(left());
    }
    if (!request_->Await(left())) {
      // Whether the collector took this batch is unknown, so its events stay in the outbox and can
      // go out again at a later start under the same ids.
      request_->Dispose();
      request_.reset();
      inFlight_.clear();
      break;
    }
    if (!Finish(Time::unscaledTimeAsDouble(), true)) break;
  }
  if (!queue_.empty())
    Debug::LogWarning("Analytics (desktop): " + std::to_string(queue_.size()) +
                      " events wait in the outbox for the next start");
}

// Needs a non-empty queue. The entries stay queued until Finish sees them accepted, so a failed
// request loses nothing.
void DesktopAnalytics::Send(float timeLimit) {
  // One project per batch: the collector checks it against that project's key.
  const std::int32_t project = queue_.front().project;
  std::string body = "{\"dropped\":" + std::to_string(dropped_) + ",\"events\":[";
  inFlight_.clear();
  for (std::size_t i = 0; i < queue_.size() && inFlight_.size() < kBatchEvents; ++i) {
    // Stops at the first other project instead of skipping it, which keeps the order: projects 1,
    // 1, 2, 1 leave as three batches of two, one and one.
    if (queue_[i].project != project) break;
    if (!inFlight_.empty()) body += ',';
    body += queue_[i].line;
    inFlight_.insert(queue_[i].id);
  }
  body += "]}";
  // Remembered because dropped_ can grow while the request runs; Finish subtracts only what was
  // reported.
  droppedInFlight_ = dropped_;
  // Signed over the exact bytes that are posted, so it has to be computed after the last change to
  // body and before body is moved.
  const std::string signature = HmacSha256Hex(secretKey_, body);
  request_ = WebRequest::Post(CollectorUrl(), std::move(body),
                              {{"Content-Type", "application/json"},
                               {"X-Analytics-Project", std::to_string(project)},
                               {"X-Analytics-Signature", signature}});
  if (timeLimit > 0) request_->SetTimeouts({.connect = timeLimit, .total = timeLimit});
  request_->SendWebRequest();
}

bool DesktopAnalytics::Finish(double now, bool lastTry) {
  // Moving it out empties request_ on both outcomes, so the next Send can start.
  auto request = std::move(request_);
  const bool accepted = request->result() == WebRequest::Result::Success && request->responseCode() >= 200 &&
                        request->responseCode() < 300;
  if (!accepted) {
    ++failures_;
    // The wait doubles with each failure up to the cap: 1, 2, then 4 times kFirstRetrySeconds. The
    // random factor spreads it over 80 to 100 percent, and the floor in the next step makes the
    // first wait exactly kFirstRetrySeconds.
    const double backoff = std::min(kLongestRetrySeconds, kFirstRetrySeconds * std::pow(2.0, failures_ - 1));
    const double delay = std::max(kFirstRetrySeconds, backoff * Random::Range(0.8f, 1.0f));
    retryAt_ = now + delay;
    Debug::LogWarning(
        "Analytics (desktop): the collector did not take " + std::to_string(inFlight_.size()) + " events (" +
        (request->error().empty() ? std::to_string(request->responseCode()) : request->error()) + ")" +
        (lastTry ? std::string() : ", next try in " + std::to_string(static_cast<int>(std::ceil(delay))) + " s"));
    inFlight_.clear();
    return false;
  }
  failures_ = 0;
  retryAt_ = 0;
  nextBatchAt_ = now + kBatchSeconds;
  const std::size_t before = queue_.size();
  // Those dropped while the batch was on its way are gone already.
  std::erase_if(queue_, [&](const Entry& e) {
    // Matched by id, not position, because DropOldest may have removed part of the batch
    // meanwhile.
    if (!inFlight_.count(e.id)) return false;
    bytes_ -= e.line.size() + 1;
    return true;
  });
  delivered_ += before - queue_.size();
  if (droppedInFlight_ > 0) {
    // With 5 reported and 8 now, 3 remain for the next batch. The minimum keeps the unsigned count
    // from wrapping below zero.
    dropped_ -= std::min(dropped_, droppedInFlight_);
    SaveState();
  }
  // With an empty queue the rewrite is cheap and clears both files; otherwise appending the ids is
  // enough, and the next start skips those lines.
  if (queue_.empty()) {
    RewriteOutbox();
    inFlight_.clear();
    return true;
  }
  std::ofstream out(delivered_file_, std::ios::app | std::ios::binary);
  for (const std::string& id : inFlight_) out << id << '\n';
  out.flush();
  if (!out) Debug::LogError("Analytics (desktop): cannot write " + delivered_file_.string());
  inFlight_.clear();
  return true;
}

}  // namespace engine::services
