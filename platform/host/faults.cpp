// Fault points: fail the n-th operation from now, once or from then on.

#include "host/faults.h"

#include <unistd.h>

namespace win16 {

// One point per TestFault value, indexed by it; FaultCheck counts each operation here before
// asking FaultCheckArmed.
FaultPoint g_fault_points[TEST_FAULT_COUNT];

namespace {

bool Valid(TestFault fault) { return fault >= 0 && fault < TEST_FAULT_COUNT; }

}  // namespace

bool FaultCheckArmed(FaultPoint& p) {
  if (p.exit_process) {
    // _exit ends the process on the nth operation without running exit handlers; every other
    // operation passes.
    if (p.operations == p.nth) ::_exit(137);
    return false;
  }
  // FaultCheck counts before calling, so operations starts at 1. With nth 3, a one-shot point
  // fails only the third; a persistent one fails the third and every later one.
  bool fail = p.persistent ? p.operations >= p.nth : p.operations == p.nth;
  if (fail) ++p.hits;
  return fail;
}

void FaultResetAll() {
  for (FaultPoint& p : g_fault_points) p = FaultPoint{};
}

}  // namespace win16

extern "C" {

void TestFaultArm(TestFault fault, int nth, BOOL persistent) {
  if (!win16::Valid(fault)) return;
  win16::FaultPoint& p = win16::g_fault_points[fault];
  // Zero or negative nth stores 0, which FaultCheck treats as disarmed.
  p.nth = nth > 0 ? nth : 0;
  p.persistent = persistent != 0;
  p.exit_process = false;
  p.operations = 0;
  p.hits = 0;
}

void TestFaultArmExit(TestFault fault, int nth) {
  TestFaultArm(fault, nth, FALSE);
  // Valid guards the index, since TestFaultArm returns without arming an out-of-range fault.
  if (win16::Valid(fault)) win16::g_fault_points[fault].exit_process = nth > 0;
}

void TestFaultDisarmAll(void) { win16::FaultResetAll(); }

int TestFaultOperations(TestFault fault) {
  // An out-of-range fault reports 0.
  return win16::Valid(fault) ? win16::g_fault_points[fault].operations : 0;
}

int TestFaultHits(TestFault fault) { return win16::Valid(fault) ? win16::g_fault_points[fault].hits : 0; }

void TestFailNthAllocation(int nth) { TestFaultArm(TEST_FAULT_ALLOC, nth, FALSE); }
void TestFailNthLock(int nth) { TestFaultArm(TEST_FAULT_LOCK, nth, FALSE); }
void TestFailNthWrite(int nth) { TestFaultArm(TEST_FAULT_WRITE, nth, FALSE); }

}  // extern "C"
