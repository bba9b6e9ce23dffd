// Where a module is looked for: beside the program or library holding the
// code that asks, unless the environment names the file.
#include "engine/core/Module.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

void CodeOfTheProgram() {}

TEST(ModulePathTest, BesideTheHolderOfTheCodeUnlessTheEnvironmentNamesTheFile) {
  const char* variable = "SR_TEST_MODULE";
  unsetenv(variable);
  const struct {
    const void* code;
    const char* file;  // the holder's own file, found beside itself
  } holders[] = {
      {reinterpret_cast<const void*>(&CodeOfTheProgram), "engine_core_tests"},
      {reinterpret_cast<const void*>(&engine::ModulePath), "libengine_core.so"},
  };
  for (const auto& h : holders) {
    SCOPED_TRACE(h.file);
    const fs::path found = engine::ModulePath(variable, h.code, h.file);
    EXPECT_TRUE(found.is_absolute()) << found;
    EXPECT_TRUE(fs::is_regular_file(found)) << found;
  }
  EXPECT_TRUE(fs::equivalent(engine::ModulePath(variable, holders[0].code, "engine_core_tests"), "/proc/self/exe"));

  setenv(variable, "/elsewhere/module.so", 1);
  EXPECT_EQ(engine::ModulePath(variable, holders[1].code, "libengine_core.so"), "/elsewhere/module.so");
  setenv(variable, "", 1);  // set but empty: as if unset
  EXPECT_NE(engine::ModulePath(variable, holders[1].code, "libengine_core.so"), "");
  unsetenv(variable);
}

}  // namespace
