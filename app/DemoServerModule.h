#pragma once
// The demo server is a module of its own (engine/core/Module.h), loaded only
// by a run that asks for it: a normal start maps neither the kit server nor
// its database and HTTP libraries.
#include <filesystem>
#include <memory>
#include <string>

#include "app/DemoServer.h"

// Starts a demo server as DemoServer's constructor does, into *server; false
// with *why when it cannot start. A shared pointer carries its deleter, so
// the program that drops the server ends it with the module's own code.
extern "C" __attribute__((visibility("default"))) bool sr_demo_server_start(
    const std::filesystem::path& folder, const std::filesystem::path& catalogue, const std::string& region,
    std::shared_ptr<DemoServer>* server, std::string* why);

// Loads the module ($SR_DEMO_SERVER_MODULE, or the one beside the program) and
// starts the server. Throws std::runtime_error when either fails.
std::shared_ptr<DemoServer> StartDemoServer(const std::filesystem::path& folder,
                                            const std::filesystem::path& catalogue, const std::string& region);
