/*
 * Claims a folder by creating it, opening its lock file and taking a non-blocking lock, in that
 * order. The runtime's state keeps the descriptor, which holds the lock while it is open, and the
 * verdict that Writable reports. A folder in use leaves that verdict unchanged.
 */
#include "engine/storage/DataFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "engine/core/Runtime.h"

namespace engine::DataFolder {
namespace {

struct State {
  bool writable = true;
  int lock = -1;
  ~State() {
    if (lock >= 0) ::close(lock);
  }
};

ClaimResult Unwritable(State& state, std::string why) {
  state.writable = false;
  return {Claim::Unwritable, std::move(why)};
}

}  // namespace

ClaimResult ClaimFolder(const std::filesystem::path& folder) {
  State& state = RuntimeStatic<State>();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Unwritable(state, ec.message());
  const std::filesystem::path file = folder / kLockFileName;
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Unwritable(state, std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // close may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return {Claim::InUse, {}};
    return Unwritable(state, std::strerror(err));
  }
  // The earlier lock is released only once the new one is held, so a claim that fails before this
  // point keeps it.
  if (state.lock >= 0) ::close(state.lock);
  state.lock = fd;
  // The lock file may be left from a time the folder was writable.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0) return Unwritable(state, std::strerror(errno));
  // A later successful claim lifts an earlier unwritable verdict.
  state.writable = true;
  return {Claim::Owned, {}};
}

bool Writable() { return RuntimeStatic<State>().writable; }

}  // namespace engine::DataFolder
