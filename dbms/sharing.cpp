/*
 * sharing.cpp - one database, two applications: DDE-client slots.
 *
 * When an application opens a file that another application holds open, it
 * gets a DDE-client slot: a slot with no records of its own that points at
 * the server slot. Exports that only read the table are redirected to the
 * server slot; exports that move record data are carried out through three
 * WM_COMMAND messages sent to the client application's own window, whose
 * procedure hands them to DBMS_DDE_PROC:
 *
 *   client side (the export)               DBMS_DDE_PROC (in the client's window)
 *   ------------------------               ---------------------------------------
 *   64000 DBMS_DDE_BEGIN, lParam client -> allocates the transfer block
 *                                          (client recordSize + 1 bytes, shareable)
 *   64001 DBMS_DDE_TRANSFER,            -> runs the operation on the server slot
 *         lParam MAKELONG(code, flag)      with the block as the record: 1 fetch,
 *                                          2 modify, 3 add, 4 delete
 *   64002 DBMS_DDE_END                  -> frees the transfer block
 *
 * The record travels in the transfer block; fetch, modify and delete take
 * their record number from forwardedRecordNumber. One forwarded operation is
 * in progress at a time: a handler of a change notice that forwards an
 * operation of its own (during the 64001 of another) takes the transfer block
 * over. The block of the operation that was running is then not freed under
 * it: the running transfer frees it when its work on the server returns.
 */
#include <string.h>

#include "dbms_internal.h"
#include "sharing.h"

#define DBMS_DDE_FETCH 1
#define DBMS_DDE_MODIFY 2
#define DBMS_DDE_ADD 3
#define DBMS_DDE_DELETE 4
#define DBMS_TRANSFER_FLAGS (GMEM_DDESHARE | GMEM_ZEROINIT | GMEM_MOVEABLE) /* 0x2042 */

/* The forwarded operation in progress (library-wide). */
static HGLOBAL s_transferBlock;           /* DdeTransferBlock; 0 when none exists */
static uint8_t* s_transferAddress;        /* its address while locked, else null */
static HDB s_transferClient;              /* client slot of the operation; 0 after a failed start */
static uint32_t s_forwardedRecordNumber;  /* record number of a forwarded fetch, modify, delete */

/* What a client slot was linked to: the server slot's open database. */
typedef struct DdeLink {
  HWND serverWindow;                  /* ownerWindow of the server slot at link time */
  HINSTANCE serverInstance;           /* ownerInstance of the server slot at link time */
  uint16_t recordSize;                /* record size of the server's database */
  char fileName[DBMS_FILE_NAME_SIZE]; /* the server's file, as the slot names it */
} DdeLink;
static DdeLink s_links[DBMS_SLOTS]; /* indexed by the client slot's HDB */

/* Transfers running on the server slot, innermost first: their blocks are
   in use and are not freed by a Begin or End of a nested operation. */
typedef struct BusyTransfer {
  HGLOBAL block;              /* transfer block the operation works on (locked) */
  struct BusyTransfer* outer; /* the transfer it runs inside, or null */
} BusyTransfer;
static BusyTransfer* s_busy;

/* ---- Links ------------------------------------------------------------------ */

int DdeLinkIntact(HDB hdb) {
  if (hdb == 0 || hdb >= DBMS_SLOTS || !g_dbTable) return 0;
  const DatabaseEntry* e = Entry(hdb);
  if (e->ownerWindow == 0) return 0;
  if (!e->isDdeClient) return 1;
  HDB s = e->serverSlot;
  if (s == 0 || s >= DBMS_SLOTS || s == hdb) return 0;
  const DatabaseEntry* server = Entry(s);
  const DdeLink* link = &s_links[hdb];
  return server->ownerWindow != 0 && !server->isDdeClient &&
         server->ownerWindow == link->serverWindow &&
         server->ownerInstance == link->serverInstance && server->recordSize == e->recordSize &&
         link->recordSize == e->recordSize && strcmp(server->fileName, link->fileName) == 0;
}

KESDBMS_API HDB DBMSCREATEDDE_DB(HDB server, HWND hwnd) {
  /* A link made from a link stands for the database behind it. */
  server = EnterDb(server);
  if (!server) return 0;
  if (hwnd == 0) return 0; /* a slot without a window would count as free */
  HDB slot = TakeFreeSlot();
  if (!slot) return 0;

  DatabaseEntry* e = Entry(slot);
  const DatabaseEntry* s = Entry(server);
  memset(e, 0, sizeof *e);
  e->isDdeClient = 1;
  e->serverSlot = server;
  e->recordSize = s->recordSize;
  e->ownerWindow = hwnd;
  ++g_ddeClientSlots;

  DdeLink* link = &s_links[slot];
  link->serverWindow = s->ownerWindow;
  link->serverInstance = s->ownerInstance;
  link->recordSize = s->recordSize;
  CopyText(link->fileName, sizeof link->fileName, s->fileName);
  return slot;
}

