// Global memory: discard with notify, reload, LRU order, budget, locks, moves.

#include <cstring>
#include <vector>

#include "machine/machine_fixture.h"
#include "testsupport/fault_sweep.h"

namespace {

using win16::testing::MachineTest;

constexpr UINT kPageFlags = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DISCARDABLE | GMEM_NOTIFY;

// What the notify procedure saw, and what it answers.
struct NotifyLog {
  std::vector<HGLOBAL> handles;
  std::vector<HINSTANCE> current_tasks;
  std::vector<std::string> first_bytes;  // the block's data as the procedure read it
  BOOL answer = TRUE;
};
NotifyLog* g_log = nullptr;

BOOL RecordingNotify(HGLOBAL h) {
  g_log->handles.push_back(h);
  g_log->current_tasks.push_back(TaskGetCurrent());
  // A dirty-page writer: the data must still be there.
  auto* p = static_cast<const char*>(GlobalLock(h));
  g_log->first_bytes.push_back(p ? std::string(p, 5) : "(null)");
  GlobalUnlock(h);
  return g_log->answer;
}

class GlobalMemTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    g_log = &log_;
  }
  void TearDown() override {
    g_log = nullptr;
    MachineTest::TearDown();
  }

  // A block holding `text` at its start.
  HGLOBAL Page(DWORD size, const char* text, UINT flags = kPageFlags) {
    HGLOBAL h = GlobalAlloc(flags, size);
    EXPECT_NE(h, 0);
    char* p = static_cast<char*>(GlobalLock(h));
    EXPECT_NE(p, nullptr);
    if (p) std::memcpy(p, text, std::strlen(text));
    GlobalUnlock(h);
    return h;
  }

  NotifyLog log_;
};

// Handles are checked in one test on the common path: below the first,
// between two blocks, past the table and a freed one are none, and no call
// finds a block through them.
TEST_F(GlobalMemTest, NoCallTakesAStrangeHandle) {
  HGLOBAL real = GlobalAlloc(GHND, 16);
  ASSERT_NE(real, 0);
  HGLOBAL freed = GlobalAlloc(GHND, 16);
  ASSERT_EQ(GlobalFree(freed), 0);
  const HGLOBAL strangers[] = {0, 1, 0x2000, 0x2001, static_cast<HGLOBAL>(real + 1),
                               static_cast<HGLOBAL>(real + 2), 0x2002 + 4 * 8190, 0xFFFE,
                               0xFFFF, freed};
  for (HGLOBAL h : strangers) {
    EXPECT_EQ(GlobalLock(h), nullptr) << std::hex << h;
    EXPECT_FALSE(GlobalUnlock(h)) << std::hex << h;
    EXPECT_EQ(GlobalSize(h), 0u) << std::hex << h;
    EXPECT_EQ(GlobalFlags(h), 0u) << std::hex << h;
  }
  EXPECT_NE(GlobalLock(real), nullptr);
  EXPECT_FALSE(GlobalUnlock(real));
  GlobalFree(real);
}

TEST_F(GlobalMemTest, AllocLockUnlockFree) {
  HGLOBAL h = GlobalAlloc(GHND, 100);
  ASSERT_NE(h, 0);
  EXPECT_EQ(GlobalSize(h), 100u);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(p[i], 0) << "byte " << i << " not zeroed";
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
  EXPECT_NE(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  EXPECT_TRUE(GlobalUnlock(h));   // still locked once
  EXPECT_FALSE(GlobalUnlock(h));  // now unlocked
  EXPECT_FALSE(GlobalUnlock(h));  // unlocking an unlocked block changes nothing
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
  EXPECT_EQ(TestLiveGlobalBlocks(0), 1);
  EXPECT_EQ(GlobalFree(h), 0);
  EXPECT_EQ(GlobalFree(h), h);  // a second free names no block
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(TestLiveGlobalBlocks(0), 0);
  EXPECT_EQ(TestGlobalBytesInUse(), 0u);
}

TEST_F(GlobalMemTest, FlagsReportDiscardableAndShare) {
  HGLOBAL a = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 16);
  HGLOBAL b = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE, 16);
  EXPECT_EQ(GlobalFlags(a), static_cast<UINT>(GMEM_DISCARDABLE));
  EXPECT_EQ(GlobalFlags(b), static_cast<UINT>(GMEM_DDESHARE));
  EXPECT_EQ(GlobalFlags(0x1234), 0u);  // not a handle
}

