/*
 * host/faults.h - fault points, private side. Every allocation, lock and
 * host file operation passes its point once; an armed point answers true
 * for the operation that must fail. Armed from win16/testctl.h.
 */
#ifndef WIN16_HOST_FAULTS_H
#define WIN16_HOST_FAULTS_H

#include "win16/testctl.h"

namespace win16 {

// Counts one operation at the point; true when it must fail.
bool FaultCheck(TestFault fault);

// Disarms every point and clears the counters.
void FaultResetAll();

}  // namespace win16

#endif  // WIN16_HOST_FAULTS_H
