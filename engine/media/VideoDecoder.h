#pragma once
// Decodes the video stream of a file frame by frame, for the video player.
// Audio and other streams are ignored.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace engine {

// The file a video address names: a path, or a file:// address (percent
// escapes decoded). nullopt, with *why, for any other kind of address.
std::optional<std::string> VideoFilePath(std::string_view url, std::string* why);

class VideoDecoder {
 public:
  // Opens the file and decodes its first frame; nullptr, with *why, when the
  // file cannot be read, has no video stream, no length or no decodable frame.
  static std::unique_ptr<VideoDecoder> Open(const std::string& path, std::string* why);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  double length() const { return length_; }  // seconds
  std::int64_t FrameIndexAt(double seconds) const;

  // Makes the frame shown at that time current, decoding forward or starting
  // again from the beginning; true when the current frame changed.
  bool ShowAt(double seconds);
  // The current frame scaled to width × height RGBA pixels.
  void Convert(std::uint8_t* rgba, int width, int height);

 private:
  VideoDecoder() = default;
  bool Decode(AVFrame* into, double* seconds);  // the next frame; false at the end
  bool Restart();

  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* current = nullptr;
  AVFrame* next = nullptr;
  SwsContext* scaler = nullptr;
  int stream = -1;
  std::int64_t startStamp = 0;
  double timeBase = 0;
  double length_ = 0;
  double frameRate_ = 0;
  double currentTime = 0;
  double nextTime = 0;
  bool hasNext = false;
  bool atFirst = true;   // the current frame is the first of the file
  bool flushed = false;  // the end of the file was handed to the decoder
  std::string lastError;
};

}  // namespace engine
