// The kit server's catalogue import file, as "kitserver import" reads and
// checks it and stores it; what was stored must export as a file that
// imports again. A CatalogueError is the refusal of a bad file; any other
// exception would be an import fault.
#include <cstdlib>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "kitserver/Catalogue.h"
#include "kitserver/SqliteStorage.h"

namespace {
// A folder for the input file, with the demo catalogue's creative folders
// beside it.
const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    auto path = fuzz::Scratch() / "catalogue";
    std::filesystem::create_directories(path);
    const std::filesystem::path demo = std::filesystem::path(SR_FUZZ_ASSETS_DIR) / "demo-catalogue";
    for (const auto& entry : std::filesystem::directory_iterator(demo))
      if (entry.is_directory()) std::filesystem::create_symlink(entry.path(), path / entry.path().filename());
    return path;
  }();
  return folder;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kitserver::SqliteStorage storage(fuzz::Scratch() / "import.db");
  const auto file = Folder() / "catalogue.json";
  fuzz::WriteFile(file, fuzz::Text(data, size));
  kitserver::CatalogueFile read;
  try {
    read = kitserver::ReadCatalogueFile(file);
  } catch (const kitserver::CatalogueError&) {
    return 0;
  }
  storage.ReplaceCatalogue(read.catalogue);
  const std::string exported = kitserver::CatalogueToJson(storage.ReadCatalogue(), read.filesFolder);
  try {
    (void)kitserver::ParseCatalogue(exported, "export.json");
  } catch (const kitserver::CatalogueError&) {
    std::abort();  // the server wrote a catalogue it cannot read back
  }
  return 0;
}
