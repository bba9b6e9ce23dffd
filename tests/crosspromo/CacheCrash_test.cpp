// A game killed at any moment of a creative download leaves in its cache
// either no file or the whole file, never a part of one that would pass
// for a fresh creative.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/storage/Files.h"
#include "tests/crosspromo/StubKitServer.h"
#include "tests/crosspromo/VeltoAdsFixture.h"
#include "tests/engine/storage/CrashLoop.h"
#include "tests/shared/TestDir.h"

namespace crosspromo_test {
namespace {

namespace fs = std::filesystem;

TEST(CacheCrashTest, AKilledDownloadLeavesNoFileOrTheWholeFile) {
  sr_test::TempFolder folder;
  const fs::path data = folder.path() / "data";
  StubKitServer server;
  server.SetReplies(ProjectReply({12}), CreativeReply({{12, AdTypes::ICON, "12/icon.png"}}));
  std::string icon(4 << 20, '\0');
  for (std::size_t i = 0; i < icon.size(); ++i) icon[i] = static_cast<char>(i * 2654435761u >> 13);
  server.AddFile("12/icon.png", icon);
  const fs::path cached = data / "12" / "icon.png";
  sr_test::KillWhileWriting(CACHE_CRASH_WRITER, {data.string(), server.Base()}, 200, std::chrono::milliseconds(30),
                            [&](long last) {
                              auto bytes = engine::Files::ReadAll(cached);
                              ASSERT_TRUE(bytes) << "the icon was downloaded before, after " << last;
                              EXPECT_TRUE(*bytes == icon) << bytes->size() << " bytes after " << last;
                            });
  // Once the cache is written again, the parts of killed downloads are gone.
  ASSERT_TRUE(engine::Files::ReplaceAtomically(cached, icon));
  std::vector<std::string> left;
  for (const auto& item : fs::directory_iterator(data / "12")) left.push_back(item.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"icon.png"});
}

}  // namespace
}  // namespace crosspromo_test
