#pragma once
// The sound settings panel: a music and an effects slider that change the
// mixer live while the panel is open. Confirming stores both values in the
// save record; cancelling puts the sliders and the mixer back to the stored
// values. The sliders' range is the mixer's linear gain, 0..1. Beside them,
// the "Reduce motion" switch is stored the same way, on confirming.
#include "engine/core/Behaviour.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"

namespace VeltoInteractive::DaviRozIda {

class DAZ_GameSettings : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
  // Documents wire the confirm and cancel buttons to "SaveSettings" and "DiscardSettings".
  DAZ_GameSettings();

  engine::Ref<engine::Slider> MusicSlider;
  engine::Ref<engine::Slider> SFXSlider;
  engine::Ref<engine::Toggle> ReduceMotionToggle;

  void LoadStoredValues();
  // Bound to the sliders' value-changed events; the save record is not touched.
  void SetMusicVolume();
  void SetSFXVolume();
  // The confirm button: store, save to disk, hide the panel.
  void SaveSettings();
  // The cancel button: back to the stored values, hide the panel.
  void DiscardSettings();

  void Awake() override;
  void OnEnable() override;
  void Fields(engine::FieldVisitor& v) override;
};

}  // namespace VeltoInteractive::DaviRozIda
