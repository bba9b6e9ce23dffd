#pragma once
// A fresh temporary data folder per test, removed afterwards, and a runtime
// that uses it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/core/Runtime.h"

namespace sr_test {

class TempFolder {
 public:
  TempFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    path_ = std::filesystem::temp_directory_path() / ("sr_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The data folder is "<temp>/data", so that its parent is the test's own.
class RuntimeTest : public ::testing::Test {
 protected:
  std::filesystem::path DataDir() const { return folder.path() / "data"; }
  TempFolder folder;
  engine::Runtime rt{{.dataDir = folder.path() / "data"}};
};

}  // namespace sr_test
