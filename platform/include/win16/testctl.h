/*
 * win16/testctl.h - test controls of the stand-in: the desktop clock, the
 * memory budget and counters, fault injection.
 *
 * Kept apart from the API the programs call: STAGER and KESDBMS never
 * include this header. Tests, the launcher and USER's idle loop do.
 *
 * DesktopOpen starts from a clean slate: the clock at 0, every fault point
 * disarmed, the counters at 0, the budget and the move setting back to
 * their defaults. Set controls after DesktopOpen.
 */
#ifndef WIN16_TESTCTL_H
#define WIN16_TESTCTL_H

#include "win16/types.h"

WIN16_API_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The desktop clock ----------------------------------------------------
 *
 * Milliseconds since DesktopOpen. Virtual (the default, and what tests and
 * unattended runs use): time stands still until someone advances it, so a
 * run is deterministic. Real: it follows the host's monotonic clock. The
 * machine's Clock key chooses at DesktopOpen.
 */
DWORD ClockNow(void);
/* Virtual: moves the clock to `ms` when that is later (never back).
   Real: sleeps until the clock reaches `ms`. USER's idle loop calls it
   with the next due timer. */
void ClockAdvanceTo(DWORD ms);
void ClockAdvance(DWORD ms);
void ClockSetVirtual(BOOL isVirtual); /* keeps the current reading */
BOOL ClockIsVirtual(void);
/* Calendar date of the DOS date (function 2Ah): year 0 returns to the
   host's date. The date does not roll over with the clock. */
void ClockSetDate(int year, int month, int day);
void ClockGetDate(int* year, int* month, int* day);

/* ---- Memory -------------------------------------------------------------- */

/* Bytes of global memory the desktop may hold (0 = the machine's default).
   Allocations that would pass it discard unlocked discardable blocks, then
   fail. */
void TestSetMemoryBudget(DWORD bytes);
DWORD TestGetMemoryBudget(void);
DWORD TestGlobalBytesInUse(void);  /* present blocks' sizes summed */
/* The highest TestGlobalBytesInUse since DesktopOpen or since
   TestResetGlobalPeak (which starts it again from the bytes in use now). */
DWORD TestGlobalPeakBytes(void);
void TestResetGlobalPeak(void);
/* Live global blocks (discarded ones included; code-segment handles from
   GetCodeHandle not), of one task or (task 0) of all. */
int TestLiveGlobalBlocks(HINSTANCE task);
/* Live local blocks in every heap. */
int TestLiveLocalBlocks(void);
/* Bytes used in the local heap of the module whose code makes the call
   (as LocalAlloc chooses it), header included. */
UINT TestLocalHeapUsed(void);
/* Discards, moves and notify calls since DesktopOpen. */
int TestDiscardCount(void);
int TestMoveCount(void);
int TestNotifyCount(void);
/* Move-on-lock: an unlocked movable global or local block moves to new
   memory on its next first lock, and the memory it left is poisoned, so a
   pointer kept across an unlock reads garbage (and faults under the
   sanitizers). On by default in the test build, off in the others; any
   build can switch it. Costs one test per lock while off. */
void TestSetMoveOnLock(BOOL on);

/* Host memory of freed and discarded global blocks is kept (up to 2 MB) for
   the next block of the same size: on by default except in the test build,
   where memory is freed at once for the sanitizers. Turning it off hands
   what is kept back to the host. */
void TestSetKeepFreedMemory(BOOL on);

/* ---- Fault injection --------------------------------------------------------
 *
 * As sqlite does it: arm a fault point to fail its n-th operation from now
 * (n = 1: the next one); persistent keeps failing every later one too.
 * Run an operation for n = 1, 2, ... until it completes, checking each time
 * for a clean error, nothing leaked and no data lost.
 */
typedef enum {
  TEST_FAULT_ALLOC = 0,   /* GlobalAlloc, GlobalReAlloc bringing back or growing, LocalAlloc */
  TEST_FAULT_LOCK = 1,    /* GlobalLock, LocalLock */
  TEST_FAULT_WRITE = 2,   /* every host file write (_lwrite, profiles, ...) */
  TEST_FAULT_READ = 3,    /* every host file read */
  TEST_FAULT_OPEN = 4,    /* every host file open or create */
  TEST_FAULT_COUNT = 5
} TestFault;

void TestFaultArm(TestFault fault, int nth, BOOL persistent);
/* Crash tests: the n-th operation at the point ends the process on the
   spot (_exit with status 137, as a killed process), before the operation
   is made; nothing gathered by the disk cache reaches the host. */
void TestFaultArmExit(TestFault fault, int nth);
void TestFaultDisarmAll(void);
/* Operations seen at the fault point since it was armed, and failures
   injected there. */
int TestFaultOperations(TestFault fault);
int TestFaultHits(TestFault fault);

/* The common cases. */
void TestFailNthAllocation(int nth);
void TestFailNthLock(int nth);
void TestFailNthWrite(int nth);

/* ---- Files ---------------------------------------------------------------- */

/* Open DOS file handles (from OpenFile, _lopen, _lcreat). */
int TestOpenFileCount(void);
/* Holds of this process on host files (FileHold), all counts added up. */
int TestHeldFileCount(void);

/* Whether a file commit (DosCommitFile) also has the host sync the file to
   its disk: on by default except in the test build, where handing the bytes
   to the host is enough (they survive a killed process, not a power cut).
   Not reset by DesktopOpen. */
void TestSetHostSync(BOOL on);

/* ---- WinExec ---------------------------------------------------------------- */

/* When off, WinExec of a host program finds and checks it, records the
   "exec" entry and returns 33 without starting a host process. On by
   default. */
void TestSetHostExec(BOOL on);

#ifdef __cplusplus
}
#endif

WIN16_API_END

#endif /* WIN16_TESTCTL_H */