KESDBMS_API uint16_t DBMSISDBDDE(HDB hdb) { return ValidateHdb(hdb)->isDdeClient; }

/* ---- The transfer block ------------------------------------------------------ */

static int IsBusy(HGLOBAL block) {
  for (const BusyTransfer* b = s_busy; b; b = b->outer)
    if (b->block == block) return 1;
  return 0;
}

/* Lets go of the transfer block: frees it, unless a running transfer still
   works on it (that transfer frees it when it returns). */
static void DropTransferBlock(void) {
  HGLOBAL h = s_transferBlock;
  uint8_t* locked = s_transferAddress;
  s_transferBlock = 0;
  s_transferAddress = NULL;
  if (!h || IsBusy(h)) return;
  if (locked) GlobalUnlock(h);
  GlobalFree(h);
}

static uint8_t* LockTransferBlock(void) {
  if (s_transferBlock && !s_transferAddress)
    s_transferAddress = (uint8_t*)GlobalLock(s_transferBlock);
  return s_transferAddress;
}

static void UnlockTransferBlock(void) {
  if (s_transferBlock && s_transferAddress) GlobalUnlock(s_transferBlock);
  s_transferAddress = NULL;
}

/* A client slot that DBMS_DDE_PROC may work for: in use, a DDE client with
   its link intact, and asked for by its own application (the message reached
   the client's window, so the current task is the window's). */
static int IsServableClient(HDB client) {
  if (!DdeLinkIntact(client)) return 0;
  const DatabaseEntry* e = Entry(client);
  if (!e->isDdeClient) return 0;
  return GetWindowWord(e->ownerWindow, GWW_HINSTANCE) == (WORD)GetCurrentTask();
}

/* ---- DBMS_DDE_PROC: the server side -------------------------------------------- */

static LRESULT OnBegin(HDB client) {
  s_transferClient = client;
  DropTransferBlock();
  if (!IsServableClient(client)) {
    s_transferClient = 0;
    return 0;
  }
  HGLOBAL h = GlobalAlloc(DBMS_TRANSFER_FLAGS, (DWORD)Entry(client)->recordSize + 1);
  if (!h) {
    s_transferClient = 0;
    return 0;
  }
  s_transferBlock = h;
  return 1;
}

static LRESULT OnTransfer(uint16_t code, uint16_t flag) {
  uint8_t* record = LockTransferBlock();
  if (!record) return 0;
  HDB client = s_transferClient;
  if (!IsServableClient(client)) return 0;
  HDB server = Entry(client)->serverSlot;
  uint32_t recordNumber = s_forwardedRecordNumber;

  BusyTransfer frame = {s_transferBlock, s_busy};
  s_busy = &frame;
  LRESULT result;
  switch (code) {
    case DBMS_DDE_FETCH:
      /* The server's answer is passed on: a record that does not exist is a
         failed fetch for the client too, not a record of zero bytes. */
      result = DBMSFETCH(server, record, recordNumber);
      break;
    case DBMS_DDE_MODIFY:
      /* 1 when the server's modify succeeded, 0 when it failed: the client
         is told whether its change was made, not where the record went. */
      result = DBMSMODIFY(server, record, recordNumber, flag) != 0 ? 1 : 0;
      break;
    case DBMS_DDE_ADD:
      result = (LRESULT)DBMSADD(server, record, flag);
      break;
    case DBMS_DDE_DELETE:
      result = (LRESULT)DBMSDELETE(server, recordNumber, flag);
      break;
    default:
      result = 1;
      break;
  }
  s_busy = frame.outer;
  /* A nested operation took the block over while the server worked on it:
     it is this transfer's to free. */
  if (s_transferBlock != frame.block && !IsBusy(frame.block)) {
    GlobalUnlock(frame.block);
    GlobalFree(frame.block);
  }
  return result;
}

KESDBMS_API LRESULT DBMS_DDE_PROC(WPARAM wParam, LPARAM lParam) {
  switch (wParam) {
    case DBMS_DDE_BEGIN:
      return OnBegin(LOWORD(lParam));
    case DBMS_DDE_TRANSFER:
      return OnTransfer(LOWORD(lParam), HIWORD(lParam));
    case DBMS_DDE_END:
      DropTransferBlock();
      return 0;
    default:
      return 0;
  }
}

/* ---- The client side ------------------------------------------------------------- */

/* Sends one of the three messages to the client slot's window. */
static LRESULT SendToClient(HDB client, WPARAM message, LPARAM lParam) {
  const DatabaseEntry* e = Entry(client);
  if (!e || e->ownerWindow == 0) return 0;
  return SendMessage(e->ownerWindow, WM_COMMAND, message, lParam);
}

