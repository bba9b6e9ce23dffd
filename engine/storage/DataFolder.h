#pragma once
// One owner at a time for the persistent data folder, and whether it takes
// writes at all.
#include <filesystem>
#include <string>

namespace engine::DataFolder {

// The lock file a claim leaves in the folder; its presence also marks the
// folder as one a game of ours has used.
inline constexpr const char* kLockFileName = "DataFolder.lock";

enum class Claim {
  Owned,       // this runtime owns the folder until it ends
  InUse,       // another process owns it
  Unwritable,  // the folder takes no writes; why says what the system answered
};

struct ClaimResult {
  Claim claim = Claim::Owned;
  std::string why;
};

// Makes the folder when it is missing and takes an advisory lock on its lock
// file, held until the runtime ends (or the process, however it ends). Never
// waits for another owner.
ClaimResult ClaimFolder(const std::filesystem::path& folder);

// False once a claim of this runtime found the folder unwritable: whatever
// would be written there is kept in memory only, without an error per write
// (the claim's caller says so once). True without a claim.
bool Writable();

}  // namespace engine::DataFolder
