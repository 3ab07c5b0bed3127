// Tasks and modules: instance handles, module names and paths, the error
// mode, GetWinFlags and the other per-task KERNEL calls.

#include <dlfcn.h>

#include <cstring>
#include <vector>

#include "host/clock.h"
#include "kernel/kernel_internal.h"
#include "kernel/task_hooks.h"
#include "machine/drives.h"
#include "machine/machine_desc.h"
#include "win16/desktop.h"
#include "win16/testctl.h"

namespace win16 {
namespace {

// Slots in the table; when all are alive, TaskCreate returns 0.
constexpr int kMaxTasks = 256;
// Instance handles: 0x1006, 0x1016, ... (even, never below 32).
constexpr HINSTANCE kFirstInstance = 0x1006;
// Slot i gets handle 0x1006 + 16*i, so slot 1 is 0x1016 and the last slot, 255, is 0x1FF6.
constexpr HINSTANCE kInstanceStep = 0x10;

struct Task {
  bool alive = false;
  std::string module_name;     // upper case, no path or extension
  std::string module_path;     // DOS path of the module file, as given
  GNOTIFYPROC notify = nullptr;
  UINT error_mode = 0;
  int segment_locks = 0;       // LockSegment(-1) nesting
  HGLOBAL code_handle = 0;     // GetCodeHandle's pseudo segment
  // Sequence number set from next_order; used to find earlier or earliest tasks of a module.
  unsigned long long order = 0;  // creation sequence
};

struct TaskTable {
  Task tasks[kMaxTasks];
  // Holds the notify proc, error mode, segment locks and code handle that apply while handle 0 is
  // current.
  Task no_task;                // what applies while no task is current
  HINSTANCE current = 0;
  // Starts at 1, so no live task has order 0 and 0 can stand for "none found yet".
  unsigned long long next_order = 1;
};

TaskTable& Table() {
  static TaskTable table;
  return table;
}

// Maps a handle back to its slot. 0x1016 gives offset 0x10 and index 1; 0x7777 gives offset
// 0x6771, which is not a multiple of 0x10, so -1.
int IndexOf(HINSTANCE task) {
  if (task < kFirstInstance) return -1;
  int offset = task - kFirstInstance;
  if (offset % kInstanceStep != 0) return -1;
  int index = offset / kInstanceStep;
  return index < kMaxTasks ? index : -1;
}

HINSTANCE HandleOf(int index) {
  return static_cast<HINSTANCE>(kFirstInstance + index * kInstanceStep);
}

// Only handles of live slots are found; freed slots stay in the table but are not returned.
Task* Find(HINSTANCE task) {
  int index = IndexOf(task);
  if (index < 0 || !Table().tasks[index].alive) return nullptr;
  return &Table().tasks[index];
}

// The task record that applies to `task`, or the no-task record for 0.
Task* FindOrNone(HINSTANCE task) {
  if (task == 0) return &Table().no_task;
  return Find(task);
}

// Keeps what follows the last "\", "/" or ":", cuts at the first dot, and upper-cases the result.
// Both "C:\X\TESTAPP" and "testapp.exe" become "TESTAPP".
std::string BaseModuleName(const char* name) {
  std::string s = name ? name : "";
  size_t cut = s.find_last_of("\\/:");
  if (cut != std::string::npos) s = s.substr(cut + 1);
  size_t dot = s.find('.');
  if (dot != std::string::npos) s = s.substr(0, dot);
  return DosUpperString(s);
}

// A function-local static outside TaskTable, so resetting the table does not drop registered
// hooks.
std::vector<void (*)(HINSTANCE)>& DestroyHooks() {
  static std::vector<void (*)(HINSTANCE)> hooks;
  return hooks;
}

}  // namespace

bool TaskIsAlive(HINSTANCE task) { return Find(task) != nullptr; }

std::string TaskModuleName(HINSTANCE task) {
  Task* t = Find(task);
  return t ? t->module_name : "";
}

std::string TaskModulePath(HINSTANCE task) {
  Task* t = Find(task);
  return t ? t->module_path : "";
}

GNOTIFYPROC TaskNotifyProc(HINSTANCE task) {
  Task* t = FindOrNone(task);
  return t ? t->notify : nullptr;
}

void TaskSetNotifyProc(HINSTANCE task, GNOTIFYPROC proc) {
  if (Task* t = FindOrNone(task)) t->notify = proc;
}

UINT TaskErrorMode(HINSTANCE task) {
  Task* t = FindOrNone(task);
  return t ? t->error_mode : 0;
}

int* TaskSegmentLocks(HINSTANCE task) {
  Task* t = FindOrNone(task);
  return t ? &t->segment_locks : nullptr;
}

HGLOBAL* TaskCodeHandle(HINSTANCE task) {
  Task* t = FindOrNone(task);
  return t ? &t->code_handle : nullptr;
}

// Each live task goes through TaskDestroy so its hooks and freeing run. The whole table is then
// reset, including the no-task record and the order counter.
void TasksDestroyAll() {
  for (int i = 0; i < kMaxTasks; ++i)
    if (Table().tasks[i].alive) TaskDestroy(HandleOf(i));
  Table() = TaskTable{};
}

// Copies at most size-1 bytes and terminates. A 22-character path into 8 bytes yields 7 characters
// and returns 7.
int CopyText(char* dest, int size, const std::string& src) {
  if (!dest || size <= 0) return 0;
  size_t n = src.size() < static_cast<size_t>(size - 1) ? src.size() : static_cast<size_t>(size - 1);
  std::memcpy(dest, src.data(), n);
  dest[n] = '\0';
  return static_cast<int>(n);
}

}  // namespace win16

using win16::Find;
using win16::Table;

