/*
 * kernel/task_hooks.h - how the other platform areas (USER, GDI, shell)
 * learn that a task or the desktop ends. Private to the platform.
 *
 * Hooks are registered once per process and stay registered across
 * desktops; registering the same function again does nothing. They run in
 * registration order.
 */
#ifndef WIN16_KERNEL_TASK_HOOKS_H
#define WIN16_KERNEL_TASK_HOOKS_H

#include "win16/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Called by TaskDestroy with the task still valid and current, before its
   global blocks, local heap and open files are freed: destroy its windows,
   its queue, its timers, its GDI objects. */
void TaskAddDestroyHook(void (*hook)(HINSTANCE task));

/* Called by DesktopClose before any task is destroyed (the tasks' destroy
   hooks follow, one task at a time, then every block is freed). */
void DesktopAddCloseHook(void (*hook)(void));

/* Called by DesktopOpen once the machine is read and the clock reset. */
void DesktopAddOpenHook(void (*hook)(void));

#ifdef __cplusplus
}
#endif

#endif /* WIN16_KERNEL_TASK_HOOKS_H */
