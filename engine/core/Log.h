#pragma once
// The engine log: three levels, written to stderr and kept by any capture
// that a test installs.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogEntry {
  LogLevel level;
  std::string message;
};

namespace Debug {
void Log(std::string_view message);
void LogWarning(std::string_view message);
void LogError(std::string_view message);
void Write(LogLevel level, std::string_view message);
}  // namespace Debug

// Receives every log line while it is alive; nests (the newest receives too).
class LogCapture {
 public:
  explicit LogCapture(bool echoLines = false);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogEntry>& Entries() const { return entries; }
  bool Contains(std::string_view text) const;
  bool Contains(LogLevel level, std::string_view text) const;
  int Count(std::string_view text) const;
  void Clear() { entries.clear(); }

 private:
  friend void Debug::Write(LogLevel, std::string_view);
  std::vector<LogEntry> entries;
  bool echo;
  LogCapture* previous;
};

// Where lines go when no capture is installed (the game prints to stderr;
// a quiet run sets a null sink).
void SetLogSink(std::function<void(LogLevel, std::string_view)> sink);
// The default: each line on stderr, warnings and errors marked.
void StderrLogSink(LogLevel level, std::string_view message);

}  // namespace engine
