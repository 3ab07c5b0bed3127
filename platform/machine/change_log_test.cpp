// The install log: recorded through the program's own file calls, taken
// back to the byte, never reachable from a drive, and read only as far as
// its records check.
#include "host/change_log.h"

#include <fcntl.h>

#include "machine/machine_fixture.h"
#include "win16/installlog.h"
#include "win16/kernel.h"

namespace win16 {
namespace {

using testing::ReadHostFile;
using testing::WriteHostFile;

// Each test ends any run still open in TearDown, so a test that stops early at a failed assertion
// does not leave a run recording into the next test's machine.
class ChangeLogTest : public testing::MachineTest {
 protected:
  void TearDown() override {
    InstallLogEnd();
    MachineTest::TearDown();
  }
  // The current run's log lives under UNDO/RUN in the machine folder; a completed rollback removes
  // that folder, as the first test checks.
  std::string Log() const { return ReadHostFile(dir_ + "/UNDO/RUN/LOG"); }
};

TEST_F(ChangeLogTest, ChangesThroughTheApiAreTakenBackToTheByte) {
  WriteHostFile(C("OLD.TXT"), "old bytes");
  WriteHostFile(C("GONE.TXT"), "deleted later");
  WriteHostFile(C("WINDOWS/WIN.INI"), "[windows]\r\nload=\r\n");
  std::string error;
  ASSERT_TRUE(InstallLogBegin(dir_, &error)) << error;
  OFSTRUCT of;
  HFILE f = OpenFile("C:\\OLD.TXT", &of, OF_WRITE);
  ASSERT_NE(f, HFILE_ERROR);
  // OF_WRITE does not cut the file, so "NEW" replaces the first three bytes of "old bytes" and
  // leaves "NEW bytes", as checked after the run ends.
  _lwrite(f, "NEW", 3);
  _lclose(f);
  ASSERT_NE(OpenFile("C:\\GONE.TXT", &of, OF_DELETE), HFILE_ERROR);
  ASSERT_TRUE(DosMakeDirectory("C:\\APP"));
  f = _lcreat("C:\\APP\\NEW.EXE", 0);
  ASSERT_NE(f, HFILE_ERROR);
  _lwrite(f, "program", 7);
  _lclose(f);
  ASSERT_TRUE(WriteProfileString("extensions", "abc", "C:\\APP\\NEW.EXE ^.abc"));
  InstallLogEnd();
  EXPECT_EQ(ReadHostFile(C("OLD.TXT")), "NEW bytes");
  // The key's record carries its former state.
  EXPECT_NE(Log().find("extensions\tabc\t0\t\t1\tC:\\\\APP\\\\NEW.EXE ^.abc\t0\t#"), std::string::npos) << Log();

  std::vector<std::string> lines;
  // Rollback undoes every change of the run: the overwritten bytes, the deleted file, the new
  // folder with its file, and the profile key.
  ASSERT_TRUE(InstallLogRollback(dir_, &lines));
  EXPECT_EQ(ReadHostFile(C("OLD.TXT")), "old bytes");
  EXPECT_EQ(ReadHostFile(C("GONE.TXT")), "deleted later");
  EXPECT_EQ(ReadHostFile(C("WINDOWS/WIN.INI")), "[windows]\r\nload=\r\n");
  // C:\APP did not exist before the run, so rollback removes it together with NEW.EXE inside it.
  EXPECT_FALSE(std::filesystem::exists(C("APP")));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/UNDO/RUN"));
}

TEST_F(ChangeLogTest, AWriteOfTheLogThatFailsRefusesTheChangeAndEveryLaterOne) {
  std::string error;
  ASSERT_TRUE(InstallLogBegin(dir_, &error)) << error;
  TestFaultArm(TEST_FAULT_WRITE, 1, FALSE);  // the record of the first change
  // The change is refused, and the file is not created, because its record could not be written to
  // the log first.
  EXPECT_EQ(_lcreat("C:\\A.TXT", 0), HFILE_ERROR);
  EXPECT_FALSE(std::filesystem::exists(C("A.TXT")));
  EXPECT_TRUE(InstallLogFailed());
  // Once the log has failed, a later change of another kind is refused too and leaves nothing on
  // disk.
  EXPECT_FALSE(DosMakeDirectory("C:\\LATER"));
  EXPECT_FALSE(std::filesystem::exists(C("LATER")));
  InstallLogEnd();
  std::vector<std::string> lines;
  // Rollback still succeeds on a log whose only record failed to be written.
  EXPECT_TRUE(InstallLogRollback(dir_, &lines));
}

TEST_F(ChangeLogTest, NoDriveReachesTheLog) {
  std::string error;
  ASSERT_TRUE(InstallLogBegin(dir_, &error)) << error;
  InstallLogEnd();
  // A folder is covered when it is the log's folder, the machine folder, or a parent of it; a
  // drive may be mapped only where it is not covered.
  struct Case {
    std::string folder;
    bool covered;
  } cases[] = {
      {dir_ + "/UNDO", true},      {dir_ + "/UNDO/RUN", true}, {dir_, true},
      {dir_ + "/..", true},        {dir_ + "/C", false},       {dir_ + "/DISK-IMAGES/1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(ChangeLogCovered(dir_, c.folder), c.covered);
    // MachineMapDrive is expected to return nonzero exactly for the folders that ChangeLogCovered
    // reports as not covered.
    EXPECT_EQ(MachineMapDrive('D', c.folder.c_str(), FALSE) != 0, !c.covered);
  }
  // A drive that reaches the log keeps a run from being recorded at all.
  std::vector<std::string> lines;
  ASSERT_TRUE(InstallLogRollback(dir_, &lines));
  ASSERT_TRUE(MachineMapDrive('D', (dir_ + "/C").c_str(), FALSE));
  ASSERT_TRUE(InstallLogBegin(dir_, &error)) << error;
  InstallLogEnd();
  // The first run was ended but never rolled back, so its log is still there and a new run is
  // refused until that log is recovered.
  EXPECT_FALSE(InstallLogBegin(dir_, &error)) << "an unfinished run's log is there";
  EXPECT_NE(error.find("recover it first"), std::string::npos) << error;
}

TEST_F(ChangeLogTest, ATornLastRecordIsDroppedAndADamagedOneStopsTheReading) {
  std::string error;
  ASSERT_TRUE(InstallLogBegin(dir_, &error)) << error;
  ASSERT_TRUE(DosMakeDirectory("C:\\ONE"));
  ASSERT_TRUE(DosMakeDirectory("C:\\TWO"));
  InstallLogEnd();
  std::string log = Log();
  std::vector<InstallLogEntry> entries;
  ASSERT_TRUE(InstallLogRead(dir_ + "/UNDO/RUN", &entries, &error)) << error;
  ASSERT_EQ(entries.size(), 2u);
  // Cut inside the last record: it is left out.
  WriteHostFile(dir_ + "/UNDO/RUN/LOG", log.substr(0, log.size() - 4));
  ASSERT_TRUE(InstallLogRead(dir_ + "/UNDO/RUN", &entries, &error)) << error;
  EXPECT_EQ(entries.size(), 1u);
  // A changed byte in a record with one after it: damage, not a cut.
  std::string damaged = log;
  // The changed byte lies in the first record, which has a complete record after it, so reading
  // cannot treat it as a torn end.
  damaged[damaged.find("ONE")] = 'X';
  WriteHostFile(dir_ + "/UNDO/RUN/LOG", damaged);
  EXPECT_FALSE(InstallLogRead(dir_ + "/UNDO/RUN", &entries, &error));
  EXPECT_NE(error.find("damaged"), std::string::npos);
  // On damage no entries are returned, not even the ones read before the damaged record.
  EXPECT_TRUE(entries.empty());
  // The intact log is put back so that rollback can remove both folders.
  WriteHostFile(dir_ + "/UNDO/RUN/LOG", log);
  std::vector<std::string> lines;
  EXPECT_TRUE(InstallLogRollback(dir_, &lines));
  EXPECT_FALSE(std::filesystem::exists(C("ONE")));
  EXPECT_FALSE(std::filesystem::exists(C("TWO")));
}

}  // namespace
}  // namespace win16
