#include "base/UserDefaults.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "tests/support/FileContents.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/PlantedNonFile.h"
#include "tests/support/TempDir.h"

namespace tovarin {
namespace {

TEST(UserDefaultsTest, AbsentKeysReadAsZeroFalseAndNoString) {
  TempDir dir;
  UserDefaults defaults(dir.path() + "/defaults.json");
  EXPECT_EQ(defaults.integer("ORVIK.stickyLevel"), 0);
  EXPECT_EQ(defaults.number("ORVIK.stickyOpacity"), 0.0);
  EXPECT_FALSE(defaults.boolean("voice.on-device-only"));
  EXPECT_FALSE(defaults.string("ORVIK.mainFrame"));
}

TEST(UserDefaultsTest, ValuesSurviveANewInstance) {
  TempDir dir;
  const std::string path = dir.path() + "/nested/defaults.json";
  {
    UserDefaults defaults(path);
    defaults.setString("ORVIK.mainFrame", "{{10, 20}, {1180, 780}}");
    defaults.setInteger("ORVIK.stickyLevel", 2);
    defaults.setNumber("ORVIK.stickyOpacity", 0.85);
    defaults.setBoolean("voice.on-device-only", true);
  }
  UserDefaults reread(path);
  EXPECT_EQ(reread.string("ORVIK.mainFrame"), "{{10, 20}, {1180, 780}}");
  EXPECT_EQ(reread.integer("ORVIK.stickyLevel"), 2);
  EXPECT_DOUBLE_EQ(reread.number("ORVIK.stickyOpacity"), 0.85);
  EXPECT_TRUE(reread.boolean("voice.on-device-only"));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// A home that cannot hold the settings folder once gave a "cannot save" line at every
// change; now one line says why, and the values last for the run.
TEST(UserDefaultsTest, AFolderThatCannotBeMadeIsSaidOnceAndChangesStayInMemory) {
  TempDir dir;
  std::ofstream(dir.path() + "/config") << "a file where the folder would go";
  LogRecorder logs;
  UserDefaults defaults(dir.path() + "/config/TheTovarin/defaults.json");
  defaults.setInteger("ORVIK.stickyLevel", 2);
  defaults.setString("ORVIK.mainFrame", "{{0, 0}, {10, 10}}");
  EXPECT_EQ(defaults.integer("ORVIK.stickyLevel"), 2);
  ASSERT_EQ(logs.lines().size(), 1u);
  EXPECT_EQ(logs.lines()[0].rfind("[orvik] defaults: cannot create " + dir.path() + "/config/TheTovarin: ", 0), 0u)
      << logs.lines()[0];
}

TEST(UserDefaultsTest, AnUnreadableFileIsSetAsideNotOverwritten) {
  TempDir dir;
  const std::string path = dir.path() + "/defaults.json";
  std::ofstream(path) << "{ not json";
  UserDefaults defaults(path);
  EXPECT_EQ(defaults.integer("x"), 0);
  defaults.setInteger("x", 1);
  std::ifstream aside(path + ".unreadable");
  std::string text((std::istreambuf_iterator<char>(aside)), {});
  EXPECT_EQ(text, "{ not json");
  EXPECT_EQ(UserDefaults(path).integer("x"), 1);
}

TEST(UserDefaultsTest, EachUnreadableFileIsSetAsideBesideTheEarlierOnes) {
  TempDir dir;
  const std::string path = dir.path() + "/defaults.json";
  const std::vector<std::string> broken = {"{ not json", "[1, 2]", "{\"x\": }"};
  for (const auto& text : broken) {
    std::ofstream(path) << text;
    UserDefaults(path).setInteger("x", 1);
  }
  EXPECT_EQ(readFile(path + ".unreadable"), broken[0]);
  EXPECT_EQ(readFile(path + ".unreadable-2"), broken[1]);
  EXPECT_EQ(readFile(path + ".unreadable-3"), broken[2]);
  EXPECT_EQ(UserDefaults(path).integer("x"), 1);
}

// Links another program planted where the file is written or set aside are replaced
// or stepped around, never written through.
TEST(UserDefaultsTest, LinksPlantedBesideTheFileAreNotWrittenThrough) {
  TempDir dir;
  const std::string path = dir.path() + "/defaults.json";
  const std::string victim = dir.path() + "/victim";
  std::ofstream(victim) << "someone else's file";
  std::ofstream(path) << "{ not json";
  std::filesystem::create_symlink(victim, path + ".tmp");
  std::filesystem::create_symlink(victim, path + ".unreadable");
  UserDefaults defaults(path);
  defaults.setInteger("x", 1);
  EXPECT_EQ(readFile(victim), "someone else's file");
  EXPECT_TRUE(std::filesystem::is_symlink(path + ".tmp"));
  EXPECT_EQ(readFile(path + ".unreadable-2"), "{ not json");
  EXPECT_EQ(UserDefaults(path).integer("x"), 1);
}

// Whatever sits at the file's name and is not a regular file (a FIFO once held the
// launch for good) is set aside as it is, like an unreadable file, and never read or
// written through; the settings start empty and the next save makes a file of its own.
TEST(UserDefaultsTest, SomethingOtherThanAFileIsSetAsideWithoutBeingReadOrFollowed) {
  namespace fs = std::filesystem;
  for (const auto& c : PlantedNonFile::all()) {
    TempDir dir;
    const std::string path = dir.path() + "/defaults.json";
    const std::string elsewhere = dir.path() + "/elsewhere";
    auto fifo = c.plant(path, elsewhere);
    const auto plantedType = fs::symlink_status(path).type();
    // Only what a regular file holds: reading a FIFO here would wait.
    const auto contents = [&] { return fs::is_regular_file(elsewhere) ? readFile(elsewhere) : std::string(); };
    const std::string elsewhereBefore = contents();

    std::unique_ptr<UserDefaults> defaults;
    const auto load = [&] { defaults = std::make_unique<UserDefaults>(path); };
    if (fifo) {
      ASSERT_TRUE(fifo->made()) << c.name;
      EXPECT_TRUE(fifo->finishesWithoutAWriter(load)) << c.name;
    } else {
      load();
    }
    EXPECT_EQ(defaults->integer("x"), 0) << c.name;
    EXPECT_EQ(fs::symlink_status(path + ".unreadable").type(), plantedType) << c.name;
    defaults->setInteger("x", 1);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << c.name;
    EXPECT_EQ(UserDefaults(path).integer("x"), 1) << c.name;
    EXPECT_EQ(contents(), elsewhereBefore) << c.name;
  }
}

// A valid object nested thousands of levels deep once overflowed the stack when it was
// copied at start-up or serialised at the next save, at every launch.
TEST(UserDefaultsTest, AFileNestedTooDeepIsSetAsideAndTheNextSaveWorks) {
  TempDir dir;
  const std::string path = dir.path() + "/defaults.json";
  std::string deep = "{\"ORVIK.stickyLevel\":2,\"x\":";
  for (int i = 0; i < 100000; ++i) deep += "[";
  for (int i = 0; i < 100000; ++i) deep += "]";
  deep += "}";
  std::ofstream(path) << deep;
  UserDefaults defaults(path);
  EXPECT_EQ(defaults.integer("ORVIK.stickyLevel"), 0);
  defaults.setInteger("ORVIK.stickyLevel", 1);
  EXPECT_EQ(UserDefaults(path).integer("ORVIK.stickyLevel"), 1);
  std::ifstream aside(path + ".unreadable");
  std::string text((std::istreambuf_iterator<char>(aside)), {});
  EXPECT_EQ(text, deep);
}

}  // namespace
}  // namespace tovarin
