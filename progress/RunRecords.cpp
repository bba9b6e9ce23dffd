/*
 * Remembers the longest finite distance offered for each level, in a map read from the file once
 * and shared by the calls here. OfferDistance compares through BestDistance, then updates the map
 * and rewrites the whole file. Loading is lenient: a bad entry is skipped alone, and a file
 * without a usable BestDistance object just gives an empty map.
 */
#include "progress/RunRecords.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

#include "engine/core/Application.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/storage/DataFolder.h"
#include "engine/storage/Files.h"

namespace VeltoInteractive::DaviRozIda {
namespace {

struct Records {
  bool loaded = false;
  std::map<std::int32_t, float> bestDistance;
};

// Read once per run, at first use; a file that cannot be read holds no records.
Records& Live() {
  Records& records = engine::RuntimeStatic<Records>();
  if (records.loaded) return records;
  // Set first, so a missing or unreadable file is tried only once per run.
  records.loaded = true;
  auto text = engine::Files::ReadAll(RunRecords::GetPath());
  if (!text) return records;
  auto file = engine::ParseJson(*text);
  if (!file || !file->is_object() || !file->contains("BestDistance") || !(*file)["BestDistance"].is_object()) {
    engine::Debug::LogWarning("The records file " + RunRecords::GetPath() + " cannot be read, the records start afresh");
    return records;
  }
  for (const auto& [level, distance] : (*file)["BestDistance"].items()) {
    char* end = nullptr;
    const long number = std::strtol(level.c_str(), &end, 10);
    // The whole key must be a number from 1: "12" passes, while "12a", "0" and an empty key are
    // skipped.
    if (end == level.c_str() || *end || number < 1 || number > std::numeric_limits<std::int32_t>::max() ||
        !distance.is_number())
      continue;
    const double value = distance.get<double>();
    // The bound is tested as a double, before narrowing to float could overflow.
    if (value > 0 && value <= std::numeric_limits<float>::max())
      records.bestDistance[static_cast<std::int32_t>(number)] = static_cast<float>(value);
  }
  return records;
}

void Write(const Records& records) {
  if (!engine::DataFolder::Writable()) return;  // kept for this run only, said once at start
  engine::Json best = engine::Json::object();
  for (const auto& [level, distance] : records.bestDistance) best[std::to_string(level)] = distance;
  engine::Json file = engine::Json::object();
  file["BestDistance"] = best;
  std::string error;
  if (!engine::Files::ReplaceAtomically(RunRecords::GetPath(), file.dump(4), &error))
    engine::Debug::LogError("Cannot save the records, they are kept in memory: " + error);
}

}  // namespace

std::string RunRecords::GetPath() { return (engine::Application::persistentDataPath() / "Records.json").string(); }

float RunRecords::BestDistance(std::int32_t level) {
  const Records& records = Live();
  auto it = records.bestDistance.find(level);
  return it == records.bestDistance.end() ? 0.0f : it->second;
}

bool RunRecords::OfferDistance(std::int32_t level, float distance) {
  // A level without a record counts as 0, so 0 or a negative distance is not kept. With 120.5
  // stored, 120.5 returns false and 121 becomes the record.
  if (!std::isfinite(distance) || distance <= BestDistance(level)) return false;
  Records& records = Live();
  records.bestDistance[level] = distance;
  Write(records);
  return true;
}

}  // namespace VeltoInteractive::DaviRozIda
