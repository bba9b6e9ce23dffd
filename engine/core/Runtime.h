#pragma once
// The one process-wide context: objects, scenes, time, routines, randomness,
// application settings and every "static" value of the game. The game makes
// one; each test makes its own, so no test sees another's state.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace engine {

class UrlOpener;

struct RuntimeOptions {
  // Empty: the per-user default ($XDG_DATA_HOME or ~/.local/share, then
  // company/product). Tests pass a temporary folder.
  std::filesystem::path dataDir;
  // Empty: $SR_ASSETS_DIR, else the folder compiled in.
  std::filesystem::path assetsDir;
  // A fixed frame time gives repeatable runs; 0 uses the wall clock.
  double fixedFrameTime = 1.0 / 60.0;
  std::optional<std::uint64_t> seed;  // none: seeded from the clock
};

class Runtime {
 public:
  explicit Runtime(RuntimeOptions options = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  static Runtime& Current();
  static bool Exists();

  const RuntimeOptions& Options() const { return options; }
  const std::filesystem::path& AssetsDir() const { return assetsDir; }
  const std::filesystem::path& DataDir();  // created on first use

  // One value of T per runtime, value-initialised on first use and destroyed
  // with the runtime (in reverse order of creation).
  template <class T>
  T& Static() {
    auto it = statics.find(typeid(T));
    if (it == statics.end()) {
      auto holder = std::make_unique<Holder<T>>();
      T& ref = holder->value;
      staticOrder.push_back(holder.get());
      statics.emplace(typeid(T), std::move(holder));
      return ref;
    }
    return static_cast<Holder<T>*>(it->second.get())->value;
  }

  // Runs one frame: input, network, time, fixed steps, per-frame calls,
  // routines, late per-frame, animation, render, destroys, scene loads.
  void Step();
  void Run(int frames);
  std::uint64_t FrameCount() const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  struct HolderBase {
    virtual ~HolderBase() = default;
  };
  template <class T>
  struct Holder : HolderBase {
    T value{};
  };

  RuntimeOptions options;
  std::filesystem::path assetsDir;
  std::filesystem::path dataDir;
  std::unordered_map<std::type_index, std::unique_ptr<HolderBase>> statics;
  std::vector<HolderBase*> staticOrder;
  std::unique_ptr<Impl> impl_;
  Runtime* previous = nullptr;
};

template <class T>
T& RuntimeStatic() {
  return Runtime::Current().Static<T>();
}

}  // namespace engine
