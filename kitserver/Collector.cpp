#include "kitserver/Collector.h"

#include <fmt/format.h>

#include <charconv>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "engine/crypto/Hmac.h"
#include "kitserver/Storage.h"

namespace kitserver {

namespace {

using Json = nlohmann::json;

constexpr std::size_t kMaxNameBytes = 256;
constexpr std::size_t kMaxEventIdBytes = 512;

CollectorReply Refuse(int status, std::string text) { return {status, std::move(text)}; }

std::optional<std::int32_t> ProjectNumber(std::string_view text) {
  std::int32_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n <= 0) return std::nullopt;
  return n;
}

bool IsHexId(const Json& j) {
  if (!j.is_string()) return false;
  const auto& s = j.get_ref<const std::string&>();
  return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool IsName(const Json& j, std::size_t maxBytes) {
  return j.is_string() && !j.get_ref<const std::string&>().empty() && j.get_ref<const std::string&>().size() <= maxBytes;
}

// "2026-12-22T20:31:05.042Z" → milliseconds since the epoch.
std::optional<std::int64_t> Time(const Json& j) {
  if (!j.is_string()) return std::nullopt;
  const auto& s = j.get_ref<const std::string&>();
  std::tm tm{};
  int millis = 0;
  char z = 0;
  if (s.size() != 24 || std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &millis, &z) != 8 || z != 'Z')
    return std::nullopt;
  if (tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 ||
      tm.tm_sec > 60)
    return std::nullopt;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<std::int64_t>(timegm(&tm)) * 1000 + millis;
}

// nullopt: not an event of this project.
std::optional<AnalyticsEvent> ReadEvent(const Json& j, std::int32_t project) {
  if (!j.is_object() || !IsHexId(j.value("id", Json())) || !IsHexId(j.value("install", Json())) ||
      !IsHexId(j.value("session", Json())))
    return std::nullopt;
  const Json& p = j.value("project", Json());
  if (!p.is_number_integer() || p.get<std::int64_t>() != project) return std::nullopt;
  auto time = Time(j.value("time", Json()));
  if (!time) return std::nullopt;
  AnalyticsEvent e;
  e.id = j["id"];
  e.project = project;
  e.install = j["install"];
  e.session = j["session"];
  e.timeMs = *time;
  const Json category = j.value("category", Json());
  if (category == "progression") {
    e.category = AnalyticsEvent::Category::Progression;
    const Json status = j.value("status", Json());
    if (status != "Start" && status != "Complete" && status != "Fail") return std::nullopt;
    e.status = status;
    const Json& names = j.value("progression", Json());
    if (!names.is_array() || names.empty() || names.size() > 2) return std::nullopt;
    for (const Json& n : names)
      if (!IsName(n, kMaxNameBytes)) return std::nullopt;
    e.name1 = names[0];
    if (names.size() == 2) e.name2 = names[1];
  } else if (category == "design") {
    e.category = AnalyticsEvent::Category::Design;
    if (!IsName(j.value("eventId", Json()), kMaxEventIdBytes)) return std::nullopt;
    e.eventId = j["eventId"];
    if (j.contains("creative")) {
      if (!IsName(j["creative"], kMaxNameBytes)) return std::nullopt;
      e.creative = j["creative"];
    }
  } else {
    return std::nullopt;
  }
  return e;
}

}  // namespace

CollectorReply Collect(EventStore& store, std::string_view projectHeader, std::string_view signatureHeader,
                       std::string_view body, const CollectorOptions& options,
                       std::chrono::system_clock::time_point now) {
  if (body.size() > CollectorOptions::kMaxBodyBytes)
    return Refuse(413, fmt::format("Batch larger than {} bytes", CollectorOptions::kMaxBodyBytes));
  const auto project = ProjectNumber(projectHeader);
  if (!project) return Refuse(400, "Invalid Request: X-Analytics-Project is missing");
  std::optional<std::string> secret;
  try {
    secret = store.AnalyticsSecret(*project);
  } catch (const StorageError&) {
    return Refuse(503, "Try again later");
  }
  // Nothing of an unsigned body is parsed: the signature comes first.
  if (!secret || !engine::HmacSha256HexMatches(*secret, body, signatureHeader)) return Refuse(403, "Invalid Signature");

  const Json batch = Json::parse(body, nullptr, false);
  if (!batch.is_object() || !batch.contains("events") || !batch["events"].is_array())
    return Refuse(400, "Invalid Request: not a batch");
  const Json& list = batch["events"];
  if (list.size() > CollectorOptions::kMaxEvents)
    return Refuse(413, fmt::format("Batch of more than {} events", CollectorOptions::kMaxEvents));
  std::uint64_t dropped = 0;
  if (batch.contains("dropped")) {
    if (!batch["dropped"].is_number_unsigned())
      return Refuse(400, "Invalid Request: dropped is not a count");
    dropped = batch["dropped"].get<std::uint64_t>();
  }
  const std::int64_t nowMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::int64_t keepSince =
      nowMs - std::chrono::duration_cast<std::chrono::milliseconds>(options.retention).count();
  std::vector<AnalyticsEvent> events;
  events.reserve(list.size());
  std::size_t expired = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto e = ReadEvent(list[i], *project);
    if (!e) return Refuse(400, fmt::format("Invalid Request: events[{}] is not an event of project {}", i, *project));
    // A device's clock far ahead is not believed: the event counts when it came.
    if (e->timeMs > nowMs + 24 * 3600 * 1000LL) e->timeMs = nowMs;
    if (e->timeMs < keepSince) {
      ++expired;
      continue;
    }
    events.push_back(std::move(*e));
  }
  StoreResult result;
  try {
    result = store.Store(events, *project, dropped, nowMs, keepSince);
  } catch (const StorageError&) {
    return Refuse(503, "Try again later");
  }
  return {202, Json{{"stored", result.stored}, {"duplicates", result.duplicates}, {"expired", expired}}.dump()};
}

}  // namespace kitserver
