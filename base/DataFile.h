#pragma once

#include <optional>
#include <string>

namespace tovarin {

// One of the program's own files (settings, pending reminders, the activity record),
// found in a folder the user can plant anything in. Opening one never blocks (a FIFO
// or a device in its place), does not follow a symbolic link at its name, and only a
// regular file counts; the checks are made on the descriptor that was opened, so a
// swap between a look and the open changes nothing. Any thread.
struct [[nodiscard]] DataFile {
  enum class Kind {
    missing,     // nothing there, or a folder above it missing
    // A FIFO, folder, device, socket or symbolic link; with Ownership::sole also a file
    // with a second name or another owner. Never read.
    refused,
    unreadable,  // there, but the open or the read failed
    text,        // read whole
  };
  // What a file must also be before it is used, beyond regular.
  enum class Ownership {
    any,
    // Exactly one link and owned by this user: nobody else's file reached through a
    // second name.
    sole,
  };

  // Whether a symbolic link at the file's own name is followed. Only for files the
  // program installed, where a packager may have linked them (a configuration kept
  // under /etc): what the user's folders hold is never followed.
  enum class Links { notFollowed, followed };

  Kind kind = Kind::missing;
  std::string text;    // text: the whole file
  std::string reason;  // refused, unreadable: what was found, for a log line

  // Reads the file at `path` whole.
  static DataFile read(const std::string& path, Links links = Links::notFollowed);

  // A descriptor opened and checked. `kind` is text when `fd` is open (the caller
  // closes it); otherwise `fd` is -1, `reason` says why and `error` is the open's errno
  // (0 for a file that opened but was refused).
  struct Opened {
    int fd = -1;
    Kind kind = Kind::missing;
    std::string reason;
    int error = 0;
  };
  // Opens `path` with `flags` (O_RDONLY, O_RDWR...; O_NONBLOCK, O_CLOEXEC and, unless
  // links are followed, O_NOFOLLOW are added) and checks the descriptor; a descriptor
  // handed back has O_NONBLOCK cleared again.
  [[nodiscard]] static Opened open(const std::string& path, int flags, Ownership ownership,
                                   Links links = Links::notFollowed);

  // Why the file open at `fd` is not acceptable; nothing when it is.
  static std::optional<std::string> refusal(int fd, Ownership ownership);
};

}  // namespace tovarin
