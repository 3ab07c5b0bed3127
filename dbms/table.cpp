/*
 * table.cpp - the DatabaseTable, HDB validation, slots, file name resolution,
 * the change notice and the library's message boxes.
 *
 * Windows gives the library one data segment that every application shares,
 * so one table of 100 slots holds every open database of every application.
 * The table lives in the library's local heap and exists only while at least
 * one slot is in use.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dbms_internal.h"

DatabaseEntry* g_dbTable = NULL;
HLOCAL g_dbTableHandle = 0;
UINT g_pageAllocFlags = 0;
uint16_t g_ddeClientSlots = 0;

/* The table holds 100 slots. A far address is 8 bytes on the host, so an
   entry is a little larger than the 478 bytes of the 16-bit original; the
   local heap is declared with room for it. */
#define DBMS_TABLE_BYTES (sizeof(DatabaseEntry) * DBMS_SLOTS)
/* 50000 bytes held the 47800-byte table of the original; the heap grows by
   what the table grew, so that the same room is left for a sort's scratch
   record. */
#define DBMS_LOCAL_HEAP_SIZE (50000 + DBMS_TABLE_BYTES - 47800)
static_assert(DBMS_LOCAL_HEAP_SIZE <= 65535, "a local heap is at most 64 KB");

/* Library start: runs once when the library is loaded. Without its local
   heap the library cannot work: the load fails. */
__attribute__((constructor)) static void LibraryStart(void) {
  if (!LocalInitHeap((UINT)DBMS_LOCAL_HEAP_SIZE)) {
    fputs("KESDBMS: the local heap could not be set up\n", stderr);
    abort();
  }
  g_dbTable = NULL;
  g_dbTableHandle = 0;
  g_pageAllocFlags = DBMS_PAGE_FLAGS;
}

KESDBMS_API int WEP(int exitType) {
  (void)exitType;
  return 1;
}

KESDBMS_API uint32_t DBMSVERSION(void) { return 1; }

int CopyText(char* dst, size_t size, const char* src) {
  if (size == 0) return 0;
  size_t n = strlen(src);
  int fits = n < size;
  if (!fits) n = size - 1;
  memmove(dst, src, n);
  dst[n] = '\0';
  return fits;
}


HDB RedirectHdb(HDB hdb) {
  DatabaseEntry* e = Entry(hdb);
  return (e && e->isDdeClient) ? e->serverSlot : hdb;
}

void InvalidHdb(HDB hdb) {
  /* The table is shared: a bad handle may mean any application's data is at
     risk, so everything open is written and closed before the caller ends. */
  for (HDB i = 1; i < DBMS_SLOTS && g_dbTable; ++i) {
    if (g_dbTable[i].ownerWindow != 0) CloseSlot(i, 0);
  }
  char message[1024]; /* wsprintf's buffer size */
  wsprintf(message, "Invalid HDB: %d.  Call Quillbrook at (555) 010-4477", (int)(int16_t)hdb);
  FatalAppExit(0, message);
  FatalExit(0x6666);
  __builtin_unreachable();
}

HDB LinkedSlot(HDB hdb) {
  if (!DdeLinkIntact(hdb)) return 0; /* a client slot whose server slot is gone */
  return RedirectHdb(hdb);
}

HDB TakeFreeSlot(void) {
  if (!g_dbTable) return 0;
  for (HDB i = DBMS_SLOTS - 1; i >= 1; --i) {
    if (g_dbTable[i].ownerWindow == 0) return i;
  }
  return 0;
}

int ResolveFileName(char* name, HWND hwnd) {
  if (strchr(name, '\\') || strchr(name, ':')) return 1;

  char work[DBMS_WORK_NAME_SIZE];
  HINSTANCE instance = (HINSTANCE)GetWindowWord(hwnd, GWW_HINSTANCE);
  int len = GetModuleFileName(instance, work, 63);
  if (len < 0) len = 0;
  work[len < (int)sizeof(work) ? len : (int)sizeof(work) - 1] = '\0';
  char* cut = strrchr(work, '\\');
  if (cut) cut[1] = '\0';
  else work[0] = '\0';
  size_t dir = strlen(work);
  if (dir + strlen(name) >= sizeof(work)) return 0;
  memcpy(work + dir, name, strlen(name) + 1);
  CopyText(name, DBMS_WORK_NAME_SIZE, work);
  return 1;
}

KESDBMS_API HDB DBMSHDBGIVENFILENAME(char* fileName, HWND hwnd) {
  if (!ResolveFileName(fileName, hwnd)) return 0;
  if (!g_dbTable) return 0;
  for (HDB i = 1; i < DBMS_SLOTS; ++i) {
    if (g_dbTable[i].ownerWindow != 0 && lstrcmp(g_dbTable[i].fileName, fileName) == 0) return i;
  }
  return 0;
}

int CreateTable(void) {
  if (g_dbTable) return 1;
  HLOCAL handle = LocalAlloc(LMEM_ZEROINIT, DBMS_TABLE_BYTES);
  void* table = handle ? LocalLock(handle) : NULL;
  if (!table) {
    if (handle) LocalFree(handle);
    HWND focus = GetFocus();
    MessageBox(focus, "Unable to Initialize DLL... Brace Yourself", "DBMS", MB_SYSTEMMODAL);
    SetFocus(focus);
    return 0;
  }
  g_dbTableHandle = handle;
  g_dbTable = (DatabaseEntry*)table;
  g_ddeClientSlots = 0;
  return 1;
}

void ReleaseTable(void) {
  if (!g_dbTable) return;
  for (HDB i = DBMS_SLOTS - 1; i >= 1; --i) {
    if (g_dbTable[i].ownerWindow != 0) return;
  }
  HLOCAL handle = g_dbTableHandle;
  g_dbTable = NULL;
  g_dbTableHandle = 0;
  LocalUnlock(handle);
  LocalFree(handle);
}

void SendChangeNotice(HDB hdb) {
  DatabaseEntry* e = Entry(hdb);
  if (!e) return;
  HWND owner = e->ownerWindow;
  int client = e->isDdeClient;
  /* SendMessage itself passes over a window that no longer exists; only
     the handle that would reach every top-level window is kept out. */
  if (owner && owner != (HWND)0xFFFF)
    SendMessage(owner, WM_COMMAND, DBMS_CHANGED, MAKELPARAM(hdb, 0));
  if (client || g_ddeClientSlots == 0) return;
  /* The receiving windows may call the library, even close databases: the
     table is looked up afresh for every slot. */
  for (HDB i = 1; i < DBMS_SLOTS; ++i) {
    DatabaseEntry* c = Entry(i);
    if (!c) return;
    if (c->ownerWindow != 0 && c->isDdeClient && c->serverSlot == hdb && DdeLinkIntact(i))
      SendMessage(c->ownerWindow, WM_COMMAND, DBMS_CHANGED, MAKELPARAM(i, 0));
  }
}

void ReportNoMemory(void) {
  HWND focus = GetFocus();
  MessageBox(focus, "Operation Failed: No memory", "Database DLL", MB_SYSTEMMODAL | MB_ICONHAND);
  SetFocus(focus);
}
