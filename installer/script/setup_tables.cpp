/*
 * setup_tables.cpp - the installer's tables and the six section loaders.
 *
 * SETUP.INF sections and their fields (each field in double quotes):
 *
 *   [setup]        key, value              PACKAGENAME and CAPTIONNAME (exact case)
 *   [disks]        letter, path, label     one row per disk, at most 2
 *   [apps]         disk letter, flags, directory letter, source sub-directory,
 *                  file name, item caption, display name, description,
 *                  size in kilobytes      one row per file, at most 73
 *   [directories]  letter, path, remark    '0' = destination, 'A'..'I' sub-paths
 *   [progman]      letter, name, group file  'A'..'J'
 *   [extensions]   extension, program file name  at most 4
 *
 * Missing fields read as empty texts; fields past those listed are ignored.
 * Rows and texts never go past their tables: what does not fit a table, or
 * a name or path that does not fit its field, marks the script bad; texts
 * that are only shown are cut to their field.
 */
#include "script/setup_tables.h"

#include <string.h>

#include "script/script_reader.h"

SetupState setupState;
AppEntry appTable[MAX_APPS];
DiskEntry diskTable[MAX_DISKS];
DirEntry dirTable[MAX_DIRS];
GroupEntry groupTable[MAX_GROUPS];
ExtensionEntry extensionTable[MAX_EXTENSIONS];

int CopyTextPart(char* dst, int dstSize, const char* src, int srcLen) {
  if (dstSize <= 0) return srcLen;
  int keep = srcLen < dstSize - 1 ? srcLen : dstSize - 1;
  if (keep > 0) memmove(dst, src, (size_t)keep);
  dst[keep < 0 ? 0 : keep] = '\0';
  return srcLen;
}

int CopyText(char* dst, int dstSize, const char* src) {
  return CopyTextPart(dst, dstSize, src, (int)strlen(src));
}

void ClearSetupTables(void) {
  memset(&setupState, 0, sizeof setupState);
  memset(appTable, 0, sizeof appTable);
  memset(diskTable, 0, sizeof diskTable);
  memset(dirTable, 0, sizeof dirTable);
  memset(groupTable, 0, sizeof groupTable);
  memset(extensionTable, 0, sizeof extensionTable);
}

int PathHasDotStep(const char* path) {
  const char* start = path;
  for (const char* p = path;; p++) {
    if (*p == '\\' || *p == '/' || *p == ':' || *p == '\0') {
      const char* q = start;
      while (q < p && *q == '.') q++;
      if (p > start && q == p) return 1;
      if (*p == '\0') return 0;
      start = p + 1;
    }
  }
}

/* A [directories] path. Row 0, the destination, may name its drive; a
   sub-path is appended to it with nothing between, so it must begin with a
   backslash (else "\APP" + "X" would make "\APPX" beside the destination)
   and may name no drive. No row may step up or stand still with a dot. */
static int IsDirectoryRowPath(int row, const char* path) {
  if (PathHasDotStep(path)) return 0;
  if (row == 0 || path[0] == '\0') return 1;
  return path[0] == '\\' && strchr(path, ':') == NULL;
}

static char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

static void MarkBad(void) { setupState.badScript = 1; }

/* A field shown to the user: cut to its size. */
static void ShownField(char* out, int outSize, WORD* pos) { NextField(out, outSize, pos); }

/* A field that names a file or a path: one that does not fit is refused. */
static void NamedField(char* out, int outSize, WORD* pos) {
  if (NextField(out, outSize, pos) >= outSize) MarkBad();
}

/* Reserves sectionBlock, loads the section and points the line cursor at
   it. 0 when the block cannot be reserved (the table stays empty). */
static int BeginSection(LPCSTR name) {
  sectionBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SECTION_BLOCK_SIZE);
  if (!sectionBlock) return 0;
  LoadSection(name);
  lineCursor = (char*)GlobalLock(sectionBlock);
  if (!lineCursor) {
    GlobalFree(sectionBlock);
    sectionBlock = 0;
    return 0;
  }
  return 1;
}

static void EndSection(void) {
  GlobalUnlock(sectionBlock);
  GlobalFree(sectionBlock);
  sectionBlock = 0;
  lineCursor = 0;
}

void ParseFlags(const char* flags, AppEntry* entry, short* dCount) {
  entry->selected = 0;
  entry->runAtEnd = 0;
  entry->compressed = 0;
  entry->hidden = 1;
  entry->addIcon = 0;
  entry->linkedCount = 0;
  entry->copyMode = 'V';
  entry->groupLetter = '\0';
  for (int i = 0; flags[i]; i++) {
    char c = UpperAscii(flags[i]);
    if (c >= '0' && c <= '9') {
      // Two digits, the second consumed whatever it is; a digit that ends
      // the text stands alone.
      if (flags[i + 1]) {
        entry->linkedCount = (WORD)(10 * (c - '0') + (flags[i + 1] - '0'));
        i++;
      } else {
        entry->linkedCount = (WORD)(c - '0');
      }
      continue;
    }
    switch (c) {
      case 'C': entry->compressed = 1; break;
      case 'D':
        (*dCount)++;
        entry->hidden = 0;
        break;
      case 'I':
        // The group letter is taken as written. An I that ends the text
        // names no group and gives no item.
        if (flags[i + 1]) {
          entry->addIcon = 1;
          entry->groupLetter = flags[i + 1];
          i++;
        }
        break;
      case 'R': entry->selected = 1; break;
      case 'S': entry->runAtEnd = 1; break;
      case 'V': case 'W': case 'X': case 'Y': case 'Z': entry->copyMode = c; break;
      default: break;
    }
  }
}

