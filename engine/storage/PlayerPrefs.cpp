/*
 * Keeps typed values in one JSON object in memory, read from the data folder on first use. Getters
 * fall back to the default when a key is missing or holds another kind; an integer is not read as
 * a float. Setters change the object and then write the whole store before returning, so the
 * caller waits for the disk. When saving fails or the folder takes no writes, the values still
 * hold in memory.
 */
#include "engine/storage/PlayerPrefs.h"

#include <limits>

#include "engine/core/Application.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/storage/DataFolder.h"
#include "engine/storage/Files.h"

namespace engine::PlayerPrefs {
namespace {

constexpr const char* kFileName = "PlayerPrefs.json";

// Values keep their kind through the JSON type: integers, floats, strings.
struct Store {
  bool loaded = false;
  Json values = Json::object();
};

std::filesystem::path StoreFile() { return Application::persistentDataPath() / kFileName; }

Store& Current() {
  auto& store = RuntimeStatic<Store>();
  if (!store.loaded) {
    // Set before the read, so a missing or unparsable file is tried only once; the next save then
    // replaces it.
    store.loaded = true;
    if (auto text = Files::ReadAll(StoreFile())) {
      auto j = ParseJson(*text);
      if (j && j->is_object())
        store.values = std::move(*j);
      else
        Debug::LogWarning("The key-value store " + StoreFile().string() + " is unreadable; starting empty");
    }
  }
  return store;
}

void Persist(const Store& store) {
  if (!DataFolder::Writable()) return;  // the values live for this run only
  std::string error;
  if (!Files::ReplaceAtomically(StoreFile(), JsonUtility::Dump(store.values, true), &error))
    Debug::LogError("Cannot save the key-value store: " + error);
}

void Put(std::string_view key, Json value) {
  auto& store = Current();
  store.values[std::string(key)] = std::move(value);
  Persist(store);
}

const Json* Find(std::string_view key) {
  auto& values = Current().values;
  auto it = values.find(std::string(key));
  // Points into the live store, so use it before the store changes.
  return it == values.end() ? nullptr : &*it;
}

}  // namespace

int GetInt(std::string_view key, int defaultValue) {
  const Json* j = Find(key);
  if (!j || !j->is_number_integer()) return defaultValue;
  auto v = j->get<std::int64_t>();
  // Out of range gives the default, not a truncated number: 3000000000 exceeds the 2147483647 of a
  // 32-bit int.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return defaultValue;
  return static_cast<int>(v);
}

void SetInt(std::string_view key, int value) { Put(key, value); }

float GetFloat(std::string_view key, float defaultValue) {
  const Json* j = Find(key);
  if (!j || !j->is_number_float()) return defaultValue;
  return j->get<float>();
}

void SetFloat(std::string_view key, float value) { Put(key, Json(ShortestDouble(value))); }

std::string GetString(std::string_view key, std::string_view defaultValue) {
  const Json* j = Find(key);
  if (!j || !j->is_string()) return std::string(defaultValue);
  return j->get<std::string>();
}

void SetString(std::string_view key, std::string_view value) { Put(key, std::string(value)); }

// True for a value of any kind, so GetInt may still return its default for such a key.
bool HasKey(std::string_view key) { return Find(key) != nullptr; }

void DeleteKey(std::string_view key) {
  auto& store = Current();
  // A key that was not there causes no write.
  if (store.values.erase(std::string(key)) > 0) Persist(store);
}

}  // namespace engine::PlayerPrefs
