/*
 * look.h - the Windows 3.1 look of the standard controls.
 *
 * USER's control window procedures paint through these functions in their
 * WM_PAINT handlers: the control keeps its state, the look draws it. Every
 * function paints the whole rectangle rc (client coordinates of the DC),
 * with the system colours of the moment, in the system font, and leaves the
 * DC's selected objects, colours and modes as it found them.
 *
 * Text may carry '&' mnemonics (buttons and statics): the next character is
 * underlined and "&&" shows one '&'. Edit and list box texts are shown as
 * they are.
 */
#ifndef WIN16_GDI_LOOK_H
#define WIN16_GDI_LOOK_H

#include "win16/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Push button: raised bevel, text centred; the default button has a
   thicker black border; pushed shows it sunken with the text moved one
   pixel down-right; focused draws a dotted focus rectangle around the
   text; a disabled button has grey text. */
void LookPaintButton(HDC hdc, const RECT* rc, const char* text, BOOL isDefault,
                     BOOL pushed, BOOL focused, BOOL enabled);

/* Static: style's low bits choose SS_LEFT (word-wrapped), SS_CENTER,
   SS_RIGHT, SS_LEFTNOWORDWRAP, SS_SIMPLE, SS_BLACKFRAME/RECT,
   SS_GRAYFRAME/RECT, SS_WHITEFRAME/RECT, SS_ICON (text is then the icon
   name: "#32516" or a decimal IDI_ number); SS_NOPREFIX shows '&'. */
void LookPaintStatic(HDC hdc, const RECT* rc, const char* text, DWORD style,
                     BOOL enabled);

/* Single-line edit: white field (with `border`, a sunken border drawn
   inside rc, for an edit whose WS_BORDER USER does not frame), the text
   from character firstVisibleChar on, the selection [min(selStart,selEnd),
   max) highlighted and the caret at character caretPos when focused.
   Character positions count from the start of text. */
void LookPaintEdit(HDC hdc, const RECT* rc, const char* text,
                   int firstVisibleChar, int selStart, int selEnd,
                   int caretPos, BOOL focused, BOOL enabled, BOOL border);

/* List box contents (its black border is the window's WS_BORDER frame,
   drawn outside rc): lines[topIndex..count-1] from the top, one
   LookListBoxLineHeight() each; selected[i] non-zero highlights line i
   (selected may be NULL); '\t' in a line jumps to the next of the
   tabStopsPx (pixels from the text's left, ascending; tabCount 0 = every
   32 pixels); the caret line has a focus rectangle when focused. */
void LookPaintListBox(HDC hdc, const RECT* rc, int topIndex, int count,
                      const char* const* lines, const BYTE* selected,
                      const int* tabStopsPx, int tabCount, int caretIndex,
                      BOOL focused, BOOL enabled);

/* Height in pixels of one list box line. */
int LookListBoxLineHeight(void);

/* A vertical scroll bar in rc (window coordinates of its window): a black
   line on its left edge, an arrow box at each end with a black line
   towards the trough, and between them the trough with the thumb, a
   square box placed from pos within [min, max]. An empty range
   (min >= max) or a disabled window shows grey arrows and no thumb. The
   parts come back empty where the bar is too short for them. */
void LookVScrollParts(const RECT* rc, int min, int max, int pos, RECT* up, RECT* thumb,
                      RECT* down);
void LookPaintVScrollBar(HDC hdc, const RECT* rc, int min, int max, int pos, BOOL enabled);

/* One of the stock icons (32 x 32) with its top-left corner at x, y:
   IDI_APPLICATION 32512, IDI_HAND 32513, IDI_QUESTION 32514,
   IDI_EXCLAMATION 32515, IDI_ASTERISK 32516. Other numbers draw the
   application icon. */
void LookPaintIcon(HDC hdc, int x, int y, WORD idi);

#ifdef __cplusplus
}
#endif

#endif /* WIN16_GDI_LOOK_H */
