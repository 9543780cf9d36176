// The staged program with something other than a plain file of its own planted where it
// keeps its settings, its pending reminders or its activity record. A FIFO there once
// held the launch (or the reminders' queue, and with it the program's end) for good, so
// that SIGTERM no longer ended the program; another program's database linked in as the
// record's was given the record's tables and chmodded. Each is now set aside or refused
// with a line in the log, and SIGTERM ends the program through its termination steps.

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <functional>

#include "tests/program/StagedProgramFixture.h"

namespace tovarin {
namespace {

struct Planted {
  const char* name;
  // Plants under the program's root (config/TheTovarin, data/TheTovarin) and elsewhere
  // there; the checks run once the program has said `logged`.
  std::function<void(const fs::path& root)> plant;
  std::string logged;
  std::function<void(const fs::path& root)> untouched;
};

void PrintTo(const Planted& planted, std::ostream* out) { *out << planted.name; }

fs::path configFolder(const fs::path& root) { return root / "config" / "TheTovarin"; }
fs::path recordFolder(const fs::path& root) { return root / "data" / "TheTovarin" / "Activity"; }
fs::path elsewhere(const fs::path& root) { return root / "elsewhere"; }

void makeFifo(const fs::path& path) {
  fs::create_directories(path.parent_path());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

// A database of another program, readable by others as such files often are.
void makeDatabase(const fs::path& path) {
  fs::create_directories(path.parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('mine')", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  ::chmod(path.c_str(), 0644);
}

std::vector<std::string> tablesOf(const fs::path& path) {
  std::vector<std::string> names;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master ORDER BY 1", -1, &statement, nullptr) == SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return names;
}

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// The record switched on at an earlier run, with its folder made as the record makes it.
void recordSwitchedOn(const fs::path& root) {
  fs::create_directories(configFolder(root));
  std::ofstream(configFolder(root) / "defaults.json") << R"({"TovarinActivity.settings":"{\"enabled\":true}"})";
  fs::create_directories(recordFolder(root));
  fs::permissions(recordFolder(root), fs::perms::owner_all);
}

bool isFifo(const fs::path& path) { return fs::symlink_status(path).type() == fs::file_type::fifo; }

const std::vector<Planted>& plantedCases() {
  static const std::vector<Planted> cases = {
      {"FifoAtTheSettings", [](const fs::path& root) { makeFifo(configFolder(root) / "defaults.json"); },
       "[orvik] defaults: not a regular file (a FIFO) set aside as ",
       [](const fs::path& root) { EXPECT_TRUE(isFifo(configFolder(root) / "defaults.json.unreadable")); }},
      {"LinkToAFifoAtTheSettings",
       [](const fs::path& root) {
         makeFifo(elsewhere(root) / "fifo");
         fs::create_directories(configFolder(root));
         fs::create_symlink(elsewhere(root) / "fifo", configFolder(root) / "defaults.json");
       },
       "[orvik] defaults: not a regular file (a symbolic link) set aside as ",
       [](const fs::path& root) {
         EXPECT_TRUE(fs::is_symlink(configFolder(root) / "defaults.json.unreadable"));
         EXPECT_TRUE(isFifo(elsewhere(root) / "fifo"));
       }},
      {"FifoAtThePendingReminders",
       [](const fs::path& root) { makeFifo(root / "data" / "TheTovarin" / "reminders.json"); },
       "[orvik] notify: pending reminders file is not a regular file (a FIFO), kept aside as ",
       [](const fs::path& root) { EXPECT_TRUE(isFifo(root / "data" / "TheTovarin" / "reminders.json.unreadable")); }},
      {"RecordDatabaseLinkedToAnotherProgramsDatabase",
       [](const fs::path& root) {
         recordSwitchedOn(root);
         makeDatabase(elsewhere(root) / "other.sqlite");
         fs::create_hard_link(elsewhere(root) / "other.sqlite", recordFolder(root) / "activity.sqlite");
       },
       "activity.sqlite is a file with 2 links",
       [](const fs::path& root) {
         EXPECT_EQ(tablesOf(elsewhere(root) / "other.sqlite"), std::vector<std::string>{"notes"});
         EXPECT_EQ(modeOf(elsewhere(root) / "other.sqlite"), 0644u);
       }},
      {"RecordJournalLinkedToAnotherProgramsFile",
       [](const fs::path& root) {
         recordSwitchedOn(root);
         makeDatabase(recordFolder(root) / "activity.sqlite");
         ::chmod((recordFolder(root) / "activity.sqlite").c_str(), 0600);
         fs::create_directories(elsewhere(root));
         fs::copy_file(recordFolder(root) / "activity.sqlite", elsewhere(root) / "record-before.sqlite");
         std::ofstream(elsewhere(root) / "theirs") << "their bytes";
         fs::create_hard_link(elsewhere(root) / "theirs", recordFolder(root) / "activity.sqlite-journal");
       },
       "activity.sqlite-journal is a file with 2 links",
       [](const fs::path& root) {
         EXPECT_EQ(readFile(elsewhere(root) / "theirs"), "their bytes");
         EXPECT_EQ(fs::hard_link_count(elsewhere(root) / "theirs"), 2u);
         EXPECT_EQ(readFile(recordFolder(root) / "activity.sqlite"), readFile(elsewhere(root) / "record-before.sqlite"));
       }},
      {"FifoAtTheRecordJournal",
       [](const fs::path& root) {
         recordSwitchedOn(root);
         makeDatabase(recordFolder(root) / "activity.sqlite");
         ::chmod((recordFolder(root) / "activity.sqlite").c_str(), 0600);
         makeFifo(recordFolder(root) / "activity.sqlite-journal");
       },
       "activity.sqlite-journal is not a regular file (a FIFO)",
       [](const fs::path& root) { EXPECT_TRUE(isFifo(recordFolder(root) / "activity.sqlite-journal")); }},
  };
  return cases;
}

class PlantedDataFilesE2ETest : public StagedProgramFixture, public ::testing::WithParamInterface<Planted> {};

TEST_P(PlantedDataFilesE2ETest, IsSetAsideOrRefusedAndSigtermStillEndsTheProgram) {
  const Planted& planted = GetParam();
  const fs::path home = root();
  ASSERT_NO_FATAL_FAILURE(planted.plant(home));
  program_ = start({});
  ASSERT_TRUE(program_);

  const bool told = eventually([&] { return logHas(planted.logged); }, 60);
  EXPECT_TRUE(told) << readFile(logFile());
  // Up and running, its server child started: the end that follows is the orderly one.
  if (told && eventually([&] { return get("/__test/process").has_value(); }, 60)) {
    serverPid_ = static_cast<pid_t>(jsonInteger(*get("/__test/process"), "pid").value_or(-1));
  }
  EXPECT_GT(serverPid_, 0) << readFile(logFile());
  planted.untouched(home);

  ASSERT_TRUE(program_->signal(SIGTERM));
  ASSERT_TRUE(eventually([&] { return !program_->isRunning(); }, 30)) << "SIGTERM did not end the program";
  const int status = program_->wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << readFile(logFile());
  if (serverPid_ > 0) {
    EXPECT_TRUE(eventually([&] { return !ProcessTable::contains(serverPid_); }, 10)) << "the server child ended";
  }
}

INSTANTIATE_TEST_SUITE_P(Planted, PlantedDataFilesE2ETest, ::testing::ValuesIn(plantedCases()),
                         [](const ::testing::TestParamInfo<Planted>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovarin
