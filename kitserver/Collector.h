#pragma once
// The analytics collector: takes one signed batch of events from a game and
// stores it. The HTTP layer serves POST "analytics/collect" with Collect()
// and sends back its status and body as they are.
//
// A batch is the JSON body {"dropped":N,"events":[event, ...]}; each event is
// {"id","time","install","session","project","category", then "status" and
// "progression" (one or two names) for a progression, "eventId" (and
// optionally "creative") for a design event}. The request carries the
// headers "X-Analytics-Project" (the project number) and
// "X-Analytics-Signature" (HMAC-SHA256 of the body under the project's
// analytics secret, hex).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kitserver/EventStore.h"

namespace kitserver {

struct CollectorOptions {
  static constexpr std::size_t kMaxBodyBytes = 1u << 20;
  static constexpr std::size_t kMaxEvents = 100;  // the game's batch
  // Events older than this are dropped, at every batch stored.
  std::chrono::hours retention{24 * 90};
};

struct CollectorReply {
  // 202 stored (new events and duplicates alike), 400 not a batch (nothing
  // stored), 403 "Invalid Signature" (unknown project, a project without a
  // secret, or a wrong signature: nothing stored, nothing parsed), 413 body
  // or batch too large, 503 the database failed (the game retries).
  int status = 0;
  std::string body;  // a short text, or {"stored":n,"duplicates":m} with 202
};

CollectorReply Collect(EventStore& store, std::string_view projectHeader, std::string_view signatureHeader,
                       std::string_view body, const CollectorOptions& options = {},
                       std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace kitserver