extern "C" {

// Null hooks and hooks already registered are ignored, so calling this from every test's SetUp
// registers a hook only once.
void TaskAddDestroyHook(void (*hook)(HINSTANCE task)) {
  auto& hooks = win16::DestroyHooks();
  if (!hook) return;
  for (auto h : hooks)
    if (h == hook) return;
  hooks.push_back(hook);
}

// Takes the lowest free slot and clears it fully before use. Returns 0 while no desktop is open or
// when every slot is alive.
HINSTANCE TaskCreate(const char* module_name, const char* dos_module_path) {
  if (!DesktopIsOpen()) return 0;
  auto& table = Table();
  for (int i = 0; i < win16::kMaxTasks; ++i) {
    win16::Task& t = table.tasks[i];
    if (t.alive) continue;
    t = win16::Task{};
    t.alive = true;
    t.module_name = win16::BaseModuleName(module_name);
    t.module_path = dos_module_path ? dos_module_path : "";
    t.order = table.next_order++;
    return win16::HandleOf(i);
  }
  return 0;
}

void TaskDestroy(HINSTANCE task) {
  win16::Task* t = Find(task);
  if (!t) return;
  // Makes the dying task current so that hooks see it as the running task; the earlier current
  // task is kept for restoring.
  HINSTANCE previous = TaskSetCurrent(task);
  // Copy: a hook may register further hooks.
  std::vector<void (*)(HINSTANCE)> hooks = win16::DestroyHooks();
  for (auto hook : hooks) hook(task);
  // Files, global blocks and the local heap are freed only after every hook has run, so hooks
  // still see what the task owns.
  win16::FilesCloseTask(task);
  win16::GlobalMemFreeTask(task);
  win16::LocalMemFreeTask(task);
  t->alive = false;
  // The earlier current task is restored only if it is another task that is still alive; a hook
  // may have destroyed it. Otherwise no task is current.
  Table().current = (previous == task || !Find(previous)) ? 0 : previous;
}

HINSTANCE TaskSetCurrent(HINSTANCE task) {
  HINSTANCE previous = Table().current;
  // A dead or unknown handle leaves the current task unchanged, but the earlier current task is
  // still returned either way.
  Table().current = (task == 0 || Find(task)) ? task : previous;
  return previous;
}

HINSTANCE TaskGetCurrent(void) { return Table().current; }

// Returns the latest-created live task of the same module that was created before this one. With
// task_, other, second and third created in that order, third gives second; once second is gone,
// third gives task_.
HINSTANCE TaskFindPrevInstance(HINSTANCE task) {
  win16::Task* t = Find(task);
  if (!t) return 0;
  HINSTANCE best = 0;
  unsigned long long best_order = 0;
  for (int i = 0; i < win16::kMaxTasks; ++i) {
    const win16::Task& other = Table().tasks[i];
    if (!other.alive || &other == t || other.order > t->order) continue;
    if (other.module_name != t->module_name) continue;
    if (other.order > best_order) {
      best_order = other.order;
      best = win16::HandleOf(i);
    }
  }
  return best;
}

int GetModuleFileName(HINSTANCE module, LPSTR buffer, int size) {
  // Module 0 means the current task.
  win16::Task* t = Find(module ? module : Table().current);
  if (!t || !buffer || size <= 0) return 0;
  return win16::CopyText(buffer, size, t->module_path);
}

// Returns the earliest-created live task whose base module name matches, or 0 if none does.
HMODULE GetModuleHandle(LPCSTR module_name) {
  std::string name = win16::BaseModuleName(module_name);
  HINSTANCE best = 0;
  unsigned long long best_order = 0;
  for (int i = 0; i < win16::kMaxTasks; ++i) {
    const win16::Task& t = Table().tasks[i];
    if (t.alive && t.module_name == name && (best == 0 || t.order < best_order)) {
      best = win16::HandleOf(i);
      best_order = t.order;
    }
  }
  return best;
}

// Counts every live task with the same module name, including this one.
int GetModuleUsage(HINSTANCE module) {
  win16::Task* t = Find(module);
  if (!t) return 0;
  int count = 0;
  for (const win16::Task& other : Table().tasks)
    if (other.alive && other.module_name == t->module_name) ++count;
  return count;
}

HTASK GetCurrentTask(void) { return Table().current; }

BOOL IsTask(HTASK task) { return Find(task) ? TRUE : FALSE; }

DWORD GetWinFlags(void) {
  // The machine description decides: real mode gets no WF_PMODE.
  if (win16::CurrentMachine().real_mode) return WF_CPU386 | WF_80x87 | WF_LARGEFRAME;
  return WF_PMODE | WF_ENHANCED | WF_CPU386 | WF_80x87;
}

DWORD GetVersion(void) { return MAKELONG(0x0A03, 0x0500); }

// Sets the mode on the current task's record, or on the no-task record while none is current, and
// returns the mode set before.
UINT SetErrorMode(UINT mode) {
  win16::Task* t = win16::FindOrNone(Table().current);
  if (!t) return 0;
  UINT previous = t->error_mode;
  t->error_mode = mode;
  return previous;
}

// No thunk is made: the procedure itself is returned, and FreeProcInstance has nothing to free.
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE) { return proc; }

void FreeProcInstance(FARPROC) {}

FARPROC GetProcAddress(HMODULE, LPCSTR proc_name) {
  // A name whose pointer value fits in 16 bits gives nullptr. Only real string names are looked up
  // among the process's symbols.
  if (!proc_name || reinterpret_cast<uintptr_t>(proc_name) <= 0xFFFF) return nullptr;
  void* symbol = ::dlsym(RTLD_DEFAULT, proc_name);
  return reinterpret_cast<FARPROC>(symbol);
}

DWORD GetTickCount(void) { return ClockNow(); }

}  // extern "C"
