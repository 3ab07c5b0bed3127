// The desktop: opened on a machine, closed with everything it holds.

#include "win16/desktop.h"

#include <string>
#include <vector>

#include "host/clock.h"
#include "host/faults.h"
#include "host/file_holds.h"
#include "kernel/kernel_internal.h"
#include "kernel/task_hooks.h"
#include "machine/drives.h"
#include "machine/machine_desc.h"
#include "machine/machine_lock.h"
#include "win16/machine.h"
#include "win16/testctl.h"
#include "win16/transcript.h"

namespace win16 {
namespace {

// Process-wide state behind the desktop functions, so only one desktop can be open at a time.
struct DesktopState {
  bool open = false;
  std::string locked_dir;  // the machine whose lock the desktop took itself
  // Shared by MachineLockAcquire and DesktopOpen, which is why MachineLockError and
  // DesktopOpenError return the same text.
  std::string error;       // why the last DesktopOpen failed
  std::vector<void (*)(void)> open_hooks;
  std::vector<void (*)(void)> close_hooks;
};

DesktopState& State() {
  static DesktopState state;
  return state;
}

// Ignores null and already-registered hooks, so each hook runs once per open or close.
void AddHook(std::vector<void (*)(void)>* hooks, void (*hook)(void)) {
  if (!hook) return;
  for (auto h : *hooks)
    if (h == hook) return;
  hooks->push_back(hook);
}

}  // namespace
}  // namespace win16

extern "C" {

void DesktopAddCloseHook(void (*hook)(void)) { win16::AddHook(&win16::State().close_hooks, hook); }

void DesktopAddOpenHook(void (*hook)(void)) { win16::AddHook(&win16::State().open_hooks, hook); }

BOOL MachineLockAcquire(const char* machine_dir) {
  auto& s = win16::State();
  if (!machine_dir || !*machine_dir) {
    s.error = "no machine folder given";
    return FALSE;
  }
  return win16::MachineLockTake(machine_dir, &s.error) ? TRUE : FALSE;
}

void MachineLockRelease(const char* machine_dir) {
  if (machine_dir && *machine_dir) win16::MachineLockLet(machine_dir);
}

const char* MachineLockError(void) { return win16::State().error.c_str(); }

const char* DesktopOpenError(void) { return win16::State().error.c_str(); }

// Fails if a desktop is already open, if no folder is given or if the machine cannot be loaded;
// otherwise it installs the description, resets clock, faults, memory and transcript, and then
// runs the open hooks.
BOOL DesktopOpen(const char* machine_dir) {
  auto& s = win16::State();
  if (s.open) {
    s.error = "a desktop is already open in this process";
    return FALSE;
  }
  if (!machine_dir || !*machine_dir) {
    s.error = "no machine folder given";
    return FALSE;
  }
  win16::MachineDesc desc;
  // Drive state is reset on each failure path before returning.
  if (!win16::MachineLoad(machine_dir, &desc)) {
    win16::DrivesReset();
    s.error = std::string(machine_dir) + " is not a machine (no readable MACHINE.INI)";
    return FALSE;
  }
  bool took_lock = false;
  // When the lock is already held, the desktop neither takes it nor lets it go on close; an empty
  // locked_dir records that.
  if (!win16::MachineLockHeld(machine_dir)) {
    if (!win16::MachineLockTake(machine_dir, &s.error)) {
      win16::DrivesReset();
      return FALSE;
    }
    took_lock = true;
  }
  s.locked_dir = took_lock ? machine_dir : "";
  s.error.clear();
  win16::CurrentMachine() = desc;
  win16::ClockReset(desc.virtual_clock);
  ClockSetDate(desc.date_year, desc.date_month, desc.date_day);
  win16::FaultResetAll();
  win16::GlobalMemReset();
  TestSetMemoryBudget(desc.memory_budget);
  TranscriptClear();
  // Set before the hooks run, so a hook sees DesktopIsOpen as TRUE.
  s.open = true;
  // Iterates over a copy so that a hook registering another hook cannot invalidate the loop.
  std::vector<void (*)(void)> hooks = s.open_hooks;
  for (auto hook : hooks) hook();
  return TRUE;
}

void DesktopClose(void) {
  auto& s = win16::State();
  if (!s.open) return;
  std::vector<void (*)(void)> hooks = s.close_hooks;
  // Close hooks run first, while tasks, files and memory still exist.
  for (auto hook : hooks) hook();
  win16::TasksDestroyAll();
  win16::FilesReset();
  win16::GlobalMemReset();
  win16::LocalMemResetTasks();
  win16::AtomsReset();
  win16::ProgramsReset();
  win16::DrivesReset();
  win16::MachineForget();
  win16::HostReleaseAllFiles();
  // Lets go only of the lock this desktop took itself.
  if (!s.locked_dir.empty()) win16::MachineLockLet(s.locked_dir);
  s.locked_dir.clear();
  // Cleared last, so the teardown above still runs with the desktop marked open.
  s.open = false;
}

BOOL DesktopIsOpen(void) { return win16::State().open ? TRUE : FALSE; }

// The machine's memory budget is the KERNEL's global heap limit.
void MachineSetMemoryBudget(DWORD bytes) { TestSetMemoryBudget(bytes); }

// Returns an empty string while no desktop is open.
const char* DesktopMachineDir(void) {
  return win16::State().open ? win16::CurrentMachine().dir.c_str() : "";
}

// Runs main as a new task made current for the call, then destroys the task and restores the
// previous one; it returns 0 when main is null or the task cannot be created, which looks the same
// as main returning 0.
int DesktopRunProgram(const char* module_name, const char* dos_module_path,
                      const char* cmd_line, Win16ProgramMain main) {
  if (!main) return 0;
  HINSTANCE task = TaskCreate(module_name, dos_module_path);
  if (!task) return 0;
  HINSTANCE previous = TaskSetCurrent(task);
  std::string text = cmd_line ? cmd_line : "";
  // The command line is copied into a writable, NUL-terminated buffer because main receives it as
  // a char pointer.
  std::vector<char> args(text.begin(), text.end());
  args.push_back('\0');
  int result = main(task, TaskFindPrevInstance(task), args.data(), 1 /* SW_SHOWNORMAL */);
  TaskDestroy(task);
  TaskSetCurrent(previous);
  return result;
}

}  // extern "C"
