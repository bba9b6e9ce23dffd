// Request bodies of the kit server's five form paths, as the server parses
// the form and answers it from a catalogue (the demo catalogue). A refusal is
// an answer; any other exception would be a server fault.
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "kitserver/Catalogue.h"
#include "kitserver/Endpoints.h"
#include "kitserver/KitServer.h"
#include "kitserver/SqliteStorage.h"

namespace {
kitserver::Storage& DemoStorage() {
  static std::unique_ptr<kitserver::SqliteStorage> storage = [] {
    auto s = std::make_unique<kitserver::SqliteStorage>(fuzz::Scratch() / "kit.db");
    s->ReplaceCatalogue(
        kitserver::ReadCatalogueFile(std::filesystem::path(SR_FUZZ_ASSETS_DIR) / "demo-catalogue/catalogue.json")
            .catalogue);
    return s;
  }();
  return *storage;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const kitserver::ServerOptions options;
  std::optional<kitserver::Form> form = kitserver::Form::Parse(fuzz::Text(data, size), options.maxFormFields);
  if (!form) return 0;
  kitserver::Endpoints endpoints(DemoStorage(), 64);
  for (auto endpoint : {&kitserver::Endpoints::FetchProject, &kitserver::Endpoints::FetchAdPlacements,
                        &kitserver::Endpoints::FetchServerAdIds, &kitserver::Endpoints::FetchCrossPromoProjects,
                        &kitserver::Endpoints::FetchCrossPromoAdUrls}) {
    try {
      (void)(endpoints.*endpoint)(*form);
    } catch (const kitserver::Refusal&) {
    }
  }
  return 0;
}
