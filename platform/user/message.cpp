// Message queues, one per task; sending, posting, reading and dispatching.
//
// Reading order of a queue, as on the original platform: posted messages
// and input in the order they came, then WM_QUIT, then WM_PAINT for a
// window that needs painting, then a due WM_TIMER.
//
// A task waiting with nothing to read drives the desktop (WaitForMessage):
//
//   +-> its own queue has a matching message? ----------------> return it
//   |   another task has a posted message, paint or due timer? -> dispatch
//   |   the input device acts (clicks, keys, answers)? -------> loop
//   |   a timer that can serve the wait is pending? -----------> clock to it
//   +-- nothing at all: "critical" transcript line, the wait fails.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "user/dialog_internal.h"
#include "user/input_internal.h"
#include "user/paint_internal.h"
#include "user/spy_internal.h"
#include "user/user_internal.h"
#include "win16/desktop.h"
#include "win16/gdi.h"

namespace user {
namespace {

/* A queued message; keyboard input is addressed to whatever window has
   the focus when it is read, as the system queue does it. */
struct QMsg {
  MSG m;
  bool to_focus = false;
};

struct Queue {
  std::deque<QMsg> msgs;            /* posted messages and input, in order */
  bool quit = false;                /* PostQuitMessage called */
  int quit_code = 0;
  DWORD last_time = 0;              /* GetMessageTime */
  POINT last_pt = {0, 0};           /* GetMessagePos */
};

struct State {
  std::map<HINSTANCE, Queue> queues;
  int send_from_other_task = 0;     /* depth of cross-task sends */
  std::vector<bool> send_stack;     /* per active call: cross-task */
  bool wait_failed = false;         /* the last wait could never end */
};

State& S() {
  static State* s = new State();
  return *s;
}

Queue& Q(HINSTANCE task) { return S().queues[task]; }

bool InRange(UINT msg, UINT lo, UINT hi) {
  if (lo == 0 && hi == 0) return true;
  return msg >= lo && msg <= hi;
}

bool WindowMatches(HWND filter, HWND hwnd) {
  return !filter || hwnd == filter || IsChild(filter, hwnd);
}

// Takes (or peeks) the next message of `task` that matches the filters.
bool TakeMessage(HINSTANCE task, MSG* out, HWND filter, UINT lo, UINT hi, bool remove,
                 bool allow_quit) {
  Queue& q = Q(task);
  for (auto it = q.msgs.begin(); it != q.msgs.end();) {
    if (it->to_focus) {
      HWND f = GetFocus();
      it->m.hwnd = f ? f : GetActiveWindow();
      if (!it->m.hwnd) { /* nobody takes the keyboard */
        it = q.msgs.erase(it);
        continue;
      }
    }
    if (!InRange(it->m.message, lo, hi) || !WindowMatches(filter, it->m.hwnd)) {
      ++it;
      continue;
    }
    *out = it->m;
    if (remove) {
      q.msgs.erase(it);
      /* The key state follows the keys as they are read, not as posted. */
      if (out->message == WM_KEYDOWN || out->message == WM_SYSKEYDOWN) KeyStateSet(out->wParam, true);
      if (out->message == WM_KEYUP || out->message == WM_SYSKEYUP) KeyStateSet(out->wParam, false);
    }
    return true;
  }
  if (allow_quit && q.quit && !filter && InRange(WM_QUIT, lo, hi)) {
    *out = MSG{};
    out->message = WM_QUIT;
    out->wParam = (WPARAM)q.quit_code;
    out->time = ClockMs();
    if (remove) q.quit = false;
    return true;
  }
  if (InRange(WM_PAINT, lo, hi)) {
    HWND p = PaintNextPending(task);
    if (p && IsWindow(p) && WindowMatches(filter, p)) {
      *out = MSG{};
      out->hwnd = p;
      out->message = WM_PAINT;
      out->time = ClockMs();
      return true;
    }
  }
  if (InRange(WM_TIMER, lo, hi) && TimerTakeDue(task, filter, out, remove)) return true;
  return false;
}

std::set<HINSTANCE> KnownTasks() {
  std::set<HINSTANCE> tasks;
  for (auto& [t, q] : S().queues) tasks.insert(t);
  for (HINSTANCE t : TimerTasks()) tasks.insert(t);
  struct Ctx { std::set<HINSTANCE>* set; } ctx{&tasks};
  WndForEachTopLevel(
      [](HWND h, void* c) {
        Wnd* w = WndGet(h);
        if (w) static_cast<Ctx*>(c)->set->insert(w->task);
      },
      &ctx);
  return tasks;
}

// Dispatches one waiting message of a task other than `self`.
bool ServiceOneOther(HINSTANCE self) {
  for (HINSTANCE t : KnownTasks()) {
    if (t == self) continue;
    MSG m;
    if (!TakeMessage(t, &m, 0, 0, 0, true, false)) continue;
    HINSTANCE prev = TaskSetCurrent(t);
    TranslateMessage(&m);
    DispatchMessage(&m);
    TaskSetCurrent(prev);
    return true;
  }
  return false;
}

struct WaitFilter {
  HINSTANCE task;
  HWND filter;
  UINT lo, hi;
};

bool TimerServesWait(const Timer& t, void* ctx) {
  auto* f = static_cast<WaitFilter*>(ctx);
  if (t.task != f->task) return true;  /* another task's timer: it may post to us */
  return InRange(WM_TIMER, f->lo, f->hi) && WindowMatches(f->filter, t.hwnd);
}

/* Desktop time a single wait may spend jumping from timer to timer without
   anything reaching the waiting task before it counts as never ending. */
constexpr DWORD kWaitGiveUpMs = 3600u * 1000u;

enum WaitResult { kGot, kNever };

WaitResult WaitForMessage(MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
  HINSTANCE task = TaskGetCurrent();
  DWORD started = ClockMs();
  for (;;) {
    if (TakeMessage(task, out, filter, lo, hi, remove, true)) {
      S().wait_failed = false;
      return kGot;
    }
    if (ServiceOneOther(task)) continue;
    InputStepResult r = InputDeviceStep(false);
    if (r == kInputActed) continue;
    WaitFilter wf{task, filter, lo, hi};
    DWORD due;
    if (TimerNextDue(TimerServesWait, &wf, &due) && ClockMs() - started < kWaitGiveUpMs) {
      if ((LONG)(due - ClockMs()) > 0) ClockJumpTo(due);
      continue;
    }
    if (r == kInputWaiting && InputDeviceStep(true) == kInputActed) continue;
    char line[160];
    snprintf(line, sizeof line,
             "a message wait can never end: no message can reach task %u "
             "(window filter %u, range %u..%u)",
             (unsigned)task, (unsigned)filter, (unsigned)lo, (unsigned)hi);
    NoteCritical(line);
    S().wait_failed = true;
    return kNever;
  }
}

}  // namespace

bool IsInputMessage(UINT msg) {
  return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST);
}

