#pragma once
// File access for the game's persistent data: whole-file reads, atomic
// replacement (a crash or a full disk never leaves a half-written file),
// deletion and creation times.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine::Files {

// The whole file as bytes; nullopt when it is missing or cannot be read.
std::optional<std::string> ReadAll(const std::filesystem::path& file);

// Replaces the file with the bytes: they go to a temporary file in the same
// folder, which is flushed to disk and renamed over the target, so that after
// a crash or a power cut the file is the old one or the new one, whole. On
// failure the old file (if any) is untouched, the temporary file is removed,
// false is returned and *error says why. A success also removes the
// temporary files of this target that a process killed part-way left behind.
bool ReplaceAtomically(const std::filesystem::path& file, std::string_view bytes, std::string* error = nullptr);

bool Exists(const std::filesystem::path& file);

// Removes the file; false when it could not be removed (a missing file
// counts as removed).
bool Delete(const std::filesystem::path& file);

// When the file was created: its birth time where the file system reports
// one, otherwise its last status change. nullopt when the file is missing.
std::optional<std::chrono::system_clock::time_point> CreationTime(const std::filesystem::path& file);

}  // namespace engine::Files
