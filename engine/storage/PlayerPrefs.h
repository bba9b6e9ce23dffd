#pragma once
// The persistent key-value store: small typed values kept across runs in the
// data folder. A missing integer reads 0. Every write is saved at once and
// atomically; one store per runtime.
#include <string>
#include <string_view>

namespace engine::PlayerPrefs {

int GetInt(std::string_view key, int defaultValue = 0);
void SetInt(std::string_view key, int value);
float GetFloat(std::string_view key, float defaultValue = 0.0f);
void SetFloat(std::string_view key, float value);
std::string GetString(std::string_view key, std::string_view defaultValue = {});
void SetString(std::string_view key, std::string_view value);
bool HasKey(std::string_view key);
void DeleteKey(std::string_view key);

}  // namespace engine::PlayerPrefs
