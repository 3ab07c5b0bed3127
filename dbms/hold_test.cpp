// A database open in one desktop belongs to it: another process that
// reaches the same host file (through a second machine whose D: is the
// database's folder) cannot open it for writing, nor open it as a database,
// until the first closes it. Checked with a real second process.

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "dbms_testenv.h"
#include "win16/filehold.h"

namespace dbmstest {
namespace {

// Runs `child` in a forked process that first lets go of the parent's
// desktop (and with it the holds it shares), then acts as another program.
// Returns its exit status (bits of failed checks), -1 when it did not exit.
int InOtherProcess(const std::function<int()>& child) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    DesktopClose();
    _exit(child());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

LRESULT OtherProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// In the other process: a machine whose D: is `folder`, and an application
// window there. 0 when it is ready.
HWND OpenOtherMachine(const std::string& machine, const std::string& folder) {
  if (!MachineCreate(machine.c_str())) return 0;
  if (!MachineSetOption(machine.c_str(), "drive D", "Path", folder.c_str())) return 0;
  if (!DesktopOpen(machine.c_str())) return 0;
  HINSTANCE task = TaskCreate("OTHER", "C:\\OTHER\\OTHER.EXE");
  TaskSetCurrent(task);
  WNDCLASS wc;
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = OtherProc;
  wc.hInstance = task;
  wc.lpszClassName = "Other";
  RegisterClass(&wc);
  return CreateWindow("Other", "Other", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, task, NULL);
}

TEST_F(DbmsTest, AnOpenDatabaseIsNotWrittenByAnotherProcess) {
  HDB db = Open("HELD.DB", 12);
  ASSERT_NE(db, 0);
  AddKeys(db, 12, 100, 40);
  ASSERT_EQ(DBMSSAVEDB(db), 1);
  std::vector<uint8_t> before = ReadHostFile(Host("HELD.DB"));
  testsupport::TempDir other_dir("kesdbms_other");
  ASSERT_TRUE(other_dir.ok());
  const std::string other = other_dir / "machine";
  const std::string folder = machine_ + "/C";

  // Bits: 1 no machine, 2 opened as a database, 4 opened for writing,
  // 8 not refused as a sharing violation, 16 could not read it.
  auto try_it = [&](bool expect_refused) {
    return InOtherProcess([&] {
      int bad = 0;
      HWND hwnd = OpenOtherMachine(other, folder);
      if (!hwnd) return 1;
      char name[] = "D:\\HELD.DB";
      HDB h = DBMSCREATEDB(name, 12, 0, hwnd, 1, nullptr, nullptr, nullptr, nullptr);
      if ((h != 0) == expect_refused) bad |= 2;
      if (h) DBMSCLOSEDB(h);
      OFSTRUCT of;
      HFILE f = OpenFile("D:\\HELD.DB", &of, OF_READWRITE);
      if ((f != HFILE_ERROR) == expect_refused) bad |= 4;
      if (f != HFILE_ERROR) _lclose(f);
      if (expect_refused && of.nErrCode != DOSERR_SHARING_VIOLATION) bad |= 8;
      f = OpenFile("D:\\HELD.DB", &of, OF_READ);
      if (f == HFILE_ERROR) bad |= 16;
      else _lclose(f);
      DesktopClose();
      return bad;
    });
  };
  EXPECT_EQ(try_it(true), 0);
  EXPECT_EQ(ReadHostFile(Host("HELD.DB")), before);

  // Closed, the file is anyone's again.
  Close(db);
  EXPECT_EQ(TestHeldFileCount(), 0);
  EXPECT_EQ(try_it(false), 0);
}

// Opened twice in one process (a second application gets a DDE-client
// slot) the file is held once per own slot, and free when both close.
TEST_F(DbmsTest, HoldsFollowTheSlotsThatOwnTheFile) {
  HDB a = Open("TWICE.DB", 12);
  ASSERT_NE(a, 0);
  EXPECT_EQ(TestHeldFileCount(), 1);
  MakeApp("OTHER", "C:\\OTHER\\OTHER.EXE");
  HDB b = Open("TWICE.DB", 12);
  ASSERT_NE(b, 0);
  EXPECT_EQ(DBMSISDBDDE(b), 1);
  EXPECT_EQ(TestHeldFileCount(), 1);
  TaskSetCurrent(app_.task);
  HDB again = Open("TWICE.DB", 12);  // the same application twice: refused
  EXPECT_EQ(again, 0);
  EXPECT_EQ(TestHeldFileCount(), 1);
  Close(a);
  EXPECT_EQ(TestHeldFileCount(), 0);
}

}  // namespace
}  // namespace dbmstest
