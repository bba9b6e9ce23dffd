/*
 * Forwards the animation clip's named call to the live fade system's event, and skips it when
 * nothing is subscribed.
 */
#include "kit/FadeEvents.h"

#include "kit/FadeSystem.h"

namespace VeltoInteractive::DaviRozIda {

SR_COMPONENT(FadeEvents);

FadeEvents::FadeEvents() {
  DeclareMethod("OnFadeCompleted", [this] { OnFadeCompleted(); });
}

void FadeEvents::OnFadeCompleted() {
  FadeSystem* fade = FadeSystem::Instance();
  if (fade && !fade->OnSceneLoaded.Empty()) fade->OnSceneLoaded.Invoke();
}

}  // namespace VeltoInteractive::DaviRozIda
