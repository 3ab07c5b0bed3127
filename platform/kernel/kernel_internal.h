/*
 * kernel/kernel_internal.h - what the KERNEL's files know of each other.
 * Private to platform/kernel (and the platform's tests).
 */
#ifndef WIN16_KERNEL_INTERNAL_H
#define WIN16_KERNEL_INTERNAL_H

#include <cstdint>
#include <string>

#include "win16/kernel.h"

namespace win16 {

// ---- Tasks (task.cpp) ----------------------------------------------------

bool TaskIsAlive(HINSTANCE task);
std::string TaskModuleName(HINSTANCE task);
std::string TaskModulePath(HINSTANCE task);   // DOS path of the module file
GNOTIFYPROC TaskNotifyProc(HINSTANCE task);
void TaskSetNotifyProc(HINSTANCE task, GNOTIFYPROC proc);
UINT TaskErrorMode(HINSTANCE task);
// Data-segment locks of LockSegment(-1).
int* TaskSegmentLocks(HINSTANCE task);
// Code segment handle of GetCodeHandle (0 until made).
HGLOBAL* TaskCodeHandle(HINSTANCE task);
// Destroys every task (DesktopClose).
void TasksDestroyAll();

// ---- Global memory (global_mem.cpp) ----------------------------------------

void GlobalMemFreeTask(HINSTANCE task);  // every block the task owns
void GlobalMemReset();                    // every block; counters to 0
// A pseudo block standing for a module's code segment (GetCodeHandle).
HGLOBAL GlobalMemMakeCodeSegment(HINSTANCE task);
uint32_t GlobalMemBudget();
// Movable blocks move on their first lock (test build, TestSetMoveOnLock).
bool GlobalMemMoveOnLock();

// ---- Local memory (local_mem.cpp) ------------------------------------------

void LocalMemFreeTask(HINSTANCE task);   // the task's own heap
void LocalMemResetTasks();               // every task heap (library heaps stay)

// ---- Files (files.cpp) ---------------------------------------------------

void FilesCloseTask(HINSTANCE task);
void FilesReset();

// ---- Atoms (atoms.cpp) -------------------------------------------------------

void AtomsReset();

// ---- Built-in programs (winexec.cpp) -----------------------------------------

void ProgramsReset();

// ---- Critical errors (critical.cpp) --------------------------------------------

// A file operation found `drive` (0 = A:) not ready. With the current
// task's SEM_FAILCRITICALERRORS it fails quietly; otherwise the system's
// critical-error box is recorded in the transcript, answered Cancel.
void ReportDriveNotReady(int drive, bool writing);

// ---- Bounded copy --------------------------------------------------------------

// Copies src into dest of `size` bytes, cut to size - 1, NUL-terminated.
// Returns the length copied.
int CopyText(char* dest, int size, const std::string& src);

}  // namespace win16

#endif  // WIN16_KERNEL_INTERNAL_H
