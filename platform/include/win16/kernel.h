/*
 * win16/kernel.h - the KERNEL functions and constants of the stand-in:
 * global and local memory, files, profiles, modules and tasks, atoms,
 * string helpers, DOS services and the tick count.
 *
 * Names, flag values and results are those of Windows 3.x. Where the width
 * of a result had to change for the host, the header says so (_lread and
 * _lwrite return an int so that HFILE_ERROR compares equal to -1).
 *
 * Every function acts on the process's desktop (desktop.h) and, where it
 * matters, on the current task: blocks belong to the task current at
 * allocation, the error mode and the GlobalNotify procedure are per task.
 */
#ifndef WIN16_KERNEL_H
#define WIN16_KERNEL_H

#include <stdarg.h>

#include "win16/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Global memory ------------------------------------------------------ */

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NOT_BANKED 0x1000
#define GMEM_LOWER GMEM_NOT_BANKED
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_NOTIFY 0x4000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

/* GlobalFlags result: lock count in the low byte, and these bits. */
#define GMEM_LOCKCOUNT 0x00FF
#define GMEM_DISCARDED 0x4000

/* Allocates a block for the current task. With GMEM_DISCARDABLE the block
   may be discarded while unlocked when memory is short (least recently used
   first); with GMEM_NOTIFY too, the owner task's GlobalNotify procedure is
   asked first and may refuse. When the allocation would pass the desktop's
   memory budget, unlocked discardable blocks are discarded to make room.
   Returns 0 when there is no room. */
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);

/* Changes a block's size, or its flags with GMEM_MODIFY (GMEM_DISCARDABLE
   only). A discarded block is brought back with `bytes` of fresh memory
   (zeroed with GMEM_ZEROINIT) and keeps its handle. Size 0 with
   GMEM_MOVEABLE discards an unlocked discardable block (GlobalDiscard).
   A locked or fixed block that would have to move for a larger size fails
   unless GMEM_MOVEABLE is given. Returns the handle, or 0 on failure (the
   block is then unchanged). */
HGLOBAL GlobalReAlloc(HGLOBAL hMem, DWORD bytes, UINT flags);
#define GlobalDiscard(h) GlobalReAlloc((h), 0L, GMEM_MOVEABLE)

/* Frees a block (also a locked or discarded one). Returns 0 on success,
   the handle when it is not a valid block. */
HGLOBAL GlobalFree(HGLOBAL hMem);

/* Locks a block and returns its address, valid until the matching unlock.
   NULL for an invalid or discarded block. Each lock counts. In the test
   build an unlocked movable block really moves when it is locked again, and
   its old memory is poisoned and freed. */
void* GlobalLock(HGLOBAL hMem);

/* Drops one lock. Returns non-zero while the block stays locked, 0 once its
   lock count is 0 (also for an unlocked or invalid block). */
BOOL GlobalUnlock(HGLOBAL hMem);

/* Size in bytes; 0 for an invalid or discarded block. */
DWORD GlobalSize(HGLOBAL hMem);

/* Lock count (low byte), GMEM_DISCARDABLE, GMEM_DISCARDED, GMEM_DDESHARE.
   0 for an invalid handle. */
UINT GlobalFlags(HGLOBAL hMem);

/* Makes the block the most (least) recently used one, so that it is
   discarded last (first). Returns the handle, 0 when invalid. */
HGLOBAL GlobalLRUNewest(HGLOBAL hMem);
HGLOBAL GlobalLRUOldest(HGLOBAL hMem);

/* Makes room: when fewer than minFree bytes are free under the budget,
   discards unlocked discardable blocks (LRU order, notifying owners) until
   there are. (DWORD)-1 discards every discardable block it may. Returns the
   largest free block, that is the budget less the bytes in use. */
DWORD GlobalCompact(DWORD minFree);

/* Free bytes under the budget (flags ignored). */
DWORD GetFreeSpace(UINT flags);

/* Installs the current task's discard-notification procedure (NULL
   removes it). It is called, with its task current, with the handle of a
   GMEM_NOTIFY block that is about to be discarded; the block's memory is
   still there while it runs; a zero result keeps the block. */
void GlobalNotify(GNOTIFYPROC proc);

/* Pins a block so that it neither moves nor is discarded; GlobalUnfix
   undoes one GlobalFix and returns non-zero while the block stays fixed. */