LRESULT CallProc(Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  return CallProcAs(w, msg, wParam, lParam, false);
}

LRESULT CallProcAs(Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam, bool posted) {
  if (!w || !w->proc) return 0;
  HWND hwnd = w->hwnd;
  WNDPROC proc = w->proc;
  SpyRecord(hwnd, msg, wParam, lParam, posted);
  HINSTANCE caller = TaskGetCurrent();
  bool cross = w->task != caller;
  if (cross) TaskSetCurrent(w->task);
  S().send_stack.push_back(cross && !posted);
  LRESULT r = proc(hwnd, msg, wParam, lParam);
  S().send_stack.pop_back();
  if (cross) TaskSetCurrent(caller);
  return r;
}

/* Queues one input message for the task of `w`, stamped with the desktop
   clock and the cursor position, as the system queue hands it on. */
static BOOL QueueInput(Wnd* w, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool keyboard) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = ClockMs();
  GetCursorPos(&m.pt);
  Q(w->task).msgs.push_back(QMsg{m, keyboard});
  return TRUE;
}

BOOL PostInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Wnd* w = WndGet(hwnd);
  if (!w || !WndEnabledChain(hwnd)) return FALSE;
  /* While a system-modal box is up, no other window takes input. */
  HWND sysmodal = SystemModalWindow();
  if (sysmodal && WndTopLevel(hwnd) != sysmodal) return FALSE;
  return QueueInput(w, hwnd, msg, wParam, lParam, false);
}

BOOL PostKeyboard(UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND to = GetFocus();
  if (!to) to = GetActiveWindow();
  Wnd* w = WndGet(to);
  if (!w) return FALSE;
  return QueueInput(w, to, msg, wParam, lParam, true);
}

void QueueRemoveWindow(HWND hwnd) {
  for (auto& [t, q] : S().queues)
    q.msgs.erase(std::remove_if(q.msgs.begin(), q.msgs.end(),
                                [hwnd](const QMsg& m) { return !m.to_focus && m.m.hwnd == hwnd; }),
                 q.msgs.end());
}

void QueueRemoveTask(HINSTANCE task) { S().queues.erase(task); }

void QueueResetAll() {
  S().queues.clear();
  S().send_stack.clear();
  S().wait_failed = false;
}

bool QueueWaitFailed() { return S().wait_failed; }

bool QueueHasMessages(HINSTANCE task) {
  auto it = S().queues.find(task);
  return it != S().queues.end() && (!it->second.msgs.empty() || it->second.quit);
}

}  // namespace user

using namespace user;

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  EnsureStarted();
  HINSTANCE task;
  if (!hwnd) {
    task = TaskGetCurrent();
  } else if (hwnd == 0xFFFF) {
    /* HWND_BROADCAST: every top-level window */
    std::vector<HWND> tops = WndDesktop()->children;
    for (HWND h : tops) PostMessage(h, msg, wParam, lParam);
    return TRUE;
  } else {
    Wnd* w = WndGet(hwnd);
    if (!w) return FALSE;
    task = w->task;
  }
  MSG m{};
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = ClockMs();
  GetCursorPos(&m.pt);
  Q(task).msgs.push_back(QMsg{m, false});
  return TRUE;
}

