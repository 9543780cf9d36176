#pragma once

#include <optional>
#include <string>

namespace tovarin {

// SQLite opens the record's database and its side files itself, by name. So that the
// descriptor SQLite goes on to use is the one that was checked, its own open of a
// guarded name (the database, "-journal", "-wal", "-shm") never follows a link or waits
// on a FIFO, and hands SQLite only a regular file with one link that this user owns.
// Process-wide: SQLite's unix file layer takes its `open` from one table; any thread.
namespace sqlite_file_guard {

// Guards the database at `databasePath` (the name SQLite is given, folders resolved)
// from now on. False when SQLite's file layer cannot be guarded; the caller's own checks
// are all there is then.
[[nodiscard]] bool guard(const std::string& databasePath);

// Why this thread's latest open of a guarded name was refused, once; nothing when none was.
std::optional<std::string> takeRefusal();

}  // namespace sqlite_file_guard
}  // namespace tovarin
