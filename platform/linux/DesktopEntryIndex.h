#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tovarin {

// The installed applications' desktop entries, by desktop-file id (the file's path
// under an "applications" folder, '/' turned into '-', without ".desktop"). Where two
// folders hold the same id, the earlier folder wins, as desktop menus decide. Any
// thread: one index serves the front-application watcher and the settings window.
class DesktopEntryIndex final {
 public:
  struct Entry {
    std::string name;             // in the user's language where the entry has it
    std::string startupWmClass;  // empty when the entry names none
  };

  // The folders of $XDG_DATA_HOME and $XDG_DATA_DIRS (with their defaults), in order.
  [[nodiscard]] static std::vector<std::string> defaultFolders();
  // The language from $LC_ALL, $LC_MESSAGES or $LANG ("zh_CN.UTF-8" gives "zh_CN").
  [[nodiscard]] static std::string defaultLocale();

  DesktopEntryIndex(std::vector<std::string> applicationFolders, std::string locale);

  // Reads every folder again.
  void reload();
  // The entry under this id, unless it has no name (hidden entries have none).
  [[nodiscard]] std::optional<Entry> find(const std::string& id) const;
  // The id of the entry whose StartupWMClass is wmClass (exactly), if any.
  [[nodiscard]] std::optional<std::string> idForWmClass(const std::string& wmClass) const;
  using Entries = std::unordered_map<std::string, Entry>;
  // Every entry by id, in no particular order, as last read.
  [[nodiscard]] Entries entries() const;

 private:
  using WmClasses = std::unordered_map<std::string, std::string>;
  void scan(const std::string& folder, Entries& entries, WmClasses& wmClasses) const;

  const std::vector<std::string> folders_;
  const std::string locale_;
  mutable std::mutex mutex_;
  Entries entries_;      // mutex_
  WmClasses wmClasses_;  // mutex_
};

}  // namespace tovarin