BOOL PostAppMessage(HTASK task, UINT msg, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = ClockMs();
  Q(task).msgs.push_back(QMsg{m, false});
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  Queue& q = Q(TaskGetCurrent());
  q.quit = true;
  q.quit_code = exitCode;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == 0xFFFF) {
    std::vector<HWND> tops = WndDesktop()->children;
    for (HWND h : tops) SendMessage(h, msg, wParam, lParam);
    return 0;
  }
  Wnd* w = WndGet(hwnd);
  if (!w || hwnd == kDesktopHwnd) return 0;
  return CallProc(w, msg, wParam, lParam);
}

BOOL InSendMessage(void) {
  auto& st = S().send_stack;
  return !st.empty() && st.back();
}

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  EnsureStarted();
  MSG local;
  if (!msg) msg = &local;
  if (WaitForMessage(msg, hwnd, filterMin, filterMax, true) == kNever) {
    /* A Windows 3.x program only tests GetMessage for zero, so the failed
       wait ends its loop like WM_QUIT; the message is WM_NULL. */
    *msg = MSG{};
    return FALSE;
  }
  Queue& q = Q(TaskGetCurrent());
  q.last_time = msg->time;
  q.last_pt = msg->pt;
  return msg->message != WM_QUIT;
}

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
  EnsureStarted();
  MSG local;
  if (!msg) msg = &local;
  HINSTANCE task = TaskGetCurrent();
  bool take = (remove & PM_REMOVE) != 0;
  if (TakeMessage(task, msg, hwnd, filterMin, filterMax, take, true)) return TRUE;
  if (!(remove & PM_NOYIELD)) {
    while (ServiceOneOther(task)) {
      if (TakeMessage(task, msg, hwnd, filterMin, filterMax, take, true)) return TRUE;
    }
  }
  return FALSE;
}

void WaitMessage(void) {
  EnsureStarted();
  MSG m;
  WaitForMessage(&m, 0, 0, 0, false);
}

void Yield(void) {
  EnsureStarted();
  HINSTANCE task = TaskGetCurrent();
  /* Bounded: two tasks posting to each other forever must not hang us. */
  for (int i = 0; i < 10000 && ServiceOneOther(task); ++i) {
  }
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
  /* The keyboard puts the character a key makes (0: none) in the scan-code
     byte of lParam. */
  BYTE ch = (BYTE)((msg->lParam >> 16) & 0xFF);
  if (!ch) return FALSE;
  UINT out = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  Wnd* w = WndGet(msg->hwnd);
  if (!w) return FALSE;
  MSG m = *msg;
  m.message = out;
  m.wParam = ch;
  /* The character comes right after its key, before any later input. */
  Queue& q = Q(w->task);
  q.msgs.push_front(QMsg{m, false});
  return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    TIMERPROC proc = (TIMERPROC)msg->lParam;
    proc(msg->hwnd, WM_TIMER, msg->wParam, ClockMs());
    return 0;
  }
  Wnd* w = WndGet(msg->hwnd);
  if (!w) return 0;
  /* A disabled window takes no mouse or keyboard input. */
  if (IsInputMessage(msg->message) && !WndEnabledChain(msg->hwnd)) return 0;
  HWND hwnd = msg->hwnd;
  HINSTANCE task = w->task;
  LRESULT r = CallProcAs(w, msg->message, msg->wParam, msg->lParam, true);
  /* A WM_PAINT handler that painted nothing would be asked again forever. */
  if (msg->message == WM_PAINT && IsWindow(hwnd) && PaintNextPending(task) == hwnd)
    ValidateRect(hwnd, nullptr);
  return r;
}

DWORD GetMessageTime(void) { return Q(TaskGetCurrent()).last_time; }

LONG GetMessagePos(void) {
  POINT p = Q(TaskGetCurrent()).last_pt;
  return MAKELONG(p.x, p.y);
}

DWORD GetQueueStatus(UINT flags) {
  Queue& q = Q(TaskGetCurrent());
  UINT kinds = 0;
  for (const QMsg& qm : q.msgs) {
    const MSG& m = qm.m;
    if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) kinds |= QS_KEY;
    else if (m.message == WM_MOUSEMOVE) kinds |= QS_MOUSEMOVE;
    else if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) kinds |= QS_MOUSEBUTTON;
    else kinds |= QS_POSTMESSAGE;
  }
  if (TimerAnyDue(TaskGetCurrent())) kinds |= QS_TIMER;
  if (PaintNextPending(TaskGetCurrent())) kinds |= QS_PAINT;
  kinds &= flags;
  return MAKELONG(kinds, kinds);
}

BOOL GetInputState(void) {
  for (const QMsg& m : Q(TaskGetCurrent()).msgs)
    if (IsInputMessage(m.m.message)) return TRUE;
  return FALSE;
}

HTASK GetWindowTask(HWND hwnd) {
  Wnd* w = WndGet(hwnd);
  return w ? w->task : 0;
}
