/*
 * Runs a state machine that Update moves on. Prepare only notes the url and enters Opening; the
 * next Update opens the file and reports success or failure in the same call. Once prepared,
 * Update advances the position, draws the frame and then sends events. The url is a plain field
 * that can change unnoticed, so the playback calls and Update start with Sync, which drops a video
 * opened for another url.
 */
#include "engine/media/VideoPlayer.h"

#include <cmath>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/media/VideoDecoder.h"
#include "engine/storage/Files.h"

namespace engine {

SR_COMPONENT(VideoPlayer);

VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::Fields(FieldVisitor& v) {
  v("url", url);
  v("playOnAwake", playOnAwake);
  v("isLooping", isLooping);
  v("targetTexture", targetTexture);
}

void VideoPlayer::WarmUp() {
  // No thread can start while a library loads: the file writer, which the
  // downloads of video ads use meanwhile, starts first.
  Files::StartBackgroundWriter();
  VideoDecoder::Preload();
}

void VideoPlayer::Awake() {
  WarmUp();
  if (playOnAwake && !url.empty()) Play();
}

void VideoPlayer::Close() {
  decoder.reset();
  openedUrl.clear();
  error.clear();
  state = State::Idle;
  playWhenPrepared = false;
  answerPrepare = false;
  playing = false;
  position = 0;
  // A new decoder already stands on its first frame, so ShowAt(0) reports no change; the emptied
  // handle makes DrawFrame convert that frame all the same.
  drawnTarget = {};
}

void VideoPlayer::Sync() {
  if (state != State::Idle && url != openedUrl) Close();
}

void VideoPlayer::Prepare() {
  Sync();
  // Every request is answered, also for a video that is prepared already: a
  // view that refills itself with the same file waits for the answer.
  if (state == State::Prepared) answerPrepare = true;
  if (state != State::Idle) return;
  openedUrl = url;
  state = State::Opening;
  // The decoder module loads meanwhile, should this be the process's first video.
  WarmUp();
}

void VideoPlayer::Open() {
  std::string why;
  if (auto path = VideoFilePath(openedUrl, &why)) decoder = VideoDecoder::Open(*path, &why);
  if (decoder) {
    state = State::Opened;
  } else {
    state = State::Failed;
    error = "Cannot prepare the video \"" + openedUrl + "\": " + why;
  }
}

void VideoPlayer::Play() {
  // Must come before playWhenPrepared is set, as Close clears that flag.
  Sync();
  if (state != State::Prepared) {
    playWhenPrepared = true;
    Prepare();
    return;
  }
  if (playing) return;
  if (position >= decoder->length()) position = 0;
  playing = true;
  playStartFrame = Time::frameCount();
}

void VideoPlayer::Pause() {
  Sync();
  playing = false;
  // Cancels a Play still waiting for the preparation, which itself goes on.
  playWhenPrepared = false;
}

void VideoPlayer::Stop() {
  Pause();
  position = 0;
}

bool VideoPlayer::isPrepared() const { return Prepared(); }
bool VideoPlayer::isPlaying() const { return Prepared() && playing; }
double VideoPlayer::length() const { return Prepared() ? decoder->length() : 0; }
double VideoPlayer::time() const { return Prepared() ? position : 0; }
std::int64_t VideoPlayer::frame() const { return Prepared() ? decoder->FrameIndexAt(position) : -1; }

void VideoPlayer::Update() {
  Sync();
  if (state == State::Opening) Open();
  if (state == State::Failed) {
    // The state is settled before the event, so a handler can call Prepare or Play to try again.
    state = State::Idle;
    playWhenPrepared = false;
    std::string message = std::move(error);
    Debug::LogError(message);
    errorReceived.Invoke(this, message);
    return;
  }
  if (state == State::Opened) {
    state = State::Prepared;
    answerPrepare = false;
    if (playWhenPrepared) {
      playWhenPrepared = false;
      Play();
    }
    DrawFrame();
    prepareCompleted.Invoke(this);
    return;
  }
  if (state != State::Prepared) return;
  bool ended = false;
  if (playing && playStartFrame != Time::frameCount()) {
    position += timeUpdateMode == VideoTimeUpdateMode::UnscaledGameTime ? Time::unscaledDeltaTime() : Time::deltaTime();
    double end = decoder->length();
    if (position >= end) {
      ended = true;
      if (isLooping) {
        // In a 10 s video, 10.04 becomes 0.04, so the overshoot carries into the next round.
        position = std::fmod(position, end);
      } else {
        position = end;
        playing = false;
      }
    }
  }
  DrawFrame();
  // The flag is cleared before the call, so a Prepare made by the handler is answered in a later
  // Update.
  if (std::exchange(answerPrepare, false)) prepareCompleted.Invoke(this);
  if (ended) loopPointReached.Invoke(this);
}

void VideoPlayer::DrawFrame() {
  RenderTexture* target = targetTexture.get();
  if (!target) return;
  bool changed = decoder->ShowAt(position);
  // Another user who drew into the target or released it has raised its revision, so the frame is
  // drawn again even while the video stands still.
  if (!changed && target->handle() == drawnTarget && target->revision() == drawnRevision) return;
  decoder->Convert(target->BeginDraw(), target->width(), target->height());
  target->EndDraw();
  drawnTarget = target->handle();
  // Read after EndDraw, which raises it; an earlier value would make each call convert the frame
  // again.
  drawnRevision = target->revision();
}

}  // namespace engine
