/* dialog_internal.h - making dialogs from a template held in memory. */
#ifndef WIN16_USER_DIALOG_INTERNAL_H
#define WIN16_USER_DIALOG_INTERNAL_H

#include <string>
#include <vector>

#include "user/user_internal.h"
#include "win16/resource.h"

namespace user {

struct DlgItemSpec {
  std::string cls;
  std::string text;
  WORD id;
  int x, y, cx, cy;           /* dialog units */
  DWORD style;
};

struct DlgSpec {
  std::string name;           /* template name; "" for a message box */
  std::string caption;
  DWORD style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  /* dialog units */
  std::vector<DlgItemSpec> items;
};

DlgSpec SpecFromResource(const DIALOGRES* res);
/* Makes the dialog and its controls and sends WM_INITDIALOG; not shown. */
HWND DialogCreate(HINSTANCE instance, const DlgSpec& layout, HWND owner, DLGPROC proc,
                  LPARAM param, bool modal);
/* Replaces the dialog procedure of a dialog. */
void SubclassDialogProc(HWND hdlg, DLGPROC proc);
/* The system-modal window, 0 when none. */
HWND SystemModalWindow();

}  // namespace user

#endif
