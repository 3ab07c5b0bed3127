/*
 * win16/resource.h - dialog templates and icons as module resources.
 *
 * A module declares its resources as static const data, the way a resource
 * script would, and registers them once (by instance handle, or by module
 * name before the task exists). DialogBox, CreateDialog and LoadIcon find
 * them by name, without regard to case.
 *
 *     static const DIALOGITEMRES kInstallDirItems[] = {
 *       {"static", 0, "Setup will install files for", 0, 5, 130, 8, SS_CENTER},
 *       {"edit", 111, "", 8, 108, 115, 12,
 *        WS_BORDER | WS_TABSTOP | ES_UPPERCASE | ES_AUTOHSCROLL},
 *       {"button", IDOK, "&Ok", 20, 130, 41, 14, BS_PUSHBUTTON | WS_TABSTOP},
 *     };
 *     static const DIALOGRES kInstallDir = {
 *       "INSTALLDIR", "Setup", WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME,
 *       154, 65, 130, 158, kInstallDirItems, 3};
 *     RegisterModuleDialog("STAGER", &kInstallDir);
 *
 * Positions and sizes are dialog units: x * cxBase / 4 and y * cyBase / 8
 * pixels, from the system font's base units (GetDialogBaseUnits). The
 * dialog's cx, cy give its client area; x, y place the window relative to
 * the owner's client area (the screen with DS_ABSALIGN or no owner).
 * Controls get WS_CHILD | WS_VISIBLE added. The data must outlive the
 * registration (static storage).
 */
#ifndef WIN16_RESOURCE_H
#define WIN16_RESOURCE_H

#include "win16/types.h"

WIN16_API_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tagDIALOGITEMRES {
  const char* className;   /* "static", "button", "edit", "listbox" or a program's class */
  WORD id;                 /* control id (0 for labels) */
  const char* text;        /* initial text; SS_ICON: the icon name or "#n" */
  short x, y, cx, cy;      /* dialog units, relative to the dialog's client area */
  DWORD style;             /* control style; WS_CHILD | WS_VISIBLE are added */
} DIALOGITEMRES;

typedef struct tagDIALOGRES {
  const char* name;        /* resource name ("INSTALLDIR") */
  const char* caption;
  DWORD style;             /* WS_POPUP | WS_CAPTION | DS_MODALFRAME ... */
  short x, y, cx, cy;      /* dialog units */
  const DIALOGITEMRES* items;  /* in template order: creation and tab order */
  int itemCount;
} DIALOGRES;

typedef struct tagICONRES {
  const char* name;        /* resource name ("VORLANE") */
  int width, height;       /* pixels, 32 x 32 for a standard icon */
  const BYTE* rgba;        /* width * height pixels, 4 bytes each: R, G, B, A */
} ICONRES;

/* Registers a dialog template for a module instance; a second template of
   the same name replaces the first. 1/0. */
BOOL RegisterDialogTemplate(HINSTANCE module, const DIALOGRES* dialog);
/* Registers it for every task whose module name (the file name of
   GetModuleFileName without extension, or TaskCreate's module name) is
   moduleName; lives for the whole process. 1/0. */
BOOL RegisterModuleDialog(const char* moduleName, const DIALOGRES* dialog);
BOOL RegisterIconResource(HINSTANCE module, const ICONRES* icon);
BOOL RegisterModuleIcon(const char* moduleName, const ICONRES* icon);

/* Lookup by name (or MAKEINTRESOURCE id as "#n"); NULL when the module has
   none of that name. */
const DIALOGRES* FindDialogTemplate(HINSTANCE module, LPCSTR name);
const ICONRES* FindIconResource(HINSTANCE module, LPCSTR name);

#ifdef __cplusplus
}
#endif

WIN16_API_END

#endif /* WIN16_RESOURCE_H */
