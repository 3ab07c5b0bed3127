/*
 * win16/desktop.h - the embedding API: how a host program runs Windows code.
 *
 * One process runs one desktop. A desktop is opened on a machine (a host
 * folder described by MACHINE.INI, see machine.h), holds the tasks (the
 * applications), the handle tables and the clock. A host program (a test,
 * the launcher, an application that uses KESDBMS, the database inspector)
 * does:
 *
 *     MachineCreate("/tmp/m1");            // once, lays out C:\WINDOWS
 *     DesktopOpen("/tmp/m1");
 *     HINSTANCE app = TaskCreate("MYAPP", "C:\\MYAPP\\MYAPP.EXE");
 *     TaskSetCurrent(app);                 // code below runs as MYAPP
 *     ... call the Windows API ...
 *     TaskDestroy(app);
 *     DesktopClose();
 *
 * Several tasks in one process stand for several applications: switch with
 * TaskSetCurrent (SendMessage does it for the length of the call).
 *
 * Nothing here is called by STAGER or KESDBMS themselves.
 */
#ifndef WIN16_DESKTOP_H
#define WIN16_DESKTOP_H

#include "win16/types.h"

WIN16_API_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Machines ---------------------------------------------------------- */

/* Lays out a fresh machine in hostDir (created if missing): MACHINE.INI,
   the C: drive folder with WINDOWS, WINDOWS\SYSTEM, WINDOWS\TEMP and an
   empty WIN.INI. An existing machine there is left as it is. 1/0. */
BOOL MachineCreate(const char* hostDir);

/* One Windows per machine: a machine is used by one process at a time.
   DesktopOpen takes the machine's lock (MACHINE.LCK in its folder) for the
   desktop's life. A program that prepares the machine before it opens the
   desktop (the launcher) takes the lock first with MachineLockAcquire; its
   DesktopOpen then keeps that lock, and MachineLockRelease lets it go.
   Acquire fails (0) when another process, or an earlier acquire or desktop
   of this one, holds the machine; MachineLockError tells why. */
BOOL MachineLockAcquire(const char* machineDir);
void MachineLockRelease(const char* machineDir);
const char* MachineLockError(void);

/* ---- The desktop ------------------------------------------------------- */

/* Opens the process's desktop on the machine in hostDir (reads its
   MACHINE.INI). Fails (0) when a desktop is already open, the machine is
   in use by another process, or the folder is not a machine;
   DesktopOpenError then tells why, in a sentence a program can print. */
BOOL DesktopOpen(const char* machineDir);
const char* DesktopOpenError(void);

/* Closes the desktop: destroys every window and task, frees every block. */
void DesktopClose(void);

BOOL DesktopIsOpen(void);

/* Host folder of the open machine ("" when none). */
const char* DesktopMachineDir(void);

/* The earliest due time (desktop clock, ms) among the desktop's timers that
   fall due after `after`: what a host display waits for. FALSE (and *due
   untouched) when no timer falls due later. */
BOOL DesktopNextTimer(DWORD after, DWORD* due);

/* ---- Tasks ------------------------------------------------------------- */

/* Registers an application task: its module name ("STAGER") and the DOS
   path of its module file (for GetModuleFileName and the OpenFile search
   of the module's directory). Returns its instance handle, 0 on failure.
   The new task does not become current. */
HINSTANCE TaskCreate(const char* moduleName, const char* dosModulePath);

/* Ends a task: destroys its windows, frees its global blocks. */
void TaskDestroy(HINSTANCE task);

/* Makes `task` the current task; returns the previous one (0 = none). */
HINSTANCE TaskSetCurrent(HINSTANCE task);
HINSTANCE TaskGetCurrent(void);

/* Instance handle of the previous running task with the same module name
   as `task` (case-insensitive), 0 when it is the only one: the
   hPrevInstance that WinMain receives. */
HINSTANCE TaskFindPrevInstance(HINSTANCE task);

/* ---- Built-in programs ------------------------------------------------- */

/* Entry point of a program that runs as a task of the desktop. */
typedef int (*Win16ProgramMain)(HINSTANCE hInstance, HINSTANCE hPrevInstance,
                                LPSTR cmdLine, int nCmdShow);

/* Registers a built-in program under a file name ("progman.exe", compared
   without regard to case). WinExec of that name (bare, or any path ending
   in it) creates a task and calls main in it; main sets up its windows and
   returns; the task lives on in its window procedures. */
BOOL DesktopRegisterProgram(const char* fileName, Win16ProgramMain main);

/* Runs a Windows program in the calling host process: creates its task,
   makes it current, calls main with the command line, destroys the task
   and returns main's result. This is what a program's host main() calls. */
int DesktopRunProgram(const char* moduleName, const char* dosModulePath,
                      const char* cmdLine, Win16ProgramMain main);

#ifdef __cplusplus
}
#endif

WIN16_API_END

#endif /* WIN16_DESKTOP_H */
