/*
 * setup_main.cpp - WinMain: the installer's entry and its fixed sequence of
 * phases.
 *
 *   1 launch token     6 main window, tables    11 SELECTFILES or space test
 *   2 sourcePath       7 STARTUPINFO            12 FILECOPY
 *   3 single instance  8 Program Manager        13 ICONADD (or the real-mode note)
 *   4 error mode, real 9 close "Thistledown"    14 the outcome message
 *     mode precautions 10 INSTALLDIR            15 close, pump to WM_QUIT
 *   5 window classes                            16 delete args 3/4, free tables
 *                                               17 start the installed program
 *
 * The result is set at step 6 and carries each phase's outcome; a phase that
 * needs 1 is skipped after a 0, but steps 8, 9, 12 and 14 to 17 always run.
 */
#include "ui/setup_main.h"

#include <string.h>

#include "install/dir_services.h"
#include "install/file_place.h"
#include "install/lzw_expand.h"
#include "progman/icon_add.h"
#include "progman/progman_dde.h"
#include "script/setup_tables.h"
#include "ui/dialogs.h"
#include "ui/gas_gauge.h"

static HGLOBAL codeTableHandle;    /* 36082 bytes: the expander's string lengths */
static HGLOBAL prefixTableHandle;  /* 36082 bytes: the expander's prefixes */
static HGLOBAL suffixTableHandle;  /* 18041 bytes: the expander's suffixes */
static int tablesLocked;           /* 1 while the three are locked */

static char argText[MAX_ARGS][ARG_SIZE];  /* the command line's words */
static int argCount;                      /* words kept, argument 0 counted */

LRESULT STAGERWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

/* Splits the command line into words at blanks after the module path;
   words past MAX_ARGS are dropped, and a word is cut at ARG_SIZE - 1. */
static void SplitArguments(HINSTANCE instance, LPCSTR cmdLine) {
  argCount = 0;
  GetModuleFileName(instance, argText[0], ARG_SIZE);
  argCount = 1;
  const char* p = cmdLine ? cmdLine : "";
  while (*p) {
    while (*p == ' ' || *p == '\t') p++;
    if (!*p) break;
    const char* start = p;
    while (*p && *p != ' ' && *p != '\t') p++;
    if (argCount < MAX_ARGS) CopyTextPart(argText[argCount++], ARG_SIZE, start, (int)(p - start));
  }
}

static int TokenAccepted(void) {
  if (argCount < 2) return 0;
  for (int i = 0; i < 5; i++)
    if (argText[1][i] != SETUP_LAUNCH_TOKEN[i]) return 0;
  return 1;
}

int AllocateTables(void) {
  codeTableHandle = GlobalAlloc(GMEM_MOVEABLE, CODE_TABLE_BYTES);
  prefixTableHandle = GlobalAlloc(GMEM_MOVEABLE, PREFIX_TABLE_BYTES);
  suffixTableHandle = GlobalAlloc(GMEM_MOVEABLE, SUFFIX_TABLE_BYTES);
  if (!codeTableHandle || !prefixTableHandle || !suffixTableHandle) {
    if (codeTableHandle) GlobalFree(codeTableHandle);
    if (prefixTableHandle) GlobalFree(prefixTableHandle);
    if (suffixTableHandle) GlobalFree(suffixTableHandle);
    codeTableHandle = prefixTableHandle = suffixTableHandle = 0;
    return 0;
  }
  if (GlobalCompact(0) < (DWORD)MIN_FREE_BLOCK) return 0;
  codeTable = (WORD*)GlobalLock(codeTableHandle);
  prefixTable = (WORD*)GlobalLock(prefixTableHandle);
  suffixTable = (BYTE*)GlobalLock(suffixTableHandle);
  tablesLocked = 1;
  if (!codeTable || !prefixTable || !suffixTable) return 0;
  return 1;
}

