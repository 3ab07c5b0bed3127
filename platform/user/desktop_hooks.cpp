// USER's ties to the desktop: state made when a desktop opens and dropped
// when it closes or a task ends; the clock; the transcript lines.
#include <cstdio>

#include "kernel/task_hooks.h"
#include "user/spy_internal.h"
#include "user/user_internal.h"
#include "win16/desktop.h"
#include "win16/machine.h"
#include "win16/spy.h"
#include "win16/testctl.h"
#include "win16/transcript.h"

namespace user {
namespace {

bool g_started = false;
// Cleared on desktop close, so the next open or EnsureStarted registers the control classes again.
bool g_controls_registered = false;

void OnTaskDestroy(HINSTANCE task) {
  // First pass: only top-level windows are destroyed, taking their children with them. A handle
  // already destroyed has no Wnd, so the null check skips it. The second pass takes a fresh list
  // and destroys whatever remained.
  for (HWND h : WndListOfTask(task)) {
    Wnd* w = WndGet(h);
    /* Children go with their top-level window. */
    if (w && !w->parent) DestroyWindow(h);
  }
  for (HWND h : WndListOfTask(task)) DestroyWindow(h);
  /* An ended task's classes go with it, as on the original. */
  ClassRemoveTask(task);
  // Timers and the queue are cleared after the windows, so any timers or messages set up while
  // they were being destroyed are dropped as well.
  TimerRemoveTask(task);
  QueueRemoveTask(task);
}

// Drops every window, timer, queue entry, focus record, spy record and resource instance. The
// classes count as unregistered until the next open.
void OnDesktopClose() {
  WndResetAll();
  TimerResetAll();
  QueueResetAll();
  FocusReset();
  SpyReset();
  ResourcesDropInstances();
  g_controls_registered = false;
}

void OnDesktopOpen() {
  // Whatever the previous desktop left behind is cleared first, then the control classes are
  // registered for the new one.
  OnDesktopClose();
  ControlsRegister();
  g_controls_registered = true;
}

}  // namespace

// The hooks are added once per process. The classes are registered whenever a desktop is open and
// they are not yet registered, so a call before any desktop opens registers nothing and a later
// call does.
void EnsureStarted() {
  if (!g_started) {
    g_started = true;
    TaskAddDestroyHook(OnTaskDestroy);
    DesktopAddCloseHook(OnDesktopClose);
    DesktopAddOpenHook(OnDesktopOpen);
  }
  if (!g_controls_registered && DesktopIsOpen()) {
    ControlsRegister();
    g_controls_registered = true;
  }
}

DWORD ClockMs() { return ClockNow(); }

void ClockJumpTo(DWORD ms) { ClockAdvanceTo(ms); }

void NoteDialog(const char* templ, const char* caption) {
  // Fields are key/value pairs ended by a null pointer. The cast gives that end marker pointer
  // type through the variadic call.
  TranscriptAdd("dialog", "template", templ, "caption", caption, (const char*)nullptr);
}

void NoteMessageBox(const char* caption, const char* text, const char* icon,
                    const char* buttons) {
  TranscriptAdd("messagebox", "caption", caption, "text", text, "icon", icon, "buttons",
                buttons, (const char*)nullptr);
}

void NoteAnswer(const char* to, const char* answer) {
  TranscriptAdd("answer", "to", to, "answer", answer, (const char*)nullptr);
}

void NoteBeep(UINT type) {
  char buf[16];
  // Written as unsigned decimal; 16 bytes hold any 32-bit value with its terminator.
  snprintf(buf, sizeof buf, "%u", (unsigned)type);
  TranscriptAdd("beep", "type", buf, (const char*)nullptr);
}

void NoteCritical(const char* text) {
  TranscriptAdd("critical", "text", text, (const char*)nullptr);
  // Critical notes go both to the transcript and to standard error.
  fprintf(stderr, "win16: %s\n", text);
}

}  // namespace user

using namespace user;

int GetSystemMetrics(int index) {
  int w = 640, h = 480;
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
      MachineGetScreenSize(&w, &h);
      return w;
    case SM_CYSCREEN:
      MachineGetScreenSize(&w, &h);
      return index == SM_CYFULLSCREEN ? h - 20 : h;
    case SM_CYFULLSCREEN:
      MachineGetScreenSize(&w, &h);
      // The full-screen height is the screen height less 20, the same value as SM_CYCAPTION. For
      // example, 480 gives 460.
      return h - 20;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
      // Every scroll-bar width, height and thumb metric is the same fixed 17.
      return 17;
    case SM_CYCAPTION: return 20;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 4;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 18;
    case SM_MOUSEPRESENT: return 1;
    case SM_CXMIN: return 100;
    case SM_CYMIN: return 28;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
  }
  return 0;
}
