// The haptics service: the recording fake stands in for the desktop one, and
// the desktop one without a controller does nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Log.h"
#include "engine/services/Haptics.h"
#include "engine/services/Services.h"

namespace {

using engine::services::DesktopHaptics;
using engine::services::FakeHaptics;
using engine::services::Haptics;

struct HapticsTest : ::testing::Test {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "sr-haptics-tests";
  engine::Runtime runtime{{.dataDir = dir}};
};

TEST_F(HapticsTest, TheFakeRecordsEveryPulseAsGiven) {
  auto& fake = engine::services::Install<FakeHaptics>();
  Haptics& haptics = engine::services::Get<Haptics>();
  EXPECT_EQ(&haptics, &fake);
  haptics.PlayTransient(0.3f, 0.3f, true);
  haptics.PlayTransient(1.0f, 0.0f, false);
  EXPECT_EQ(fake.pulses, (std::vector<FakeHaptics::Pulse>{{0.3f, 0.3f, true}, {1.0f, 0.0f, false}}));
}

TEST_F(HapticsTest, TheDesktopWithoutAControllerStaysStill) {
  engine::LogCapture log;
  Haptics& haptics = engine::services::Get<Haptics>();
  ASSERT_TRUE(dynamic_cast<DesktopHaptics*>(&haptics));
  haptics.PlayTransient(0.3f, 0.3f, true);
  haptics.PlayTransient(2.0f, -1.0f, true);  // out of range: clamped, never wraps
  haptics.PlayTransient(0.3f, 0.3f, false);
  // A machine without controller support may warn once; nothing fails.
  for (const auto& e : log.Entries()) EXPECT_NE(e.level, engine::LogLevel::Error) << e.message;
}

}  // namespace
