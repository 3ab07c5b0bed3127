// Fault points: fail the n-th operation from now, once or from then on.

#include "host/faults.h"

#include <unistd.h>

namespace win16 {
namespace {

struct FaultPoint {
  int nth = 0;           // 0 = disarmed; else fail the nth operation since arming
  bool persistent = false;
  bool exit_process = false;  // the nth operation ends the process instead
  int operations = 0;    // operations seen since arming
  int hits = 0;          // failures injected
};

FaultPoint g_points[TEST_FAULT_COUNT];

bool Valid(TestFault fault) { return fault >= 0 && fault < TEST_FAULT_COUNT; }

}  // namespace

bool FaultCheck(TestFault fault) {
  if (!Valid(fault)) return false;
  FaultPoint& p = g_points[fault];
  ++p.operations;
  if (p.nth <= 0) return false;
  if (p.exit_process) {
    if (p.operations == p.nth) ::_exit(137);
    return false;
  }
  bool fail = p.persistent ? p.operations >= p.nth : p.operations == p.nth;
  if (fail) ++p.hits;
  return fail;
}

void FaultResetAll() {
  for (FaultPoint& p : g_points) p = FaultPoint{};
}

}  // namespace win16

extern "C" {

void TestFaultArm(TestFault fault, int nth, BOOL persistent) {
  if (!win16::Valid(fault)) return;
  win16::FaultPoint& p = win16::g_points[fault];
  p.nth = nth > 0 ? nth : 0;
  p.persistent = persistent != 0;
  p.exit_process = false;
  p.operations = 0;
  p.hits = 0;
}

void TestFaultArmExit(TestFault fault, int nth) {
  TestFaultArm(fault, nth, FALSE);
  if (win16::Valid(fault)) win16::g_points[fault].exit_process = nth > 0;
}

void TestFaultDisarmAll(void) { win16::FaultResetAll(); }

int TestFaultOperations(TestFault fault) {
  return win16::Valid(fault) ? win16::g_points[fault].operations : 0;
}

int TestFaultHits(TestFault fault) { return win16::Valid(fault) ? win16::g_points[fault].hits : 0; }

void TestFailNthAllocation(int nth) { TestFaultArm(TEST_FAULT_ALLOC, nth, FALSE); }
void TestFailNthLock(int nth) { TestFaultArm(TEST_FAULT_LOCK, nth, FALSE); }
void TestFailNthWrite(int nth) { TestFaultArm(TEST_FAULT_WRITE, nth, FALSE); }

}  // extern "C"
