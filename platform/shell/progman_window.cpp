// The window of the Program Manager stand-in and its DDE server side.
//
// One Program Manager runs per desktop. Its task has no message loop of its
// own: everything happens in ProgmanWndProc, dispatched by the desktop while
// other tasks wait. The exchange it serves, for each client window:
//
//   client --SendMessage WM_DDE_INITIATE(app, topic)--> PROGMAN
//   PROGMAN --SendMessage WM_DDE_ACK(own "PROGMAN" atoms)--> client
//   client --PostMessage WM_DDE_EXECUTE(block)--> PROGMAN
//   PROGMAN --PostMessage WM_DDE_ACK(0x8000 or 0, block)--> client
//   ...
//   client --PostMessage WM_DDE_TERMINATE--> PROGMAN (answered in kind), or
//   [exitprogman(n)]: ack, then WM_DDE_TERMINATE to every client, then the
//   window goes and the task ends.

#include "shell/progman_window.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>
#include <win16/desktop.h>
#include <win16/shell.h>

#include "shell/progman_group_file.h"
#include "shell/progman_server.h"

namespace win16::shell {
namespace {

constexpr WORD kAckPositive = 0x8000;
constexpr int kMargin = 8;  // pixels around the group list

struct ProgmanState {
  ProgmanServer server;
  std::vector<HWND> clients;  // windows with an open conversation
  std::vector<std::pair<RECT, std::string>> item_cells;  // where each painted item is, and its command line
  int line_height = 16;
};

ProgmanState* g_state = nullptr;  // the running Program Manager's state
// PROGMAN.INI as the start under way (ProgmanWinMain) read it, for the
// window it makes; null at any other time.
const std::string* g_start_ini = nullptr;

bool IsClient(HWND client) {
  return std::find(g_state->clients.begin(), g_state->clients.end(), client) !=
         g_state->clients.end();
}

bool AtomIsProgman(ATOM atom) {
  if (atom == 0) return true;  // 0 stands for any application or topic
  char name[32];
  UINT n = GlobalGetAtomName(atom, name, sizeof(name));
  return n != 0 && EqualsNoCase(std::string_view(name, n), "PROGMAN");
}

void SavePlacement(HWND hwnd) {
  RECT rc;
  GetWindowRect(hwnd, &rc);
  char value[64];
  wsprintf(value, "%d %d %d %d %d", rc.left, rc.top, rc.right, rc.bottom,
           IsZoomed(hwnd) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  WritePrivateProfileString("Settings", "Window", value, kProgmanIni);
}

// Ends every open conversation: WM_DDE_TERMINATE to each client.
void TerminateAll(HWND hwnd) {
  std::vector<HWND> clients;
  clients.swap(g_state->clients);
  for (HWND client : clients) PostMessage(client, WM_DDE_TERMINATE, hwnd, 0);
}

// `ini_text`: PROGMAN.INI as the start just read it, or null.
LRESULT Progman_OnCreate(HWND, const std::string* ini_text) {
  delete g_state;
  g_state = new ProgmanState;
  g_state->server.Load(ini_text);
  return 0;
}

void Progman_OnDestroy(HWND hwnd) {
  if (g_state == nullptr) return;
  TerminateAll(hwnd);
  delete g_state;
  g_state = nullptr;
}

// Closes the window and ends Program Manager's task: it has no loop of its
// own that a WM_QUIT could end. Called from its own procedure, once the
// window is gone.
void EndProgman(HWND hwnd) {
  HTASK task = GetWindowTask(hwnd);
  DestroyWindow(hwnd);
  if (task != 0 && task == GetCurrentTask()) TaskDestroy(task);
}

void Progman_OnDdeInitiate(HWND hwnd, HWND client, ATOM app, ATOM topic) {
  if (client == hwnd || !IsWindow(client)) return;
  if (!AtomIsProgman(app) || !AtomIsProgman(topic)) return;
  // The answer carries atoms of our own; the client deletes them.
  ATOM our_app = GlobalAddAtom("PROGMAN");
  ATOM our_topic = GlobalAddAtom("PROGMAN");
  if (!IsClient(client)) g_state->clients.push_back(client);
  SendMessage(client, WM_DDE_ACK, hwnd, MAKELPARAM(our_app, our_topic));
}

// Copies the text of an execute block, up to its zero or its end.
bool ReadCommandBlock(HGLOBAL block, std::string* text) {
  const char* p = static_cast<const char*>(GlobalLock(block));
  if (p == nullptr) return false;
  DWORD size = GlobalSize(block);
  size_t n = 0;
  while (n < size && p[n] != '\0') ++n;
  text->assign(p, n);
  GlobalUnlock(block);
  return true;
}

void Progman_OnDdeExecute(HWND hwnd, HWND client, HGLOBAL block) {
  if (!IsWindow(client)) return;
  bool ok = false;
  // Only a client that opened a conversation may give commands.
  std::string text;
  if (IsClient(client) && ReadCommandBlock(block, &text)) {
    ok = g_state->server.ExecuteBlock(text);
  }
  PostMessage(client, WM_DDE_ACK, hwnd, MAKELPARAM(ok ? kAckPositive : 0, block));
  InvalidateRect(hwnd, nullptr, TRUE);
  if (g_state->server.exit_requested()) {
    if (g_state->server.save_requested()) SavePlacement(hwnd);
    EndProgman(hwnd);
  }
}

void Progman_OnDdeTerminate(HWND hwnd, HWND client) {
  if (!IsClient(client)) return;
  g_state->clients.erase(std::find(g_state->clients.begin(), g_state->clients.end(), client));
  PostMessage(client, WM_DDE_TERMINATE, hwnd, 0);
}

// The groups as Program Manager shows them: each group a window of its own
// inside the main window (a frame, a title bar, the active group's title
// in the active colour), its items as icons with their captions below, in
// rows. Groups are tiled in up to two columns.
constexpr int kCellWidth = 76;  // pixels per item: the icon and its caption
constexpr int kIconSize = 32;

int Progman_GroupHeight(const ProgmanGroup& group, int width, int line_height) {
  int per_row = std::max(1, (width - 8) / kCellWidth);
  int rows = std::max(1, (static_cast<int>(group.items.size()) + per_row - 1) / per_row);
  return line_height + 6 + 4 + rows * (kIconSize + 2 * line_height + 8);
}

void Progman_PaintGroup(HDC hdc, const ProgmanGroup& group, bool active, const RECT& frame) {
  int lh = g_state->line_height;
  FrameRect(hdc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  RECT title = {frame.left + 1, frame.top + 1, frame.right - 1, frame.top + 1 + lh + 4};
  HBRUSH caption = CreateSolidBrush(GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
  FillRect(hdc, &title, caption);
  DeleteObject(caption);
  RECT rule = {title.left, title.bottom, title.right, title.bottom + 1};  // under the title bar
  FillRect(hdc, &rule, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SetTextColor(hdc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  DrawText(hdc, group.name.c_str(), static_cast<int>(group.name.size()), &title,
           DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
  HICON icon = LoadIcon(0, IDI_APPLICATION);
  int x = frame.left + 4, y = title.bottom + 4;
  for (const ProgmanItem& item : group.items) {
    if (x + kCellWidth > frame.right - 4 && x > frame.left + 4) {
      x = frame.left + 4;
      y += kIconSize + 2 * lh + 8;
    }
    DrawIcon(hdc, x + (kCellWidth - kIconSize) / 2, y, icon);
    RECT text = {x, y + kIconSize + 2, x + kCellWidth, y + kIconSize + 2 + 2 * lh};
    DrawText(hdc, item.caption.c_str(), static_cast<int>(item.caption.size()), &text, DT_CENTER | DT_WORDBREAK);
    RECT cell = {x, y, x + kCellWidth, text.bottom};
    g_state->item_cells.emplace_back(cell, item.command_line);
    x += kCellWidth;
  }
}

void Progman_OnPaint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  TEXTMETRIC tm;
  GetTextMetrics(hdc, &tm);
  g_state->line_height = tm.tmHeight + tm.tmExternalLeading;
  g_state->item_cells.clear();
  SetBkMode(hdc, TRANSPARENT);
  RECT client;
  GetClientRect(hwnd, &client);
  const auto& groups = g_state->server.groups();
  int columns = groups.size() > 1 ? 2 : 1;
  int width = std::max(kCellWidth + 8, (client.right - (columns + 1) * kMargin) / columns);
  int column_top[2] = {kMargin, kMargin};
  int index = 0;
  for (const ProgmanGroup& group : groups) {
    int column = index++ % columns;
    // The next group goes into the shorter column.
    if (columns == 2) column = column_top[0] <= column_top[1] ? 0 : 1;
    int left = kMargin + column * (width + kMargin);
    int height = Progman_GroupHeight(group, width, g_state->line_height);
    RECT frame = {left, column_top[column], left + width, column_top[column] + height};
    Progman_PaintGroup(hdc, group, &group == g_state->server.active_group(), frame);
    column_top[column] += height + kMargin;
  }
  EndPaint(hwnd, &ps);
}

// A double click on an item runs its command line, as the original does.
void Progman_OnLButtonDblClk(int x, int y) {
  for (const auto& [cell, command_line] : g_state->item_cells) {
    if (x >= cell.left && x < cell.right && y >= cell.top && y < cell.bottom) {
      WinExec(command_line.c_str(), SW_SHOWNORMAL);
      return;
    }
  }
}

}  // namespace

bool ParseWindowPlacement(std::string_view text, WindowPlacement* placement) {
  int v[5] = {0, 0, 0, 0, SW_SHOWNORMAL};
  int count = 0;
  size_t i = 0;
  while (count < 5) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) break;
    bool negative = text[i] == '-';
    if (negative) ++i;
    size_t start = i;
    long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 6) {
      value = value * 10 + (text[i] - '0');
      ++i;
    }
    if (i == start) return false;
    v[count++] = static_cast<int>(negative ? -value : value);
  }
  if (count < 4 || v[2] <= v[0] || v[3] <= v[1]) return false;
  placement->x = v[0];
  placement->y = v[1];
  placement->width = v[2] - v[0];
  placement->height = v[3] - v[1];
  placement->show = v[4] == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  return true;
}

LRESULT ProgmanWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      return Progman_OnCreate(hwnd, g_start_ini);
    case WM_DESTROY:
      Progman_OnDestroy(hwnd);
      return 0;
    case WM_DDE_INITIATE:
      if (g_state != nullptr) {
        Progman_OnDdeInitiate(hwnd, static_cast<HWND>(wParam), LOWORD(lParam), HIWORD(lParam));
      }
      return 0;
    case WM_DDE_EXECUTE:
      if (g_state != nullptr) {
        Progman_OnDdeExecute(hwnd, static_cast<HWND>(wParam), HIWORD(lParam));
      }
      return 0;
    case WM_DDE_TERMINATE:
      if (g_state != nullptr) Progman_OnDdeTerminate(hwnd, static_cast<HWND>(wParam));
      return 0;
    case WM_PAINT:
      if (g_state != nullptr) {
        Progman_OnPaint(hwnd);
        return 0;
      }
      break;
    case WM_CLOSE:
      EndProgman(hwnd);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (g_state != nullptr)
        Progman_OnLButtonDblClk(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

ProgmanServer* RunningProgmanServer() { return g_state ? &g_state->server : nullptr; }

}  // namespace win16::shell

using win16::shell::kProgmanClass;
using win16::shell::kProgmanTitle;

int ProgmanWinMain(HINSTANCE instance, HINSTANCE prevInstance, LPSTR, int cmdShow) {
  // One Program Manager per desktop: a second start brings the first up.
  if (HWND existing = FindWindow(kProgmanClass, nullptr)) {
    BringWindowToTop(existing);
    if (IsIconic(existing)) ShowWindow(existing, SW_RESTORE);
    return 0;
  }
  if (prevInstance == 0) {
    WNDCLASS wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = win16::shell::ProgmanWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kProgmanClass;
    if (RegisterClass(&wc) == 0) return 0;
  }
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT, width = CW_USEDEFAULT, height = CW_USEDEFAULT;
  int show = cmdShow;
  // PROGMAN.INI is read once: the window's place here, the groups when the
  // window is made.
  const std::string ini_text = win16::shell::ReadProgmanIni();
  const std::string value = win16::shell::ProgmanIniValue(ini_text, "Settings", "Window", 80);
  win16::shell::WindowPlacement placement;
  if (win16::shell::ParseWindowPlacement(value, &placement)) {
    x = placement.x;
    y = placement.y;
    width = placement.width;
    height = placement.height;
    // A start asking for a minimized window stays minimized.
    if (cmdShow != SW_SHOWMINIMIZED && cmdShow != SW_MINIMIZE && cmdShow != SW_SHOWMINNOACTIVE) {
      show = placement.show;
    }
  }
  win16::shell::g_start_ini = &ini_text;
  HWND hwnd = CreateWindow(kProgmanClass, kProgmanTitle, WS_OVERLAPPEDWINDOW, x, y, width,
                           height, 0, 0, instance, nullptr);
  win16::shell::g_start_ini = nullptr;
  if (hwnd == 0) return 0;
  ShowWindow(hwnd, show);
  UpdateWindow(hwnd);
  return 1;
}
