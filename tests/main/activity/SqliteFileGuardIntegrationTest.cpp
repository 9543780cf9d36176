// SQLite's own opening of the record's names, checked on the descriptor SQLite goes on
// to use: what is planted after the store has looked (or where it never looked) is
// refused all the same, and other names are none of the guard's business.

#include "main/activity/SqliteFileGuard.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "tests/main/activity/ActivityStoreFixture.h"
#include "tests/support/FileContents.h"
#include "tests/support/PlantedFifo.h"
#include "tests/support/TempDir.h"

namespace tovarin {
namespace {

namespace fs = std::filesystem;

class SqliteFileGuardTest : public testing::Test {
 protected:
  SqliteFileGuardTest() {
    fs::create_directories(dir_.path() + "/record");
    fs::create_directories(elsewhere());
    makeOtherDatabase(elsewhere() + "/other.sqlite");
  }
  ~SqliteFileGuardTest() override { sqlite3_close_v2(db_); }

  std::string database() const { return fs::canonical(dir_.path()).string() + "/record/activity.sqlite"; }
  std::string elsewhere() const { return dir_.path() + "/elsewhere"; }
  int open(const std::string& path) {
    sqlite3_close_v2(std::exchange(db_, nullptr));
    return sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  }
  std::vector<std::string> otherTables() {
    return SideConnection(elsewhere() + "/other.sqlite").column("SELECT name FROM sqlite_master ORDER BY 1");
  }

  TempDir dir_;
  sqlite3* db_ = nullptr;
};

TEST_F(SqliteFileGuardTest, ADatabaseWithASecondNameIsRefusedAtSqlitesOwnOpen) {
  ASSERT_TRUE(sqlite_file_guard::guard(database()));
  fs::create_hard_link(elsewhere() + "/other.sqlite", database());
  EXPECT_EQ(open(database()), SQLITE_CANTOPEN);
  const auto refusal = sqlite_file_guard::takeRefusal();
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->find(database() + " is a file with 2 links"), std::string::npos) << *refusal;
  EXPECT_FALSE(sqlite_file_guard::takeRefusal()) << "told once";
  EXPECT_EQ(otherTables(), std::vector<std::string>{"notes"});
}

TEST_F(SqliteFileGuardTest, AFifoInTheDatabasesPlaceIsRefusedWithoutWaiting) {
  ASSERT_TRUE(sqlite_file_guard::guard(database()));
  PlantedFifo fifo(database());
  ASSERT_TRUE(fifo.made());
  int opened = SQLITE_OK;
  std::optional<std::string> refusal;  // the thread that opened is told
  EXPECT_TRUE(fifo.finishesWithoutAWriter([&] {
    opened = open(database());
    refusal = sqlite_file_guard::takeRefusal();
  }));
  EXPECT_EQ(opened, SQLITE_CANTOPEN);
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->find("FIFO"), std::string::npos) << *refusal;
}

// The journal is made by SQLite at its first write, long after anybody looked: a second
// name planted there in between is refused then, and the write fails instead of
// writing into the other file.
TEST_F(SqliteFileGuardTest, AJournalPlantedAfterTheOpenIsRefusedAtTheWrite) {
  ASSERT_TRUE(sqlite_file_guard::guard(database()));
  ASSERT_EQ(open(database()), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db_, "CREATE TABLE kept (v TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
  std::ofstream(elsewhere() + "/theirs") << "their bytes";
  fs::create_hard_link(elsewhere() + "/theirs", database() + "-journal");

  EXPECT_NE(sqlite3_exec(db_, "INSERT INTO kept VALUES ('x')", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto refusal = sqlite_file_guard::takeRefusal();
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->find(database() + "-journal is a file with 2 links"), std::string::npos) << *refusal;
  EXPECT_EQ(readFile(elsewhere() + "/theirs"), "their bytes");
  EXPECT_EQ(fs::hard_link_count(elsewhere() + "/theirs"), 2u);
}

TEST_F(SqliteFileGuardTest, NamesNotGuardedOpenAsSqliteWould) {
  ASSERT_TRUE(sqlite_file_guard::guard(database()));
  const std::string unguarded = dir_.path() + "/record/notes.sqlite";
  fs::create_hard_link(elsewhere() + "/other.sqlite", unguarded);
  ASSERT_EQ(open(unguarded), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db_, "INSERT INTO notes VALUES ('shared')", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_FALSE(sqlite_file_guard::takeRefusal());
}

}  // namespace
}  // namespace tovarin
