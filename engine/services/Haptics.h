#pragma once
// The haptics service: short pulses of the device's vibration motor, asked
// for when the hero lands a hit.
#include <cstdint>
#include <vector>

namespace engine::services {

class Haptics {
 public:
  using Interface = Haptics;
  virtual ~Haptics() = default;
  // A transient pulse; intensity and sharpness in 0..1 as given. With rumble
  // on, devices without a tap engine (game controllers) rumble instead.
  virtual void PlayTransient(float intensity, float sharpness, bool rumble) = 0;
};

// Rumbles the first game controller that is connected; without one, nothing.
class DesktopHaptics : public Haptics {
 public:
  ~DesktopHaptics() override;
  void PlayTransient(float intensity, float sharpness, bool rumble) override;
  // Milliseconds a transient pulse lasts on a controller.
  static constexpr std::uint32_t kPulseMilliseconds = 60;

 private:
  void* controller = nullptr;  // SDL_GameController, opened on the first rumble
  bool subsystemStarted = false;
  bool looked = false;
};

class FakeHaptics : public Haptics {
 public:
  struct Pulse {
    float intensity = 0;
    float sharpness = 0;
    bool rumble = false;
    bool operator==(const Pulse&) const = default;
  };
  std::vector<Pulse> pulses;
  void PlayTransient(float intensity, float sharpness, bool rumble) override {
    pulses.push_back({intensity, sharpness, rumble});
  }
};

}  // namespace engine::services
