#pragma once
// The demo server is a module of its own (engine/core/Module.h), loaded only
// by a run that asks for it: a normal start maps neither the kit server nor
// its database and HTTP libraries.
#include <filesystem>
#include <memory>
#include <string>

#include "app/DemoServer.h"

// Starts a demo server as DemoServer's constructor does; nullptr with *why
// when it cannot start.
extern "C" __attribute__((visibility("default"))) DemoServer* sr_demo_server_start(
    const std::filesystem::path& folder, const std::filesystem::path& catalogue, const std::string& region,
    std::string* why);

// Loads the module ($SR_DEMO_SERVER_MODULE, or the one beside the program) and
// starts the server. Throws std::runtime_error when either fails.
std::unique_ptr<DemoServer> StartDemoServer(const std::filesystem::path& folder,
                                            const std::filesystem::path& catalogue, const std::string& region);
