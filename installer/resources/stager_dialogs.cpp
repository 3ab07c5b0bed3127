/*
 * stager_dialogs.cpp - the dialog templates of the installer, in dialog
 * units, controls in template order (creation and tab order).
 */
#include "progman/icon_add.h"
#include "resources/stager_resources.h"

// Declares the installer's five dialog templates as constant tables and registers them, together
// with the ICONADD template and an icon, under the installer's module name. Each item row gives
// the control class, id, text, position, size and style. Each dialog gives its template name,
// caption, style, position, size, items and item count. The macros below keep the same styles and
// counts alike across all templates.
#define DIALOG_STYLE (WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME)
// Counts the elements of a real array, cast to int to match the count field. It gives a wrong
// count if it is handed a pointer.
#define COUNT_OF(a) ((int)(sizeof(a) / sizeof((a)[0])))
// Typed paths are shown in upper case, and the edit scrolls sideways, so a path wider than the box
// can still be entered.
#define PATH_EDIT_STYLE (WS_BORDER | WS_TABSTOP | ES_UPPERCASE | ES_AUTOHSCROLL)
#define BUTTON_STYLE (BS_PUSHBUTTON | WS_TABSTOP)
// Notifies the dialog of selection changes, allows several items to be selected at once, and
// expands tabs in item texts.
#define LIST_STYLE \
  (WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_MULTIPLESEL | LBS_USETABSTOPS)

static const DIALOGITEMRES startupInfoItems[] = {
    {"static", 0, "Loading Setup...", 0, 22, 143, 8, SS_CENTER},
};
// The dialog is 143 units wide, the same as its one static, so SS_CENTER centres the text across
// the whole dialog.
const DIALOGRES startupInfoDialog = {"STARTUPINFO", "Setup", DIALOG_STYLE, 124, 102, 143, 56,
                                     startupInfoItems, COUNT_OF(startupInfoItems)};

/* The text speaks of a Continue button while the button reads "&Ok". */
static const DIALOGITEMRES installDirItems[] = {
    {"static", 0, "Setup will install files for", 0, 5, 130, 8, SS_CENTER},
    {"static", 101, "<appname>", 0, 13, 130, 8, SS_CENTER},
    {"static", 0, "into the following", 0, 21, 130, 8, SS_CENTER},
    {"static", 0, "directory, which it will create", 0, 29, 130, 8, SS_CENTER},
    {"static", 0, "on your hard disk.  If you want", 0, 37, 130, 8, SS_CENTER},
    {"static", 0, "to install the files into a", 0, 45, 130, 8, SS_CENTER},
    {"static", 0, "different directory and/or drive,", 0, 53, 130, 8, SS_CENTER},
    {"static", 0, "type the name of the directory in", 0, 61, 130, 8, SS_CENTER},
    {"static", 0, "the space below.", 0, 69, 130, 8, SS_CENTER},
    {"static", 0, "Click Continue to begin the", 0, 83, 130, 8, SS_CENTER},
    {"static", 0, "installation.", 0, 91, 130, 8, SS_CENTER},
    {"edit", 111, "", 8, 108, 115, 12, PATH_EDIT_STYLE},
    {"button", IDOK, "&Ok", 20, 130, 41, 14, BUTTON_STYLE},
    {"button", IDCANCEL, "&Cancel", 67, 130, 41, 14, BUTTON_STYLE},
};
// Every static is as wide as the dialog, so the centred lines stack into one paragraph, with edit
// 111 and the two buttons below.
const DIALOGRES installDirDialog = {"INSTALLDIR", "Setup", DIALOG_STYLE, 154, 65, 130, 158,
                                    installDirItems, COUNT_OF(installDirItems)};

/* The template texts of 109 and 110 differ from the formats that replace
   them at the first display ("Available: %ldK", "Remaining: %ldK"). */
