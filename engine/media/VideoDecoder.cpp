/*
 * Turns video addresses into file paths, loads the decoder module and finds frame indexes from
 * times. VideoDecoder::Open goes through one module object per process, which its first user
 * loads; Preload makes that first use on a thread of its own. A failed load is not tried again:
 * each later Open reports the stored error.
 */
#include "engine/media/VideoDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <thread>

#include "engine/core/Module.h"
#include "engine/media/VideoModule.h"

namespace engine {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Loaded by its first user; users that come while it loads wait for it.
const VideoModule& ProcessModule() {
  static const VideoModule module(VideoModulePath());
  return module;
}

}  // namespace

std::optional<std::string> VideoFilePath(std::string_view url, std::string* why) {
  constexpr std::string_view scheme = "file://";
  if (url.empty()) {
    *why = "no address";
    return std::nullopt;
  }
  if (!url.starts_with(scheme)) {
    if (url.find("://") != std::string_view::npos) {
      *why = "only file addresses can be played";
      return std::nullopt;
    }
    return std::string(url);
  }
  url.remove_prefix(scheme.size());
  if (!url.starts_with('/')) {
    *why = "the file address names another host";
    return std::nullopt;
  }
  std::string path;
  for (std::size_t i = 0; i < url.size(); ++i) {
    int hi = 0, lo = 0;
    // "%20" becomes 2 * 16 + 0 = 32, a space. A percent sign without two hex digits after it stays
    // as it is.
    if (url[i] == '%' && i + 2 < url.size() && (hi = HexDigit(url[i + 1])) >= 0 && (lo = HexDigit(url[i + 2])) >= 0) {
      path += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      path += url[i];
    }
  }
  return path;
}

VideoModule::VideoModule(const std::string& file) {
  const Module module(file, "the video decoder module", "engine_video_open");
  open_ = reinterpret_cast<decltype(open_)>(module.entry());
  error_ = module.error();
}

std::unique_ptr<VideoDecoder> VideoModule::Open(const std::string& path, std::string* why) const {
  if (!open_) {
    *why = error_;
    return nullptr;
  }
  return std::unique_ptr<VideoDecoder>(open_(path, why));
}

std::string VideoModulePath() {
  return ModulePath("SR_VIDEO_MODULE", reinterpret_cast<const void*>(&VideoModulePath), SR_VIDEO_MODULE_FILE);
}

std::unique_ptr<VideoDecoder> VideoDecoder::Open(const std::string& path, std::string* why) {
  return ProcessModule().Open(path, why);
}

void VideoDecoder::Preload() {
  static std::once_flag started;
  std::call_once(started, [] { std::thread([] { ProcessModule(); }).detach(); });
}

std::int64_t VideoDecoder::FrameIndexAt(double seconds) const {
  // The 1e-6 absorbs rounding. For 2 s at 30 frames a second the last index is ceil(59.999999) - 1
  // = 59, and the time 2 s, which gives floor(60.000001) = 60, is clamped to it.
  auto last = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil(length_ * frameRate_ - 1e-6)) - 1);
  return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(seconds * frameRate_ + 1e-6)), 0, last);
}

}  // namespace engine
