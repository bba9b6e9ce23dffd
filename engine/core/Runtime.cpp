/*
 * Sets up and tears down the engine's process-wide context and passes frame stepping on to its
 * internals. A new runtime becomes the current one and remembers its predecessor, so nested
 * runtimes must end in reverse order of creation. The internals are built last, once the current
 * pointer and the assets folder are set. The data folder is chosen and created on first request.
 */
#include "engine/core/Runtime.h"

#include <cstdlib>

#include "engine/core/Log.h"
#include "engine/core/RuntimeImpl.h"

#ifndef SR_DEFAULT_ASSETS_DIR
#define SR_DEFAULT_ASSETS_DIR "assets"
#endif

namespace engine {
namespace {
Runtime* current = nullptr;

std::filesystem::path DefaultDataDir() {
  std::filesystem::path base;
  // A variable that is set but empty counts as unset.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = std::filesystem::path(home) / ".local" / "share";
  else
    base = std::filesystem::temp_directory_path();
  return base / "ZazuriDavuz" / "SmashRunner";
}
}  // namespace

Runtime::Runtime(RuntimeOptions opts) : options(std::move(opts)) {
  previous = current;
  current = this;
  if (!options.assetsDir.empty())
    assetsDir = options.assetsDir;
  else if (const char* env = std::getenv("SR_ASSETS_DIR"); env && *env)
    assetsDir = env;
  else
    assetsDir = SR_DEFAULT_ASSETS_DIR;
  impl_ = std::make_unique<Impl>(*this);
}

Runtime::~Runtime() {
  // Runs while this runtime is still current and its statics exist, so code called during shutdown
  // can reach both.
  impl_->Shutdown();
  // Statics go before the object table: one may own engine objects.
  for (auto it = staticOrder.rbegin(); it != staticOrder.rend(); ++it) {
    // staticOrder holds bare pointers, so the owner is found by address. Resetting the holder
    // instead of erasing it leaves the map unchanged during the walk.
    for (auto& [type, holder] : statics)
      if (holder.get() == *it) {
        holder.reset();
        break;
      }
  }
  statics.clear();
  impl_.reset();
  current = previous;
}

Runtime& Runtime::Current() {
  if (!current) {
    Debug::LogError("No engine runtime exists");
    std::abort();
  }
  return *current;
}

bool Runtime::Exists() { return current != nullptr; }

const std::filesystem::path& Runtime::DataDir() {
  if (dataDir.empty()) {
    dataDir = options.dataDir.empty() ? DefaultDataDir() : options.dataDir;
    // A folder that cannot be made shows in the writes that fail; a game
    // claims its folder at start and says so there, once.
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
  }
  return dataDir;
}

void Runtime::Step() { impl_->Step(); }

void Runtime::Run(int frames) {
  for (int i = 0; i < frames; ++i) impl_->Step();
}

std::uint64_t Runtime::FrameCount() const { return impl_->frameCount; }

}  // namespace engine
