#pragma once
// The game's hold on its data folder for the run.
#include <filesystem>
#include <optional>

// Claims the data folder before anything is written there. nullopt to play
// on (with the folder owned, or unwritable: then said once, and the progress
// lives in memory); otherwise the exit code, the reason printed in one line:
// another game owns the folder, or a folder given on the command line holds
// files and is not one of ours.
std::optional<int> ClaimDataFolder(const std::filesystem::path& folder, bool givenOnTheCommandLine);
