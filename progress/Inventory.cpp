/*
 * Counts the player's bought items in one in-memory map that is filled from the file at first use.
 * Grant and Use change the map and then write the whole file again, so memory is ahead of the disk
 * when a write fails or the folder is not writable. The digest is taken over the item object
 * alone, by the same helper for writing and for checking, and a file that fails a check leaves an
 * empty inventory.
 */
#include "progress/Inventory.h"

#include <array>
#include <limits>
#include <map>

#include "engine/core/Application.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/storage/DataFolder.h"
#include "engine/storage/Files.h"
#include "progress/DAZ_SaveSystem.h"

namespace VeltoInteractive::DaviRozIda {
namespace {

constexpr std::array kDeliverable = {Inventory::SpeedBoost, Inventory::Shield};

struct Owned {
  bool loaded = false;
  std::map<std::string, std::int32_t, std::less<>> items;  // sorted, so the digest text is one for one content
};

// The digest covers the items as they are written, in identifier order.
engine::Json ItemsJson(const Owned& owned) {
  engine::Json items = engine::Json::object();
  // ReadFile rejects a count of zero or less, so such entries must not reach the file.
  for (const auto& [identifier, count] : owned.items)
    if (count > 0) items[identifier] = count;
  return items;
}

std::string Digest(const engine::Json& items) { return DAZ_SaveSystem::HashGenerator(items.dump(4)); }

// The file's items when it is whole and unedited; nothing otherwise.
bool ReadFile(Owned& owned) {
  auto text = engine::Files::ReadAll(Inventory::GetPath());
  if (!text) return true;  // nothing bought yet
  auto file = engine::ParseJson(*text);
  if (!file || !file->is_object() || !(*file)["Items"].is_object() || !(*file)["hashOfInventory"].is_string())
    return false;
  const engine::Json& items = (*file)["Items"];
  // Computed from the parsed items dumped again, so spacing in the file does not matter, but a
  // changed count does.
  if (Digest(items) != (*file)["hashOfInventory"].get<std::string>()) return false;
  for (const auto& [identifier, count] : items.items()) {
    // Checked even when the digest matches: one count of 0, 2.5 or 2147483648 rejects the whole
    // file, so the narrowing below cannot overflow.
    if (!count.is_number_integer() || count.get<std::int64_t>() <= 0 ||
        count.get<std::int64_t>() > std::numeric_limits<std::int32_t>::max())
      return false;
    owned.items[identifier] = count.get<std::int32_t>();
  }
  return true;
}

void Write(const Owned& owned) {
  if (!engine::DataFolder::Writable()) return;  // kept for this run only, said once at start
  engine::Json file = engine::Json::object();
  file["Items"] = ItemsJson(owned);
  file["hashOfInventory"] = Digest(file["Items"]);
  std::string error;
  if (!engine::Files::ReplaceAtomically(Inventory::GetPath(), file.dump(4), &error))
    engine::Debug::LogError("Cannot save the inventory, it is kept in memory: " + error);
}

// Read once per run, at first use.
Owned& Live() {
  Owned& owned = engine::RuntimeStatic<Owned>();
  if (owned.loaded) return owned;
  // Set before reading, so a rejected file is not read again in this run.
  owned.loaded = true;
  if (!ReadFile(owned)) {
    // ReadFile may have copied some entries before it met a bad one.
    owned.items.clear();
    engine::Debug::LogWarning("Inventory file modification detected, emptying your inventory !");
    Write(owned);
  }
  return owned;
}

}  // namespace

std::string Inventory::GetPath() { return (engine::Application::persistentDataPath() / "Inventory.json").string(); }

bool Inventory::CanDeliver(std::string_view identifier) {
  for (std::string_view known : kDeliverable)
    if (identifier == known) return true;
  return false;
}

std::int32_t Inventory::Count(std::string_view identifier) {
  const Owned& owned = Live();
  auto it = owned.items.find(identifier);
  return it == owned.items.end() ? 0 : it->second;
}

bool Inventory::Grant(std::string_view identifier) {
  if (!CanDeliver(identifier)) return false;
  Owned& owned = Live();
  std::int32_t& count = owned.items[std::string(identifier)];
  // A new entry starts at 0, so the first grant gives 1; at 2147483647 the count stays, and the
  // call still returns true.
  if (count < std::numeric_limits<std::int32_t>::max()) ++count;
  Write(owned);
  return true;
}

bool Inventory::Use(std::string_view identifier) {
  Owned& owned = Live();
  auto it = owned.items.find(identifier);
  if (it == owned.items.end() || it->second <= 0) return false;
  if (--it->second == 0) owned.items.erase(it);
  Write(owned);
  return true;
}

void Inventory::Reset() {
  Owned& owned = engine::RuntimeStatic<Owned>();
  // Marks the empty map as loaded, so the next use does not read the file.
  owned.loaded = true;
  owned.items.clear();
  if (!engine::Files::Delete(GetPath())) engine::Debug::LogError("Cannot delete the inventory file " + GetPath());
}

}  // namespace VeltoInteractive::DaviRozIda