void GlobalFix(HGLOBAL hMem);
BOOL GlobalUnfix(HGLOBAL hMem);

/* MAKELONG(handle, handle) for a valid block handle, else 0 (handles and
   selectors are the same values in this stand-in). */
DWORD GlobalHandle(UINT wMem);
/* Handle of the block whose memory holds `p`, 0 when none. */
HGLOBAL GlobalPtrHandle(const void* p);

/* The code segment of the current task's module: a handle that GlobalFix,
   GlobalUnfix and GlobalFlags accept. 0 when no task is current. */
HGLOBAL GetCodeHandle(FARPROC proc);

/* LockSegment((UINT)-1) locks the caller's data segment (nested, counted
   per task) and returns its handle (the task's instance handle);
   UnlockSegment((UINT)-1) releases one such lock. */
HANDLE LockSegment(UINT segment);
void UnlockSegment(UINT segment);

/* ---- Local memory ------------------------------------------------------- */

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_NOCOMPACT 0x0010
#define LMEM_NODISCARD 0x0020
#define LMEM_ZEROINIT 0x0040
#define LMEM_MODIFY 0x0080
#define LMEM_DISCARDABLE 0x0F00
#define LMEM_DISCARDED 0x4000
#define LMEM_LOCKCOUNT 0x00FF
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define NONZEROLHND LMEM_MOVEABLE
#define NONZEROLPTR LMEM_FIXED

/* The local heap is the data segment's: a shared library (a DLL such as
   KESDBMS) has one heap shared by every task that calls it; an executable's
   code uses the heap of the current task. A module declares its heap size
   with LocalInitHeap, called from the module's own code (a library from its
   initialisation routine, before any desktop exists if it likes); a task
   that declares none gets 8192 bytes. Every block costs its size rounded up
   to 4 bytes plus 4 bytes of header, and 16 bytes go to the heap header,
   so a 50000-byte heap holds one 47800-byte block and little else. Library
   heaps live as long as the process; a task's heap ends with the task. */
BOOL LocalInitHeap(UINT heapSize);
/* The historical form: a heap of end - start bytes for the calling module
   (segment must be 0, the caller's own data segment). */
BOOL LocalInit(UINT segment, UINT start, UINT end);

HLOCAL LocalAlloc(UINT flags, UINT bytes);
HLOCAL LocalReAlloc(HLOCAL hMem, UINT bytes, UINT flags);
HLOCAL LocalFree(HLOCAL hMem); /* 0 on success, the handle on failure */
void* LocalLock(HLOCAL hMem);  /* movable blocks move on lock in the test build */
BOOL LocalUnlock(HLOCAL hMem); /* non-zero while still locked */
UINT LocalSize(HLOCAL hMem);
UINT LocalFlags(HLOCAL hMem);
/* Largest free block of the caller's heap. */
UINT LocalCompact(UINT minFree);

/* ---- Files -------------------------------------------------------------- */

#define HFILE_ERROR ((HFILE)-1)

#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_COMPAT 0x0000
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_SHARE_DENY_READ 0x0030
#define OF_SHARE_DENY_NONE 0x0040
#define OF_PARSE 0x0100
#define OF_DELETE 0x0200
#define OF_VERIFY 0x0400
#define OF_CANCEL 0x0800
#define OF_CREATE 0x1000
#define OF_PROMPT 0x2000
#define OF_EXIST 0x4000
#define OF_REOPEN 0x8000

#define OFS_MAXPATHNAME 128

typedef struct tagOFSTRUCT {
  BYTE cBytes;                         /* sizeof(OFSTRUCT) */
  BYTE fFixedDisk;                     /* 1 when the file is on a fixed drive */
  WORD nErrCode;                       /* DOS error code when the call failed */
  BYTE reserved[4];                    /* file date and time (DOS format) */
  char szPathName[OFS_MAXPATHNAME];    /* full DOS path, upper case */
} OFSTRUCT;
typedef OFSTRUCT* LPOFSTRUCT;

/* DOS error codes left in nErrCode. */
#define DOSERR_FILE_NOT_FOUND 2
#define DOSERR_PATH_NOT_FOUND 3
#define DOSERR_TOO_MANY_FILES 4
#define DOSERR_ACCESS_DENIED 5
#define DOSERR_INVALID_DRIVE 15
#define DOSERR_WRITE_PROTECT 19
#define DOSERR_NOT_READY 21

