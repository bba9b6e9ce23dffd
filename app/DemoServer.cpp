/*
 * Rebuilds a database from the catalogue file, then runs a kit server over it on its own thread.
 * The constructor goes from folder to storage, event store, options and server, and starts the
 * thread last. The exported function wraps this and turns exceptions into a false result with a
 * message.
 */
#include "app/DemoServer.h"

#include <stdexcept>

#include "app/DemoServerModule.h"
#include "kitserver/Catalogue.h"
#include "kitserver/KitServer.h"
#include "kitserver/SqliteEventStore.h"
#include "kitserver/Storage.h"

namespace fs = std::filesystem;

DemoServer::DemoServer(const fs::path& folder, const fs::path& catalogue, const std::string& region) {
  std::error_code ignored;
  // The whole folder goes, so nothing else may be kept in it.
  fs::remove_all(folder, ignored);  // a fresh database every run
  fs::create_directories(folder);
  kitserver::CatalogueFile file = kitserver::ReadCatalogueFile(catalogue);
  storage = kitserver::OpenStorage({kitserver::StorageLocation::Kind::Sqlite, (folder / "kit.db").string()});
  storage->Import(file, folder / "creatives");
  events = std::make_unique<kitserver::SqliteEventStore>(folder / "kit.db");

  kitserver::ServerOptions options;
  // Port 0 lets the system pick a free one, which Bind returns for the URL.
  options.port = 0;
  options.creatives = folder / "creatives";
  options.threads = 8;
  // "outside" keeps the default region of the options; an unknown word throws before a server or
  // thread exists.
  if (region == "eea")
    options.region = kitserver::RegionAnswer::InEEA;
  else if (region == "unavailable")
    options.region = kitserver::RegionAnswer::Unavailable;
  else if (region != "outside")
    throw std::runtime_error("unknown region answer '" + region + "'");
  server = std::make_unique<kitserver::KitServer>(*storage, std::move(options), events.get());
  url_ = "http://127.0.0.1:" + std::to_string(server->Bind()) + "/";
  // Started after Bind, so the URL is complete before the server runs.
  thread = std::thread([this] { server->Run(); });
}

DemoServer::~DemoServer() {
  // Stop has to come before join, which waits for Run to return. The server uses the storage and
  // the events, and being declared after them it is destroyed first.
  server->Stop();
  thread.join();
}

bool sr_demo_server_start(const fs::path& folder, const fs::path& catalogue, const std::string& region,
                          std::shared_ptr<DemoServer>* server, std::string* why) {
  try {
    *server = std::make_shared<DemoServer>(folder, catalogue, region);
    return true;
  } catch (const std::exception& e) {
    *why = e.what();
    return false;
  }
}
