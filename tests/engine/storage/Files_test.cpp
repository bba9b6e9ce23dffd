#include "engine/storage/Files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Runtime.h"

// Every flush of this program passes here, so that a test can see what is
// flushed and when; the flush itself is the system's.
namespace {
std::function<void(int)> onFlush;
}  // namespace

extern "C" int fsync(int fd) {
  if (onFlush) onFlush(fd);
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

namespace fs = std::filesystem;
using engine::Files::ReplaceAtomically;
using engine::Files::ReplaceInBackground;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("sr_files_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }
  // Only the target itself: no temporary file may be left behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
  }
  fs::path dir;
};

TEST_F(FilesTest, ReplaceWritesNewAndOverwritesOld) {
  const fs::path file = dir / "SavedGame.json";
  ASSERT_TRUE(ReplaceAtomically(file, "first"));
  EXPECT_EQ(engine::Files::ReadAll(file), "first");
  ASSERT_TRUE(ReplaceAtomically(file, std::string(100000, 'x')));
  EXPECT_EQ(engine::Files::ReadAll(file), std::string(100000, 'x'));
  ASSERT_TRUE(ReplaceAtomically(file, ""));
  EXPECT_EQ(engine::Files::ReadAll(file), "");
  EXPECT_EQ(Entries(), std::vector<std::string>{"SavedGame.json"});
}

