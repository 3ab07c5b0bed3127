/*
 * setup_tables.h - the installer's tables, filled once from SETUP.INF.
 *
 * Everything here is global, fixed-size and lives for the whole run; it all
 * starts zero-filled. A text field of n bytes holds at most n - 1 characters
 * and a NUL. Rows stand in the order of the lines of their section, except
 * the [directories] and [progman] rows, which are placed by their letter.
 *
 * The six loaders run while the start-up dialog is up: LoadSetupSection
 * first, then LoadDisks, LoadApps, LoadDirectories, LoadGroups and
 * LoadExtensions, in that order. A script that does not fit these tables
 * (too many rows, a letter outside its table, a file name or path longer
 * than its field, a size that overflows the byte count, a [directories]
 * path with a "." or ".." step, a sub-path that does not begin with a
 * backslash or names a drive) sets
 * setupState.badScript; the start-up dialog then shows "BAD INF FILE!" and
 * the installation stops. Texts that are only shown are cut to their field
 * instead.
 */
#ifndef STAGER_SCRIPT_SETUP_TABLES_H
#define STAGER_SCRIPT_SETUP_TABLES_H

#include <windows.h>

#define MAX_APPS 73       /* rows of appTable */
#define MAX_DISKS 2       /* rows of diskTable */
#define MAX_DIRS 10       /* rows of dirTable: '0', 'A' ... 'I' */
#define MAX_GROUPS 10     /* rows of groupTable: 'A' ... 'J' */
#define MAX_EXTENSIONS 4  /* rows of extensionTable */

typedef struct tagSetupState {
  char packageName[80];     /* [setup] PACKAGENAME; shown in messages */
  char captionName[80];     /* [setup] CAPTIONNAME; caption of every dialog */
  char sourcePath[80];      /* command-line argument 2: where the bootstrap ran */
  char runDir[250];         /* directory of the program to start at the end */
  char runProgram[20];      /* that program's file name; empty = none */
  WORD progmanUnavailable;  /* 1 = Program Manager could not be started */
  WORD copyError;           /* after a failed copy: 0 source side, 1 destination side */
  WORD realMode;            /* 1 = Windows runs in real mode */
  HINSTANCE instance;       /* the installer's instance */
  HWND mainWindow;          /* the invisible owner of every dialog */
  WORD appCount;            /* rows used in appTable */
  WORD diskCount;           /* rows used in diskTable */
  WORD dirCount;            /* [directories] lines read */
  WORD groupCount;          /* [progman] lines read */
  WORD extensionCount;      /* rows used in extensionTable */
  WORD badScript;           /* 1 = SETUP.INF does not fit the tables: "BAD INF FILE!" */
} SetupState;

typedef struct tagAppEntry {
  WORD selected;            /* flag R; 1 = the entry is installed */
  WORD runAtEnd;            /* flag S; the program started when setup ends */
  WORD compressed;          /* flag C; stored LZW-compressed under its '$' name */
  WORD hidden;              /* 1 by default; flag D clears it (a listed entry) */
  WORD addIcon;             /* flag I; gets a Program Manager item */
  WORD linkedCount;         /* two digits: entries after this one that go with it */
  short listNumber;         /* number of the listed entry at or before this one; -1 none */
  char copyMode;            /* 'V' (default), 'W', 'X', 'Y' or 'Z' */
  char groupLetter;         /* [progman] letter after flag I, as written; NUL = none */
  char diskLetter;          /* first character of field 1 */
  char dirLetter;           /* first character of field 3: '0' or a [directories] letter */
  LONG sizeBytes;           /* field 9 kilobytes x 1024 */
  char sourceDir[32];       /* sub-directory on the distribution disk */
  char fileName[32];        /* name on the hard disk */
  char itemCaption[32];     /* caption of the Program Manager item */
  char displayName[32];     /* name in the lists; empty takes the row above's */
  char description[80];     /* text of the information box for a listed entry */
} AppEntry;

typedef struct tagDiskEntry {
  char letter;              /* first character of field 1 */
  char path[64];            /* where the disk's files are; the copy dialog may change it */
  char label[64];           /* the disk's name, shown when it is asked for */
} DiskEntry;

typedef struct tagDirEntry {
  char path[64];            /* row 0: destination; rows 1..9: sub-path with leading '\' */
  char remark[64];          /* kept, never read */
} DirEntry;

typedef struct tagGroupEntry {
  char name[64];            /* the group's name in Program Manager */
  char groupFile[64];       /* the group file's name, in the Windows directory */
} GroupEntry;

typedef struct tagExtensionEntry {
  char extension[4];        /* at most three characters, no dot */
  char programName[13];     /* file name of the program that opens such files */
} ExtensionEntry;

extern SetupState setupState;
extern AppEntry appTable[MAX_APPS];
extern DiskEntry diskTable[MAX_DISKS];
extern DirEntry dirTable[MAX_DIRS];
extern GroupEntry groupTable[MAX_GROUPS];
extern ExtensionEntry extensionTable[MAX_EXTENSIONS];

/* The section loaders: no arguments, no result. Each sets its count to 0
   and fills its table from its section of SETUP.INF (found by the bare name
   through OpenFile's search, the current directory first). A missing
   section leaves its table empty. */
void LoadSetupSection(void);  /* [setup] */
void LoadDisks(void);         /* [disks] */
void LoadApps(void);          /* [apps] */
void LoadDirectories(void);   /* [directories] */
void LoadGroups(void);        /* [progman] */
void LoadExtensions(void);    /* [extensions] */

/* Fills the flag fields of `entry` from the flag text; `dCount` is the
   running count of listed entries of the section (-1 before the first). */
void ParseFlags(const char* flags, AppEntry* entry, short* dCount);

/* Empties every table and SetupState (zero-filled, as at start). */
void ClearSetupTables(void);

/* Copies src into dst (dstSize bytes), cut at dstSize - 1 characters and
   always NUL-terminated. Returns the length of src, so that a result of
   dstSize or more tells the caller the text was cut. Every copy into a
   fixed buffer of the installer goes through here. */
int CopyText(char* dst, int dstSize, const char* src);

/* The same for the first `srcLen` characters of src. */
int CopyTextPart(char* dst, int dstSize, const char* src, int srcLen);

/* 1 when some step of the path (between '\\', '/' and ':') is made of dots
   alone (".", "..", "..."): a path with one could climb out of the
   directory it is meant to stay under, so the installer takes none. */
int PathHasDotStep(const char* path);

#endif /* STAGER_SCRIPT_SETUP_TABLES_H */