/* Opens, creates (OF_CREATE truncates), tests (OF_EXIST: opened and closed
   again), deletes (OF_DELETE) or only names (OF_PARSE) a file; of receives
   the full path. A bare name (no drive, no backslash) is searched, except
   with OF_CREATE, in this order: the current directory, the Windows
   directory, the Windows system directory, the directory of the current
   task's module, the directories on the DOS PATH. Returns the file handle
   (OF_EXIST, OF_DELETE: a non-negative value; OF_PARSE: 0), or HFILE_ERROR
   with of->nErrCode set. Sharing flags are accepted and not enforced. */
HFILE OpenFile(LPCSTR fileName, LPOFSTRUCT of, UINT style);

/* _lopen modes (the access part of the OF_ values). */
#define READ 0
#define WRITE 1
#define READ_WRITE 2

HFILE _lopen(LPCSTR path, int mode);   /* no search; existing file only */
HFILE _lcreat(LPCSTR path, int attr);  /* creates or truncates; attr 1 = read-only */
HFILE _lclose(HFILE file);             /* 0, or HFILE_ERROR */
/* Byte counts, or HFILE_ERROR (-1). A read at the end of the file gives 0.
   A write that the drive cannot take whole ("disk full", the drive's
   quota) writes the bytes that fit and returns HFILE_ERROR; a write of 0
   bytes sets the file's size to the current position, as DOS does. */
int _lread(HFILE file, void* buffer, UINT bytes);
int _lwrite(HFILE file, const void* buffer, UINT bytes);
LONG _hread(HFILE file, void* buffer, LONG bytes);
LONG _hwrite(HFILE file, const void* buffer, LONG bytes);
/* origin 0 from the start, 1 from the position, 2 from the end. Returns
   the new offset, or HFILE_ERROR (-1). */
LONG _llseek(HFILE file, LONG offset, int origin);

/* Makes "X:\dir\~PPPNNNN.TMP" in the machine's TEMP directory (drive 0, or
   any drive without TF_FORCEDRIVE; with TF_FORCEDRIVE the root of that
   drive letter), PPP the first three characters of prefix, NNNN the
   unique number in hex. With unique 0 a number is chosen that names no
   existing file and the file is created empty; otherwise only the name is
   made. tempFile must hold 144 bytes. Returns the number used (0 when no
   file could be made). */
#define TF_FORCEDRIVE 0x80
UINT GetTempFileName(BYTE drive, LPCSTR prefix, UINT unique, LPSTR tempFile);
BYTE GetTempDrive(char driveLetter);

/* "C:\WINDOWS" and "C:\WINDOWS\SYSTEM" (as the machine says). Returns the
   length copied; when size is too small, nothing is copied and the size
   needed (terminating NUL included) is returned. */
UINT GetWindowsDirectory(LPSTR buffer, UINT size);
UINT GetSystemDirectory(LPSTR buffer, UINT size);

/* drive 0 = A. 0 for a letter that is not mapped. */
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
UINT GetDriveType(int drive);

/* ---- Profiles ----------------------------------------------------------- */

/* WIN.INI in the Windows directory, and private INI files (a name without
   a drive or backslash means the Windows directory). Sections and keys
   compare without regard to case; values are returned with surrounding
   blanks removed. A NULL key lists the section's keys, a NULL section the
   file's sections, each NUL-terminated, the list ending with a second NUL.
   Returns the number of characters copied (without the final NUL). */
int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue,
                     LPSTR buffer, int size);
UINT GetProfileInt(LPCSTR section, LPCSTR key, int defaultValue);
int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue,
                            LPSTR buffer, int size, LPCSTR fileName);
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue,
                          LPCSTR fileName);

/* Writes key=value into the section: an existing key is replaced in place,
   a new key goes after the section's last entry, a new section at the end
   of the file; the rest of the file is kept byte for byte. Lines written
   end in CR LF. A NULL value deletes the key, a NULL key the whole section.
   Refused (FALSE, nothing written): a section, key or value holding CR or
   LF, a key holding '=' or beginning with '[' or ';'. */
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value,
                               LPCSTR fileName);

/* ---- Modules and tasks -------------------------------------------------- */

/* Full DOS path of the task's module file (hModule may be an instance
   handle); returns its length, 0 for an unknown handle. The text is cut to
   size - 1 characters. */
int GetModuleFileName(HINSTANCE hModule, LPSTR buffer, int size);
/* The oldest running task of that module name (case-insensitive; a path or
   extension is ignored), 0 when none. */
