/*
 * Sends each log line to the newest live capture, then to one process-wide sink unless that
 * capture has echo off. Captures form a stack through their previous pointers, and outer ones
 * record nothing while a newer one lives.
 */
#include "engine/core/Log.h"

#include <cstdio>

namespace engine {

void StderrLogSink(LogLevel level, std::string_view message) {
  const char* prefix = level == LogLevel::Info ? "" : level == LogLevel::Warning ? "warning: " : "error: ";
  // The view need not end in a null byte, so its length is passed as the precision.
  std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(message.size()), message.data());
}

namespace {
LogCapture* currentCapture = nullptr;

// Built on first use, so static initialisers elsewhere can already log.
std::function<void(LogLevel, std::string_view)>& Sink() {
  static std::function<void(LogLevel, std::string_view)> sink = StderrLogSink;
  return sink;
}
}  // namespace

void SetLogSink(std::function<void(LogLevel, std::string_view)> sink) {
  // An empty function brings back the stderr sink; Write() would throw on calling an empty one.
  Sink() = sink ? std::move(sink) : StderrLogSink;
}

namespace Debug {
void Write(LogLevel level, std::string_view message) {
  if (currentCapture) {
    currentCapture->entries.push_back({level, std::string(message)});
    if (!currentCapture->echo) return;
  }
  Sink()(level, message);
}
void Log(std::string_view message) { Write(LogLevel::Info, message); }
void LogWarning(std::string_view message) { Write(LogLevel::Warning, message); }
void LogError(std::string_view message) { Write(LogLevel::Error, message); }
}  // namespace Debug

LogCapture::LogCapture(bool echoLines) : echo(echoLines), previous(currentCapture) { currentCapture = this; }
// Captures must end in reverse order of creation, or currentCapture would point at the wrong one.
LogCapture::~LogCapture() { currentCapture = previous; }

bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
  for (const auto& e : entries)
    if (e.level == level && e.message.find(text) != std::string::npos) return true;
  return false;
}

// Counts entries, not occurrences: a line holding the text twice adds one.
int LogCapture::Count(std::string_view text) const {
  int n = 0;
  for (const auto& e : entries)
    if (e.message.find(text) != std::string::npos) ++n;
  return n;
}

}  // namespace engine
