// The project's named layers, from assets/ProjectSettings/Tags.json.
#include <array>
#include <fstream>
#include <sstream>

#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"

namespace engine {
namespace {
// The array index is the layer number; an empty string marks a layer without a name.
struct LayerTable {
  bool loaded = false;
  std::array<std::string, 32> names;
};

LayerTable& Table() {
  auto& t = RuntimeStatic<LayerTable>();
  if (!t.loaded) {
    // Set before the file is read, so a missing or malformed file is tried once and the built-in
    // names stay in use.
    t.loaded = true;
    // The engine's built-in layers; the project names the rest.
    t.names[0] = "Default";
    t.names[1] = "TransparentFX";
    t.names[2] = "Ignore Raycast";
    t.names[4] = "Water";
    t.names[5] = "UI";
    std::ifstream in(Runtime::Current().AssetsDir() / "ProjectSettings" / "Tags.json");
    if (in) {
      std::stringstream ss;
      ss << in.rdbuf();
      auto j = ParseJson(ss.str());
      if (j && j->contains("layers") && (*j)["layers"].is_object()) {
        for (auto& [key, value] : (*j)["layers"].items()) {
          // Keys are layer numbers as text: "8": "Enemy" sets names[8]. Numbers outside 0 to 31
          // and values that are not strings are skipped, and a built-in name can be replaced.
          int index = std::atoi(key.c_str());
          if (index >= 0 && index < 32 && value.is_string()) t.names[static_cast<std::size_t>(index)] = value.get<std::string>();
        }
      } else {
        Debug::LogError("ProjectSettings/Tags.json has no \"layers\" object");
      }
    }
  }
  return t;
}
}  // namespace

namespace LayerMask {
int NameToLayer(std::string_view name) {
  // Without this, an empty name would match the first unnamed layer.
  if (name.empty()) return -1;
  const auto& names = Table().names;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}
std::string LayerToName(int layer) {
  if (layer < 0 || layer >= 32) return "";
  return Table().names[static_cast<std::size_t>(layer)];
}
int GetMask(std::initializer_list<std::string_view> names) {
  // "Default" and "UI" give 1 | 32 = 33; repeating a name changes nothing.
  int mask = 0;
  for (auto n : names)
    if (int l = NameToLayer(n); l >= 0) mask |= 1 << l;
  return mask;
}
}  // namespace LayerMask

}  // namespace engine
