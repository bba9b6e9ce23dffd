#pragma once
// The desktop ad network's own full-screen panel: it follows the network's
// interstitial or rewarded video (title, countdown, progress, close button)
// and closes the ad when its close button is pressed.
#include "engine/core/Behaviour.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"

namespace engine::services {

class DesktopAdPanel : public Behaviour {
 public:
  SR_COMPONENT_BODY();
  static constexpr const char* Layout = "Resources/Services/DesktopAdPanel";

  Ref<GameObject> panel;        // shown while an ad plays
  Ref<Text> title;
  Ref<Text> detail;
  Ref<Image> progress;          // filled as the ad plays
  Ref<GameObject> closeButton;  // shown once the ad may be closed

  DesktopAdPanel();
  void Fields(FieldVisitor& v) override;
  void Update() override;
  void Close();

  // Makes the panel once per run, kept across scene loads.
  static void Ensure();
};

}  // namespace engine::services
