// The video decoder module: the FFmpeg-backed VideoDecoder, built as a module
// of its own that engine_media loads on first use (see VideoModule.h).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "engine/media/VideoModule.h"

namespace engine {
namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

class FfmpegVideoDecoder final : public VideoDecoder {
 public:
  static std::unique_ptr<FfmpegVideoDecoder> Open(const std::string& path, std::string* why);
  ~FfmpegVideoDecoder() override;

  bool ShowAt(double seconds) override;
  void Convert(std::uint8_t* rgba, int width, int height) override;

 private:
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
  double currentTime = 0;
  double nextTime = 0;
  bool hasNext = false;
  bool atFirst = true;   // the current frame is the first of the file
  bool flushed = false;  // the end of the file was handed to the decoder
  std::string lastError;
};

std::unique_ptr<FfmpegVideoDecoder> FfmpegVideoDecoder::Open(const std::string& path, std::string* why) {
  std::unique_ptr<FfmpegVideoDecoder> d(new FfmpegVideoDecoder());
  AVDictionary* options = nullptr;
  // Only the file protocol: the "file:" prefix keeps a colon in a file name
  // from being read as another protocol.
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  int rc = avformat_open_input(&d->format, ("file:" + path).c_str(), nullptr, &options);
  av_dict_free(&options);
  if (rc < 0) {
    *why = AvError(rc);
    return nullptr;
  }
  if ((rc = avformat_find_stream_info(d->format, nullptr)) < 0) {
    *why = AvError(rc);
    return nullptr;
  }
  const AVCodec* decoder = nullptr;
  d->stream = av_find_best_stream(d->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (d->stream < 0 || !decoder) {
    *why = "no video stream that can be decoded";
    return nullptr;
  }
  AVStream* s = d->format->streams[d->stream];
  d->codec = avcodec_alloc_context3(decoder);
  if (!d->codec || avcodec_parameters_to_context(d->codec, s->codecpar) < 0 ||
      (rc = avcodec_open2(d->codec, decoder, nullptr)) < 0) {
    *why = "the video decoder does not open: " + AvError(rc);
    return nullptr;
  }
  d->timeBase = av_q2d(s->time_base);
  d->startStamp = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
  // WebM files give their length only in the container.
  if (d->format->duration > 0)
    d->length_ = static_cast<double>(d->format->duration) / AV_TIME_BASE;
  else if (s->duration > 0)
    d->length_ = static_cast<double>(s->duration) * d->timeBase;
  if (!(d->length_ > 0)) {
    *why = "the video has no length";
    return nullptr;
  }
  AVRational rate = av_guess_frame_rate(d->format, s, nullptr);
  d->frameRate_ = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 30.0;
  d->packet = av_packet_alloc();
  d->current = av_frame_alloc();
  d->next = av_frame_alloc();
  if (!d->packet || !d->current || !d->next) {
    *why = "out of memory";
    return nullptr;
  }
  if (!d->Decode(d->current, &d->currentTime)) {
    *why = "no frame decodes" + (d->lastError.empty() ? "" : ": " + d->lastError);
    return nullptr;
  }
  d->hasNext = d->Decode(d->next, &d->nextTime);
  return d;
}

FfmpegVideoDecoder::~FfmpegVideoDecoder() {
  sws_freeContext(scaler);
  av_frame_free(&current);
  av_frame_free(&next);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
}

bool FfmpegVideoDecoder::Decode(AVFrame* into, double* seconds) {
  for (;;) {
    int rc = avcodec_receive_frame(codec, into);
    if (rc == 0) {
      std::int64_t stamp = into->best_effort_timestamp;
      *seconds =
          stamp == AV_NOPTS_VALUE ? currentTime + 1.0 / frameRate_ : static_cast<double>(stamp - startStamp) * timeBase;
      return true;
    }
    if (rc != AVERROR(EAGAIN)) {
      if (rc != AVERROR_EOF) lastError = AvError(rc);
      return false;
    }
    if (flushed) return false;
    rc = av_read_frame(format, packet);
    if (rc < 0) {
      if (rc != AVERROR_EOF) lastError = AvError(rc);
      flushed = true;
      avcodec_send_packet(codec, nullptr);
      continue;
    }
    // A damaged packet is skipped; the decoder picks up at the next good one.
    if (packet->stream_index == stream && (rc = avcodec_send_packet(codec, packet)) < 0) lastError = AvError(rc);
    av_packet_unref(packet);
  }
}

bool FfmpegVideoDecoder::Restart() {
  if (av_seek_frame(format, stream, startStamp, AVSEEK_FLAG_BACKWARD) < 0) return false;
  avcodec_flush_buffers(codec);
  flushed = false;
  if (!Decode(current, &currentTime)) return false;
  hasNext = Decode(next, &nextTime);
  atFirst = true;
  return true;
}

bool FfmpegVideoDecoder::ShowAt(double seconds) {
  bool changed = false;
  if (seconds < currentTime && !atFirst) {
    if (!Restart()) return false;
    changed = true;
  }
  while (hasNext && nextTime <= seconds) {
    std::swap(current, next);
    currentTime = nextTime;
    hasNext = Decode(next, &nextTime);
    atFirst = false;
    changed = true;
  }
  return changed;
}

void FfmpegVideoDecoder::Convert(std::uint8_t* rgba, int w, int h) {
  if (w <= 0 || h <= 0) return;
  scaler = sws_getCachedContext(scaler, current->width, current->height, static_cast<AVPixelFormat>(current->format), w,
                                h, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!scaler) return;
  std::uint8_t* planes[4] = {rgba, nullptr, nullptr, nullptr};
  int strides[4] = {w * 4, 0, 0, 0};
  sws_scale(scaler, current->data, current->linesize, 0, current->height, planes, strides);
}

}  // namespace
}  // namespace engine

// The module's entry point, declared in VideoModule.h.
engine::VideoDecoder* engine_video_open(const std::string& path, std::string* why) {
  // The libraries' own chatter stays off the console: what went wrong reaches
  // the player's error notification instead.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
  return engine::FfmpegVideoDecoder::Open(path, why).release();
}
