// The test support layer itself: the folder goes, the desktop takes its
// options, the sweep catches what an operation leaves behind, and the
// sequence check tells a wrong order from a right one.
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testsupport/desktop.h"
#include "testsupport/fault_sweep.h"
#include "testsupport/message_sequence.h"
#include "testsupport/temp_dir.h"
#include "win16/desktop.h"
#include "win16/machine.h"
#include "win16/testctl.h"

namespace testsupport {
namespace {

TEST(TempDirTest, RemovesItselfWithReadOnlyFoldersInside) {
  std::string path;
  {
    TempDir dir("tempdir_test");
    ASSERT_TRUE(dir.ok());
    path = dir.path();
    ASSERT_TRUE(WriteHostFile(dir / "a/b/file.txt", "bytes"));
    EXPECT_EQ(ReadHostFile(dir / "a/b/file.txt"), "bytes");
    std::filesystem::permissions(dir / "a/b", std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::owner_exec);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(ReadHostFile(path + "/a/b/file.txt"), "");
}

// The folders left by folder-making code in the child of a death test
// (which runs the test again and dies without cleaning up) carry this
// program's process number. The program's own folder of the same prefix
// takes them away with it.
TEST(TempDirTest, FoldersADeathTestChildLeftGoWithTheProgramsOwn) {
  // Threadsafe style runs the child by starting the test program again, so the child sees the
  // internal death-test flag that TempDir uses to give its folder the parent's process number; the
  // old style is put back at the end.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* tmp = getenv("TMPDIR");
  const std::string root = tmp && *tmp ? tmp : "/tmp";
  // Built the same way TempDir marks a child's folder: prefix, ".death-", this program's process
  // number and a dot.
  const std::string left = "tempdir_death.death-" + std::to_string(getpid()) + ".";
  auto count_left = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(root))
      if (e.path().filename().string().rfind(left, 0) == 0) n++;
    return n;
  };
  {
    TempDir mine("tempdir_death");
    ASSERT_TRUE(mine.ok());
    // The child makes its folder and a file in it, then leaves with _Exit, so its TempDir
    // destructor never runs and the folder stays behind.
    EXPECT_EXIT(
        {
          TempDir child("tempdir_death");
          std::_Exit(child.ok() && WriteHostFile(child / "f.txt", "x") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Counted while `mine` still exists, since its removal is what should take the child's folder
    // away.
    EXPECT_GE(count_left(), 1) << "the child made its folders with the program's mark";
  }
  // `mine` has gone out of scope here, and its Remove swept every folder that starts with the
  // marked prefix.
  EXPECT_EQ(count_left(), 0);
  GTEST_FLAG_SET(death_test_style, style);
}

class OptionsTest : public DesktopTest {
 protected:
  OptionsTest() {
    options_.module = "OPTAPP";
    options_.module_path = "C:\\OPT\\OPTAPP.EXE";
    options_.screen = "800x600";
    options_.machine.push_back({"machine", "Date", "1993-04-06"});
  }
  // Runs before the desktop opens; the test expects this path to exist already at that point.
  void BeforeOpen() override { before_open_saw_machine_ = std::filesystem::exists(C("")); }
  bool before_open_saw_machine_ = false;
};

TEST_F(OptionsTest, TheDesktopOpensWithTheOptionsChosen) {
  EXPECT_TRUE(before_open_saw_machine_);
  ASSERT_NE(task_, 0);
  EXPECT_EQ(TaskGetCurrent(), task_);
  int w = 0, h = 0;
  MachineGetScreenSize(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  int year = 0, month = 0, day = 0;
  ClockGetDate(&year, &month, &day);
  // Packs the three parts into one number so that a single comparison checks them: 1993, 4 and 6
  // give 19930406.
  EXPECT_EQ(year * 10000 + month * 100 + day, 19930406);
  char module[128] = "";
  GetModuleFileName(task_, module, sizeof module);
  EXPECT_STREQ(module, "C:\\OPT\\OPTAPP.EXE");

  // A restart keeps the machine and its files.
  ASSERT_TRUE(WriteHostFile(C("KEEP.TXT"), "kept"));
  // After Reopen the same task must be current and the file written before it must still be there.
  Reopen();
  EXPECT_TRUE(DesktopIsOpen());
  EXPECT_EQ(TaskGetCurrent(), task_);
  EXPECT_EQ(ReadHostFile(C("KEEP.TXT")), "kept");
}

// An empty fixture that only gives the sweep tests an open desktop.
class SweepTest : public DesktopTest {};

// The failures `f` reports, caught instead of failing this test.
std::vector<std::string> FailuresOf(const std::function<void()>& f) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    // Only failures reported on this thread are caught; failures from other threads still reach
    // the running test.
    f();
  }
  std::vector<std::string> out;
  for (int i = 0; i < results.size(); ++i) out.push_back(results.GetTestPartResult(i).message());
  return out;
}

// The first failure of `f` says `what`.
::testing::AssertionResult FirstFailureSays(const std::function<void()>& f, const char* what) {
  std::vector<std::string> failures = FailuresOf(f);
  // Only the first failure is looked at, so later failures from the same sweep do not change the
  // result.
  if (failures.empty()) return ::testing::AssertionFailure() << "no failure";
  if (failures[0].find(what) == std::string::npos)
    return ::testing::AssertionFailure() << "first failure: " << failures[0];
  return ::testing::AssertionSuccess();
}

// An operation that makes `allocs` allocations and frees them all, or, in
// the faulty version, keeps the first block when a later one fails.
long Reserve(int allocs, bool leak_on_failure) {
  std::vector<HGLOBAL> got;
  for (int i = 0; i < allocs; ++i) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 64);
    if (!h) {
      // With leak_on_failure the freeing starts at index 1, so got[0] is kept. If the second of
      // three allocations fails, got holds one block, nothing is freed, and that block stays
      // allocated.
      for (size_t j = leak_on_failure ? 1 : 0; j < got.size(); ++j) GlobalFree(got[j]);
      return 0;
    }
    got.push_back(h);
  }
  for (HGLOBAL h : got) GlobalFree(h);
  return 1;
}

TEST_F(SweepTest, ACleanOperationIsSweptUntilItCompletes) {
  FaultSweep sweep;
  sweep.name = "reserve";
  sweep.faults = {TEST_FAULT_ALLOC, TEST_FAULT_WRITE};
  sweep.run = [] { return Reserve(3, false); };
  FaultSweepResult result = RunFaultSweep(sweep);
  ASSERT_EQ(result.faults.size(), 2u);
  // The test expects four steps for three allocations: three where an allocation is made to fail,
  // and a fourth where no fault is met and the run completes.
  EXPECT_EQ(result.Of(TEST_FAULT_ALLOC)->steps, 4);
  EXPECT_EQ(result.Of(TEST_FAULT_ALLOC)->failures, 3);
  EXPECT_TRUE(result.Of(TEST_FAULT_ALLOC)->completed);
  EXPECT_EQ(result.Of(TEST_FAULT_WRITE)->steps, 1);  // no write to fail
}

TEST_F(SweepTest, ALeakedBlockFailsTheStep) {
  FaultSweep sweep;
  sweep.name = "leaky reserve";
  sweep.faults = {TEST_FAULT_ALLOC};
  sweep.run = [] { return Reserve(3, true); };
  EXPECT_TRUE(FirstFailureSays([&] { RunFaultSweep(sweep); }, "global blocks"));
}

TEST_F(SweepTest, AnOpenFileFailsTheStepAndIsNamed) {
  const std::string path = C("OPEN.TXT");
  ASSERT_TRUE(WriteHostFile(path, "x"));
  // Static so that it outlives the lambda; each run overwrites it, so it keeps only the descriptor
  // from the last run.
  static int fd = -1;
  FaultSweep sweep;
  sweep.name = "left open";
  sweep.faults = {TEST_FAULT_ALLOC};
  sweep.run = [&] {
    fd = ::open(path.c_str(), O_RDONLY);
    return 1L;
  };
  EXPECT_TRUE(FirstFailureSays([&] { RunFaultSweep(sweep); }, "OPEN.TXT"));
  // Closes the descriptor the sweep left open, so that it does not stay open after the test.
  if (fd >= 0) ::close(fd);
}

TEST_F(SweepTest, ASuccessWithDamageFailsThroughTheCheck) {
  FaultSweep sweep;
  sweep.name = "claims success";
  sweep.faults = {TEST_FAULT_ALLOC};
  sweep.run = [] {
    Reserve(2, false);
    return 1L;  // says 1 even when it failed
  };
  // Runs on each step. Under a fault that was met, Reserve fails, yet run still answers 1, so this
  // check is what reports it.
  sweep.check = [](const FaultStep& step) {
    EXPECT_FALSE(step.hit && step.answer != 0) << "success under a fault that was met";
  };
  EXPECT_TRUE(FirstFailureSays([&] { RunFaultSweep(sweep); }, "success under a fault"));
}

TEST_F(SweepTest, AFailureWithoutAFaultFailsTheStep) {
  FaultSweep sweep;
  sweep.name = "always fails";
  sweep.faults = {TEST_FAULT_WRITE};
  sweep.run = [] { return 0L; };
  // A step that returns 0 when no write happened, and so the write fault was never met, must be
  // reported as a failure.
  EXPECT_TRUE(FirstFailureSays([&] { RunFaultSweep(sweep); }, "without meeting the fault"));
}

class SequenceTest : public DesktopTest {
 protected:
  HWND MakeWindow(HWND parent) {
    WNDCLASS wc = {};
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = task_;
    wc.lpszClassName = "SeqTest";
    RegisterClass(&wc);
    // Gives the child style when a parent is given and the overlapped style otherwise; the class
    // uses DefWindowProc, so the window handles nothing itself.
    return CreateWindow("SeqTest", "w", parent ? WS_CHILD : WS_OVERLAPPED, 0, 0, 50, 50, parent,
                        0, task_, nullptr);
  }
};

TEST_F(SequenceTest, MatchesTellsOrderExtrasAndOptionalEntries) {
  HWND w = MakeWindow(0);
  ASSERT_NE(w, 0);
  MessageSequence seq;
  seq.Watch(w);
  SendMessage(w, WM_USER + 1, 1, 10);
  PostMessage(w, WM_USER + 2, 2, 20);
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  // Messages without names appear in hex: WM_USER is 0x0400, so WM_USER + 1 is "0x0401".
  EXPECT_EQ(seq.Names(), (std::vector<std::string>{"0x0401", "0x0402"}));

  EXPECT_TRUE(seq.Matches({Sent(w, WM_USER + 1, 1, 10), Posted(w, WM_USER + 2, 2, 20)}));
  // hwnd 0 matches any window, the optional WM_CLOSE may be missing, and Any accepts the posted
  // message.
  EXPECT_TRUE(seq.Matches({Sent(0, WM_USER + 1), Optional(Sent(w, WM_CLOSE)), Any(w, WM_USER + 2)}));
  EXPECT_FALSE(seq.Matches({Posted(w, WM_USER + 2), Sent(w, WM_USER + 1)}));  // order
  EXPECT_FALSE(seq.Matches({Sent(w, WM_USER + 1)}));                          // one more came
  EXPECT_FALSE(seq.Matches({Sent(w, WM_USER + 1), Sent(w, WM_USER + 2)}));   // posted, not sent
  EXPECT_FALSE(seq.Matches({Sent(w, WM_USER + 1, 1, 11), Any(w, WM_USER + 2)}));  // lParam
  ::testing::AssertionResult r = seq.Matches({Sent(w, WM_USER + 1)});
  EXPECT_NE(std::string(r.message()).find("more messages than expected"), std::string::npos);

  EXPECT_TRUE(seq.Contains({Any(w, WM_USER + 2)}));
  // Contains still keeps the order: the sent message came first, so it cannot follow the posted
  // one.
  EXPECT_FALSE(seq.Contains({Any(w, WM_USER + 2), Sent(w, WM_USER + 1)}));
}

TEST_F(SequenceTest, WatchingEveryWindowSeesWindowsMadeLater) {
  // Keeps only WM_CREATE, so other messages sent while the windows are created do not enter the
  // record.
  MessageSequence seq({WM_CREATE});
  seq.Watch(0, TRUE);
  HWND top = MakeWindow(0);
  HWND child = MakeWindow(top);
  ASSERT_TRUE(top && child);
  EXPECT_TRUE(seq.Matches({Sent(top, WM_CREATE), Sent(child, WM_CREATE)}));
}

}  // namespace
}  // namespace testsupport
