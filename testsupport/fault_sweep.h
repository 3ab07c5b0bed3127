// fault_sweep.h - fault sweeps as sqlite runs them: an operation runs with
// one of the platform's fault points failing its k-th operation, for
// k = 1, 2, 3, ... until the operation runs without meeting the fault.
//
// At every step the sweep checks, whatever the operation is:
//   (a) its answer is a failure or a full success, never a success with
//       damage: the caller's `check` looks at the state; and an answer
//       given without meeting the fault must be a success;
//   (b) no global or local block leaked: the KERNEL's counts of live
//       blocks (TestLiveGlobalBlocks, TestLiveLocalBlocks) are as they were;
//   (c) no file left open: the open DOS handles (TestOpenFileCount) and the
//       process's host descriptors (/proc/self/fd) are as they were.
// The counts are taken after `fresh` and before `setup`, and compared after
// `release`, which frees what setup and a successful run legitimately hold.
//
// Failures are reported as gtest failures that name the operation, the
// fault point and k; the sweep stops at the first step that fails.
#ifndef TESTSUPPORT_FAULT_SWEEP_H_
#define TESTSUPPORT_FAULT_SWEEP_H_

#include <functional>
#include <string>
#include <vector>

#include "win16/testctl.h"

namespace testsupport {

// What the sweep counts: live blocks, open DOS handles, host descriptors.
struct ResourceCounts {
  int global_blocks = 0;
  int local_blocks = 0;
  int dos_files = 0;
  int host_fds = 0;
  std::vector<std::string> host_files;  // what the descriptors lead to
};
ResourceCounts CountResources();
// "" when equal, else which counts differ ("global blocks 12 -> 13").
std::string CompareResources(const ResourceCounts& before, const ResourceCounts& after);

// Open descriptors of this process (entries of /proc/self/fd).
int OpenHostDescriptors();
// What each one leads to ("/tmp/x/C/DATA.DB", "/tmp/x/C/OLD.DB (deleted)"), sorted.
std::vector<std::string> OpenHostFiles();

// Every fault point, and the name of one ("alloc", "lock", ...).
const std::vector<TestFault>& AllFaults();
const char* FaultName(TestFault fault);

// One step of a sweep, as `check` sees it.
struct FaultStep {
  TestFault fault;
  int k;       // the fault fails the k-th operation at its point
  long answer; // what `run` returned
  bool hit;    // the fault was met (a failure was injected)
};

struct FaultSweep {
  std::string name;                      // names the operation in failures
  std::vector<TestFault> faults = AllFaults();
  int max_k = 1000;                      // steps at most per fault point
  bool must_complete = true;             // false: stopping at max_k is no failure
  // Each optional but run: the operation under the fault.
  std::function<void()> fresh;           // before the counts: a new desktop, ...
  std::function<void()> setup;           // the state the operation starts from
  std::function<long()> run;             // the operation; its answer
  // Whether the answer is a success (default: not 0).
  std::function<bool(long answer)> succeeded;
  // The state after the answer, faults disarmed: a failure left it as it
  // was, a success made all of the change.
  std::function<void(const FaultStep& step)> check;
  std::function<void()> release;         // frees what setup and run hold
  std::function<void(const FaultStep& step)> after;  // after the counts
  // Resources that may legitimately differ: the check of the counts is
  // skipped for a step when this says so.
  std::function<bool(const FaultStep& step)> counts_may_differ;
};

// What a sweep saw, per fault point.
struct FaultSweepResult {
  struct PerFault {
    TestFault fault;
    int steps = 0;     // steps run (the last one clean)
    int failures = 0;  // steps whose answer was a failure
    bool completed = false;
  };
  std::vector<PerFault> faults;
  const PerFault* Of(TestFault fault) const;
  int TotalFailures() const;
};

// Runs the sweep; gtest failures name the step. Stops at the first failed
// step (the result then covers the fault points swept so far).
FaultSweepResult RunFaultSweep(const FaultSweep& sweep);

}  // namespace testsupport

#endif  // TESTSUPPORT_FAULT_SWEEP_H_