HMODULE GetModuleHandle(LPCSTR moduleName);
/* Number of running tasks of the module. */
int GetModuleUsage(HINSTANCE hModule);
/* The current task (this stand-in's task handle is its instance handle). */
HTASK GetCurrentTask(void);
BOOL IsTask(HTASK task);

#define WF_PMODE 0x0001
#define WF_CPU286 0x0002
#define WF_CPU386 0x0004
#define WF_CPU486 0x0008
#define WF_STANDARD 0x0010
#define WF_WIN286 0x0010
#define WF_ENHANCED 0x0020
#define WF_WIN386 0x0020
#define WF_CPU086 0x0040
#define WF_CPU186 0x0080
#define WF_LARGEFRAME 0x0100
#define WF_SMALLFRAME 0x0200
#define WF_80x87 0x0400

/* Protected mode: WF_PMODE | WF_ENHANCED | WF_CPU386 | WF_80x87.
   Real mode (as the machine says): WF_CPU386 | WF_80x87 | WF_LARGEFRAME. */
DWORD GetWinFlags(void);

/* Windows 3.10 on MS-DOS 5.0: LOWORD 0x0A03, HIWORD 0x0500. */
DWORD GetVersion(void);

#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOOPENFILEERRORBOX 0x8000

/* Sets the current task's error mode; returns the previous one. With
   SEM_FAILCRITICALERRORS a drive that is not ready (a removable drive
   without its disk) makes the file operation fail quietly; without it the
   operation fails as well, after a "critical" transcript entry that stands
   for the system's critical-error box answered Cancel. */
UINT SetErrorMode(UINT mode);

/* Ends the application: a "fatal" transcript entry, the text on standard
   error, and the process ends with a non-zero status (FatalExit: the
   code's low byte, or 1 when it is 0). Neither returns. */
void FatalAppExit(UINT action, LPCSTR message);
void FatalExit(int code);

/* Starts a program. The first word of cmdLine names it (".EXE" is assumed
   without an extension); the rest is its command line.
   - A built-in program registered with DesktopRegisterProgram (a bare
     name, or any path ending in its file name) starts as a task of this
     desktop: its main runs, with the new task current, before WinExec
     returns; the result is the new task's instance handle.
   - Otherwise the file is found as OpenFile finds it. A .EXE, .COM or .BAT
     file whose content is a host program (ELF) or a host script ("#!") is
     started as a detached host process, whatever its host permission bits,
     in the host folder of the current DOS directory; the result is 33.
   Results below 32 are errors: 0 out of memory, 2 file not found, 3 path
   not found, 11 not a program this machine can run. A "exec" transcript
   entry records every start. */
UINT WinExec(LPCSTR cmdLine, UINT nCmdShow);

/* Procedure instances are the procedures themselves here. */
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE hInstance);
void FreeProcInstance(FARPROC proc);
/* A function exported by a loaded module (looked up by name in the
   process; the module handle is not used). NULL when there is none. */
FARPROC GetProcAddress(HMODULE hModule, LPCSTR procName);

/* Milliseconds since the desktop opened, from the desktop clock (virtual
   time in tests and unattended runs). */
DWORD GetTickCount(void);

/* ---- Atoms -------------------------------------------------------------- */

#define MAKEINTATOM(i) ((LPCSTR)(uintptr_t)(WORD)(i))
#define MAXINTATOM 0xC000

/* Global atoms: one table per desktop, names of 1..255 characters compared
   without regard to case, string atoms numbered from 0xC000, a reference
   count per atom. "#nnn" and MAKEINTATOM(nnn) give the integer atom nnn
   (1..0xBFFF), which has no entry. */
ATOM GlobalAddAtom(LPCSTR name);
ATOM GlobalFindAtom(LPCSTR name);
/* Drops one reference; returns 0 on success, the atom when it is unknown. */
ATOM GlobalDeleteAtom(ATOM atom);
/* Copies the name (cut to size - 1); returns its length, 0 when unknown. */
UINT GlobalGetAtomName(ATOM atom, LPSTR buffer, int size);

/* ---- Strings ------------------------------------------------------------ */

