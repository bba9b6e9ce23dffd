#pragma once
// Plays a video file on the engine's game clock (scaled by the time scale),
// or on real time when its update mode says so, and draws its frames into a render texture. Preparing opens the file and
// decodes its first frame in the player's next frame, where the outcome is
// reported, as prepareCompleted or as errorReceived, never both and never
// neither.
// Frames are decoded only while a target texture is set, so a headless player
// without one keeps the same timing and events at no decoding cost.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/media/Texture.h"

namespace engine {

class VideoDecoder;

enum class VideoTimeUpdateMode { GameTime, UnscaledGameTime };

class VideoPlayer : public Component {
 public:
  SR_COMPONENT_BODY();
  VideoPlayer();
  ~VideoPlayer() override;

  // A file path, or a file:// address. Changing it drops the prepared video.
  std::string url;
  bool playOnAwake = true;
  bool isLooping = false;
  Ref<RenderTexture> targetTexture;
  VideoTimeUpdateMode timeUpdateMode = VideoTimeUpdateMode::GameTime;

  Event<VideoPlayer*> prepareCompleted;
  // The end of the video, each time it is reached (also when looping).
  Event<VideoPlayer*> loopPointReached;
  Event<VideoPlayer*, const std::string&> errorReceived;

  // Starts loading the video decoder in the background, so that the first
  // video prepared later does not wait for it in its frame.
  static void WarmUp();

  // Answered in the next frame, also when the video is prepared already.
  void Prepare();
  // Plays at once when prepared, otherwise prepares and plays once prepared.
  // After the end, or after Stop, it plays from the start.
  void Play();
  void Pause();  // keeps the position
  void Stop();   // back to the start

  bool isPrepared() const;
  bool isPlaying() const;
  double length() const;  // seconds; 0 until prepared
  double time() const;    // seconds from the start
  // The index of the frame at the current time; -1 until prepared.
  std::int64_t frame() const;

  void Fields(FieldVisitor& v) override;
  void Awake() override;
  void Update() override;

 private:
  // Opening waits for the next frame to be opened, Opened and Failed to be
  // reported.
  enum class State { Idle, Opening, Opened, Failed, Prepared };
  bool Prepared() const { return state == State::Prepared && url == openedUrl; }
  void Sync();  // drops what was opened for an earlier url
  void Open();
  void Close();
  void DrawFrame();

  std::unique_ptr<VideoDecoder> decoder;
  std::string openedUrl;
  std::string error;
  State state = State::Idle;
  bool playWhenPrepared = false;
  bool answerPrepare = false;  // Prepare was asked of a prepared video
  bool playing = false;
  int playStartFrame = -1;  // time advances from the frame after the one Play started in
  double position = 0;
  ObjectHandle drawnTarget;
  std::uint64_t drawnRevision = 0;
};

}  // namespace engine
