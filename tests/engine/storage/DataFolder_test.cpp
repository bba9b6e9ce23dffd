#include "engine/storage/DataFolder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Runtime.h"

namespace {

namespace fs = std::filesystem;
using engine::DataFolder::Claim;
using engine::DataFolder::ClaimFolder;

class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("sr_datafolder_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

// One owner at a time: a second claim, from another runtime or another
// process, is told the folder is in use until the first owner ends.
TEST_F(DataFolderTest, OneOwnerAtATime) {
  const fs::path folder = root / "data";
  {
    engine::Runtime first({.dataDir = folder});
    EXPECT_EQ(ClaimFolder(folder).claim, Claim::Owned);
    EXPECT_TRUE(fs::exists(folder / engine::DataFolder::kLockFileName));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      engine::Runtime other({.dataDir = folder});
      ::_exit(ClaimFolder(folder).claim == Claim::InUse ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process sees the folder in use";
    EXPECT_TRUE(engine::DataFolder::Writable());
  }
  engine::Runtime next({.dataDir = folder});
  EXPECT_EQ(ClaimFolder(folder).claim, Claim::Owned) << "the first owner has ended";
}

// Below a regular file no folder can be made, whoever runs the test.
TEST_F(DataFolderTest, AFolderThatCannotBeMadeIsUnwritable) {
  std::ofstream(root / "a-file") << "not a folder";
  const fs::path folder = root / "a-file" / "data";
  engine::Runtime rt({.dataDir = folder});
  EXPECT_TRUE(engine::DataFolder::Writable()) << "until a claim says otherwise";
  const auto result = ClaimFolder(folder);
  EXPECT_EQ(result.claim, Claim::Unwritable);
  EXPECT_EQ(result.why, "Not a directory");
  EXPECT_FALSE(engine::DataFolder::Writable());
}

}  // namespace