void FreeTables(void) {
  HGLOBAL* handles[3] = {&codeTableHandle, &prefixTableHandle, &suffixTableHandle};
  for (int i = 0; i < 3; i++) {
    if (!*handles[i]) continue;
    if (tablesLocked) GlobalUnlock(*handles[i]);
    GlobalFree(*handles[i]);
    *handles[i] = 0;
  }
  tablesLocked = 0;
  codeTable = NULL;
  prefixTable = NULL;
  suffixTable = NULL;
}

int BackupProgmanIni(void) {
  char windowsDir[254];
  char iniPath[PLACE_PATH_SIZE];
  char bakPath[PLACE_PATH_SIZE];
  UINT len = GetWindowsDirectory(windowsDir, sizeof windowsDir);
  if (len == 0 || len >= sizeof windowsDir) return 0;
  if (FormatText(iniPath, sizeof iniPath, "%s\\PROGMAN.INI", windowsDir) >= (int)sizeof iniPath)
    return 0;
  if (FormatText(bakPath, sizeof bakPath, "%s\\PROGMAN.BAK", windowsDir) >= (int)sizeof bakPath)
    return 0;
  return CopyPlainFile(iniPath, bakPath);
}

static ATOM RegisterMainClass(HINSTANCE instance) {
  WNDCLASS wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = STAGERWNDPROC;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = instance;
  wc.hIcon = LoadIcon(instance, MAIN_CLASS_NAME);
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
  wc.lpszMenuName = NULL;
  wc.lpszClassName = MAIN_CLASS_NAME;
  return RegisterClass(&wc);
}

static void ShowPreviousInstance(void) {
  HWND previous = FindWindow(MAIN_CLASS_NAME, NULL);
  if (!previous) return;
  HWND popup = GetLastActivePopup(previous);
  BringWindowToTop(popup);
  if (IsIconic(popup)) ShowWindow(popup, SW_RESTORE);
}

static int AnyOptionalEntry(void) {
  for (int i = 0; i < setupState.appCount && i < MAX_APPS; i++)
    if (!appTable[i].selected) return 1;
  return 0;
}

static int AnyIconWanted(void) {
  for (int i = 0; i < setupState.appCount && i < MAX_APPS; i++)
    if (appTable[i].selected && appTable[i].addIcon) return 1;
  return 0;
}

/* Closes the other application's windows; a window that will not close
   stops the rounds after CLOSE_ROUNDS_MAX. */
static void CloseThistledownWindows(void) {
  for (int round = 0; round < CLOSE_ROUNDS_MAX; round++) {
    HWND window = FindWindow("Thistledown", NULL);
    if (!window) return;
    SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    Yield();
  }
}

static void ReportOutcome(int result) {
  if (result == 0) {
    char text[256];
    FormatText(text, sizeof text,
               "Setup has not completely installed %s.  Please correct any problems and run Setup again.",
               setupState.packageName);
    MessageBox(GetFocus(), text, SETUP_CAPTION, MB_OK);
  } else if (setupState.runProgram[0] == '\0') {
    MessageBox(setupState.mainWindow, "Installation Complete!", SETUP_CAPTION, MB_OK);
  }
}

/* Step 17: the installed program, started from its own directory. */
static void StartInstalledProgram(void) {
  char* dir = setupState.runDir;
  if (dir[0] != '\0' && dir[1] == ':') {
    int drive = (dir[0] & ~0x20) - 'A';
    int rest = lstrlen(dir + 2);
    for (int i = 0; i <= rest; i++) dir[i] = dir[i + 2];
    if (drive >= 0 && drive <= 25) {
      int drives = DosSelectDrive(DosGetCurrentDrive());
      if (drives != 0 && drives - 1 >= drive) DosSelectDrive(drive);
    }
  }
  if (!DosChangeDirectory(dir)) return;
  if (WinExec(setupState.runProgram, SW_SHOW) < 32)
    MessageBox(GetFocus(), setupState.runProgram, "ERROR: Cannot WinExec", MB_OK);
}

