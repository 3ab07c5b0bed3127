/*
 * Runs fault sweeps and counts the resources a step must not leak. CountResources takes a snapshot
 * of live block counts, open DOS files and the process's /proc/self/fd entries. CompareResources
 * turns two snapshots into a message. For each fault point, RunFaultSweep arms the fault at k = 1,
 * 2, ... and calls the sweep's hooks in order: fresh, counts, setup, run, check, release, counts,
 * after. It stops at the first failing step or once the fault is no longer met, and it compares
 * gtest failures against a count taken at its start.
 */
#include "testsupport/fault_sweep.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <gtest/gtest.h>

namespace testsupport {

int OpenHostDescriptors() {
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  int n = 0;
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') ++n;
  }
  closedir(d);
  // opendir holds one descriptor while listing, so it is subtracted: with 0, 1, 2 and the listing
  // open, four entries give 3.
  return n - 1;  // the listing's own descriptor
}

std::vector<std::string> OpenHostFiles() {
  std::vector<std::string> out;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return out;
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    char link[300], target[512];
    snprintf(link, sizeof link, "/proc/self/fd/%s", e->d_name);
    // readlink does not add a terminator, so one byte is kept free for it; a longer target is cut
    // at 511 bytes.
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n < 0) continue;
    target[n] = 0;
    out.push_back(target);
  }
  closedir(d);
  // Sorted so that set_difference in CompareResources can pick out the new paths.
  std::sort(out.begin(), out.end());
  return out;
}

ResourceCounts CountResources() {
  ResourceCounts c;
  c.global_blocks = TestLiveGlobalBlocks(0);
  c.local_blocks = TestLiveLocalBlocks();
  c.dos_files = TestOpenFileCount();
  c.host_fds = OpenHostDescriptors();
  c.host_files = OpenHostFiles();
  return c;
}

std::string CompareResources(const ResourceCounts& before, const ResourceCounts& after) {
  std::string out;
  auto one = [&](const char* what, int b, int a) {
    if (a == b) return;
    if (!out.empty()) out += ", ";
    out += std::string(what) + " " + std::to_string(b) + " -> " + std::to_string(a);
  };
  one("global blocks", before.global_blocks, after.global_blocks);
  one("local blocks", before.local_blocks, after.local_blocks);
  one("open DOS files", before.dos_files, after.dos_files);
  one("host descriptors", before.host_fds, after.host_fds);
  // New targets are listed only when the descriptor count grew, each appended as "; open: path".
  if (after.host_fds > before.host_fds) {
    std::vector<std::string> added;
    std::set_difference(after.host_files.begin(), after.host_files.end(),
                        before.host_files.begin(), before.host_files.end(),
                        std::back_inserter(added));
    for (const std::string& f : added) out += "; open: " + f;
  }
  return out;
}

const std::vector<TestFault>& AllFaults() {
  static const std::vector<TestFault> all = {TEST_FAULT_ALLOC, TEST_FAULT_LOCK, TEST_FAULT_OPEN,
                                             TEST_FAULT_READ, TEST_FAULT_WRITE};
  return all;
}

const char* FaultName(TestFault fault) {
  switch (fault) {
    case TEST_FAULT_ALLOC: return "alloc";
    case TEST_FAULT_LOCK: return "lock";
    case TEST_FAULT_WRITE: return "write";
    case TEST_FAULT_READ: return "read";
    case TEST_FAULT_OPEN: return "open";
    default: return "?";
  }
}

// Returns the first entry for the fault, or null when the sweep never reached that fault point.
const FaultSweepResult::PerFault* FaultSweepResult::Of(TestFault fault) const {
  for (const PerFault& p : faults)
    if (p.fault == fault) return &p;
  return nullptr;
}

int FaultSweepResult::TotalFailures() const {
  int n = 0;
  for (const PerFault& p : faults) n += p.failures;
  return n;
}

// Failed parts of the running test so far.
static int FailedParts() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test there is nothing to count.
  if (!info) return 0;
  const ::testing::TestResult* r = info->result();
  int n = 0;
  for (int i = 0; i < r->total_part_count(); ++i) n += r->GetTestPartResult(i).failed();
  return n;
}

FaultSweepResult RunFaultSweep(const FaultSweep& sweep) {
  FaultSweepResult result;
  // Taken as a baseline, so failures recorded before the sweep do not stop it.
  const int failed_before = FailedParts();
  for (TestFault fault : sweep.faults) {
    FaultSweepResult::PerFault per;
    per.fault = fault;
    for (int k = 1; k <= sweep.max_k; ++k) {
      SCOPED_TRACE(sweep.name + ": " + FaultName(fault) + " fault at k=" + std::to_string(k));
      // Disarmed before fresh and setup, so neither of them meets a fault left armed.
      TestFaultDisarmAll();
      if (sweep.fresh) sweep.fresh();
      // Counts are taken before setup, so anything setup allocates has to be freed by release.
      ResourceCounts before = CountResources();
      if (sweep.setup) sweep.setup();
      // A failure in fresh or setup ends the sweep at once, without an entry for this fault point.
      if (FailedParts() > failed_before) return result;

      TestFaultArm(fault, k, FALSE);
      // With no run the answer is 0, which the default success test counts as a failure.
      FaultStep step{fault, k, sweep.run ? sweep.run() : 0L, false};
      step.hit = TestFaultHits(fault) > 0;
      TestFaultDisarmAll();
      ++per.steps;

      // By default any non-zero answer is a success. For example, answer 0 with hit true adds to
      // failures but passes the step, while answer 0 with hit false fails it.
      bool ok = sweep.succeeded ? sweep.succeeded(step.answer) : step.answer != 0;
      if (!ok) ++per.failures;
      bool step_failed = !ok && !step.hit;
      EXPECT_TRUE(ok || step.hit) << "failed (answer " << step.answer
                                  << ") without meeting the fault";
      if (sweep.check) sweep.check(step);
      if (sweep.release) sweep.release();
      // The counts are compared unless counts_may_differ is given and returns true for this step.
      if (!sweep.counts_may_differ || !sweep.counts_may_differ(step)) {
        std::string leak = CompareResources(before, CountResources());
        if (!leak.empty()) step_failed = true;
        EXPECT_EQ(leak, "") << "left behind (answer " << step.answer << ")";
      }
      if (sweep.after) sweep.after(step);
      // The partial entry for this fault is kept; failures raised by check, release or after also
      // stop the sweep here.
      if (step_failed || FailedParts() > failed_before) {
        result.faults.push_back(per);
        return result;
      }
      // A step that did not meet the fault ran the operation to its end, so a larger k would not
      // be met either.
      if (!step.hit) {
        per.completed = true;
        break;
      }
    }
    // If every one of the max_k steps met the fault, completed stays false; that counts as a
    // failure only when must_complete is set.
    EXPECT_TRUE(per.completed || !sweep.must_complete) << sweep.name << ": still meeting the " << FaultName(fault)
                               << " fault after " << sweep.max_k << " steps";
    result.faults.push_back(per);
  }
  return result;
}

}  // namespace testsupport