TEST_F(GlobalMemTest, DiscardedBlockKeepsHandleAndComesBackThroughReAlloc) {
  HGLOBAL h = Page(4096, "hello");
  ASSERT_EQ(GlobalDiscard(h), h);
  EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDED, static_cast<UINT>(GMEM_DISCARDED));
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(TestLiveGlobalBlocks(0), 1);  // the handle lives on

  ASSERT_EQ(GlobalReAlloc(h, 4096, kPageFlags), h);
  EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDED, 0u);
  EXPECT_EQ(GlobalSize(h), 4096u);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0);  // fresh, zeroed memory: the old data is gone
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDABLE, static_cast<UINT>(GMEM_DISCARDABLE));
}

TEST_F(GlobalMemTest, LockedBlockIsNeverDiscarded) {
  HGLOBAL h = Page(4096, "keep!");
  ASSERT_NE(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalDiscard(h), 0);
  GlobalCompact(0xFFFFFFFFu);
  EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDED, 0u);
  GlobalUnlock(h);
}

TEST_F(GlobalMemTest, NotifyReturningZeroKeepsTheBlock) {
  GlobalNotify(RecordingNotify);
  HGLOBAL h = Page(4096, "dirty");
  log_.answer = FALSE;
  GlobalCompact(0xFFFFFFFFu);
  ASSERT_EQ(log_.handles.size(), 1u);
  EXPECT_EQ(log_.handles[0], h);
  EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDED, 0u);
  auto* p = static_cast<char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, 5), "dirty");
  GlobalUnlock(h);
}

TEST_F(GlobalMemTest, NotifySeesTheDataAndItsOwnTaskBeforeTheDiscard) {
  HINSTANCE other = TaskCreate("OTHER", "C:\\OTHER.EXE");
  GlobalNotify(RecordingNotify);  // for TESTAPP, which owns the block
  HGLOBAL h = Page(4096, "page1");
  TaskSetCurrent(other);          // the discard happens while another task runs
  GlobalCompact(0xFFFFFFFFu);
  ASSERT_EQ(log_.handles.size(), 1u);
  EXPECT_EQ(log_.current_tasks[0], task_);
  EXPECT_EQ(log_.first_bytes[0], "page1");
  EXPECT_EQ(TaskGetCurrent(), other);  // restored afterwards
  EXPECT_NE(GlobalFlags(h) & GMEM_DISCARDED, 0u);
  EXPECT_EQ(TestNotifyCount(), 1);
}

TEST_F(GlobalMemTest, BlocksWithoutNotifyAreDiscardedWithoutAsking) {
  GlobalNotify(RecordingNotify);
  HGLOBAL h = Page(4096, "plain", GMEM_MOVEABLE | GMEM_DISCARDABLE);
  GlobalCompact(0xFFFFFFFFu);
  EXPECT_TRUE(log_.handles.empty());
  EXPECT_NE(GlobalFlags(h) & GMEM_DISCARDED, 0u);
}

TEST_F(GlobalMemTest, BudgetDrivesDiscardsInLeastRecentlyUsedOrder) {
  TestSetMemoryBudget(3 * 4096 + 100);
  GlobalNotify(RecordingNotify);
  HGLOBAL a = Page(4096, "aaaaa");
  HGLOBAL b = Page(4096, "bbbbb");
  HGLOBAL c = Page(4096, "ccccc");
  // a is used again: b is now the oldest, then c, then a.
  ASSERT_EQ(GlobalLRUNewest(a), a);
  HGLOBAL d = GlobalAlloc(GMEM_MOVEABLE, 4096);
  ASSERT_NE(d, 0);
  ASSERT_EQ(log_.handles.size(), 1u);
  EXPECT_EQ(log_.handles[0], b);
  EXPECT_NE(GlobalFlags(b) & GMEM_DISCARDED, 0u);
  EXPECT_EQ(GlobalFlags(c) & GMEM_DISCARDED, 0u);
  HGLOBAL e = GlobalAlloc(GMEM_MOVEABLE, 4096);
  ASSERT_NE(e, 0);
  ASSERT_EQ(log_.handles.size(), 2u);
  EXPECT_EQ(log_.handles[1], c);
  EXPECT_EQ(GlobalFlags(a) & GMEM_DISCARDED, 0u);
  EXPECT_EQ(TestDiscardCount(), 2);
}

