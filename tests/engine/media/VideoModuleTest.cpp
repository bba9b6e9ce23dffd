// The decoder module: found beside the engine, loaded on first use, and a
// module that is missing or broken is a reason a video cannot be played,
// never a crash.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/media/VideoModule.h"
#include "engine/media/VideoPlayer.h"
#include "tests/engine/media/MediaTest.h"

namespace {

using namespace engine;
using mediatest::Fixture;

// An alias under its own name, so these tests form a suite apart from the others that use
// MediaTest.
class VideoModuleTest : public mediatest::MediaTest {};

TEST_F(VideoModuleTest, TheProcessModuleLiesBesideTheEngineAndDecodes) {
  // The variable would point the process at another module, so the test would no longer check the
  // one beside the engine.
  ASSERT_EQ(std::getenv("SR_VIDEO_MODULE"), nullptr);
  std::string file = VideoModulePath();
  EXPECT_TRUE(mediatest::fs::is_regular_file(file)) << file;
  VideoModule module(file);
  ASSERT_TRUE(module.loaded()) << module.error();
  std::string why;
  auto decoder = module.Open(Fixture("red-blue.webm").string(), &why);
  ASSERT_TRUE(decoder) << why;
  EXPECT_NEAR(decoder->length(), 1.0, 0.01);
}

TEST_F(VideoModuleTest, AModuleThatDoesNotLoadSaysWhyAndOpensNothing) {
  // The unnamed stream closes at the end of the statement, which leaves an empty file behind.
  std::ofstream(root / "empty.so");
  std::ofstream(root / "text.so") << "not a library";
  // The module itself cut short: in its header, its segment table, its code.
  std::ifstream whole(VideoModulePath(), std::ios::binary);
  std::string module((std::istreambuf_iterator<char>(whole)), {});
  // Each file keeps the first size bytes of the real module. Touching mapped pages beyond the end
  // of a shortened library can kill the process, so the 200 and 4096 byte cuts have to be
  // recognised and reported as cut short.
  for (int size : {20, 200, 4096})
    std::ofstream(root / ("cut-" + std::to_string(size) + ".so"), std::ios::binary) << module.substr(0, size);
  // The last case is a real library that loads well but is no decoder module, so loading alone
  // must not count as success.
  const struct {
    std::string file;
    const char* said;
  } cases[] = {
      {(root / "missing.so").string(), "cannot be loaded"},
      {(root / "empty.so").string(), "cannot be loaded"},
      {(root / "text.so").string(), "cannot be loaded"},
      {(root / "cut-20.so").string(), "cannot be loaded"},
      {(root / "cut-200.so").string(), "is cut short"},
      {(root / "cut-4096.so").string(), "is cut short"},
      {"libm.so.6", "has no entry point"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    VideoModule broken(c.file);
    EXPECT_FALSE(broken.loaded());
    EXPECT_NE(broken.error().find(c.said), std::string::npos) << broken.error();
    std::string why;
    EXPECT_FALSE(broken.Open(Fixture("red-blue.mp4").string(), &why));
    // Open on a module that failed repeats the reason kept from loading, so the caller needs no
    // check of its own to report it.
    EXPECT_EQ(why, broken.error());
  }
}

// In a process of its own, whose module is set before anything loads it.
TEST_F(VideoModuleTest, WithoutTheModuleEveryVideoIsReportedAsNotPlayable) {
  // The threadsafe style runs the test binary again for the child instead of only forking, so the
  // child starts without a module loaded by an earlier test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child passes only if it exits with 0 and its stderr matches the pattern. Play and the
  // later Prepare must each bring one error, hence 2, which shows that the first failure does not
  // block a second attempt.
  EXPECT_EXIT(
      {
        setenv("SR_VIDEO_MODULE", (root / "missing.so").c_str(), 1);
        auto* p = GameObject::Create("Video")->AddComponent<VideoPlayer>();
        int errors = 0;
        std::string message;
        p->errorReceived.AddListener([&](VideoPlayer*, const std::string& m) {
          ++errors;
          message = m;
        });
        p->url = Fixture("red-blue.mp4").string();
        p->Play();
        runtime.Step();
        p->Prepare();
        runtime.Run(3);
        std::fprintf(stderr, "%d errors: %s\n", errors, message.c_str());
        std::exit(errors == 2 && !p->isPrepared() && !p->isPlaying() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "2 errors: Cannot prepare the video \".*red-blue.mp4\": the video decoder module cannot be loaded: .*missing.so");
}

}  // namespace
