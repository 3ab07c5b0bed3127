// Local heaps: a library's declared heap shared by its callers, task heaps.

#include <cstring>
#include <exception>

#include "kernel/local_heap.h"
#include "machine/machine_fixture.h"

namespace {

using win16::testing::MachineTest;

// An address inside a shared library (the C++ runtime): these tests stand
// in for a library (as KESDBMS is) by naming its code as the caller. The
// platform itself is linked into this test program, so its own code counts
// as the program's.
const void* LibraryCaller() { return reinterpret_cast<const void*>(&std::terminate); }

class LocalMemTest : public MachineTest {
 protected:
  void TearDown() override {
    win16::LocalForgetLibraryHeapFrom(LibraryCaller());
    MachineTest::TearDown();
  }
};

TEST_F(LocalMemTest, LibraryHeapOfFiftyThousandBytesHoldsTheTableAndLittleElse) {
  const void* lib = LibraryCaller();
  ASSERT_TRUE(win16::LocalInitHeapFrom(lib, 50000));
  HLOCAL table = win16::LocalAllocFrom(lib, LMEM_ZEROINIT, 47800);
  ASSERT_NE(table, 0);
  auto* p = static_cast<unsigned char*>(win16::LocalLockFrom(lib, table));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[47799], 0);
  // 50000 - 16 - (47800 + 4) = 2180 bytes left: a 2176-byte block fits exactly.
  EXPECT_EQ(win16::LocalCompactFrom(lib, 0), 2176u);
  EXPECT_EQ(win16::LocalAllocFrom(lib, LMEM_MOVEABLE, 2177), 0);
  HLOCAL scratch = win16::LocalAllocFrom(lib, LMEM_MOVEABLE, 2176);
  EXPECT_NE(scratch, 0);
  EXPECT_EQ(win16::LocalFreeFrom(lib, scratch), 0);
  EXPECT_TRUE(win16::LocalUnlockFrom(lib, table) == FALSE);
  EXPECT_EQ(win16::LocalFreeFrom(lib, table), 0);
  EXPECT_EQ(win16::LocalAllocFrom(lib, 0, 50000), 0);  // larger than the heap
}

TEST_F(LocalMemTest, LibraryHeapIsSharedByEveryTask) {
  const void* lib = LibraryCaller();
  ASSERT_TRUE(win16::LocalInitHeapFrom(lib, 50000));
  HLOCAL h = win16::LocalAllocFrom(lib, LMEM_FIXED, 100);
  ASSERT_NE(h, 0);
  HINSTANCE other = TaskCreate("OTHER", "C:\\OTHER.EXE");
  TaskSetCurrent(other);
  EXPECT_EQ(win16::LocalSizeFrom(lib, h), 100u);  // same heap from another task
  TaskDestroy(other);
  EXPECT_EQ(win16::LocalSizeFrom(lib, h), 100u);  // and it outlives the task
  EXPECT_EQ(win16::LocalFreeFrom(lib, h), 0);
}

TEST_F(LocalMemTest, TasksHaveTheirOwnHeaps) {
  HLOCAL mine = LocalAlloc(LMEM_FIXED, 1000);
  ASSERT_NE(mine, 0);
  HINSTANCE other = TaskCreate("OTHER", "C:\\OTHER.EXE");
  TaskSetCurrent(other);
  EXPECT_EQ(LocalSize(mine), 0u);  // not in this task's heap
  EXPECT_EQ(LocalAlloc(LMEM_FIXED, 9000), 0);  // beyond the default 8192 bytes
  ASSERT_TRUE(LocalInitHeap(20000));
  EXPECT_NE(LocalAlloc(LMEM_FIXED, 9000), 0);
  int before = TestLiveLocalBlocks();
  TaskDestroy(other);
  EXPECT_EQ(TestLiveLocalBlocks(), before - 1);  // its heap went with it
  TaskSetCurrent(task_);
  EXPECT_EQ(LocalSize(mine), 1000u);
  EXPECT_EQ(LocalFree(mine), 0);
}

TEST_F(LocalMemTest, LockCountsAndReAlloc) {
  HLOCAL h = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, 10);
  auto* p = static_cast<char*>(LocalLock(h));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "abc", 3);
  EXPECT_EQ(LocalFlags(h) & LMEM_LOCKCOUNT, 1u);
  EXPECT_FALSE(LocalUnlock(h));
  ASSERT_EQ(LocalReAlloc(h, 200, LMEM_MOVEABLE | LMEM_ZEROINIT), h);
  p = static_cast<char*>(LocalLock(h));
  EXPECT_EQ(std::string(p, 3), "abc");
  EXPECT_EQ(p[199], 0);
  EXPECT_EQ(LocalReAlloc(h, 400, 0), 0);  // locked: cannot move to grow
  LocalUnlock(h);
  EXPECT_EQ(LocalFree(h), 0);
  EXPECT_EQ(LocalFree(h), h);
}

TEST_F(LocalMemTest, MovableLocalBlocksMoveOnLock) {
  TestSetMoveOnLock(TRUE);
  HLOCAL h = LocalAlloc(LMEM_MOVEABLE, 32);
  auto* a = static_cast<char*>(LocalLock(h));
  std::memcpy(a, "local", 5);
  LocalUnlock(h);
  auto* b = static_cast<char*>(LocalLock(h));
  EXPECT_NE(a, b);
  EXPECT_EQ(std::string(b, 5), "local");
  LocalUnlock(h);
  LocalFree(h);
}

TEST_F(LocalMemTest, FailedAllocationTakesNoRoom) {
  UINT before = TestLocalHeapUsed();
  TestFailNthAllocation(1);
  EXPECT_EQ(LocalAlloc(LMEM_FIXED, 100), 0);
  EXPECT_EQ(TestLocalHeapUsed(), before);
  HLOCAL h = LocalAlloc(LMEM_FIXED, 100);
  EXPECT_NE(h, 0);
  LocalFree(h);
}

}  // namespace
