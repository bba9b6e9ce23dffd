/*
 * Takes one batch of events through a row of checks, from the cheapest to the dearest: body size,
 * project header, signature, JSON shape, then each event. ReadEvent turns one JSON item into an
 * AnalyticsEvent with the small readers above it, and any failure there refuses the whole batch.
 * Nothing reaches the store before the last event has passed, so a 400 leaves no half-stored
 * batch. The store is asked twice, for the secret and for the storing, and a StorageError from
 * either becomes a 503.
 */
#include "kitserver/Collector.h"

#include <fmt/format.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>
#include <simdjson.h>
#include <vector>

#include "engine/crypto/Hmac.h"
#include "kitserver/Storage.h"

namespace kitserver {

namespace {

using Json = nlohmann::json;

constexpr std::size_t kMaxNameBytes = 256;
constexpr std::size_t kMaxEventIdBytes = 512;

CollectorReply Refuse(int status, std::string text) { return {status, std::move(text)}; }

// The whole header has to be a positive number: from_chars stops at the first character that does
// not fit, so "12a" fails on the end test, "" and an overflowing number on the error code, "0" and
// "-3" on the range.
std::optional<std::int32_t> ProjectNumber(std::string_view text) {
  std::int32_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n <= 0) return std::nullopt;
  return n;
}

// The string member `key`, nullopt when there is none or it is not a string.
std::optional<std::string_view> Text(simdjson::dom::object object, std::string_view key) {
  // The view points into the parser's buffers and holds only until the same thread parses its next
  // batch.
  std::string_view text;
  if (object[key].get_string().get(text)) return std::nullopt;
  return text;
}

// Capital letters are refused, which leaves each id a single spelling.
bool IsHexId(std::optional<std::string_view> s) {
  if (!s || s->size() != 32) return false;
  for (char c : *s)
    if ((c < '0' || c > '9') && (c < 'a' || c > 'f')) return false;
  return true;
}

// The limit counts bytes of UTF-8, not characters.
bool IsName(std::optional<std::string_view> s, std::size_t maxBytes) {
  return s && !s->empty() && s->size() <= maxBytes;
}

// Answers -1 for anything but digits, a value every range check in Time() refuses.
int Digits(const char* p, int n) {
  int value = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    value = value * 10 + (p[i] - '0');
  }
  return value;
}

// "2026-12-22T20:31:05.042Z" → milliseconds since the epoch.
std::optional<std::int64_t> Time(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const std::string_view s = *text;
  // With the length fixed at 24, every offset read below lies inside the text.
  if (s.size() != 24 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' ||
      s[19] != '.' || s[23] != 'Z')
    return std::nullopt;
  const char* p = s.data();
  const int year = Digits(p, 4), month = Digits(p + 5, 2), day = Digits(p + 8, 2), hour = Digits(p + 11, 2),
            minute = Digits(p + 14, 2), second = Digits(p + 17, 2), millis = Digits(p + 20, 3);
  // Second 60 is let through for leap seconds and counts as the first second of the next minute.
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 60 || millis < 0)
    return std::nullopt;
  // A day past the end of its month runs on into the next, as timegm() counts it.
  const auto days = std::chrono::sys_days(std::chrono::year(year) / month / 1) + std::chrono::days(day - 1);
  // "1970-01-02T00:00:01.500Z" is day 1, so (86400 + 1) * 1000 + 500 = 86401500.
  return (days.time_since_epoch().count() * 86400LL + hour * 3600LL + minute * 60LL + second) * 1000 + millis;
}

