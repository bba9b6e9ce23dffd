/*
 * Keeps the live progress record in runtime storage and hands out its pointer by reference, so
 * callers can replace it.
 */
#include "progress/SaveData.h"

#include "engine/core/Runtime.h"

namespace VeltoInteractive::DaviRozIda {

namespace {
struct LiveSaveData {
  std::shared_ptr<SaveData> record;
};
}  // namespace

std::shared_ptr<SaveData>& SaveData::Instance() { return engine::RuntimeStatic<LiveSaveData>().record; }

}  // namespace VeltoInteractive::DaviRozIda
