#include "engine/media/VideoDecoder.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "engine/media/VideoModule.h"

namespace engine {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A library file cut short (an interrupted copy) maps without complaint and
// faults when the loader first touches what is missing, so its segments are
// checked against the file's size first. Anything else that is wrong with the
// file is left to the loader, which says what.
bool CutShort(const std::string& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  auto size = static_cast<std::uint64_t>(std::max<std::streamoff>(0, in.tellg()));
  ElfW(Ehdr) header{};
  if (!in.seekg(0).read(reinterpret_cast<char*>(&header), sizeof header) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
      header.e_phentsize != sizeof(ElfW(Phdr)))
    return false;
  for (int i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment{};
    if (!in.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof segment))
             .read(reinterpret_cast<char*>(&segment), sizeof segment))
      return true;
    if (segment.p_type == PT_LOAD && (segment.p_offset > size || segment.p_filesz > size - segment.p_offset))
      return true;
  }
  return false;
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
  if (CutShort(file)) {
    error_ = "the video decoder module cannot be loaded: " + file + " is cut short";
    return;
  }
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* text = dlerror();
    error_ = "the video decoder module cannot be loaded: " + std::string(text ? text : file);
    return;
  }
  open_ = reinterpret_cast<decltype(open_)>(dlsym(handle, "engine_video_open"));
  if (!open_) {
    error_ = "the video decoder module " + file + " has no entry point engine_video_open";
    dlclose(handle);
  }
}

std::unique_ptr<VideoDecoder> VideoModule::Open(const std::string& path, std::string* why) const {
  if (!open_) {
    *why = error_;
    return nullptr;
  }
  return std::unique_ptr<VideoDecoder>(open_(path, why));
}

std::string VideoModulePath() {
  if (const char* file = std::getenv("SR_VIDEO_MODULE"); file && *file) return file;
  Dl_info self{};
  std::filesystem::path folder;
  if (dladdr(reinterpret_cast<void*>(&VideoModulePath), &self) && self.dli_fname)
    folder = std::filesystem::path(self.dli_fname).parent_path();
  return (folder / SR_VIDEO_MODULE_FILE).string();
}

std::unique_ptr<VideoDecoder> VideoDecoder::Open(const std::string& path, std::string* why) {
  return ProcessModule().Open(path, why);
}

void VideoDecoder::Preload() {
  static std::once_flag started;
  std::call_once(started, [] { std::thread([] { ProcessModule(); }).detach(); });
}

std::int64_t VideoDecoder::FrameIndexAt(double seconds) const {
  auto last = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil(length_ * frameRate_ - 1e-6)) - 1);
  return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(seconds * frameRate_ + 1e-6)), 0, last);
}

}  // namespace engine