/* Begin: 1 when the window answered and the transfer block is the client's;
   *mine receives the block. */
static int Begin(HDB client, HGLOBAL* mine) {
  LRESULT r = SendToClient(client, DBMS_DDE_BEGIN, MAKELPARAM(client, 0));
  if (LOWORD(r) == 0) return 0;
  /* A window that answers without passing the message on leaves no block
     for this client: nothing may be done with another operation's block. */
  if (s_transferClient != client || s_transferBlock == 0) return 0;
  *mine = s_transferBlock;
  return 1;
}

static uint32_t Transfer(HDB client, uint16_t code, uint16_t flag) {
  return (uint32_t)SendToClient(client, DBMS_DDE_TRANSFER, MAKELPARAM(code, flag));
}

static void End(HDB client) { SendToClient(client, DBMS_DDE_END, 0); }

/* Copies a record into the transfer block before a transfer. 0 when the
   block cannot be locked (it is then freed, and the operation ends without
   End). */
static int PutRecord(HDB client, const void* record) {
  uint8_t* block = LockTransferBlock();
  if (!block) {
    DropTransferBlock();
    return 0;
  }
  memcpy(block, record, Entry(client)->recordSize);
  UnlockTransferBlock();
  return 1;
}

/* Copies the fetched record out of the transfer block; as PutRecord. */
static int TakeRecord(HDB client, void* buffer) {
  uint8_t* block = LockTransferBlock();
  if (!block) {
    DropTransferBlock();
    return 0;
  }
  memcpy(buffer, block, Entry(client)->recordSize);
  return 1;
}

uint32_t DdeForwardAdd(HDB client, void* record, uint16_t keepSorted) {
  HGLOBAL mine;
  if (!DdeLinkIntact(client) || !Begin(client, &mine)) return 0;
  if (!PutRecord(client, record)) return 0;
  uint32_t r = Transfer(client, DBMS_DDE_ADD, keepSorted);
  End(client);
  return r;
}

uint32_t DdeForwardModify(HDB client, void* record, uint32_t recordNumber, uint16_t resort) {
  HGLOBAL mine;
  if (!DdeLinkIntact(client) || !Begin(client, &mine)) return 0;
  if (!PutRecord(client, record)) return 0;
  s_forwardedRecordNumber = recordNumber;
  uint32_t r = Transfer(client, DBMS_DDE_MODIFY, resort);
  End(client);
  return r != 0 ? 1 : 0;
}

uint32_t DdeForwardDelete(HDB client, uint32_t recordNumber, uint16_t returnNext) {
  HGLOBAL mine;
  if (!DdeLinkIntact(client) || !Begin(client, &mine)) return 0;
  s_forwardedRecordNumber = recordNumber;
  uint32_t r = Transfer(client, DBMS_DDE_DELETE, returnNext);
  End(client);
  return r;
}

uint16_t DdeForwardFetch(HDB client, void* buffer, uint32_t recordNumber) {
  HGLOBAL mine;
  if (!DdeLinkIntact(client) || !Begin(client, &mine)) return 0;
  s_forwardedRecordNumber = recordNumber;
  uint16_t r = LOWORD(Transfer(client, DBMS_DDE_FETCH, 0));
  if (r) {
    /* A handler that forwarded an operation of its own meanwhile took the
       block, and the fetched record with it. */
    if (s_transferBlock != mine) r = 0;
    else if (!TakeRecord(client, buffer)) return 0;
  }
  End(client);
  return r;
}

uint16_t DdeForwardEnumerate(HDB client, DBMSENUMPROC callback, uint16_t word) {
  if (!DdeLinkIntact(client)) return 0;
  if (!callback) return Entry(Entry(client)->serverSlot)->recordCount;
  HGLOBAL mine;
  if (!Begin(client, &mine)) return 0;
  uint16_t n = 0;
  uint32_t current = DBMSFINDFIRSTRECORDNUMBER(client);
  while (current) {
    /* The callback may have forwarded an operation of its own, which ended
       by freeing the block: the enumeration begins again for itself. */
    if (s_transferBlock != mine || s_transferClient != client) {
      if (!Begin(client, &mine)) return 0;
    }
    s_forwardedRecordNumber = current;
    uint16_t r = LOWORD(Transfer(client, DBMS_DDE_FETCH, 0));
    if (r && s_transferBlock == mine) {
      uint8_t* block = LockTransferBlock();
      if (!block) {
        DropTransferBlock();
        return 0;
      }
      callback(block, word);
      ++n;
    }
    /* The callback may have closed the client slot or the database. */
    if (!DdeLinkIntact(client)) {
      DropTransferBlock();
      return n;
    }
    current = DBMSNEXTRECORDNUMBER(client, current, 0);
  }
  End(client);
  return n;
}
