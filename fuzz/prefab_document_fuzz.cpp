// Prefab documents, as the prefab loader builds the template (which may use
// the game's own prefabs) and a copy of it is instantiated into a scene.
#include <system_error>

#include "engine/core/Prefab.h"
#include "engine/core/Scene.h"
#include "fuzz/FuzzSupport.h"

namespace {
// An assets folder that is the game's, with the input as "Fuzz.json" beside
// the game's folders.
const std::filesystem::path& Assets() {
  static const std::filesystem::path folder = [] {
    auto path = fuzz::Scratch() / "prefab-assets";
    std::filesystem::create_directories(path);
    for (const auto& entry : std::filesystem::directory_iterator(SR_FUZZ_ASSETS_DIR))
      std::filesystem::create_symlink(entry.path(), path / entry.path().filename());
    return path;
  }();
  return folder;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (fuzz::QuietLogs(), true);
  (void)quiet;
  fuzz::WriteFile(Assets() / "Fuzz.json", fuzz::Text(data, size));
  auto rt = fuzz::NewRuntime(Assets());
  engine::SceneManager::CreateScene("Fuzz");
  if (engine::GameObject* prefab = engine::LoadPrefab("Fuzz")) engine::Instantiate(prefab);
  rt->Step();
  return 0;
}
