// Scene documents, as the scene loader builds them (objects, components,
// fields, references, prefab instances and their overrides) and the first
// frame wakes and starts them.
#include "engine/core/Scene.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (fuzz::QuietLogs(), true);
  (void)quiet;
  auto document = engine::ParseJson(fuzz::Text(data, size));
  if (!document) return 0;
  auto rt = fuzz::NewRuntime();
  engine::SceneManager::LoadSceneFromJson("Fuzz", *document);
  rt->Step();
  return 0;
}
