// Timers on the desktop clock. A timer is due when the clock reaches its due
// time; reading it from the queue (WM_TIMER) sets the next due time one
// period after that moment, so at most one WM_TIMER per timer is ever
// waiting, as on the original platform.
#include <algorithm>
#include <set>

#include "user/user_internal.h"
#include "win16/desktop.h"

namespace user {
namespace {

// Holds all timers of all tasks, in creation order. The vector is never freed.
std::vector<Timer>& Timers() {
  static auto* t = new std::vector<Timer>();
  return *t;
}

// The signed difference keeps the test right across clock wrap-around. Example: due 0xFFFFFFF0
// with the clock at 0x00000010 gives 0x20, so the timer is due.
bool Due(const Timer& t) { return (LONG)(ClockMs() - t.due) >= 0; }

}  // namespace

// Among the task's due timers that belong to `filter` or one of its children, picks the one due
// earliest. Called without `fire`, it leaves the due time alone, so the same WM_TIMER is offered
// again.
bool TimerTakeDue(HINSTANCE task, HWND filter, MSG* out, bool fire) {
  Timer* best = nullptr;
  for (Timer& t : Timers()) {
    if (t.task != task || !Due(t)) continue;
    // A filter of 0 accepts every timer of the task, window-less ones included.
    if (filter && t.hwnd != filter && !IsChild(filter, t.hwnd)) continue;
    if (!best || (LONG)(t.due - best->due) < 0) best = &t;
  }
  if (!best) return false;
  *out = MSG{};
  out->hwnd = best->hwnd;
  out->message = WM_TIMER;
  out->wParam = (WPARAM)best->id;
  // lParam carries the timer's procedure, which may be null.
  out->lParam = (LPARAM)best->proc;
  out->time = ClockMs();
  // Rescheduling from now rather than from the old due time drops missed periods. Example: elapse
  // 100, due 1000 and read at 1350 gives the next due time 1450.
  if (fire) best->due = ClockMs() + best->elapse;
  return true;
}

bool TimerAnyDue(HINSTANCE task) {
  for (const Timer& t : Timers())
    if (t.task == task && Due(t)) return true;
  return false;
}

// Overdue timers count as due now, so the result is never earlier than the current clock.
bool TimerNextDue(bool (*usable)(const Timer&, void*), void* ctx, DWORD* due) {
  bool found = false;
  DWORD now = ClockMs();
  DWORD best = 0;
  for (const Timer& t : Timers()) {
    if (!usable(t, ctx)) continue;
    DWORD d = (LONG)(t.due - now) < 0 ? now : t.due;
    if (!found || (LONG)(d - best) < 0) best = d;
    found = true;
  }
  if (found) *due = best;
  return found;
}

void TimerRemoveWindow(HWND hwnd) {
  auto& v = Timers();
  v.erase(std::remove_if(v.begin(), v.end(), [hwnd](const Timer& t) { return t.hwnd == hwnd; }),
          v.end());
}

void TimerRemoveTask(HINSTANCE task) {
  auto& v = Timers();
  v.erase(std::remove_if(v.begin(), v.end(), [task](const Timer& t) { return t.task == task; }),
          v.end());
}

void TimerResetAll() { Timers().clear(); }

// Lists each task that owns timers once, in handle order through the set.
std::vector<HINSTANCE> TimerTasks() {
  std::set<HINSTANCE> s;
  for (const Timer& t : Timers()) s.insert(t.task);
  return std::vector<HINSTANCE>(s.begin(), s.end());
}

}  // namespace user

using namespace user;

// A window timer belongs to the window's task and is identified by (hwnd, id); calling again with
// the same pair restarts it with the new period and procedure. Without a window, the id argument
// is replaced by the lowest id that no other window-less timer uses. Example: with ids 1 and 3
// taken, the new timer gets 2.
UINT SetTimer(HWND hwnd, UINT id, UINT elapse, TIMERPROC proc) {
  EnsureStarted();
  HINSTANCE task;
  if (hwnd) {
    Wnd* w = WndGet(hwnd);
    if (!w) return 0;
    task = w->task;
  } else {
    task = TaskGetCurrent();
    /* A timer without a window gets an id of its own. */
    std::set<UINT> used;
    for (const Timer& t : Timers())
      if (!t.hwnd) used.insert(t.id);
    id = 1;
    while (used.count(id)) ++id;
  }
  // Keeps the period at least 1 ms, as the Timer record requires.
  if (elapse == 0) elapse = 1;
  for (Timer& t : Timers()) {
    if (t.hwnd == hwnd && t.id == id && hwnd) {
      t.elapse = elapse;
      t.proc = proc;
      t.due = ClockMs() + elapse;
      return id;
    }
  }
  Timers().push_back(Timer{hwnd, id, elapse, proc, task, ClockMs() + elapse});
  return hwnd ? (id ? id : 1) : id;
}

// A window-less timer is killed with hwnd 0 and the id SetTimer returned.
BOOL KillTimer(HWND hwnd, UINT id) {
  auto& v = Timers();
  auto it = std::find_if(v.begin(), v.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == v.end()) return FALSE;
  v.erase(it);
  return TRUE;
}

DWORD GetCurrentTime(void) { return ClockMs(); }

// Finds the earliest timer of any task due strictly after `after`. A timer that qualifies but is
// already past the clock is reported at the current time, because TimerNextDue clamps overdue
// times to now.
BOOL DesktopNextTimer(DWORD after, DWORD* due) {
  if (due == nullptr) return FALSE;
  auto later = [](const Timer& t, void* ctx) { return (LONG)(t.due - *static_cast<DWORD*>(ctx)) > 0; };
  return TimerNextDue(later, &after, due) ? TRUE : FALSE;
}
