/*
 * win16/machine.h - the machine under the desktop, for host programs (the
 * launcher, tests, tools): its description file, its drives and disks, its
 * overrides. Nothing here is called by STAGER or KESDBMS.
 *
 * A machine is a host folder holding MACHINE.INI and the folders of its
 * drives. MachineCreate (desktop.h) lays one out:
 *
 *     MACHINE.INI
 *     C/WINDOWS/WIN.INI            drive C: is the folder "C"
 *     C/WINDOWS/SYSTEM/
 *     C/WINDOWS/TEMP/
 *
 * MACHINE.INI (INI text; every key optional, defaults shown):
 *
 *     [machine]
 *     Mode=protected              ; or "real"
 *     Screen=640x480
 *     WindowsDir=C:\WINDOWS
 *     SystemDir=C:\WINDOWS\SYSTEM
 *     TempDir=C:\WINDOWS\TEMP
 *     Path=C:\WINDOWS             ; the DOS PATH, directories split by ';'
 *     CurrentDrive=C
 *     MemoryBudget=16777216       ; bytes of global memory (real mode: 524288)
 *     Clock=virtual               ; or "real"
 *     Date=                       ; YYYY-MM-DD for the DOS date; empty: the host's
 *
 *     [drive C]                   ; one section per drive letter
 *     Path=C                      ; host folder, relative to the machine folder
 *                                 ; (or absolute); empty: the drive is not mapped
 *     Removable=0                 ; 1: a disk drive whose disk can be swapped
 *     Disk=1                      ; removable only: 0 = no disk in the drive
 *     ReadOnly=0                  ; 1: changes fail; removable drives default to 1
 *     FreeSpace=                  ; bytes DOS reports free (override)
 *     Quota=                      ; bytes the drive holds in all ("disk full")
 *
 * A fresh machine maps drive C: and nothing else: no DOS name reaches a
 * host file outside the machine's folder unless a folder is mapped on
 * purpose ([drive D] Path=/home/me/data, ReadOnly=1; `machine_tool map`;
 * the launcher's --map). Every name stays beneath its drive's folder: a
 * ".." never climbs above the drive's root, and a symbolic link that leads
 * out of the folder is a missing file.
 *
 * A removable drive is write-protected, as a distribution disk with its
 * tab set: creating, writing, deleting, renaming and making or removing a
 * directory fail with DOS error 19 (DOSERR_WRITE_PROTECT). A fixed drive
 * mapped read-only refuses the same with DOS error 5 (access denied).
 *
 * The functions below act on the open desktop's machine and last until
 * DesktopClose; MachineSetOption edits MACHINE.INI for the next open.
 */
#ifndef WIN16_MACHINE_H
#define WIN16_MACHINE_H

#include "win16/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes key=value into MACHINE.INI of the machine in machineDir (the
   same INI rules as WritePrivateProfileString). 1/0. */
BOOL MachineSetOption(const char* machineDir, const char* section,
                      const char* key, const char* value);

/* ---- Drives -------------------------------------------------------------- */

/* Maps a drive letter (either case) to a host folder (created if missing);
   removable drives have their disk in, write-protected. Replaces an
   earlier mapping and resets the drive's current directory to its root. */
BOOL MachineMapDrive(char letter, const char* hostDir, BOOL removable);
BOOL MachineUnmapDrive(char letter);

/* Puts another disk into a removable drive: hostDir is the new disk's
   folder, NULL takes the disk out (the drive is then "not ready"). Records
   a "disk" transcript entry. FALSE for a drive that is not removable. */
BOOL MachineInsertDisk(char letter, const char* hostDir);

/* Host folder of a drive ("" when not mapped or no disk is in). */
const char* MachineDriveHostDir(char letter);
BOOL MachineDriveIsRemovable(char letter);

/* Write protection of a mapped drive, kept across disk changes: TRUE makes
   every change fail (DOSERR_WRITE_PROTECT on a removable drive,
   DOSERR_ACCESS_DENIED on a fixed one); FALSE lifts it, as moving a
   disk's tab. FALSE for a drive that is not mapped. */
BOOL MachineSetDriveReadOnly(char letter, BOOL readOnly);
BOOL MachineDriveIsReadOnly(char letter);

/* Free space that DOS reports for the drive; bytes < 0 removes the
   override. */
BOOL MachineSetFreeSpace(char letter, long long bytes);
/* Total bytes the drive may hold (its files' sizes summed when the quota is
   set, then counted as files grow and shrink): a write past it fails with
   "disk full". bytes < 0 removes the quota. */
BOOL MachineSetQuota(char letter, long long bytes);

/* ---- Paths --------------------------------------------------------------- */

/* DOS path -> host path. Relative names start at the drive's current
   directory; each existing component is found without regard to case; a
   missing last component keeps its spelling. FALSE for an invalid drive, a
   drive without a disk, a missing intermediate directory, or a host path
   that does not fit. */
BOOL MachineResolvePath(const char* dosPath, char* hostPath, int size);
/* Host path -> DOS path on the drive whose folder holds it (the most
   specific mapping). FALSE when no drive holds it. */
BOOL MachineHostToDos(const char* hostPath, char* dosPath, int size);

/* ---- Description ---------------------------------------------------------- */

void MachineGetScreenSize(int* width, int* height);
BOOL MachineIsRealMode(void);
void MachineSetRealMode(BOOL realMode);
/* Global-memory budget in bytes (the same as TestSetMemoryBudget). */
void MachineSetMemoryBudget(DWORD bytes);

#ifdef __cplusplus
}
#endif

#endif /* WIN16_MACHINE_H */
