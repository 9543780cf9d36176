#include "base/DataFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tovarin {
namespace {

std::string whatItIs(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a plain file";
}

// Reads to the end; false on a read error, with errno set.
bool readAll(int fd, size_t sizeHint, std::string& text) {
  text.reserve(sizeHint + 1);
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    text.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

std::optional<std::string> DataFile::refusal(int fd, Ownership ownership) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::string("cannot inspect it: ") + std::strerror(errno);
  if (!S_ISREG(info.st_mode)) return "not a regular file (" + whatItIs(info.st_mode) + ")";
  if (ownership == Ownership::any) return std::nullopt;
  if (info.st_nlink != 1) {
    return "a file with " + std::to_string(info.st_nlink) + " links (another name reaches the same file)";
  }
  if (info.st_uid != ::geteuid()) return std::string("a file that belongs to another user");
  return std::nullopt;
}

DataFile::Opened DataFile::open(const std::string& path, int flags, Ownership ownership, Links links) {
  Opened opened;
  const int noFollow = links == Links::notFollowed ? O_NOFOLLOW : 0;
  const int fd = ::open(path.c_str(), flags | noFollow | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    opened.error = errno;
    if (opened.error == ENOENT || opened.error == ENOTDIR) return opened;
    // O_NOFOLLOW's answer when the name itself is a link.
    const bool link = opened.error == ELOOP && links == Links::notFollowed;
    opened.kind = link ? Kind::refused : Kind::unreadable;
    opened.reason = link ? "not a regular file (a symbolic link)"
                         : std::string("unreadable (") + std::strerror(opened.error) + ")";
    return opened;
  }
  if (auto why = refusal(fd, ownership)) {
    ::close(fd);
    opened.kind = Kind::refused;
    opened.reason = *why;
    return opened;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) (void)::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  opened.fd = fd;
  opened.kind = Kind::text;
  return opened;
}

DataFile DataFile::read(const std::string& path, Links links) {
  DataFile file;
  const Opened opened = open(path, O_RDONLY, Ownership::any, links);
  if (opened.fd < 0) {
    file.kind = opened.kind;
    file.reason = opened.reason;
    return file;
  }
  struct stat info {};
  const size_t size = ::fstat(opened.fd, &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
  const bool complete = readAll(opened.fd, size, file.text);
  const int error = errno;
  ::close(opened.fd);
  if (!complete) {
    file.text = {};
    file.kind = Kind::unreadable;
    file.reason = std::string("unreadable (") + std::strerror(error) + ")";
    return file;
  }
  file.kind = Kind::text;
  return file;
}

}  // namespace tovarin