/* Field 9 of [apps]: decimal kilobytes after blanks and tabs, an optional
   sign, up to the first non-digit. Read as a 32-bit count; a byte count
   that does not fit 32 bits marks the script bad. */
static LONG ParseSizeBytes(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') p++;
  int negative = 0;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  long long kb = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    kb = kb * 10 + (*p - '0');
    if (kb > 0x7FFFFFFFLL) break;
  }
  long long bytes = (negative ? -kb : kb) * 1024;
  if (bytes > 0x7FFFFFFFLL || bytes < -0x7FFFFFFFLL - 1) {
    MarkBad();
    return 0;
  }
  return (LONG)bytes;
}

void LoadSetupSection(void) {
  if (!BeginSection("setup")) return;
  char key[80], value[80];
  while (NextLine()) {
    WORD pos = 0;
    ShownField(key, sizeof key, &pos);
    ShownField(value, sizeof value, &pos);
    if (strcmp(key, "PACKAGENAME") == 0) CopyText(setupState.packageName, sizeof setupState.packageName, value);
    else if (strcmp(key, "CAPTIONNAME") == 0) CopyText(setupState.captionName, sizeof setupState.captionName, value);
  }
  EndSection();
}

void LoadDisks(void) {
  setupState.diskCount = 0;
  if (!BeginSection("disks")) return;
  char scratch[80];
  while (NextLine()) {
    if (setupState.diskCount >= MAX_DISKS) {
      MarkBad();
      break;
    }
    DiskEntry* disk = &diskTable[setupState.diskCount];
    memset(disk, 0, sizeof *disk);
    WORD pos = 0;
    ShownField(scratch, sizeof scratch, &pos);
    disk->letter = scratch[0];
    NamedField(disk->path, sizeof disk->path, &pos);
    ShownField(disk->label, sizeof disk->label, &pos);
    setupState.diskCount++;
  }
  EndSection();
}

void LoadApps(void) {
  setupState.appCount = 0;
  if (!BeginSection("apps")) return;
  char scratch[80];
  short dCount = -1;
  while (NextLine()) {
    if (setupState.appCount >= MAX_APPS) {
      MarkBad();
      break;
    }
    AppEntry* app = &appTable[setupState.appCount];
    memset(app, 0, sizeof *app);
    WORD pos = 0;
    ShownField(scratch, sizeof scratch, &pos);
    app->diskLetter = scratch[0];
    ShownField(scratch, sizeof scratch, &pos);
    ParseFlags(scratch, app, &dCount);
    app->listNumber = dCount;
    ShownField(scratch, sizeof scratch, &pos);
    app->dirLetter = scratch[0];
    NamedField(app->sourceDir, sizeof app->sourceDir, &pos);
    NamedField(app->fileName, sizeof app->fileName, &pos);
    ShownField(app->itemCaption, sizeof app->itemCaption, &pos);
    ShownField(app->displayName, sizeof app->displayName, &pos);
    if (!app->displayName[0] && setupState.appCount > 0)
      CopyText(app->displayName, sizeof app->displayName, appTable[setupState.appCount - 1].displayName);
    ShownField(app->description, sizeof app->description, &pos);
    ShownField(scratch, sizeof scratch, &pos);
    app->sizeBytes = ParseSizeBytes(scratch);
    setupState.appCount++;
    // The reader closes SETUP.INF after every section; an open handle here
    // means something overwrote it.
    if (scriptFile) MessageBox(GetFocus(), "hInfFile OverWrite", "Debug", MB_OK);
  }
  EndSection();
}

void LoadDirectories(void) {
  setupState.dirCount = 0;
  if (!BeginSection("directories")) return;
  char scratch[80];
  while (NextLine()) {
    WORD pos = 0;
    ShownField(scratch, sizeof scratch, &pos);
    int row = scratch[0] == '0' ? 0 : UpperAscii(scratch[0]) - 64;
    if (row < 0 || row >= MAX_DIRS || setupState.dirCount >= MAX_DIRS) {
      MarkBad();
      break;
    }
    setupState.dirCount++;
    DirEntry* dir = &dirTable[row];
    NamedField(dir->path, sizeof dir->path, &pos);
    ShownField(dir->remark, sizeof dir->remark, &pos);
    if (!IsDirectoryRowPath(row, dir->path)) {
      MarkBad();
      break;
    }
  }
  EndSection();
}

void LoadGroups(void) {
  setupState.groupCount = 0;
  if (!BeginSection("progman")) return;
  char scratch[80];
  while (NextLine()) {
    WORD pos = 0;
    ShownField(scratch, sizeof scratch, &pos);
    int row = UpperAscii(scratch[0]) - 'A';
    if (row < 0 || row >= MAX_GROUPS || setupState.groupCount >= MAX_GROUPS) {
      MarkBad();
      break;
    }
    setupState.groupCount++;
    GroupEntry* group = &groupTable[row];
    ShownField(group->name, sizeof group->name, &pos);
    NamedField(group->groupFile, sizeof group->groupFile, &pos);
  }
  EndSection();
}

void LoadExtensions(void) {
  setupState.extensionCount = 0;
  if (!BeginSection("extensions")) return;
  while (NextLine()) {
    if (setupState.extensionCount >= MAX_EXTENSIONS) {
      MarkBad();
      break;
    }
    ExtensionEntry* ext = &extensionTable[setupState.extensionCount];
    WORD pos = 0;
    NamedField(ext->extension, sizeof ext->extension, &pos);
    NamedField(ext->programName, sizeof ext->programName, &pos);
    setupState.extensionCount++;
  }
  EndSection();
}