static const DIALOGITEMRES selectFilesItems[] = {
    {"listbox", 102, "", 1, 18, 83, 81, LIST_STYLE},
    {"listbox", 103, "", 129, 18, 83, 81, LIST_STYLE},
    {"button", 104, "&Add >>", 91, 20, 34, 14, BUTTON_STYLE},
    {"button", 105, "Add A&ll", 91, 34, 34, 14, BUTTON_STYLE},
    {"button", 106, "&Remove", 91, 48, 34, 14, BUTTON_STYLE},
    {"static", 0, "Please Indicate the Items you wish to install", 2, 5, 205, 8, SS_CENTER},
    {"static", 0, "", 3, 106, 82, 47, SS_BLACKFRAME},
    {"static", 107, "", 4, 107, 79, 45, SS_LEFT},
    {"static", 108, "Disk Space Req'd: 0K", 131, 107, 86, 8, SS_LEFT},
    {"static", 109, "Disk Space Avail: 0K", 131, 116, 82, 8, SS_LEFT},
    {"static", 110, "Space Remaining: 0K", 131, 124, 82, 8, SS_LEFT},
    {"button", IDOK, "&Install", 88, 125, 34, 14, BUTTON_STYLE},
    {"button", IDCANCEL, "&Cancel", 88, 139, 34, 14, BUTTON_STYLE},
};
// Buttons 104 to 106 sit at x 91, between the left list box, which ends at 84, and the right one,
// which starts at 129. The black frame at 3,106 surrounds static 107.
const DIALOGRES selectFilesDialog = {"SELECTFILES", "Setup", DIALOG_STYLE, 66, 40, 216, 158,
                                     selectFilesItems, COUNT_OF(selectFilesItems)};

static const DIALOGITEMRES fileCopyItems[] = {
    {"static", 0, "Now copying files for:", 0, 5, 90, 8, SS_RIGHT},
    {"static", 0, "From:", 0, 13, 47, 8, SS_RIGHT},
    {"static", 0, "To:", 0, 21, 47, 8, SS_RIGHT},
    {"static", 0, "File:", 0, 29, 47, 8, SS_RIGHT},
    {"gasgauge", 113, "", 8, 42, 178, 12, WS_BORDER},
    {"static", 118, "", 95, 5, 96, 8, SS_LEFT},
    {"static", 112, "", 50, 13, 142, 8, SS_LEFT},
    {"static", 115, "", 50, 21, 141, 8, SS_LEFT},
    {"static", 116, "", 50, 29, 142, 8, SS_LEFT},
};
// Shares its size, its position and the ids 113 (gauge) and 118 (name static) with the ICONADD
// template, so both progress dialogs look the same.
const DIALOGRES fileCopyDialog = {"FILECOPY", "Setup", DIALOG_STYLE, 99, 77, 193, 79,
                                  fileCopyItems, COUNT_OF(fileCopyItems)};

static const DIALOGITEMRES insertDiskItems[] = {
    {"static", 0, "Setup needs the following disk:", 0, 9, 182, 8, SS_CENTER},
    {"static", 114, "", 0, 21, 182, 8, SS_CENTER},
    {"static", 0, "Please insert the disk in the drive named below,", 0, 32, 182, 8, SS_CENTER},
    {"static", 112, "or type the name of the drive where this disk is located.", 0, 40, 182, 8,
     SS_CENTER},
    {"edit", 111, "", 40, 54, 128, 12, PATH_EDIT_STYLE},
    {"button", IDOK, "&Ok", 36, 70, 45, 14, BUTTON_STYLE},
    {"button", IDCANCEL, "&Cancel", 100, 70, 45, 14, BUTTON_STYLE},
    {"static", 0, "Drive:", 15, 56, 21, 8, SS_LEFT},
};
// Its edit uses id 111, as in INSTALLDIR, and static 112 starts with the second line of the
// instructions as its template text.
const DIALOGRES insertDiskDialog = {"INSERTDISK", "Setup", DIALOG_STYLE, 99, 63, 182, 91,
                                    insertDiskItems, COUNT_OF(insertDiskItems)};

// Tries every template and the icon even after one registration fails, and returns FALSE if any of
// them failed.
BOOL RegisterStagerResources(void) {
  const DIALOGRES* dialogs[] = {&startupInfoDialog, &installDirDialog, &selectFilesDialog,
                                &fileCopyDialog,    &insertDiskDialog, &iconAddDialog};
  BOOL ok = TRUE;
  for (const DIALOGRES* dialog : dialogs)
    if (!RegisterModuleDialog(STAGER_MODULE_NAME, dialog)) ok = FALSE;
  if (!RegisterModuleIcon(STAGER_MODULE_NAME, &vorlaneIcon)) ok = FALSE;
  return ok;
}