TEST_F(GlobalMemTest, LockingMakesABlockRecent) {
  TestSetMemoryBudget(2 * 4096 + 100);
  HGLOBAL a = Page(4096, "aaaaa", GMEM_MOVEABLE | GMEM_DISCARDABLE);
  HGLOBAL b = Page(4096, "bbbbb", GMEM_MOVEABLE | GMEM_DISCARDABLE);
  GlobalLock(a);
  GlobalUnlock(a);
  ASSERT_NE(GlobalAlloc(GMEM_MOVEABLE, 4096), 0);
  EXPECT_NE(GlobalFlags(b) & GMEM_DISCARDED, 0u);
  EXPECT_EQ(GlobalFlags(a) & GMEM_DISCARDED, 0u);
}

TEST_F(GlobalMemTest, LRUOldestGoesFirst) {
  TestSetMemoryBudget(2 * 4096 + 100);
  HGLOBAL a = Page(4096, "aaaaa", GMEM_MOVEABLE | GMEM_DISCARDABLE);
  HGLOBAL b = Page(4096, "bbbbb", GMEM_MOVEABLE | GMEM_DISCARDABLE);
  ASSERT_EQ(GlobalLRUOldest(b), b);
  ASSERT_NE(GlobalAlloc(GMEM_MOVEABLE, 4096), 0);
  EXPECT_NE(GlobalFlags(b) & GMEM_DISCARDED, 0u);
  EXPECT_EQ(GlobalFlags(a) & GMEM_DISCARDED, 0u);
}

TEST_F(GlobalMemTest, AllocationFailsWhenNothingCanBeDiscarded) {
  TestSetMemoryBudget(8192);
  HGLOBAL fixed = GlobalAlloc(GMEM_MOVEABLE, 6000);
  ASSERT_NE(fixed, 0);
  GlobalNotify(RecordingNotify);
  log_.answer = FALSE;
  HGLOBAL refusing = Page(2000, "nope!");
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 1000), 0);
  EXPECT_EQ(log_.handles.size(), 1u);  // asked once, refused
  EXPECT_EQ(GlobalFlags(refusing) & GMEM_DISCARDED, 0u);
  EXPECT_EQ(TestLiveGlobalBlocks(0), 2);
}

TEST_F(GlobalMemTest, CompactReportsTheLargestFreeBlockUnderTheBudget) {
  TestSetMemoryBudget(100000);
  HGLOBAL a = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 30000);
  ASSERT_NE(a, 0);
  EXPECT_EQ(GlobalCompact(0), 70000u);
  EXPECT_EQ(GlobalFlags(a) & GMEM_DISCARDED, 0u);  // 0 asks for nothing
  EXPECT_EQ(GlobalCompact(80000), 100000u);        // more asked: a goes
  EXPECT_NE(GlobalFlags(a) & GMEM_DISCARDED, 0u);
}

TEST_F(GlobalMemTest, ReAllocGrowsAndShrinks) {
  HGLOBAL h = Page(10, "12345", GMEM_MOVEABLE);
  ASSERT_EQ(GlobalReAlloc(h, 5000, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalSize(h), 5000u);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, "12345", 5), 0);
  EXPECT_EQ(p[4999], 0);  // the new part is zeroed
  // Locked: it may not move to grow, unless allowed to.
  EXPECT_EQ(GlobalReAlloc(h, 9000, 0), 0);
  EXPECT_EQ(GlobalSize(h), 5000u);
  // Shrinking keeps a locked block where it is.
  ASSERT_EQ(GlobalReAlloc(h, 100, 0), h);
  EXPECT_EQ(GlobalLock(h), p);
  GlobalUnlock(h);
  GlobalUnlock(h);
  EXPECT_EQ(TestGlobalBytesInUse(), 100u);
}

