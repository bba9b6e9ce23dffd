#include "app/DataFolderClaim.h"

#include <cstdio>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/storage/DataFolder.h"
#include "progress/DAZ_SaveSystem.h"

namespace {

namespace fs = std::filesystem;

// A folder of ours holds our save or our lock file; a new or empty one
// becomes ours. Anything else (a home folder, a folder of documents) is not
// written into, nor its numbered folders taken for a cache.
bool OursOrEmpty(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec) || fs::is_empty(folder, ec)) return true;
  return fs::exists(VeltoInteractive::DaviRozIda::DAZ_SaveSystem::GetSavePath(), ec) ||
         fs::exists(folder / engine::DataFolder::kLockFileName, ec);
}

}  // namespace

std::optional<int> ClaimDataFolder(const fs::path& folder, bool givenOnTheCommandLine) {
  if (givenOnTheCommandLine && !OursOrEmpty(folder)) {
    std::fprintf(stderr,
                 "%s is not a data folder of this game: it holds other files and no saved game. Give --data-dir "
                 "a new or empty folder, or one this game used before.\n",
                 folder.c_str());
    return 2;
  }
  const engine::DataFolder::ClaimResult claim = engine::DataFolder::ClaimFolder(folder);
  switch (claim.claim) {
    case engine::DataFolder::Claim::Owned:
      break;
    case engine::DataFolder::Claim::InUse:
      std::fprintf(stderr,
                   "Another game is already playing on the data folder %s: close it first, or give this one "
                   "another --data-dir.\n",
                   folder.c_str());
      return 1;
    case engine::DataFolder::Claim::Unwritable:
      engine::Debug::LogWarning("Progress will not be kept: the data folder " + folder.string() +
                                " cannot be written (" + claim.why + "). The game plays on.");
      break;
  }
  return std::nullopt;
}
