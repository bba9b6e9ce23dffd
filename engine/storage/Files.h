#pragma once
// File access for the game's persistent data: whole-file reads, atomic
// replacement (a crash or a full disk never leaves a half-written file), also
// off the main thread, deletion and creation times.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine::Files {

// The whole file as bytes; nullopt when it is missing, is not a regular file
// (a named pipe, a device, a folder) or cannot be read. Never waits for a
// writer.
std::optional<std::string> ReadAll(const std::filesystem::path& file);

// Replaces the file with the bytes: they go to a temporary file in the same
// folder, which is flushed to disk and renamed over the target, and then the
// folder is flushed, so that a replacement that has returned true survives a
// power cut, and after a crash the file is the old one or the new one, whole.
// On failure the old file (if any) is untouched, the temporary file is
// removed, false is returned and *error says why; only a folder that cannot be
// flushed after the rename leaves the new file in place with false. A success
// also removes the temporary files of this target that a process killed
// part-way left behind.
bool ReplaceAtomically(const std::filesystem::path& file, std::string_view bytes, std::string* error = nullptr);

// A replacement running on the runtime's file writer. Awaitable in a routine
// (`co_await engine::WaitFor(*write)`); the file is in place once it is done
// and succeeded.
class BackgroundWrite {
 public:
  bool isDone() const { return done_.load(std::memory_order_acquire); }
  // Both only once done.
  bool succeeded() const { return succeeded_; }
  const std::string& error() const { return error_; }

 private:
  friend class FileWriter;
  std::atomic<bool> done_{false};
  bool succeeded_ = false;
  std::string error_;
};

// ReplaceAtomically on a thread of its own, so that the caller does not wait
// for the disk: the file is the old one (or absent) until the new one is in
// place, whole. Writes run one at a time in the order asked, and the runtime
// finishes those still waiting before it ends.
std::shared_ptr<const BackgroundWrite> ReplaceInBackground(std::filesystem::path file, std::string bytes);
// Starts the writer's thread ahead of the first write. A thread cannot start
// while another one loads a library (the loader holds its lock throughout), so
// a caller that is about to set off such a load starts the writer first.
void StartBackgroundWriter();

bool Exists(const std::filesystem::path& file);

// Removes the file; false when it could not be removed (a missing file
// counts as removed).
bool Delete(const std::filesystem::path& file);

// When the file was created: its birth time where the file system reports
// one, otherwise its last status change. nullopt when the file is missing.
std::optional<std::chrono::system_clock::time_point> CreationTime(const std::filesystem::path& file);

}  // namespace engine::Files