/* Formats into buffer, which must hold 1024 bytes: the output stops at 1023
   characters. Conversions %c %d %i %u %x %X %s %% with the flags '-', '0',
   '#', a width and a precision, and the prefix 'l' for 32-bit LONG/DWORD
   arguments; without 'l' %d %u %x take a 16-bit value (an int argument is
   cut to 16 bits, as the original pushed 16-bit ints). Returns the number
   of characters stored, without the NUL. */
int wsprintf(LPSTR buffer, LPCSTR format, ...);
int wvsprintf(LPSTR buffer, LPCSTR format, va_list args);

/* lstrcmp orders as the Windows character collation does for ASCII: letters
   compare first without regard to case, then lower case before upper case;
   lstrcmpi ignores case. Both return <0, 0 or >0. */
int lstrcmp(LPCSTR a, LPCSTR b);
int lstrcmpi(LPCSTR a, LPCSTR b);
LPSTR lstrcpy(LPSTR dest, LPCSTR src);
LPSTR lstrcpyn(LPSTR dest, LPCSTR src, int size); /* at most size - 1 chars, NUL-terminated */
LPSTR lstrcat(LPSTR dest, LPCSTR src);
int lstrlen(LPCSTR s); /* 0 for NULL */

/* ---- DOS services -------------------------------------------------------
 *
 * The INT 21h functions that the programs use, in two forms that do the
 * same: one named function each (read these), and DOS3Call with a register
 * block for code written against the interrupt.
 *
 * Drive numbers: the named functions say in their comment whether 0 is A:
 * (functions 0Eh, 19h) or 0 is the default drive and 1 is A: (36h, 47h).
 */

/* 19h: the current drive, 0 = A. */
int DosGetCurrentDrive(void);
/* 0Eh: makes `drive` (0 = A) current when it is mapped; returns the number
   of logical drives (26, LASTDRIVE=Z) either way. */
int DosSelectDrive(int drive);
/* 47h: the current directory of `drive` (0 = default, 1 = A) without the
   drive and the leading backslash ("" at the root) into buffer, which must
   hold 64 bytes. FALSE for an invalid drive. */
BOOL DosGetCurrentDirectory(int drive, LPSTR buffer);
/* 3Bh: sets the current directory of the drive the path names (the
   current drive is not changed). FALSE (path not found) when it is not an
   existing directory. */
BOOL DosChangeDirectory(LPCSTR path);
/* 39h and 3Ah: make and remove one directory. */
BOOL DosMakeDirectory(LPCSTR path);
BOOL DosRemoveDirectory(LPCSTR path);
/* 41h: deletes a file (FALSE when it is missing or read-only). */
BOOL DosDeleteFile(LPCSTR path);

/* 36h: free disk space of `drive` (0 = default, 1 = A). Returns the
   sectors per cluster, 0xFFFF for an invalid drive (the other fields are
   then 0). Figures are given as DOS gave them: 512-byte sectors, at most 64
   sectors per cluster and 65524 clusters, so a large host disk reports at
   most about 2 GB. A drive's free-space override or quota wins over the
   host's figures. */
typedef struct tagDOSFREESPACE {
  WORD sectorsPerCluster;  /* AX; 0xFFFF = invalid drive */
  WORD freeClusters;       /* BX */
  WORD bytesPerSector;     /* CX */
  WORD totalClusters;      /* DX */
} DOSFREESPACE;
WORD DosGetFreeSpace(int drive, DOSFREESPACE* space);

/* 2Ah: the date of the desktop clock. */
typedef struct tagDOSDATE {
  WORD year;       /* 1980..2099 (CX) */
  BYTE month;      /* 1..12 (DH) */
  BYTE day;        /* 1..31 (DL) */
  BYTE dayOfWeek;  /* 0 = Sunday (AL) */
} DOSDATE;
void DosGetDate(DOSDATE* date);

/* The register block of DOS3Call. Functions: 0Eh (DL drive), 19h,
   2Ah, 36h (DL drive), 39h/3Ah/3Bh/41h (dsdx the path), 47h (DL drive,
   dssi the 64-byte buffer). Results in the registers as DOS gives them;
   on failure `carry` is 1 and ax holds the DOS error code. */
typedef struct tagDOSREGS {
  WORD ax, bx, cx, dx;
  WORD carry;          /* 1 after a failed function */
  const char* dsdx;    /* DS:DX: a path */
  char* dssi;          /* DS:SI: a buffer */
} DOSREGS;
void DOS3Call(DOSREGS* regs);

#ifdef __cplusplus
}
#endif

#endif /* WIN16_KERNEL_H */
