/*
 * Loads the demo server's module, calls its exported start function and turns either failure into
 * an exception with the reason.
 */
#include "app/DemoServerModule.h"

#include <stdexcept>

#include "engine/core/Module.h"

std::shared_ptr<DemoServer> StartDemoServer(const std::filesystem::path& folder,
                                            const std::filesystem::path& catalogue, const std::string& region) {
  // Static, so later calls reuse the one loaded module instead of loading it again.
  static const engine::Module module(
      engine::ModulePath("SR_DEMO_SERVER_MODULE", reinterpret_cast<const void*>(&StartDemoServer),
                         SR_DEMO_SERVER_MODULE_FILE),
      "the demo server module", "sr_demo_server_start");
  if (!module.entry()) throw std::runtime_error(module.error());
  std::shared_ptr<DemoServer> server;
  std::string why;
  // The entry is an untyped address; taking the type from the declaration keeps this call in step
  // with its signature.
  if (!reinterpret_cast<decltype(&sr_demo_server_start)>(module.entry())(folder, catalogue, region, &server, &why))
    throw std::runtime_error(why);
  return server;
}
