// A request to the dashboard as the admin address reads it: the first line is
// its Authorization header, the rest its target (path and query). The token
// check answers yes or no, and a page is 200, 400 or 404; an exception or a
// crash would be a server fault.
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "kitserver/Dashboard.h"
#include "kitserver/Signature.h"
#include "kitserver/SqliteEventStore.h"
#include "kitserver/SqliteStorage.h"

namespace {
struct Stores {
  Stores() : storage(fuzz::Scratch() / "dashboard.db"), events(fuzz::Scratch() / "dashboard.db") {}
  kitserver::SqliteStorage storage;  // made first: it gives the file its schema
  kitserver::SqliteEventStore events;
  kitserver::Dashboard dashboard{storage, events};
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Stores stores;
  static const kitserver::Sha256 token = kitserver::DigestOf("the fuzzed admin token");
  const std::string input = fuzz::Text(data, size);
  const std::size_t line = input.find('\n');
  const std::string_view header = std::string_view(input).substr(0, line);
  (void)kitserver::AdminAuthorized(header, token);
  if (line == std::string::npos) return 0;
  const std::string_view target = std::string_view(input).substr(line + 1);
  const std::size_t question = target.find('?');
  const kitserver::Reply page =
      stores.dashboard.Page(target.substr(0, question),
                            question == std::string_view::npos ? std::string_view() : target.substr(question + 1));
  if (page.status != 200 && page.status != 400 && page.status != 404) __builtin_trap();
  return 0;
}
