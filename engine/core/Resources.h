#pragma once
// Data shipped with the game, addressed by resource path without extension:
// "VeltoInteractive/DaviRozIda/DAZSettings" is assets/Resources/<path>.json.
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/core/Json.h"
#include "engine/core/Runtime.h"

namespace engine::Resources {

// The file a resource path names, or nullopt when there is none (or the path
// tries to leave the resources folder).
std::optional<std::filesystem::path> Locate(std::string_view path, std::string_view extension = ".json");

// A JSON resource; nullopt when it is missing or not JSON (logged as an error
// in the second case).
std::optional<Json> LoadJson(std::string_view path);

// A settings asset: a record read over its defaults from the resource.
// False (record left at its defaults) when the resource is missing or unreadable.
template <class T>
bool LoadRecord(std::string_view path, T& record) {
  auto j = LoadJson(path);
  if (!j || !j->is_object()) return false;
  FieldVisitor v(FieldVisitor::Mode::Read, *j);
  record.Fields(v);
  return true;
}

namespace detail {
template <class T>
struct AssetCache {
  std::unique_ptr<T> asset;
};
}  // namespace detail

// A settings asset, loaded once per runtime: the resource read over a fresh
// instance, which keeps its defaults when the resource is missing.
template <class T>
T& SettingsAsset(std::string_view path) {
  auto& cache = RuntimeStatic<detail::AssetCache<T>>();
  if (!cache.asset) {
    cache.asset = std::make_unique<T>();
    LoadRecord(path, *cache.asset);
  }
  return *cache.asset;
}

}  // namespace engine::Resources
