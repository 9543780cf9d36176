#include "main/activity/SqliteFileGuard.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>
#include <string_view>

#include "base/DataFile.h"

namespace tovarin::sqlite_file_guard {
namespace {

using OpenCall = int (*)(const char*, int, int);

constexpr std::string_view kSideSuffixes[] = {"", "-journal", "-wal", "-shm"};

std::mutex guardedMutex;
std::set<std::string, std::less<>> guardedPaths;  // guardedMutex
// SQLite's own open, set once before the guarded one is installed.
OpenCall unguardedOpen = nullptr;
thread_local std::optional<std::string> lastRefusal;

bool isGuarded(std::string_view path) {
  std::lock_guard lock(guardedMutex);
  for (std::string_view suffix : kSideSuffixes) {
    if (path.size() < suffix.size() || !path.ends_with(suffix)) continue;
    if (guardedPaths.contains(path.substr(0, path.size() - suffix.size()))) return true;
  }
  return false;
}

int guardedOpen(const char* path, int flags, int mode) {
  if (!path || !isGuarded(path)) return unguardedOpen(path, flags, mode);
  const int fd = unguardedOpen(path, flags | O_NOFOLLOW | O_NONBLOCK, mode);
  if (fd < 0) {
    if (errno == ELOOP) lastRefusal = std::string(path) + " is a symbolic link; the record leaves it alone";
    return fd;
  }
  if (auto why = DataFile::refusal(fd, DataFile::Ownership::sole)) {
    ::close(fd);
    lastRefusal = std::string(path) + " is " + *why + "; the record leaves it alone";
    errno = EPERM;
    return -1;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) (void)::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

// SQLite documents its system-call table as set before other threads use SQLite; the
// record's first open comes before any other use of SQLite in this process.
bool install() {
  static const bool installed = [] {
    sqlite3_vfs* files = sqlite3_vfs_find(nullptr);
    if (!files || files->iVersion < 3 || !files->xGetSystemCall || !files->xSetSystemCall) return false;
    unguardedOpen = reinterpret_cast<OpenCall>(files->xGetSystemCall(files, "open"));
    if (!unguardedOpen) return false;
    return files->xSetSystemCall(files, "open", reinterpret_cast<sqlite3_syscall_ptr>(guardedOpen)) == SQLITE_OK;
  }();
  return installed;
}

}  // namespace

bool guard(const std::string& databasePath) {
  if (!install()) return false;
  std::lock_guard lock(guardedMutex);
  guardedPaths.insert(databasePath);
  return true;
}

std::optional<std::string> takeRefusal() { return std::exchange(lastRefusal, std::nullopt); }

}  // namespace tovarin::sqlite_file_guard