TEST_F(GlobalMemTest, ModifyChangesOnlyTheDiscardableAttribute) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 64);
  ASSERT_EQ(GlobalReAlloc(h, 0, GMEM_MODIFY | GMEM_DISCARDABLE), h);
  EXPECT_NE(GlobalFlags(h) & GMEM_DISCARDABLE, 0u);
  EXPECT_EQ(GlobalSize(h), 64u);
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 64);
  EXPECT_EQ(GlobalReAlloc(fixed, 0, GMEM_MODIFY | GMEM_DISCARDABLE), 0);
}

TEST_F(GlobalMemTest, ZeroSizeMovableBlockStartsDiscarded) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 0);
  ASSERT_NE(h, 0);
  EXPECT_NE(GlobalFlags(h) & GMEM_DISCARDED, 0u);
  EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 0), 0);
}

TEST_F(GlobalMemTest, MovableBlocksMoveOnTheirNextLock) {
  TestSetMoveOnLock(TRUE);
  HGLOBAL h = Page(64, "moved");
  auto* first = static_cast<char*>(GlobalLock(h));
  auto* nested = static_cast<char*>(GlobalLock(h));
  EXPECT_EQ(first, nested);  // a locked block stays put
  GlobalUnlock(h);
  GlobalUnlock(h);
  int moves = TestMoveCount();
  auto* again = static_cast<char*>(GlobalLock(h));
  EXPECT_NE(again, first);
  EXPECT_EQ(std::string(again, 5), "moved");
  EXPECT_EQ(TestMoveCount(), moves + 1);
  GlobalUnlock(h);

  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 64);
  void* f1 = GlobalLock(fixed);
  GlobalUnlock(fixed);
  EXPECT_EQ(GlobalLock(fixed), f1);  // fixed blocks never move
  GlobalUnlock(fixed);

  GlobalFix(h);
  void* pinned = GlobalLock(h);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalLock(h), pinned);  // nor do fixed-down ones
  GlobalUnlock(h);
  EXPECT_FALSE(GlobalUnfix(h));
}

TEST_F(GlobalMemTest, MovesCanBeTurnedOff) {
  TestSetMoveOnLock(FALSE);
  HGLOBAL h = Page(64, "stays");
  void* a = GlobalLock(h);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalLock(h), a);
  GlobalUnlock(h);
}

TEST_F(GlobalMemTest, FixedDownBlocksAreNotDiscarded) {
  HGLOBAL h = Page(64, "fixed", GMEM_MOVEABLE | GMEM_DISCARDABLE);
  GlobalFix(h);
  GlobalCompact(0xFFFFFFFFu);
  EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDED, 0u);
  GlobalUnfix(h);
  GlobalCompact(0xFFFFFFFFu);
  EXPECT_NE(GlobalFlags(h) & GMEM_DISCARDED, 0u);
}

TEST_F(GlobalMemTest, CodeHandleCanBePinned) {
  HGLOBAL code = GetCodeHandle(reinterpret_cast<FARPROC>(&GlobalAlloc));
  ASSERT_NE(code, 0);
  EXPECT_EQ(GetCodeHandle(nullptr), code);  // one code segment per task
  GlobalFix(code);
  EXPECT_FALSE(GlobalUnfix(code));
  EXPECT_EQ(TestLiveGlobalBlocks(0), 0);  // not counted as the program's block
}

TEST_F(GlobalMemTest, BlocksBelongToTheTaskCurrentAtAllocation) {
  HINSTANCE other = TaskCreate("OTHER", "C:\\OTHER.EXE");
  GlobalAlloc(GMEM_MOVEABLE, 10);
  TaskSetCurrent(other);
  GlobalAlloc(GMEM_MOVEABLE, 10);
  GlobalAlloc(GMEM_MOVEABLE, 10);
  EXPECT_EQ(TestLiveGlobalBlocks(task_), 1);
  EXPECT_EQ(TestLiveGlobalBlocks(other), 2);
  TaskDestroy(other);
  EXPECT_EQ(TestLiveGlobalBlocks(0), 1);
  EXPECT_EQ(TestGlobalBytesInUse(), 10u);
}

TEST_F(GlobalMemTest, PointerFindsItsBlock) {
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, 100);
  auto* p = static_cast<char*>(GlobalLock(h));
  EXPECT_EQ(GlobalPtrHandle(p + 50), h);
  EXPECT_EQ(GlobalHandle(h), static_cast<DWORD>(MAKELONG(h, h)));
  GlobalUnlock(h);
  EXPECT_EQ(GlobalPtrHandle(&h), 0);
}

