/*
 * progman_window.h - the window of the Program Manager stand-in: class
 * "PROGMAN", its placement from PROGMAN.INI, the DDE server side and the
 * painting of the groups (a window per group, its items as icons).
 */
#ifndef WIN16_SHELL_PROGMAN_WINDOW_H
#define WIN16_SHELL_PROGMAN_WINDOW_H

#include <string_view>

#include <win16/types.h>

namespace win16::shell {

class ProgmanServer;

constexpr const char* kProgmanClass = "PROGMAN";
constexpr const char* kProgmanTitle = "Program Manager";

// Window placement from a PROGMAN.INI [Settings] Window value: "left top
// right bottom show". False when the text is not four numbers with a
// non-empty rectangle (then the window takes the default place); the show
// command is SW_SHOWNORMAL when the fifth number is missing or not one of
// 1 (normal) or 3 (maximized).
struct WindowPlacement {
  int x, y, width, height, show;
};
bool ParseWindowPlacement(std::string_view text, WindowPlacement* placement);

LRESULT ProgmanWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The server of the running Program Manager window (nullptr when none).
// For the stand-in's own tests.
ProgmanServer* RunningProgmanServer();

}  // namespace win16::shell

#endif  // WIN16_SHELL_PROGMAN_WINDOW_H
