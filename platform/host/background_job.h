/*
 * host/background_job.h - one job at a time on a thread of the platform's
 * own, while the program goes on. Private to the platform.
 *
 * The screen's pictures are packed and written there: the machine's
 * second processor does it while the installation goes on. A job reads
 * what its starter leaves alone until it is done; whoever would change
 * that waits for it first (BackgroundWait, cheap when nothing runs).
 */
#ifndef WIN16_HOST_BACKGROUND_JOB_H
#define WIN16_HOST_BACKGROUND_JOB_H

#include <functional>

namespace win16 {

// Runs job on the platform's thread (made at the first call), after the
// job before it is done; returns at once. The job returns false when it
// failed. Before the process exits, the last job is waited for.
void BackgroundStart(std::function<bool()> job);

// Waits until no job runs.
void BackgroundWait();

// Waits as BackgroundWait does; then the number of jobs that failed since
// the last call.
int BackgroundTakeFailures();

}  // namespace win16

#endif  // WIN16_HOST_BACKGROUND_JOB_H
