#pragma once
// Decodes the video stream of a file frame by frame, for the video player.
// Audio and other streams are ignored. The decoder itself lives in a module
// of its own (libengine_video.so beside this library) that is loaded the first
// time it is needed, so programs that play no video never map the codec
// libraries.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The file a video address names: a path, or a file:// address (percent
// escapes decoded). nullopt, with *why, for any other kind of address.
std::optional<std::string> VideoFilePath(std::string_view url, std::string* why);

class VideoDecoder {
 public:
  // Opens the file and decodes its first frame; nullptr, with *why, when the
  // decoder module cannot be loaded, or the file cannot be read, has no video
  // stream, no length or no decodable frame. Waits for a load that Preload
  // started.
  static std::unique_ptr<VideoDecoder> Open(const std::string& path, std::string* why);
  // Starts loading the decoder module on a background thread, once per
  // process, so that the first Open does not pay for it.
  static void Preload();

  virtual ~VideoDecoder() = default;
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  double length() const { return length_; }  // seconds
  std::int64_t FrameIndexAt(double seconds) const;

  // Makes the frame shown at that time current, decoding forward or starting
  // again from the beginning; true when the current frame changed.
  virtual bool ShowAt(double seconds) = 0;
  // The current frame scaled to width × height RGBA pixels.
  virtual void Convert(std::uint8_t* rgba, int width, int height) = 0;

 protected:
  VideoDecoder() = default;

  double length_ = 0;
  double frameRate_ = 0;
};

}  // namespace engine
