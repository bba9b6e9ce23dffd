#pragma once
// A small catalogue, a kit server serving it on a free loopback port, and a
// real HTTP client to talk to it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kitserver/Catalogue.h"
#include "kitserver/KitServer.h"
#include "kitserver/Signature.h"
#include "kitserver/SqliteStorage.h"

namespace kitserver::test {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path = fs::temp_directory_path() / ("kitserver-test-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& Path() const { return path; }

 private:
  fs::path path;
};

inline void WriteFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Each test project's signature (what the game would send).
inline std::string SignatureOf(int project) {
  return "test-signature-" + std::to_string(project) + "-0123456789abcdefXYZ";
}

// The bytes the test writes for a creative file.
inline std::string CreativeBytes(const std::string& fileLink) { return "creative bytes of " + fileLink; }

// Six projects of two brands and three categories:
//  12 Smash Runner   OsprinGames Arcade  Universal  Google Apple Amazon UDP  identifiers, promotes 15
//  15 Brick Brawl    OsprinGames Action  Brand      Google Apple             no identifiers
//  17 Tile Tumble    Tavemark    Arcade  Category   Google
//  20 Quiet Quarry   Tavemark    Puzzle  Local      Google                   no promo texts
//  21 Lone Lantern   Tavemark    Word    Local      Google                   promotes only 20
//  22 Empty Echo     Tavemark    Word    Local      Google                   promotes nothing
inline Json BaseCatalogue() {
  auto project = [](int number, const char* name, const char* brand, const char* category, const char* campaign) {
    Json p;
    p["Project"] = number;
    p["Name"] = name;
    p["Brand"] = brand;
    p["Category"] = category;
    p["SignatureSha256"] = ToHex(DigestOf(SignatureOf(number)));
    p["CampaignType"] = campaign;
    p["Stores"] = {{"Google", "https://play.example/store?id=" + std::to_string(number)}};
    return p;
  };
  Json smash = project(12, "Smash Runner", "OsprinGames", "Arcade", "UniversalCampaign");
  smash["TestAds"] = true;
  smash["ShowAds"] = false;
  smash["ShowCrossPromo"] = true;
  smash["EnableLog"] = true;
  smash["CampaignOverride"] = "CategoryCampaign";
  smash["Stores"] = {{"Google", "https://play.example/store?id=12"},
                     {"Apple", "https://apps.example/app/id12"},
                     {"Amazon", "https://amazon.example/apps?p=12"},
                     {"UDP", "https://udp.example/12"}};
  smash["Placements"] = {{"Google",
                          {{{"Placement", "MainMenu"}, {"PlacementType", "Both"}, {"Use", 1}},
                           {{"Placement", "LevelFailed"}, {"PlacementType", "CrossPromo"}, {"Use", 0}}}},
                         {"Amazon", {{{"Placement", "PauseScreen"}, {"PlacementType", "Network"}, {"Use", 1}}}},
                         {"UDP", {{{"Placement", "LevelComplete"}, {"PlacementType", "Network"}, {"Use", 7}}}}};
  smash["Banners"] = {{{"Platform", "Google"}, {"BannerSize", "SMART"}, {"BannerPosition", 2}},
                      {{"Platform", "Apple"}, {"BannerSize", "BANNER"}, {"BannerPosition", 1}}};
  smash["Identifiers"] = {{{"Platform", "Google"}, {"Network", "ISKey"}, {"AdKey", "google-med-key"}},
                          {{"Platform", "Google"}, {"Network", "FBAppId"}, {"AdKey", "fb-1234"}},
                          {{"Platform", "Apple"}, {"Network", "ISKey"}, {"AdKey", "apple-med-key"}},
                          {{"Platform", "UDP"}, {"Network", "ISKey"}, {"AdKey", "udp-med-key"}}};
  smash["Promotes"] = {15};
  smash["PromoTexts"] = {"Smash everything in your way!"};
  smash["Creatives"] = {{{"AdType", "ICON"}, {"FileLink", "12/icon.png"}}};

  Json brick = project(15, "Brick Brawl", "OsprinGames", "Action", "BrandCampaign");
  brick["ShowCrossPromo"] = true;
  brick["Stores"]["Apple"] = "https://apps.example/app/id15";
  brick["Placements"] = {{"Google", {{{"Placement", "MainMenu"}, {"PlacementType", "Network"}, {"Use", 1}}}}};
  brick["PromoTexts"] = {"Bricks fly, you win.", "Brawl through the block."};
  brick["Creatives"] = {{{"AdType", "ICON"}, {"FileLink", "15/icon.png"}},
                        {{"AdType", "INTERSTITIAL"}, {"FileLink", "15/full-b.jpg"}},
                        {{"AdType", "INTERSTITIAL"}, {"FileLink", "15/full-a.jpg"}},
                        {{"AdType", "VIDEO"}, {"FileLink", "15/clip.mp4"}}};

  Json tile = project(17, "Tile Tumble", "Tavemark", "Arcade", "CategoryCampaign");
  tile["PromoTexts"] = {"Tumble the tiles."};
  tile["Creatives"] = {{{"AdType", "ICON"}, {"FileLink", "17/icon.png"}},
                       {{"AdType", "INTERSTITIALVIDEO"}, {"FileLink", "17/trailer.webm"}}};

  Json quarry = project(20, "Quiet Quarry", "Tavemark", "Puzzle", "LocalCampaign");
  quarry["Creatives"] = {{{"AdType", "ICON"}, {"FileLink", "20/icon.png"}}};

  Json lantern = project(21, "Lone Lantern", "Tavemark", "Word", "LocalCampaign");
  lantern["Promotes"] = {20};
  Json echo = project(22, "Empty Echo", "Tavemark", "Word", "LocalCampaign");

  Json catalogue;
  catalogue["Files"] = "files";
  catalogue["Projects"] = {smash, brick, tile, quarry, lantern, echo};
  return catalogue;
}

// Writes the catalogue file and its creative files into `folder`.
inline fs::path WriteCatalogue(const fs::path& folder, const Json& catalogue) {
  for (const Json& p : catalogue["Projects"])
    if (p.contains("Creatives"))
      for (const Json& c : p["Creatives"]) {
        std::string link = c["FileLink"];
        WriteFile(folder / "files" / link, CreativeBytes(link));
      }
  fs::path file = folder / "catalogue.json";
  WriteFile(file, catalogue.dump(2));
  return file;
}

// A kit server on a free loopback port, serving `catalogue` as imported by
// the admin command's steps.
class Server {
 public:
  explicit Server(const Json& catalogue = BaseCatalogue(), ServerOptions options = {})
      : Server([&](const fs::path& folder) { return WriteCatalogue(folder / "source", catalogue); }, std::move(options)) {}
  explicit Server(const fs::path& catalogueFile, ServerOptions options = {})
      : Server([&](const fs::path&) { return catalogueFile; }, std::move(options)) {}

