#include "kit/DAZ_GameSettings.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "kit/DAZ_SFXController.h"
#include "progress/DAZ_SaveSystem.h"
#include "progress/SaveData.h"
#include "runner/GameManager.h"

namespace VeltoInteractive::DaviRozIda {
namespace {
// The live save record; the game loads it before any menu opens.
SaveData* Record() {
  SaveData* record = SaveData::Instance().get();
  if (!record) engine::Debug::LogWarning("DAZ_GameSettings: no save record loaded");
  return record;
}
}  // namespace

SR_COMPONENT(DAZ_GameSettings);

DAZ_GameSettings::DAZ_GameSettings() {
  DeclareMethod("SaveSettings", [this] { SaveSettings(); });
  DeclareMethod("DiscardSettings", [this] { DiscardSettings(); });
}

void DAZ_GameSettings::Awake() {
  engine::Ref<DAZ_GameSettings> self = this;
  if (auto* music = MusicSlider.get())
    music->onValueChanged.AddListener([self](float) {
      if (self) self->SetMusicVolume();
    });
  if (auto* effects = SFXSlider.get())
    effects->onValueChanged.AddListener([self](float) {
      if (self) self->SetSFXVolume();
    });
}

void DAZ_GameSettings::OnEnable() { LoadStoredValues(); }

void DAZ_GameSettings::LoadStoredValues() {
  if (auto* still = ReduceMotionToggle.get()) still->SetIsOnWithoutNotify(GameManager::ReduceMotion());
  SaveData* record = Record();
  if (!record) return;
  if (auto* music = MusicSlider.get()) music->SetValue(record->MusicVolume);
  if (auto* effects = SFXSlider.get()) effects->SetValue(record->SFXVolume);
}

void DAZ_GameSettings::SetMusicVolume() {
  if (GameManager::Instance().IsSFXControllerAvailable() && MusicSlider)
    DAZ_SFXController::Instance()->SetMusicVolume(MusicSlider->value());
}

void DAZ_GameSettings::SetSFXVolume() {
  if (GameManager::Instance().IsSFXControllerAvailable() && SFXSlider)
    DAZ_SFXController::Instance()->SetSFXVolume(SFXSlider->value());
}

void DAZ_GameSettings::SaveSettings() {
  if (ReduceMotionToggle) GameManager::SetReduceMotion(ReduceMotionToggle->isOn());
  if (SaveData* record = Record()) {
    if (MusicSlider) record->MusicVolume = MusicSlider->value();
    if (SFXSlider) record->SFXVolume = SFXSlider->value();
    DAZ_SaveSystem::SaveProgress();
  }
  gameObject()->SetActive(false);
}

void DAZ_GameSettings::DiscardSettings() {
  LoadStoredValues();
  if (GameManager::Instance().IsSFXControllerAvailable()) DAZ_SFXController::Instance()->LoadDefaultVolumes();
  gameObject()->SetActive(false);
}

void DAZ_GameSettings::Fields(engine::FieldVisitor& v) {
  v("MusicSlider", MusicSlider);
  v("SFXSlider", SFXSlider);
  v("ReduceMotionToggle", ReduceMotionToggle);
}

}  // namespace VeltoInteractive::DaviRozIda
