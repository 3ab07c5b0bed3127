// One job at a time on a thread of the platform's own.
//
// The thread is made at the first job and lives as long as the process
// (detached; everything it uses is never destroyed). A flag read without
// the lock tells whether a job runs, so that waiting when none does costs
// one load: the screen asks on every access.

#include "host/background_job.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

namespace win16 {
namespace {

struct Background {
  std::mutex lock;
  std::condition_variable changed;
  std::function<bool()> job;      // the job handed over, not yet taken
  std::atomic<bool> busy{false};  // a job handed over and not done
  int failures = 0;
  bool started = false;
};

Background& B() {
  static Background* b = new Background();  // never destroyed: the thread may outlive statics
  return *b;
}

void Loop() {
  Background& b = B();
  std::unique_lock<std::mutex> hold(b.lock);
  for (;;) {
    b.changed.wait(hold, [&] { return static_cast<bool>(b.job); });
    std::function<bool()> job = std::move(b.job);
    b.job = nullptr;
    hold.unlock();
    const bool ok = job();
    job = nullptr;  // what it holds goes before it is said to be done
    hold.lock();
    if (!ok) ++b.failures;
    b.busy.store(false, std::memory_order_release);
    b.changed.notify_all();
  }
}

void WaitAtExit() { BackgroundWait(); }

}  // namespace

void BackgroundStart(std::function<bool()> job) {
  Background& b = B();
  std::unique_lock<std::mutex> hold(b.lock);
  b.changed.wait(hold, [&] { return !b.busy.load(std::memory_order_relaxed); });
  if (!b.started) {
    try {
      std::thread(Loop).detach();
    } catch (...) {
      // No thread to be had (the host's limits): the job runs here.
      hold.unlock();
      const bool ok = job();
      hold.lock();
      if (!ok) ++b.failures;
      return;
    }
    std::atexit(WaitAtExit);
    b.started = true;
  }
  b.job = std::move(job);
  b.busy.store(true, std::memory_order_relaxed);
  b.changed.notify_all();
}

void BackgroundWait() {
  Background& b = B();
  if (!b.busy.load(std::memory_order_acquire)) return;
  std::unique_lock<std::mutex> hold(b.lock);
  b.changed.wait(hold, [&] { return !b.busy.load(std::memory_order_relaxed); });
}

int BackgroundTakeFailures() {
  BackgroundWait();
  Background& b = B();
  std::lock_guard<std::mutex> hold(b.lock);
  const int n = b.failures;
  b.failures = 0;
  return n;
}

}  // namespace win16
