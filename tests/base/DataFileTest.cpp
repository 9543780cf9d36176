#include "base/DataFile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "tests/support/PlantedFifo.h"
#include "tests/support/TempDir.h"

namespace tovarin {
namespace {

namespace fs = std::filesystem;
using Kind = DataFile::Kind;

// What a test plants at the file's name: the FIFO it reaches, if any.
using Plant = std::function<std::shared_ptr<PlantedFifo>(const std::string& path, const std::string& elsewhere)>;

std::shared_ptr<PlantedFifo> writeText(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  return nullptr;
}

TEST(DataFileTest, ReadsOnlyARegularFileAndNeverWaitsOnWhatIsPlantedInItsPlace) {
  struct Case {
    const char* name;
    Plant plant;
    DataFile::Links links;
    Kind kind;
    std::string textOrReason;  // the text read, or a part of the reason
  };
  const auto fifo = [](const std::string& at) { return std::make_shared<PlantedFifo>(at); };
  const std::vector<Case> cases = {
      {"nothing there", [](auto&, auto&) { return nullptr; }, DataFile::Links::notFollowed, Kind::missing, ""},
      {"a regular file", [](auto& path, auto&) { return writeText(path, "{\"a\": 1}"); }, DataFile::Links::notFollowed,
       Kind::text, "{\"a\": 1}"},
      {"an empty file", [](auto& path, auto&) { return writeText(path, ""); }, DataFile::Links::notFollowed, Kind::text,
       ""},
      {"a FIFO", [&](auto& path, auto&) { return fifo(path); }, DataFile::Links::notFollowed, Kind::refused, "FIFO"},
      {"a folder", [](auto& path, auto&) { fs::create_directory(path); return nullptr; }, DataFile::Links::notFollowed,
       Kind::refused, "folder"},
      {"a link to a regular file",
       [](auto& path, auto& elsewhere) {
         writeText(elsewhere + "/target", "theirs");
         fs::create_symlink(elsewhere + "/target", path);
         return nullptr;
       },
       DataFile::Links::notFollowed, Kind::refused, "symbolic link"},
      {"a link to a FIFO, not followed",
       [&](auto& path, auto& elsewhere) {
         auto planted = fifo(elsewhere + "/fifo");
         fs::create_symlink(elsewhere + "/fifo", path);
         return planted;
       },
       DataFile::Links::notFollowed, Kind::refused, "symbolic link"},
      {"a link to a regular file, followed",
       [](auto& path, auto& elsewhere) {
         writeText(elsewhere + "/target", "installed");
         fs::create_symlink(elsewhere + "/target", path);
         return nullptr;
       },
       DataFile::Links::followed, Kind::text, "installed"},
      {"a link to a FIFO, followed",
       [&](auto& path, auto& elsewhere) {
         auto planted = fifo(elsewhere + "/fifo");
         fs::create_symlink(elsewhere + "/fifo", path);
         return planted;
       },
       DataFile::Links::followed, Kind::refused, "FIFO"},
      {"a device", [](auto& path, auto&) { fs::create_symlink("/dev/zero", path); return nullptr; },
       DataFile::Links::followed, Kind::refused, "device"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.path() + "/file.json";
    const std::string elsewhere = dir.path() + "/elsewhere";
    fs::create_directory(elsewhere);
    auto fifo = c.plant(path, elsewhere);
    DataFile file;
    if (fifo) {
      ASSERT_TRUE(fifo->made()) << c.name;
      EXPECT_TRUE(fifo->finishesWithoutAWriter([&] { file = DataFile::read(path, c.links); })) << c.name;
    } else {
      file = DataFile::read(path, c.links);
    }
    EXPECT_EQ(file.kind, c.kind) << c.name;
    if (c.kind == Kind::text) {
      EXPECT_EQ(file.text, c.textOrReason) << c.name;
    } else {
      EXPECT_TRUE(file.text.empty()) << c.name;
      EXPECT_NE(file.reason.find(c.textOrReason), std::string::npos) << c.name << ": " << file.reason;
    }
  }
}

TEST(DataFileTest, AFolderAboveThatIsAFileIsMissingAndAFileWithoutReadPermissionIsUnreadable) {
  TempDir dir;
  writeText(dir.path() + "/plain", "x");
  EXPECT_EQ(DataFile::read(dir.path() + "/plain/file.json").kind, Kind::missing);

  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  const std::string locked = dir.path() + "/locked.json";
  writeText(locked, "{}");
  ::chmod(locked.c_str(), 0);
  const DataFile file = DataFile::read(locked);
  EXPECT_EQ(file.kind, Kind::unreadable);
  EXPECT_NE(file.reason.find("Permission denied"), std::string::npos) << file.reason;
}

// The record's files must be its own alone: a second name for the same file (another
// program's database linked in) is refused as firmly as a FIFO.
TEST(DataFileTest, ASoleFileHasOneLinkAndTheDescriptorComesBackBlocking) {
  TempDir dir;
  const std::string own = dir.path() + "/own";
  const std::string theirs = dir.path() + "/theirs";
  writeText(own, "mine");
  writeText(theirs, "theirs");
  fs::create_hard_link(theirs, dir.path() + "/linked");

  DataFile::Opened opened = DataFile::open(own, O_RDWR, DataFile::Ownership::sole);
  ASSERT_GE(opened.fd, 0) << opened.reason;
  EXPECT_EQ(::fcntl(opened.fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(opened.fd, F_GETFD) & FD_CLOEXEC, 0);
  ::close(opened.fd);

  opened = DataFile::open(dir.path() + "/linked", O_RDWR, DataFile::Ownership::sole);
  EXPECT_EQ(opened.fd, -1);
  EXPECT_EQ(opened.kind, Kind::refused);
  EXPECT_NE(opened.reason.find("2 links"), std::string::npos) << opened.reason;

  opened = DataFile::open(dir.path() + "/linked", O_RDONLY, DataFile::Ownership::any);
  ASSERT_GE(opened.fd, 0) << "any owner or link count is fine for ordinary data files";
  ::close(opened.fd);
}

}  // namespace
}  // namespace tovarin