// A write that runs out of space part-way (here: the process's file size
// limit, which also holds for root) keeps the old file whole.
// A replacement that has returned survives a power cut: the new bytes are
// flushed before the rename, and the folder, which holds the new name, after
// it.
TEST_F(FilesTest, ReplaceFlushesTheFileThenTheFolderAfterTheRename) {
  const fs::path file = dir / "save.json";
  ASSERT_TRUE(ReplaceAtomically(file, "old"));
  std::vector<std::string> flushes;
  onFlush = [&](int fd) {
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    std::ifstream in(file);
    const std::string there((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    flushes.push_back(std::string(S_ISDIR(st.st_mode) ? "folder" : "file") + " while the target holds " + there);
  };
  const bool replaced = ReplaceAtomically(file, "new");
  onFlush = nullptr;
  ASSERT_TRUE(replaced);
  EXPECT_EQ(flushes,
            (std::vector<std::string>{"file while the target holds old", "folder while the target holds new"}));
}

// Reads take regular files only: a named pipe, which would block the read
// until someone writes into it, or a folder reads as a file that cannot be
// read.
TEST_F(FilesTest, ReadTakesRegularFilesOnly) {
  const fs::path pipe = dir / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool refused = !engine::Files::ReadAll(pipe) && !engine::Files::ReadAll(dir);
    ::_exit(refused ? 0 : 1);
  }
  int status = 0;
  for (int waited = 0; waited < 500 && ::waitpid(child, &status, WNOHANG) == 0; ++waited) ::usleep(10000);
  if (::waitpid(child, &status, WNOHANG) == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "reading a named pipe blocked";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(FilesTest, WriteFailingPartWayKeepsTheOldFile) {
  const fs::path file = dir / "SavedGame.json";
  ASSERT_TRUE(ReplaceAtomically(file, "old contents"));

  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  std::string error;
  const bool ok = ReplaceAtomically(file, std::string(4096, 'n'), &error);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(ok);
  EXPECT_NE(error.find("SavedGame.json"), std::string::npos) << error;
  EXPECT_EQ(engine::Files::ReadAll(file), "old contents");
  EXPECT_EQ(Entries(), std::vector<std::string>{"SavedGame.json"});
}

TEST_F(FilesTest, WriteIntoReadOnlyFolderKeepsTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write into read-only folders";
  const fs::path file = dir / "SavedGame.json";
  ASSERT_TRUE(ReplaceAtomically(file, "old contents"));
  fs::permissions(dir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  std::string error;
  EXPECT_FALSE(ReplaceAtomically(file, "new contents", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(engine::Files::ReadAll(file), "old contents");
}

TEST_F(FilesTest, WriteIntoMissingFolderFails) {
  std::string error;
  EXPECT_FALSE(ReplaceAtomically(dir / "missing" / "file.json", "x", &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(FilesTest, ReadExistsDeleteAndCreationTime) {
  const fs::path file = dir / "a.bin";
  EXPECT_FALSE(engine::Files::ReadAll(file));
  EXPECT_FALSE(engine::Files::Exists(file));
  EXPECT_FALSE(engine::Files::CreationTime(file));
  EXPECT_TRUE(engine::Files::Delete(file));  // nothing to remove is not a failure

  const auto before = std::chrono::system_clock::now() - std::chrono::seconds(2);
  ASSERT_TRUE(ReplaceAtomically(file, std::string("a\0b", 3)));
  EXPECT_EQ(engine::Files::ReadAll(file), std::string("a\0b", 3));
  EXPECT_TRUE(engine::Files::Exists(file));
  auto created = engine::Files::CreationTime(file);
  ASSERT_TRUE(created);
  EXPECT_GE(*created, before);
  EXPECT_LE(*created, std::chrono::system_clock::now() + std::chrono::seconds(2));

  EXPECT_TRUE(engine::Files::Delete(file));
  EXPECT_FALSE(engine::Files::Exists(file));
}

// Temporary files that killed writers left beside the target are removed by
// the next replacement; those of live processes and of other targets stay.
TEST_F(FilesTest, ReplaceRemovesTemporaryFilesOfDeadWriters) {
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  const fs::path file = dir / "SavedGame.json";
  auto temporary = [&](const std::string& target, pid_t pid) {
    const fs::path temp = dir / (target + ".tmp-" + std::to_string(pid) + "-3");
    std::ofstream(temp) << "half a save";
    return temp;
  };
  const fs::path orphan = temporary("SavedGame.json", dead);
  const fs::path live = temporary("SavedGame.json", ::getppid());
  const fs::path own = temporary("SavedGame.json", ::getpid());
  const fs::path other = temporary("PlayerPrefs.json", dead);
  ASSERT_TRUE(ReplaceAtomically(file, "new"));
  EXPECT_FALSE(fs::exists(orphan));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(own)) << "another thread of this process may be writing it";
  EXPECT_TRUE(fs::exists(other));
}

// Writes handed to the background land one after the other, each whole, and
// those still queued when the runtime ends are finished before it is gone.
TEST_F(FilesTest, BackgroundWritesLandInOrderAndOutliveTheirRuntime) {
  const fs::path file = dir / "trailer.mp4";
  std::vector<std::shared_ptr<const engine::Files::BackgroundWrite>> writes;
  {
    engine::Runtime runtime({.dataDir = dir / "data"});
    engine::Files::StartBackgroundWriter();  // the writes then go to the thread started here
    for (char c : std::string("abcdefgh")) writes.push_back(ReplaceInBackground(file, std::string(1 << 20, c)));
    writes.push_back(ReplaceInBackground(dir / "missing" / "icon.png", "x"));
  }
  for (std::size_t i = 0; i + 1 < writes.size(); ++i) {
    ASSERT_TRUE(writes[i]->isDone()) << i;
    EXPECT_TRUE(writes[i]->succeeded()) << i << ": " << writes[i]->error();
  }
  EXPECT_EQ(engine::Files::ReadAll(file), std::string(1 << 20, 'h'));
  ASSERT_TRUE(writes.back()->isDone());
  EXPECT_FALSE(writes.back()->succeeded());
  EXPECT_NE(writes.back()->error().find("icon.png"), std::string::npos) << writes.back()->error();
  EXPECT_EQ(Entries(), std::vector<std::string>{"trailer.mp4"}) << "no temporary file stays behind";
}

}  // namespace