// nullopt: not an event of this project.
std::optional<AnalyticsEvent> ReadEvent(simdjson::dom::element item, std::int32_t project) {
  simdjson::dom::object j;
  // simdjson's get() returns an error code, zero for success, so a true condition means the read
  // failed.
  if (item.get_object().get(j)) return std::nullopt;
  const auto id = Text(j, "id"), install = Text(j, "install"), session = Text(j, "session");
  if (!IsHexId(id) || !IsHexId(install) || !IsHexId(session)) return std::nullopt;
  std::int64_t p = 0;
  // The event must repeat the number from the header, whose secret signed the batch; one project's
  // key cannot file events under another.
  if (j["project"].get_int64().get(p) || p != project) return std::nullopt;
  auto time = Time(Text(j, "time"));
  if (!time) return std::nullopt;
  AnalyticsEvent e;
  e.id = *id;
  e.project = project;
  e.install = *install;
  e.session = *session;
  e.timeMs = *time;
  const auto category = Text(j, "category");
  // A missing category equals neither text and ends in the refusal at the bottom; a missing status
  // likewise differs from all three allowed ones.
  if (category == "progression") {
    e.category = AnalyticsEvent::Category::Progression;
    const auto status = Text(j, "status");
    if (status != "Start" && status != "Complete" && status != "Fail") return std::nullopt;
    e.status = *status;
    simdjson::dom::array names;
    // The upper bound of two matches the two slots of `into`, which the loop fills without a
    // further check.
    if (j["progression"].get_array().get(names) || names.size() == 0 || names.size() > 2) return std::nullopt;
    std::string* into[] = {&e.name1, &e.name2};
    std::size_t n = 0;
    for (simdjson::dom::element name : names) {
      std::string_view text;
      if (name.get_string().get(text) || !IsName(text, kMaxNameBytes)) return std::nullopt;
      *into[n++] = text;
    }
  } else if (category == "design") {
    e.category = AnalyticsEvent::Category::Design;
    const auto eventId = Text(j, "eventId");
    if (!IsName(eventId, kMaxEventIdBytes)) return std::nullopt;
    e.eventId = *eventId;
    // Absent is fine, but a creative that is there must be a proper name: null, a number or ""
    // refuses the event.
    if (const auto creative = j["creative"]; creative.error() != simdjson::NO_SUCH_FIELD) {
      std::string_view name;
      if (creative.get_string().get(name) || !IsName(name, kMaxNameBytes)) return std::nullopt;
      e.creative = name;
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
  // A failing database must not look like an unknown project: 403 would tell the game its
  // signature is wrong, 503 lets it retry.
  try {
    secret = store.AnalyticsSecret(*project);
  } catch (const StorageError&) {
    return Refuse(503, "Try again later");
  }
  // Nothing of an unsigned body is parsed: the signature comes first.
  if (!secret || !engine::HmacSha256HexMatches(*secret, body, signatureHeader)) return Refuse(403, "Invalid Signature");

  // One parser a thread, its buffers kept from batch to batch.
  thread_local simdjson::dom::parser parser;
  simdjson::dom::object batch;
  simdjson::dom::array list;
  if (parser.parse(body.data(), body.size()).get_object().get(batch) || batch["events"].get_array().get(list))
    return Refuse(400, "Invalid Request: not a batch");
  if (list.size() > CollectorOptions::kMaxEvents)
    return Refuse(413, fmt::format("Batch of more than {} events", CollectorOptions::kMaxEvents));
  std::uint64_t dropped = 0;
  // A missing count stays 0; a negative number, a fraction or a text is refused.
  if (const auto d = batch["dropped"]; d.error() != simdjson::NO_SUCH_FIELD && d.get_uint64().get(dropped))
    return Refuse(400, "Invalid Request: dropped is not a count");
  const std::int64_t nowMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::int64_t keepSince =
      nowMs - std::chrono::duration_cast<std::chrono::milliseconds>(options.retention).count();
  std::vector<AnalyticsEvent> events;
  events.reserve(list.size());
  std::size_t expired = 0;
  std::size_t i = 0;
  for (simdjson::dom::element item : list) {
    auto e = ReadEvent(item, *project);
    if (!e) return Refuse(400, fmt::format("Invalid Request: events[{}] is not an event of project {}", i, *project));
    // A device's clock far ahead is not believed: the event counts when it came.
    if (e->timeMs > nowMs + 24 * 3600 * 1000LL) e->timeMs = nowMs;
    // Counted before the age check, so the index in a refusal is the event's place in the batch as
    // sent, expired ones included.
    ++i;
    if (e->timeMs < keepSince) {
      ++expired;
      continue;
    }
    events.push_back(std::move(*e));
  }
  StoreResult result;
  try {
    // Called even when no event is left, because the dropped count and the retention limit still
    // have to reach the store.
    result = store.Store(events, *project, dropped, nowMs, keepSince);
  } catch (const StorageError&) {
    return Refuse(503, "Try again later");
  }
  return {202, Json{{"stored", result.stored}, {"duplicates", result.duplicates}, {"expired", expired}}.dump()};
}

}  // namespace kitserver
