/*
 * Draws the ad state held by the desktop network and passes the close press back to it. Ensure
 * creates the object from its layout when the first ad is shown; from then on Update copies the
 * network's state into the widgets, keeping none of its own. Widgets left unset in the layout are
 * skipped.
 */
#include "engine/services/DesktopAdPanel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/core/Time.h"
#include "engine/services/DesktopAdMediation.h"
#include "engine/services/Services.h"

namespace engine::services {
namespace {
struct PanelSlot {
  Ref<DesktopAdPanel> panel;
};

// Null when the mediation service in use is another implementation; callers then treat it as no ad
// showing.
DesktopAdMediation* Network() { return dynamic_cast<DesktopAdMediation*>(&Get<AdMediation>()); }

// Rounds up and stops at zero: 1.2 gives "2", and -0.3 gives "0".
std::string Seconds(double s) { return std::to_string(static_cast<int>(std::ceil(std::max(0.0, s)))); }
}  // namespace

SR_COMPONENT(DesktopAdPanel);

DesktopAdPanel::DesktopAdPanel() { DeclareMethod("Close", [this] { Close(); }); }

void DesktopAdPanel::Fields(FieldVisitor& v) {
  v("panel", panel);
  v("title", title);
  v("detail", detail);
  v("progress", progress);
  v("closeButton", closeButton);
}

void DesktopAdPanel::Update() {
  DesktopAdMediation* network = Network();
  const AdPanel shown = network ? network->panel() : AdPanel{};
  const bool visible = shown.kind != AdPanel::Kind::None;
  if (panel) panel->SetActive(visible);
  if (!visible) return;
  const auto& settings = network->settings();
  const double elapsed = Time::unscaledTimeAsDouble() - shown.shownAt;
  const bool rewarded = shown.kind == AdPanel::Kind::RewardedVideo;
  // An interstitial has no length of its own, so its progress runs towards the close button
  // instead.
  const double length = rewarded ? settings.rewardedVideoLength : settings.closeButtonDelay;
  if (title) {
    if (network->testMode())
      title->text = rewarded ? "Test ad: Rewarded video" : "Test ad";
    else
      title->text = rewarded ? "Rewarded video" : "Advertisement";
  }
  if (detail) {
    if (rewarded)
      detail->text = shown.watchedToEnd ? "Reward earned! Close to collect it."
                                        : "Watch to the end for your reward: " + Seconds(length - elapsed) + " s";
    else
      detail->text = shown.closeButton ? "Thanks for watching." : "You can close this ad in " + Seconds(length - elapsed) + " s";
  }
  // A length of zero shows as full, which avoids dividing by it; 3 s into a 5 s video gives 0.6.
  if (progress) progress->fillAmount = length > 0 ? static_cast<float>(std::clamp(elapsed / length, 0.0, 1.0)) : 1.0f;
  if (closeButton) closeButton->SetActive(shown.closeButton);
}

void DesktopAdPanel::Close() {
  if (DesktopAdMediation* network = Network()) network->PressClose();
  // Redraws at once, so an ad that was closed disappears without waiting for the next Update.
  Update();
}

void DesktopAdPanel::Ensure() {
  auto& slot = RuntimeStatic<PanelSlot>();
  if (slot.panel) return;
  GameObject* layout = LoadPrefab(Layout);
  if (!layout) {
    Debug::LogError(std::string("The ad panel's layout is missing: ") + Layout);
    return;
  }
  GameObject* copy = Instantiate(layout);
  DontDestroyOnLoad(copy);
  slot.panel = copy->GetComponent<DesktopAdPanel>();
}

}  // namespace engine::services
