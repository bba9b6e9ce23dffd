#pragma once
// The module holding the video decoder: a shared library of its own, loaded
// at run time, whose one entry point opens a file as VideoDecoder::Open does.
#include <memory>
#include <string>

#include "engine/media/VideoDecoder.h"

// Returns a new decoder, or nullptr with *why.
extern "C" __attribute__((visibility("default"))) engine::VideoDecoder* engine_video_open(const std::string& path,
                                                                                          std::string* why);

namespace engine {

class VideoModule {
 public:
  // Loads the module file at that path. A module that loads stays loaded for
  // the life of the process, as the decoders it made may still be alive.
  explicit VideoModule(const std::string& file);

  bool loaded() const { return open_ != nullptr; }
  const std::string& error() const { return error_; }  // why it did not load
  // As VideoDecoder::Open; a module that did not load gives its error.
  std::unique_ptr<VideoDecoder> Open(const std::string& path, std::string* why) const;

 private:
  decltype(&engine_video_open) open_ = nullptr;
  std::string error_;
};

// The module the process uses: the file $SR_VIDEO_MODULE names, or the one
// beside the library holding this code.
std::string VideoModulePath();

}  // namespace engine
