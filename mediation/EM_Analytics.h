#pragma once
// The analytics bridge: turns the game's scene, level and cross-promotion
// events into progression and design events of the analytics service, and
// writes each one to the mediation log.
#include <cstdint>
#include <string>

#include "engine/core/Behaviour.h"
#include "shared/Vocabulary.h"

namespace VeltoInteractive::DaroRorazarad {

class IAnalyticsBase {
 public:
  virtual ~IAnalyticsBase() = default;
  // False when the service could not be started.
  virtual bool InitializeAnalytics() = 0;
};

class ISceneEvents {
 public:
  virtual ~ISceneEvents() = default;
  virtual void SceneLoadEvent(const std::string& LevelName) = 0;
  virtual void SceneLoadEvent(const std::string& LevelName, std::int32_t LevelIndex) = 0;
};

class ILevelEvents {
 public:
  virtual ~ILevelEvents() = default;
  virtual void LevelStartEvent(const std::string& LevelIndex) = 0;
  virtual void LevelWinEvent(const std::string& LevelIndex) = 0;
  virtual void LevelFailedEvent(const std::string& LevelIndex) = 0;
};

// `CreativeFile`, the catalogue's link of the file the ad shows, goes with
// the event beside its name, so that the publisher can tell creatives apart.
class ICrossPromoEvents {
 public:
  virtual ~ICrossPromoEvents() = default;
  virtual void CrossPromoAdDisplayed(Shared::AdTypes adType, const std::string& ApplicationName,
                                     const std::string& CreativeFile = {}) = 0;
  virtual void CrossPromoAdClicked(Shared::AdTypes adType, const std::string& ApplicationName,
                                   const std::string& CreativeFile = {}) = 0;
};

// An ad of the mediation network (BANNER, INTERSTITIAL, REWARDED) was on the
// screen: the design event "DaroRorazarad:Displayed:" + platform + ":" + ad type.
class INetworkAdEvents {
 public:
  virtual ~INetworkAdEvents() = default;
  virtual void NetworkAdDisplayed(Shared::AdTypes adType) = 0;
};

class EM_Analytics : public engine::Behaviour,
                     public IAnalyticsBase,
                     public ISceneEvents,
                     public ILevelEvents,
                     public ICrossPromoEvents,
                     public INetworkAdEvents {
 public:
  SR_COMPONENT_BODY();

  // The service's own object, shipped with its resources.
  static constexpr const char* AnalyticsObjectPath = "Resources/VeltoInteractive/Analytics/AnalyticsObject";
  // The service's name, in front of each of its log lines.
  static constexpr const char* ServiceName = "Analytics";

  // The instance of the service's object under this component's object.
  engine::Ref<engine::GameObject> AnalyticsObject;

  // Starts the service with the keys of the current platform from the
  // service's settings; false (nothing started) when its object or its
  // settings are missing.
  bool InitializeAnalytics() override;
  // Tells the service the player's stored consent answer; nothing is kept
  // or sent before the answer is a yes.
  static void ShareConsent();

  void SceneLoadEvent(const std::string& LevelName) override;
  void SceneLoadEvent(const std::string& LevelName, std::int32_t LevelIndex) override;
  void LevelStartEvent(const std::string& LevelIndex) override;
  void LevelWinEvent(const std::string& LevelIndex) override;
  void LevelFailedEvent(const std::string& LevelIndex) override;
  void CrossPromoAdDisplayed(Shared::AdTypes adType, const std::string& ApplicationName,
                             const std::string& CreativeFile = {}) override;
  void CrossPromoAdClicked(Shared::AdTypes adType, const std::string& ApplicationName,
                           const std::string& CreativeFile = {}) override;
  void NetworkAdDisplayed(Shared::AdTypes adType) override;

 private:
  void CrossPromoEvent(const char* action, Shared::AdTypes adType, const std::string& ApplicationName,
                       const std::string& CreativeFile);
};

}  // namespace VeltoInteractive::DaroRorazarad
