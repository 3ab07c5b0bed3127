/*
 * host/faults.h - fault points, private side. Every allocation, lock and
 * host file operation passes its point once; an armed point answers true
 * for the operation that must fail. Armed from win16/testctl.h.
 */
#ifndef WIN16_HOST_FAULTS_H
#define WIN16_HOST_FAULTS_H

#include "win16/testctl.h"

namespace win16 {

// One fault point: fail the nth operation since arming, once or from then
// on, or end the process there.
struct FaultPoint {
  int nth = 0;                // 0 = disarmed
  bool persistent = false;
  bool exit_process = false;  // the nth operation ends the process instead
  int operations = 0;         // operations seen since arming
  int hits = 0;               // failures injected
};

extern FaultPoint g_fault_points[TEST_FAULT_COUNT];

// The armed case of FaultCheck, kept out of line so that the disarmed
// case costs its callers no registers.
[[gnu::noinline, gnu::cold]] bool FaultCheckArmed(FaultPoint& p);

// Counts one operation at the point; true when it must fail. Every lock
// and allocation passes here, so the disarmed case is inline: a count and
// a test.
inline bool FaultCheck(TestFault fault) {
  if (fault < 0 || fault >= TEST_FAULT_COUNT) return false;
  FaultPoint& p = g_fault_points[fault];
  ++p.operations;
  return p.nth > 0 && FaultCheckArmed(p);
}

// Disarms every point and clears the counters.
void FaultResetAll();

}  // namespace win16

#endif  // WIN16_HOST_FAULTS_H
