#pragma once
// What the fuzz targets share: a quiet log, a process-wide scratch folder, a
// loopback server answering every path with the text a target sets, and a
// fresh runtime per input that steps a routine until it ends.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/core/Runtime.h"

namespace fuzz {

// The input as text.
inline std::string Text(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Drops every log line (error replies are expected by the thousand). Called
// by every target before its first input.
void QuietLogs();

// A folder of this process, made on first use and removed at exit.
const std::filesystem::path& Scratch();

void WriteFile(const std::filesystem::path& file, std::string_view text);

// Answers every GET and POST with the body set last (status 200), on
// 127.0.0.1; one per process.
class ReplyServer {
 public:
  static ReplyServer& Get();
  std::string BaseURL() const;
  // The body for requests to `path` ("/daz/fetchproject.php"); any other path
  // is answered with `fallback`.
  void Answer(const std::string& path, std::string body);
  void SetFallback(std::string body);

 private:
  ReplyServer();
  void Stop();
  struct Impl;
  std::unique_ptr<Impl> impl;
};

// A runtime whose data folder is "<scratch>/data" (emptied first) and whose
// assets are the game's, or `assetsDir` when given. The kit server and region
// addresses point at the reply server, and the recording services stand in
// for the ad, analytics and attribution services.
std::unique_ptr<engine::Runtime> NewRuntime(const std::filesystem::path& assetsDir = {});

// A component on a new object, disabled so that it never runs its own Start:
// a target starts exactly the routine it feeds.
template <class T>
T* Idle(const std::string& objectName) {
  T* component = engine::GameObject::Create(objectName)->AddComponent<T>();
  component->SetEnabled(false);
  return component;
}

// Steps frames until `done` holds, for at most two seconds of wall-clock time
// (so that a routine waiting on something else cannot hold up fuzzing).
void RunUntil(engine::Runtime& rt, const std::function<bool()>& done);
// Steps frames until the routine has ended.
void RunToEnd(engine::Runtime& rt, const engine::Coroutine& routine);

}  // namespace fuzz
