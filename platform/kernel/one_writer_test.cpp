// One Windows per machine, one writer per file: checked with real second
// processes. A forked child first lets go of what it inherited from the
// parent's desktop (DesktopClose in the child touches only its copies),
// then acts as another program on the same host; its findings come back as
// its exit status, one bit per check that failed.

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "machine/machine_fixture.h"
#include "win16/filehold.h"

namespace {

using win16::testing::MachineTest;
using win16::testing::ReadHostFile;
using win16::testing::WriteHostFile;

// Runs `child` in a forked process and returns its exit status (the bits
// of the checks that failed; 0 when all held), or -1 when it did not exit.
int InChild(const std::function<int()>& child) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    DesktopClose();  // the parent's desktop, as inherited
    _exit(child());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class OneWriterTest : public MachineTest {
 protected:
  void BeforeOpen() override {
    // A second machine whose D: is the same host folder as this one's D:.
    shared_ = dir_ + "-shared";
    other_ = dir_ + "-other";
    std::filesystem::create_directories(shared_);
    ASSERT_TRUE(MachineCreate(other_.c_str()));
    ASSERT_TRUE(MachineSetOption(dir_.c_str(), "drive D", "Path", shared_.c_str()));
    ASSERT_TRUE(MachineSetOption(other_.c_str(), "drive D", "Path", shared_.c_str()));
  }

  void TearDown() override {
    MachineTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(shared_, ec);
    std::filesystem::remove_all(other_, ec);
  }

  std::string shared_;
  std::string other_;
};

TEST_F(OneWriterTest, ASecondProcessCannotOpenAMachineInUse) {
  std::string dir = dir_;
  int found = InChild([&] {
    int bad = 0;
    if (DesktopOpen(dir.c_str())) bad |= 1;
    if (!std::strstr(DesktopOpenError(), "in use by another process")) bad |= 2;
    if (MachineLockAcquire(dir.c_str())) bad |= 4;
    return bad;
  });
  EXPECT_EQ(found, 0);

  // Within this process too, a second take of the machine is refused.
  EXPECT_FALSE(MachineLockAcquire(dir_.c_str()));
  EXPECT_NE(std::strstr(MachineLockError(), "in use"), nullptr) << MachineLockError();

  // Once the desktop is closed the machine is free for the next process.
  DesktopClose();
  found = InChild([&] {
    if (!DesktopOpen(dir.c_str())) return 1;
    DesktopClose();
    return 0;
  });
  EXPECT_EQ(found, 0);
  ASSERT_TRUE(DesktopOpen(dir_.c_str()));  // for TearDown
}

TEST_F(OneWriterTest, AProgramThatLockedTheMachineOpensItsDesktopOnIt) {
  DesktopClose();
  ASSERT_TRUE(MachineLockAcquire(dir_.c_str()));
  ASSERT_TRUE(DesktopOpen(dir_.c_str())) << DesktopOpenError();
  DesktopClose();
  // The program's own lock outlives the desktop until it lets it go.
  std::string dir = dir_;
  EXPECT_EQ(InChild([&] { return DesktopOpen(dir.c_str()) ? 1 : 0; }), 0);
  MachineLockRelease(dir_.c_str());
  EXPECT_EQ(InChild([&] {
              if (!DesktopOpen(dir.c_str())) return 1;
              DesktopClose();
              return 0;
            }),
            0);
  ASSERT_TRUE(DesktopOpen(dir_.c_str()));
}

TEST_F(OneWriterTest, AHeldFileRefusesWritersInOtherProcessesAndLosesNothing) {
  const std::string data(1000, 'k');
  WriteHostFile(shared_ + "/SHARED.DB", data);
  ASSERT_TRUE(FileHold("D:\\SHARED.DB"));
  EXPECT_EQ(TestHeldFileCount(), 1);

  // The holder itself opens it as before, between its operations too.
  OFSTRUCT of;
  HFILE own = OpenFile("D:\\SHARED.DB", &of, OF_READWRITE);
  ASSERT_NE(own, HFILE_ERROR);
  _lclose(own);

  std::string other = other_;
  int found = InChild([&] {
    if (!DesktopOpen(other.c_str())) return 64;
    HINSTANCE task = TaskCreate("OTHER", "C:\\OTHER.EXE");
    TaskSetCurrent(task);
    int bad = 0;
    OFSTRUCT o;
    if (OpenFile("D:\\SHARED.DB", &o, OF_READWRITE) != HFILE_ERROR || o.nErrCode != DOSERR_SHARING_VIOLATION) bad |= 1;
    if (OpenFile("D:\\SHARED.DB", &o, OF_WRITE) != HFILE_ERROR || o.nErrCode != DOSERR_SHARING_VIOLATION) bad |= 2;
    if (OpenFile("D:\\SHARED.DB", &o, OF_CREATE) != HFILE_ERROR || o.nErrCode != DOSERR_SHARING_VIOLATION) bad |= 4;
    if (OpenFile("D:\\SHARED.DB", &o, OF_DELETE) != HFILE_ERROR || o.nErrCode != DOSERR_SHARING_VIOLATION) bad |= 8;
    if (FileHold("D:\\SHARED.DB")) bad |= 16;
    HFILE r = OpenFile("D:\\SHARED.DB", &o, OF_READ);  // reading is allowed
    if (r == HFILE_ERROR) bad |= 32;
    else _lclose(r);
    if (_lopen("D:\\SHARED.DB", WRITE) != HFILE_ERROR) bad |= 64;
    DesktopClose();
    return bad;
  });
  EXPECT_EQ(found, 0);
  EXPECT_EQ(ReadHostFile(shared_ + "/SHARED.DB"), data) << "nothing lost";

  // Let go: the other machine may write it now.
  FileRelease("D:\\SHARED.DB");
  EXPECT_EQ(TestHeldFileCount(), 0);
  found = InChild([&] {
    if (!DesktopOpen(other.c_str())) return 64;
    HINSTANCE task = TaskCreate("OTHER", "C:\\OTHER.EXE");
    TaskSetCurrent(task);
    OFSTRUCT o;
    int bad = 0;
    HFILE w = OpenFile("D:\\SHARED.DB", &o, OF_READWRITE);
    if (w == HFILE_ERROR) bad |= 1;
    else _lclose(w);
    if (!FileHold("D:\\SHARED.DB")) bad |= 2;
    DesktopClose();
    return bad;
  });
  EXPECT_EQ(found, 0);
}

TEST_F(OneWriterTest, HoldsAreCountedAndGoWithTheDesktop) {
  WriteHostFile(shared_ + "/A.DB", "a");
  EXPECT_FALSE(FileHold("D:\\MISSING.DB"));
  ASSERT_TRUE(FileHold("D:\\A.DB"));
  ASSERT_TRUE(FileHold("d:\\a.db"));  // the same file, held once more
  EXPECT_EQ(TestHeldFileCount(), 2);
  FileRelease("D:\\A.DB");
  std::string other = other_;
  auto writable_elsewhere = [&] {
    return InChild([&] {
      if (!DesktopOpen(other.c_str())) return 2;
      TaskSetCurrent(TaskCreate("OTHER", "C:\\OTHER.EXE"));
      OFSTRUCT o;
      HFILE w = OpenFile("D:\\A.DB", &o, OF_WRITE);
      int result = w == HFILE_ERROR ? 1 : 0;
      if (w != HFILE_ERROR) _lclose(w);
      DesktopClose();
      return result;
    });
  };
  EXPECT_EQ(writable_elsewhere(), 1) << "still held once";
  DesktopClose();
  EXPECT_EQ(TestHeldFileCount(), 0);
  EXPECT_EQ(writable_elsewhere(), 0) << "the desktop's close lets it go";
  ASSERT_TRUE(DesktopOpen(dir_.c_str()));
}

TEST_F(OneWriterTest, AHoldGoesByAnySpellingOfItsName) {
  struct Case {
    const char* host;     // the file's host name in D:'s folder
    const char* hold;     // held as
    const char* release;  // released as
  };
  const Case cases[] = {
      {"PLAIN.DB", "D:\\PLAIN.DB", "D:\\PLAIN.DB"},
      {"Mixed.Db", "D:\\MIXED.DB", "D:\\mixed.db"},
      {"sub/data.db", "D:\\SUB\\DATA.DB", "D:\\SUB\\DATA.DB"},
      {"Deep/er/X.DB", "d:\\deep\\ER\\x.db", "D:\\DEEP\\ER\\X.DB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    const std::filesystem::path file = shared_ + "/" + c.host;
    std::filesystem::create_directories(file.parent_path());
    WriteHostFile(file.string(), "x");
    ASSERT_TRUE(FileHold(c.hold));
    EXPECT_EQ(TestHeldFileCount(), 1);
    FileRelease(c.release);
    EXPECT_EQ(TestHeldFileCount(), 0);
  }

  // Two host files that differ only in case are two files: each name lets
  // go of its own.
  WriteHostFile(shared_ + "/TWIN.DB", "upper");
  WriteHostFile(shared_ + "/twin.db", "lower");
  ASSERT_TRUE(FileHold("D:\\TWIN.DB"));
  ASSERT_TRUE(FileHold("D:\\twin.db"));
  EXPECT_EQ(TestHeldFileCount(), 2);
  FileRelease("D:\\TWIN.DB");
  FileRelease("D:\\TWIN.DB");  // no longer held under this name: nothing happens
  EXPECT_EQ(TestHeldFileCount(), 1);
  FileRelease("D:\\twin.db");
  EXPECT_EQ(TestHeldFileCount(), 0);

  // A folder is no file to hold.
  EXPECT_FALSE(FileHold("D:\\SUB"));
  EXPECT_EQ(TestHeldFileCount(), 0);

  // A file removed while held is not held again, and is still let go by
  // its name.
  WriteHostFile(shared_ + "/GONE.DB", "x");
  ASSERT_TRUE(FileHold("D:\\GONE.DB"));
  std::filesystem::remove(shared_ + "/GONE.DB");
  EXPECT_FALSE(FileHold("D:\\GONE.DB"));
  EXPECT_EQ(TestHeldFileCount(), 1);
  FileRelease("D:\\GONE.DB");
  EXPECT_EQ(TestHeldFileCount(), 0);
}

TEST_F(OneWriterTest, ShareModesRefuseWhatTheyDeny) {
  WriteHostFile(C("DATA.TXT"), "text");
  struct Row {
    UINT first;         // mode of the handle kept open
    UINT second;        // mode of the next open
    bool second_opens;
  };
  const Row rows[] = {
      {OF_READ | OF_SHARE_EXCLUSIVE, OF_READ, false},
      {OF_READ | OF_SHARE_EXCLUSIVE, OF_READ | OF_SHARE_EXCLUSIVE, false},
      {OF_READ | OF_SHARE_DENY_WRITE, OF_READ, true},
      {OF_READ | OF_SHARE_DENY_WRITE, OF_READ | OF_SHARE_DENY_WRITE, true},
      {OF_READ | OF_SHARE_DENY_WRITE, OF_WRITE, false},
      {OF_READ | OF_SHARE_DENY_READ, OF_READ, false},
      {OF_READ | OF_SHARE_DENY_READ, OF_WRITE, true},
      {OF_READ | OF_SHARE_DENY_NONE, OF_READWRITE, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.first) + " then " + std::to_string(row.second));
    OFSTRUCT of;
    HFILE first = OpenFile("C:\\DATA.TXT", &of, row.first);
    ASSERT_NE(first, HFILE_ERROR);
    HFILE second = OpenFile("C:\\DATA.TXT", &of, row.second);
    EXPECT_EQ(second != HFILE_ERROR, row.second_opens);
    if (second != HFILE_ERROR) {
      _lclose(second);
    } else {
      EXPECT_EQ(of.nErrCode, DOSERR_SHARING_VIOLATION);
    }
    _lclose(first);
    // Closed: nothing is denied any more.
    HFILE again = OpenFile("C:\\DATA.TXT", &of, row.second);
    EXPECT_NE(again, HFILE_ERROR);
    _lclose(again);
  }
  EXPECT_EQ(ReadHostFile(C("DATA.TXT")), "text");
}

}  // namespace
