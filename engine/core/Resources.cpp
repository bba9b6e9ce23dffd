/*
 * Finds resource files below the assets folder and parses them as JSON, giving nullopt on failure.
 */
#include "engine/core/Resources.h"

#include <fstream>
#include <sstream>

#include "engine/core/Application.h"
#include "engine/core/Log.h"

namespace engine::Resources {

std::optional<std::filesystem::path> Locate(std::string_view path, std::string_view extension) {
  std::filesystem::path rel(path);
  if (rel.empty() || rel.is_absolute()) return std::nullopt;
  // Refuses every "..", even one that would stay inside the folder.
  for (const auto& part : rel)
    if (part == "..") return std::nullopt;
  std::filesystem::path file = Application::assetsPath() / "Resources" / rel;
  // Appends without replacing: "a.b" becomes "a.b.json".
  file += extension;
  // With an error code, file system errors count as not found instead of throwing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  return file;
}

std::optional<Json> LoadJson(std::string_view path) {
  auto file = Locate(path);
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  auto j = ParseJson(ss.str());
  if (!j) Debug::LogError("Resource is not valid JSON: " + std::string(path));
  return j;
}

}  // namespace engine::Resources