int WinMain(HINSTANCE instance, HINSTANCE prevInstance, LPSTR cmdLine, int cmdShow) {
  (void)cmdShow;
  SplitArguments(instance, cmdLine);

  /* 1, 2, 3: token, source directory, single instance. */
  if (!TokenAccepted()) {
    MessageBox(GetFocus(), "Please run SETUP.EXE.", "Vorlane", MB_ICONHAND);
    return 0;
  }
  CopyText(setupState.sourcePath, sizeof setupState.sourcePath, argCount > 2 ? argText[2] : "");
  if (prevInstance) {
    ShowPreviousInstance();
    return 0;
  }

  /* 4: drives that are not ready fail quietly; real-mode precautions. */
  SetErrorMode(SEM_FAILCRITICALERRORS);
  setupState.realMode = (GetWinFlags() & WF_PMODE) ? 0 : 1;
  HGLOBAL codeSegment = 0;
  if (setupState.realMode) {
    BackupProgmanIni();
    codeSegment = GetCodeHandle((FARPROC)STAGERWNDPROC);
    if (codeSegment) GlobalFix(codeSegment);
  }

  /* 5: the three classes. */
  setupState.instance = instance;
  if (!RegisterMainClass(instance) || !RegisterGasGauge(instance) || !RegisterDdeClient(instance)) {
    if (codeSegment) GlobalUnfix(codeSegment);
    return 0;
  }

  /* 6: the invisible owner of every dialog, and the expander's tables. */
  setupState.mainWindow = CreateWindow(MAIN_CLASS_NAME, SETUP_CAPTION, WS_OVERLAPPEDWINDOW, 0, 0, 0,
                                       0, 0, 0, instance, NULL);
  int result = (setupState.mainWindow && AllocateTables()) ? 1 : 0;
  if (!result)
    MessageBox(0,
               "There is not enough memory to run Setup. Please quit one or more applications and run Setup again.",
               SETUP_CAPTION, MB_ICONHAND);

  /* 7 to 13: the phases. */
  if (result) result = RunDialog("STARTUPINFO", STARTUPDLGPROC);
  if (!FindWindow("progman", NULL) && WinExec("progman.exe", SW_SHOWNORMAL) < 32)
    setupState.progmanUnavailable = 1;
  if (strcmp(setupState.packageName, "Lanternhall") == 0) CloseThistledownWindows();
  if (result) result = RunDialog("INSTALLDIR", INSTALLDIRDLGPROC);
  if (result) result = AnyOptionalEntry() ? RunDialog("SELECTFILES", SELECTDLGPROC) : CheckDiskSpace();
  SetCursor(LoadCursor(0, IDC_WAIT));
  if (result) result = RunDialog("FILECOPY", FILECOPYDLGPROC);
  if (!setupState.progmanUnavailable && result) {
    if (setupState.realMode)
      MessageBox(GetFocus(), "Unable to add Program Manager icons in real mode", "SETUP", MB_OK);
    else if (AnyIconWanted())
      result = RunDialog("ICONADD", ICONCOPYDLGPROC);
  }

  /* 14: the outcome. */
  SetCursor(LoadCursor(0, IDC_ARROW));
  ReportOutcome(result);

  /* 15: close the main window; without one no quit message will come. */
  if (IsWindow(setupState.mainWindow)) {
    PostMessage(setupState.mainWindow, WM_CLOSE, 0, 0);
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }

  /* 16: files named by the bootstrap, the pinned segment, the tables. */
  if (argCount > 3) {
    DeleteFoundFile(argText[3]);
    if (argCount > 4) DeleteFoundFile(argText[4]);
  }
  if (codeSegment) GlobalUnfix(codeSegment);
  FreeTables();

  /* 17: the installed program. */
  if (setupState.runProgram[0] != '\0' && result) StartInstalledProgram();
  return result;
}
