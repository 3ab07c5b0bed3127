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
  std::vector<std::pair<int, std::string>> item_lines;  // top and command line of each painted item
  int line_height = 16;
};

ProgmanState* g_state = nullptr;  // the running Program Manager's state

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

LRESULT Progman_OnCreate(HWND) {
  delete g_state;
  g_state = new ProgmanState;
  g_state->server.Load();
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

// The groups as a list: each group's name, its items indented below it.
void Progman_OnPaint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  TEXTMETRIC tm;
  GetTextMetrics(hdc, &tm);
  g_state->line_height = tm.tmHeight + tm.tmExternalLeading;
  g_state->item_lines.clear();
  SetBkMode(hdc, TRANSPARENT);
  int y = kMargin;
  for (const ProgmanGroup& group : g_state->server.groups()) {
    bool active = &group == g_state->server.active_group();
    std::string title = group.name + (active ? "  (active)" : "");
    SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
    TextOut(hdc, kMargin, y, title.c_str(), static_cast<int>(title.size()));
    y += g_state->line_height;
    for (const ProgmanItem& item : group.items) {
      TextOut(hdc, kMargin * 3, y, item.caption.c_str(), static_cast<int>(item.caption.size()));
      g_state->item_lines.emplace_back(y, item.command_line);
      y += g_state->line_height;
    }
    y += g_state->line_height / 2;
  }
  EndPaint(hwnd, &ps);
}

// A double click on an item runs its command line, as the original does.
void Progman_OnLButtonDblClk(int y) {
  for (const auto& [top, command_line] : g_state->item_lines) {
    if (y >= top && y < top + g_state->line_height) {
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
      return Progman_OnCreate(hwnd);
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
      if (g_state != nullptr) Progman_OnLButtonDblClk(static_cast<short>(HIWORD(lParam)));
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
  char value[80];
  GetPrivateProfileString("Settings", "Window", "", value, sizeof(value),
                          win16::shell::kProgmanIni);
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
  HWND hwnd = CreateWindow(kProgmanClass, kProgmanTitle, WS_OVERLAPPEDWINDOW, x, y, width,
                           height, 0, 0, instance, nullptr);
  if (hwnd == 0) return 0;
  ShowWindow(hwnd, show);
  UpdateWindow(hwnd);
  return 1;
}