 private:
  Server(const std::function<fs::path(const fs::path&)>& catalogueFile, ServerOptions options)
      : storage(dir.Path() / "kit.db") {
    CatalogueFile file = ReadCatalogueFile(catalogueFile(dir.Path()));
    CopyCreativeFiles(file.catalogue, file.filesFolder, Creatives());
    storage.ReplaceCatalogue(file.catalogue);
    options.port = 0;
    options.creatives = Creatives();
    // Short unless the test chose its own.
    const ServerOptions defaults;
    if (options.timeout == defaults.timeout) options.timeout = std::chrono::seconds(2);
    if (options.headTimeout == defaults.headTimeout) options.headTimeout = std::chrono::seconds(2);
    if (options.bodyTimeout == defaults.bodyTimeout) options.bodyTimeout = std::chrono::seconds(2);
    if (!options.accessLog)  // kept for Log() unless the test takes the lines itself
      options.accessLog = [this](std::string_view lines) {
        std::lock_guard lock(logMutex);
        for (std::size_t end; (end = lines.find('\n')) != std::string_view::npos; lines.remove_prefix(end + 1))
          log.emplace_back(lines.substr(0, end));
        EXPECT_TRUE(lines.empty()) << "a line without its end: " << lines;
      };
    server = std::make_unique<KitServer>(storage, std::move(options));
    port = server->Bind();
    thread = std::thread([this] { server->Run(); });
  }

 public:
  ~Server() {
    server->Stop();
    thread.join();
  }

  fs::path Creatives() const { return dir.Path() / "creatives"; }
  const fs::path& Dir() const { return dir.Path(); }
  // The storage the server answers from; `Dir() / "kit.db"` is its file.
  SqliteStorage& Storage() { return storage; }
  int Port() const { return port; }
  int AdminPort() const { return server->AdminPort(); }

  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(5, 0);
    return client;
  }

  // Posts a URL-encoded form (fields in the given order) and returns the reply.
  httplib::Result Post(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields) const {
    std::string body;
    for (const auto& [k, v] : fields) {
      if (!body.empty()) body += '&';
      body += httplib::detail::encode_query_param(k) + "=" + httplib::detail::encode_query_param(v);
    }
    return Client().Post(path.c_str(), body, "application/x-www-form-urlencoded");
  }

  // The reply body of a form post answered with status 200.
  std::string Reply(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields) const {
    auto res = Post(path, fields);
    EXPECT_TRUE(res) << path;
    if (!res) return {};
    EXPECT_EQ(res->status, 200) << path << ": " << res->body;
    return res->body;
  }

  // Sends `request` as it stands and returns the whole response.
  std::string Raw(const std::string& request) const {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string response;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      (void)!::write(fd, request.data(), request.size());
      char buf[4096];
      for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) response.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return response;
  }

  // The server logs a request once its reply is on the wire, and hands its
  // lines over in batches (at most a tenth of a second after the first), so
  // a client can read the reply first: wait (up to two seconds) for the lines
  // expected or, expecting none in particular, until the lines have stopped
  // coming for three times that.
  std::vector<std::string> Log(std::size_t expected = 0) const {
    std::size_t seen = 0;
    for (int i = 0; i < 200; ++i) {
      {
        std::lock_guard lock(logMutex);
        if (expected > 0 && log.size() >= expected) return log;
        if (expected == 0 && i % 30 == 29) {
          if (log.size() == seen) return log;
          seen = log.size();
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(logMutex);
    return log;
  }

 private:
  TempDir dir;
  SqliteStorage storage;
  std::unique_ptr<KitServer> server;
  std::thread thread;
  int port = 0;
  mutable std::mutex logMutex;
  std::vector<std::string> log;
};

// The form fields every request of project `project` carries.
inline std::vector<std::pair<std::string, std::string>> Identity(int project, const std::string& platform) {
  return {{"ProjectId", std::to_string(project)}, {"Signature", SignatureOf(project)}, {"Platform", platform}};
}

}  // namespace kitserver::test
