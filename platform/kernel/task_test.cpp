// Tasks, modules and the desktop: instances, module names and paths,
// hooks, error modes, FatalAppExit.

#include <cstring>
#include <vector>

#include "kernel/task_hooks.h"
#include "machine/machine_fixture.h"

namespace {

using win16::testing::MachineTest;

// Hooks are plain functions that stay registered for the whole process, so they reach the fixture
// through these pointers and do nothing while the pointers are null.
std::vector<HINSTANCE>* g_destroyed = nullptr;
std::vector<HINSTANCE>* g_current_in_hook = nullptr;
int g_blocks_in_hook = -1;
int g_close_calls = 0;

// Records the dying task, the task current inside the hook, and how many global blocks the task
// still owns at that moment.
void OnDestroy(HINSTANCE task) {
  if (!g_destroyed) return;
  g_destroyed->push_back(task);
  g_current_in_hook->push_back(TaskGetCurrent());
  g_blocks_in_hook = TestLiveGlobalBlocks(task);
}

void OnClose() { ++g_close_calls; }

class TaskTest : public MachineTest {
 protected:
  // The pointers are set after the machine is up. The repeated registration each test is ignored
  // after the first.
  void SetUp() override {
    MachineTest::SetUp();
    g_destroyed = &destroyed_;
    g_current_in_hook = &current_;
    TaskAddDestroyHook(OnDestroy);
    TaskAddDestroyHook(OnDestroy);  // registered once only
    DesktopAddCloseHook(OnClose);
  }
  // The pointers are cleared only after MachineTest::TearDown, so a destroy hook that runs inside
  // it still finds the vectors.
  void TearDown() override {
    MachineTest::TearDown();
    g_destroyed = nullptr;
    g_current_in_hook = nullptr;
  }
  std::vector<HINSTANCE> destroyed_, current_;
};

TEST_F(TaskTest, InstancesModulesAndPaths) {
  char path[128];
  // "C:\TESTAPP\TESTAPP.EXE" is 22 characters.
  EXPECT_EQ(GetModuleFileName(task_, path, sizeof path), 22);
  EXPECT_STREQ(path, "C:\\TESTAPP\\TESTAPP.EXE");
  EXPECT_EQ(GetModuleFileName(task_, path, 8), 7);  // cut to the buffer
  EXPECT_STREQ(path, "C:\\TEST");
  // 0x7777 is not on the 0x10 step from the first handle, so it names no task.
  EXPECT_EQ(GetModuleFileName(0x7777, path, sizeof path), 0);
  EXPECT_EQ(GetCurrentTask(), task_);
  EXPECT_EQ(GetModuleHandle("testapp.exe"), task_);
  EXPECT_EQ(GetModuleHandle("C:\\X\\TESTAPP"), task_);
  EXPECT_EQ(GetModuleHandle("NOSUCH"), 0);
  EXPECT_GE(task_, 32);
}

TEST_F(TaskTest, PreviousInstanceIsTheLatestEarlierTaskOfTheModule) {
  HINSTANCE other = TaskCreate("OTHER", "C:\\OTHER.EXE");
  HINSTANCE second = TaskCreate("testapp", "C:\\TESTAPP\\TESTAPP.EXE");
  HINSTANCE third = TaskCreate("TESTAPP", "C:\\TESTAPP\\TESTAPP.EXE");
  EXPECT_EQ(TaskFindPrevInstance(task_), 0);
  EXPECT_EQ(TaskFindPrevInstance(other), 0);
  EXPECT_EQ(TaskFindPrevInstance(second), task_);
  EXPECT_EQ(TaskFindPrevInstance(third), second);
  TaskDestroy(second);
  EXPECT_EQ(TaskFindPrevInstance(third), task_);
  // After second is destroyed, task_ and third remain for the module.
  EXPECT_EQ(GetModuleUsage(task_), 2);
}

// The other task owns one block and task_ is current when it is destroyed. The hook must see other
// as current with its block still there, and task_ must be current again afterwards.
TEST_F(TaskTest, DestroyRunsHooksFirstWithTheTaskCurrent) {
  HINSTANCE other = TaskCreate("OTHER", "C:\\OTHER.EXE");
  TaskSetCurrent(other);
  GlobalAlloc(GMEM_MOVEABLE, 10);
  TaskSetCurrent(task_);
  TaskDestroy(other);
  ASSERT_EQ(destroyed_.size(), 1u);
  EXPECT_EQ(destroyed_[0], other);
  EXPECT_EQ(current_[0], other);
  EXPECT_EQ(g_blocks_in_hook, 1);  // its blocks were still there
  EXPECT_EQ(TaskGetCurrent(), task_);
  EXPECT_FALSE(IsTask(other));
  // The refused switch still returns the task that was current.
  EXPECT_EQ(TaskSetCurrent(other), task_);  // a dead task cannot become current
  EXPECT_EQ(TaskGetCurrent(), task_);
}

TEST_F(TaskTest, DesktopCloseRunsCloseHooksThenDestroysEveryTask) {
  int closes = g_close_calls;
  DesktopClose();
  EXPECT_EQ(g_close_calls, closes + 1);
  ASSERT_EQ(destroyed_.size(), 1u);
  EXPECT_EQ(destroyed_[0], task_);
  EXPECT_FALSE(DesktopIsOpen());
  EXPECT_STREQ(DesktopMachineDir(), "");
  // Tasks can only be created while a desktop is open.
  EXPECT_EQ(TaskCreate("X", "C:\\X.EXE"), 0);  // no desktop, no task
  ASSERT_TRUE(DesktopOpen(dir_.c_str()));
  EXPECT_FALSE(DesktopOpen(dir_.c_str()));  // one desktop per process
}

TEST_F(TaskTest, RunProgramRunsMainAsItsOwnTask) {
  static HINSTANCE seen;
  static std::string seen_args;
  // A lambda without captures, so it converts to the program's function pointer; it reports
  // through function statics.
  auto main = [](HINSTANCE instance, HINSTANCE, LPSTR args, int) -> int {
    seen = TaskGetCurrent();
    seen_args = args;
    EXPECT_EQ(instance, seen);
    return 42;
  };
  // The value that main returns is the result of DesktopRunProgram.
  EXPECT_EQ(DesktopRunProgram("STAGER", "A:\\STAGER.EXE", "TOKEN A:\\", main), 42);
  EXPECT_NE(seen, task_);
  EXPECT_EQ(seen_args, "TOKEN A:\\");
  EXPECT_FALSE(IsTask(seen));  // gone when main returned
  EXPECT_EQ(TaskGetCurrent(), task_);
}

// Each task has its own error mode: other starts at 0 even though task_ set
// SEM_FAILCRITICALERRORS, and task_'s mode is still there on return.
TEST_F(TaskTest, ErrorModeIsPerTask) {
  EXPECT_EQ(SetErrorMode(SEM_FAILCRITICALERRORS), 0u);
  HINSTANCE other = TaskCreate("OTHER", "C:\\OTHER.EXE");
  TaskSetCurrent(other);
  EXPECT_EQ(SetErrorMode(0), 0u);
  TaskSetCurrent(task_);
  EXPECT_EQ(SetErrorMode(0), static_cast<UINT>(SEM_FAILCRITICALERRORS));
}

TEST_F(TaskTest, ProtectedModeByDefault) {
  EXPECT_NE(GetWinFlags() & WF_PMODE, 0u);
  EXPECT_EQ(LOWORD(GetVersion()), 0x0A03);
  int w = 0, h = 0;
  MachineGetScreenSize(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
}

TEST_F(TaskTest, TickCountFollowsTheVirtualClock) {
  EXPECT_EQ(GetTickCount(), 0u);
  ClockAdvanceTo(1500);
  EXPECT_EQ(GetTickCount(), 1500u);
  // Advancing to an earlier time leaves the clock where it was.
  ClockAdvanceTo(1000);  // never back
  EXPECT_EQ(GetTickCount(), 1500u);
}

TEST_F(TaskTest, DataSegmentLocksNest) {
  // 0xFFFF here locks the current task's data segment and returns the task handle; locks nest, and
  // an extra unlock is tolerated.
  EXPECT_EQ(LockSegment(0xFFFF), task_);
  EXPECT_EQ(LockSegment(0xFFFF), task_);
  UnlockSegment(0xFFFF);
  UnlockSegment(0xFFFF);
  UnlockSegment(0xFFFF);  // one too many does no harm
}

class RealModeTest : public MachineTest {
 protected:
  // Options are set in the constructor, before SetUp builds the machine from them.
  RealModeTest() {
    options_.real_mode = true;
    options_.screen = "800x600";
  }
};

TEST_F(RealModeTest, MachineDescriptionSetsModeAndScreen) {
  EXPECT_EQ(GetWinFlags() & WF_PMODE, 0u);
  // The real-mode machine is expected to report a 512 KB memory budget.
  EXPECT_EQ(TestGetMemoryBudget(), 512u * 1024u);
  int w = 0, h = 0;
  MachineGetScreenSize(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
}

using TaskDeathTest = MachineTest;

TEST_F(TaskDeathTest, FatalAppExitEndsTheProcessWithItsMessage) {
  // The threadsafe style runs the death test in a freshly started child process rather than only a
  // fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FatalAppExit(0, "Invalid HDB: 0.  Call Quillbrook at (555) 010-4477"),
              ::testing::ExitedWithCode(3), "Invalid HDB: 0\\.  Call Quillbrook");
  EXPECT_EXIT(FatalExit(0x6666), ::testing::ExitedWithCode(0x66), "FatalExit");
}

TEST_F(TaskDeathTest, FatalAppExitIsInTheTranscript) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child writes its transcript just before the message; the listener
  // shows that the entry is made before the process ends.
  TranscriptSetListener([](int index) {
    if (std::strcmp(TranscriptKind(index), "fatal") == 0)
      std::fprintf(stderr, "[transcript] fatal: %s\n", TranscriptGet(index, "text"));
  });
  EXPECT_EXIT(FatalAppExit(0, "bye"), ::testing::ExitedWithCode(3), "\\[transcript\\] fatal: bye");
  // The listener is removed so that later tests do not print through it.
  TranscriptSetListener(nullptr);
}

}  // namespace