// Fault injection: fail the k-th allocation for k = 1, 2, ... until a
// three-block reservation completes; each failure leaves nothing behind.
TEST_F(GlobalMemTest, FailedAllocationsLeakNothing) {
  HGLOBAL blocks[3] = {};
  testsupport::FaultSweep sweep;
  sweep.name = "three-block reservation";
  sweep.faults = {TEST_FAULT_ALLOC};
  sweep.run = [&] {
    for (HGLOBAL& h : blocks) h = 0;
    for (HGLOBAL& h : blocks) {
      h = GlobalAlloc(GMEM_MOVEABLE, 36082);
      if (!h) {
        for (HGLOBAL got : blocks)
          if (got) GlobalFree(got);
        return 0L;
      }
    }
    return 1L;
  };
  sweep.check = [&](const testsupport::FaultStep& step) {
    if (step.answer == 0) {
      EXPECT_EQ(TestLiveGlobalBlocks(0), 0);
      EXPECT_TRUE(step.hit);
    }
  };
  sweep.release = [&] {
    for (HGLOBAL& h : blocks)
      if (h) GlobalFree(h);
    for (HGLOBAL& h : blocks) h = 0;
  };
  testsupport::FaultSweepResult result = testsupport::RunFaultSweep(sweep);
  // Three allocations, so the fourth arming is never hit.
  ASSERT_NE(result.Of(TEST_FAULT_ALLOC), nullptr);
  EXPECT_EQ(result.Of(TEST_FAULT_ALLOC)->steps, 4);
  EXPECT_EQ(TestGlobalBytesInUse(), 0u);
}

TEST_F(GlobalMemTest, FailedLockLeavesTheCountAlone) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 10);
  TestFailNthLock(1);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
  EXPECT_NE(GlobalLock(h), nullptr);
  GlobalUnlock(h);
}

TEST_F(GlobalMemTest, DesktopCloseFreesEverything) {
  GlobalAlloc(GMEM_MOVEABLE, 1000);
  GlobalAlloc(GMEM_FIXED, 1000);
  DesktopClose();
  EXPECT_EQ(TestLiveGlobalBlocks(0), 0);
  EXPECT_EQ(TestGlobalBytesInUse(), 0u);
  ASSERT_TRUE(DesktopOpen(dir_.c_str()));
}

}  // namespace

// Freed and discarded blocks leave their host memory for the next block of
// the same size. What comes back is not counted until allocated, and holds
// zeros when GMEM_ZEROINIT asks for them, however it was left.
TEST_F(GlobalMemTest, KeptMemoryIsZeroedAndNotCounted) {
  TestSetKeepFreedMemory(TRUE);
  TestSetMemoryBudget(12 * 1024);
  struct Case {
    const char* name;
    bool discard;  // give the memory back by discarding rather than freeing
  } cases[] = {{"freed", false}, {"discarded", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DISCARDABLE, 8192);
    ASSERT_NE(h, 0);
    std::memset(GlobalLock(h), 0xAB, 8192);
    GlobalUnlock(h);
    if (c.discard) {
      ASSERT_EQ(GlobalDiscard(h), h);
    } else {
      ASSERT_EQ(GlobalFree(h), 0);
    }
    EXPECT_EQ(TestGlobalBytesInUse(), 0u);

    // The budget still holds a block that takes all of it but the kept 8 KB.
    HGLOBAL big = GlobalAlloc(GMEM_FIXED, 12 * 1024);
    EXPECT_NE(big, 0);
    GlobalFree(big);

    HGLOBAL again = c.discard ? GlobalReAlloc(h, 8192, GMEM_MOVEABLE | GMEM_ZEROINIT)
                              : GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8192);
    ASSERT_NE(again, 0);
    auto* p = static_cast<const unsigned char*>(GlobalLock(again));
    ASSERT_NE(p, nullptr);
    std::vector<unsigned char> zeros(8192, 0);
    EXPECT_EQ(std::memcmp(p, zeros.data(), zeros.size()), 0);
    GlobalUnlock(again);
    EXPECT_EQ(TestGlobalBytesInUse(), 8192u);
    GlobalFree(again);
  }
  TestSetKeepFreedMemory(FALSE);
}
