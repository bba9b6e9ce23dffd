// Analytics batches as the collector takes them, signed with the project's
// key so that they reach the parser and the checks behind the signature: a
// reply is an answer; an exception or a crash would be a server fault.
#include "engine/crypto/Hmac.h"
#include "fuzz/FuzzSupport.h"
#include "kitserver/Collector.h"
#include "tests/kitserver/AnalyticsBatch.h"

namespace {
constexpr const char* kSecret = "the fuzzed project's analytics key";

kitserver::EventStore& Store() {
  static kitserver::test::OneProjectAnalytics database(
      {kitserver::StorageLocation::Kind::Sqlite, (fuzz::Scratch() / "analytics.db").string()}, kSecret);
  return *database.events;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body = fuzz::Text(data, size);
  const kitserver::CollectorReply reply = kitserver::Collect(Store(), "1", engine::HmacSha256Hex(kSecret, body), body);
  if (reply.status != 202 && reply.status != 400 && reply.status != 413) __builtin_trap();
  return 0;
}
