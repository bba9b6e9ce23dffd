/*
 * Reads whole files and replaces them by writing a temporary file, flushing it and renaming it
 * over the target. The helpers report failure through errno, which ReplaceAtomically turns into a
 * message. Background writes pass through one queue per runtime to a single thread that runs the
 * same ReplaceAtomically, so they finish in the order queued. The queue and the caller share each
 * result, whose done flag tells when its other fields may be read.
 */
#include "engine/storage/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/core/Runtime.h"

namespace engine::Files {
namespace {

std::string Describe(const std::string& what, const std::filesystem::path& file, int err) {
  return what + " " + file.string() + ": " + std::strerror(err);
}

bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// Opens a fresh temporary file beside the target; -1 on failure.
int OpenTemporary(const std::filesystem::path& file, std::filesystem::path& temp) {
  // Shared by all threads, since the writer thread and a direct caller can want names at once:
  // process 4711 gets save.json.tmp-4711-0, then save.json.tmp-4711-1.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = file;
    temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // O_EXCL refuses a name that is already there, perhaps left by an earlier process with the
    // same id; only that error moves on to the next number.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool WriteFully(int fd, std::string_view bytes) {
  // write may take only part: if it accepts 4 of 10 bytes, the view shrinks to the last 6 and the
  // loop goes on.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Temporary files of writers that died before their rename: their names
// carry the process id of a process that no longer exists.
void RemoveOrphans(const std::filesystem::path& file, const std::filesystem::path& folder) {
  const std::string prefix = file.filename().string() + ".tmp-";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    pid_t pid = 0;
    const char* digits = name.data() + prefix.size();
    auto [end, err] = std::from_chars(digits, name.data() + name.size(), pid);
    // For save.json.tmp-4711-3 the parse yields 4711 and stops at the dash. This process's own
    // files are passed over, as another thread may still be writing one.
    if (err != std::errc() || *end != '-' || pid <= 0 || pid == ::getpid()) continue;
    // Signal 0 delivers nothing and only asks whether the process exists; a refusal for lack of
    // permission means it does, so the file stays.
    if (::kill(pid, 0) != 0 && errno == ESRCH) ::unlink(entry.path().c_str());
  }
}

bool SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  // Kept across close, since the caller builds its message from errno.
  const int err = errno;
  ::close(fd);
  errno = err;
  return synced;
}

}  // namespace

std::optional<std::string> ReadAll(const std::filesystem::path& file) {
  // Checked before opening, and on what was opened (the name may have been
  // replaced in between); the open never waits for a writer.
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  // Only a reservation: the file may change size meanwhile, so the loop goes on until read returns
  // 0.
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

bool ReplaceAtomically(const std::filesystem::path& file, std::string_view bytes, std::string* error) {
  std::filesystem::path temp;
  int fd = OpenTemporary(file, temp);
  if (fd < 0) return Fail(error, Describe("Cannot create a temporary file for", file, errno));
  // Flushed before the rename, or a power cut could leave the target's name on contents that never
  // reached the disk.
  if (!WriteFully(fd, bytes) || ::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return Fail(error, Describe("Cannot write", file, err));
  }
  // Some file systems report a write error only at close.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return Fail(error, Describe("Cannot write", file, err));
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return Fail(error, Describe("Cannot replace", file, err));
  }
  // The new name lives in the folder: until the folder is flushed, a power
  // cut may bring back the old file.
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  if (!SyncFolder(folder)) return Fail(error, Describe("Cannot flush the folder of", file, errno));
  RemoveOrphans(file, folder);
  return true;
}

// The runtime's writer thread, started with the first write and joined, its
// queue emptied, when the runtime ends.
class FileWriter {
 public:
  // Run leaves only when the queue is empty, so the join waits until the pending writes are done.
  ~FileWriter() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  void Start() {
    // The lock keeps two callers from both starting a thread. Add calls Start before locking,
    // because one thread cannot lock a std::mutex twice.
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }

  std::shared_ptr<const BackgroundWrite> Add(std::filesystem::path file, std::string bytes) {
    Start();
    auto write = std::make_shared<BackgroundWrite>();
    {
      std::lock_guard lock(mutex_);
      queue_.push_back({std::move(file), std::move(bytes), write});
    }
    wake_.notify_one();
    return write;
  }

 private:
  struct Job {
    std::filesystem::path file;
    std::string bytes;
    std::shared_ptr<BackgroundWrite> write;
  };

  void Run() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      // Done without the lock, so Add does not wait for the disk.
      job.write->succeeded_ = ReplaceAtomically(job.file, job.bytes, &job.write->error_);
      // The release pairs with the acquire in isDone: a thread that sees true also sees the result
      // and the error text written above.
      job.write->done_.store(true, std::memory_order_release);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

std::shared_ptr<const BackgroundWrite> ReplaceInBackground(std::filesystem::path file, std::string bytes) {
  return RuntimeStatic<FileWriter>().Add(std::move(file), std::move(bytes));
}

void StartBackgroundWriter() { RuntimeStatic<FileWriter>().Start(); }

bool Exists(const std::filesystem::path& file) {
  std::error_code ec;
  return std::filesystem::exists(file, ec);
}

bool Delete(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
  return !ec;
}

std::optional<std::chrono::system_clock::time_point> CreationTime(const std::filesystem::path& file) {
  struct statx sx {};
  if (::statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME | STATX_CTIME, &sx) != 0) return std::nullopt;
  // The mask tells which times were really filled in, so the bit is checked before the birth time
  // is used.
  const struct statx_timestamp& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(t.tv_sec) +
                                                                      std::chrono::nanoseconds(t.tv_nsec)));
}

}  // namespace engine::Files
