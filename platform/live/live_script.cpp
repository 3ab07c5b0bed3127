// Host events from a file: the smoke test's person at the screen.
#include "live/live_script.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "live/live_keys.h"
#include "live/live_strip.h"
#include "win16/input.h"
#include "win16/screen.h"
#include "win16/user.h"

namespace win16::live {
namespace {

// Load rejects any first word not listed here, and Run dispatches on the same strings. A new verb
// needs both an entry here and a branch in Run.
const char* const kVerbs[] = {"wait-for", "click",  "double-click", "click-at",  "type",
                              "key",      "insert-disk", "close",   "screenshot", "host-png",
                              "signal",   "wait-file",   "sleep",  "click-line"};

// Strips spaces, tabs and CR, so CRLF files read like LF files. A line that is all blanks gives an
// empty string.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Drops every '&', so "&Open" and "Open" compare equal.
std::string NoAmp(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '&') out += c;
  return out;
}

// Any successful stat counts, directories included.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The scancode is derived from the keycode, so a consumer reading either field sees the same key.
void PushKeyEvent(Uint32 window, SDL_Keycode key, bool down, Uint16 mod) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.timestamp = SDL_GetTicks();
  e.key.windowID = window;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

// Button events always use the left button. The clicks field carries the click count, so the
// second press of a double click reads 2.
void PushMouse(Uint32 window, Uint32 type, int x, int y, Uint8 clicks) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.timestamp = SDL_GetTicks();
    e.motion.windowID = window;
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.timestamp = SDL_GetTicks();
    e.button.windowID = window;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
  }
  SDL_PushEvent(&e);
}

// A key name as the scripted keyboard spells it, to a host key.
SDL_Keycode KeyOfName(const std::string& name) {
  // Aliases are matched first, ignoring case. A single character is then lowered and looked up
  // with its Shift result dropped, so "O" in "Alt+O" gives SDLK_o without Shift. Anything else
  // goes to SDL's own key names, which give SDLK_UNKNOWN when nothing matches.
  static const struct {
    const char* name;
    SDL_Keycode key;
  } kAliases[] = {{"Enter", SDLK_RETURN}, {"Esc", SDLK_ESCAPE}, {"Back", SDLK_BACKSPACE},
                  {"Del", SDLK_DELETE},   {"PageUp", SDLK_PAGEUP}, {"PageDown", SDLK_PAGEDOWN}};
  for (const auto& a : kAliases)
    if (!strcasecmp(a.name, name.c_str())) return a.key;
  if (name.size() == 1) {
    SDL_Keycode k;
    bool shift;
    char c = (char)tolower((unsigned char)name[0]);
    if (HostKeyOfChar(c, &k, &shift)) return k;
  }
  return SDL_GetKeyFromName(name.c_str());
}

// The control of the foreground window a line names, 0 while not there.
HWND FindForegroundControl(const std::string& what) {
  HWND fg = input::Foreground();
  if (!fg) return 0;
  HWND c = input::FindControl(fg, what.c_str());
  // A hidden or disabled control counts as absent, so a click line waits until the control becomes
  // usable.
  return c && IsWindowVisible(c) && IsWindowEnabled(c) ? c : 0;
}

}  // namespace

// Modifiers go down in the order Shift, Ctrl, Alt, and each event carries the state built up so
// far; they come up in reverse order. For Ctrl+Alt the sequence is Ctrl down (Ctrl), Alt down
// (Ctrl|Alt), the key down and up (Ctrl|Alt), Alt up (Ctrl), then Ctrl up (none).
void PushKey(Uint32 window, SDL_Keycode key, bool shift, bool ctrl, bool alt) {
  Uint16 mod = 0;
  if (shift) PushKeyEvent(window, SDLK_LSHIFT, true, mod |= KMOD_LSHIFT);
  if (ctrl) PushKeyEvent(window, SDLK_LCTRL, true, mod |= KMOD_LCTRL);
  if (alt) PushKeyEvent(window, SDLK_LALT, true, mod |= KMOD_LALT);
  PushKeyEvent(window, key, true, mod);
  PushKeyEvent(window, key, false, mod);
  if (alt) PushKeyEvent(window, SDLK_LALT, false, mod &= (Uint16)~KMOD_LALT);
  if (ctrl) PushKeyEvent(window, SDLK_LCTRL, false, mod &= (Uint16)~KMOD_LCTRL);
  if (shift) PushKeyEvent(window, SDLK_LSHIFT, false, mod &= (Uint16)~KMOD_LSHIFT);
}

// Motion comes first so the pointer is at (x, y) before any press. Each press and release pair
// carries its count, from 1 to clicks.
void PushClick(Uint32 window, int x, int y, int clicks) {
  PushMouse(window, SDL_MOUSEMOTION, x, y, 0);
  for (int i = 1; i <= clicks; ++i) {
    PushMouse(window, SDL_MOUSEBUTTONDOWN, x, y, (Uint8)i);
    PushMouse(window, SDL_MOUSEBUTTONUP, x, y, (Uint8)i);
  }
}

// Resets the position and wait state. Line numbers count every raw line, blank and '#' lines
// included, so errors name the file's own line. The verb ends at the first space or tab, and the
// argument is the trimmed rest. Loading stops at the first unknown verb with error_ set.
bool EventScript::Load(const std::string& text) {
  lines_.clear();
  next_ = 0;
  waiting_ = false;
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    std::string l = Trim(raw);
    if (l.empty() || l[0] == '#') continue;
    size_t sp = l.find_first_of(" \t");
    Line line{number, l.substr(0, sp), sp == std::string::npos ? "" : Trim(l.substr(sp))};
    bool known = false;
    for (const char* v : kVerbs) known |= line.verb == v;
    if (!known) {
      error_ = "host events line " + std::to_string(number) + ": unknown action \"" +
               line.verb + "\"";
      return false;
    }
    lines_.push_back(line);
  }
  return true;
}

// Reads the whole file and hands it to Load; only a failure to open is reported here.
bool EventScript::LoadFile(const std::string& path) {
  std::ifstream f(path);
  if (!f) {
    error_ = "cannot read host events from " + path;
    return false;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  return Load(ss.str());
}

// Returns kFailed so that branches of Run can simply return Fail(...).
EventScript::Result EventScript::Fail(const Line& l, const std::string& why) {
  error_ = "host events line " + std::to_string(l.number) + " (" + l.verb + " " + l.arg +
           "): " + why;
  return Result::kFailed;
}

// wait_start_ is taken only on a line's first try, not on retries, so both the timeout and sleep
// count from that try. kNext lines run on within the same call, while kPushed returns after one
// line so the caller handles those events before the next line inspects the desktop.
EventScript::Turn EventScript::Step(ScriptHost* host) {
  while (next_ < lines_.size()) {
    const Line& l = lines_[next_];
    if (!waiting_) wait_start_ = SDL_GetTicks();
    Result r = Run(l, host);
    switch (r) {
      case Result::kFailed: return Turn::kFailed;
      case Result::kWaiting:
        // Unsigned subtraction stays correct across tick wraparound. A line still waiting after
        // kWaitMs (60 s) fails.
        if (SDL_GetTicks() - wait_start_ > kWaitMs) {
          Fail(l, "waited " + std::to_string(kWaitMs / 1000) + " s");
          return Turn::kFailed;
        }
        waiting_ = true;
        return Turn::kWaiting;
      case Result::kPushed:
        waiting_ = false;
        ++next_;
        return Turn::kPushed;
      case Result::kNext:
        waiting_ = false;
        ++next_;
        break;
    }
  }
  return Turn::kDone;
}

// Returns kNext when the line is done with nothing queued, kPushed after queueing events, and
// kWaiting to retry the same line on a later Step.
EventScript::Result EventScript::Run(const Line& l, ScriptHost* host) {
  const std::string& v = l.verb;
  Uint32 win = host->window_id();
  int zoom = host->zoom();
  if (v == "wait-for") {
    HWND fg = input::Foreground();
    // Matches the caption ignoring '&' and case, or the dialog template name ignoring case.
    if (fg && (!strcasecmp(NoAmp(input::Text(fg)).c_str(), NoAmp(l.arg).c_str()) ||
               !strcasecmp(input::DialogTemplate(fg).c_str(), l.arg.c_str())))
      return Result::kNext;
    return Result::kWaiting;
  }
  if (v == "click" || v == "double-click") {
    HWND c = FindForegroundControl(l.arg);
    if (!c) return Result::kWaiting;
    RECT r;
    GetWindowRect(c, &r);
    // The rect is in desktop pixels. Its centre is scaled to host pixels, then offset by half a
    // zoom to land mid-block: at zoom 2, a centre of 100 gives host pixel 201.
    int x = (r.left + r.right) / 2 * zoom + zoom / 2;
    int y = (r.top + r.bottom) / 2 * zoom + zoom / 2;
    PushClick(win, x, y, v == "click" ? 1 : 2);
    return Result::kPushed;
  }
  if (v == "click-line") {
    size_t sp = l.arg.find_last_of(" \t");
    if (sp == std::string::npos) return Fail(l, "wants CONTROL N");
    HWND list = FindForegroundControl(Trim(l.arg.substr(0, sp)));
    if (!list) return Result::kWaiting;
    int index = atoi(l.arg.c_str() + sp + 1);
    if (index < 0 || index >= (int)SendMessage(list, LB_GETCOUNT, 0, 0))
      return Fail(l, "no such line");
    RECT r, client;
    GetClientRect(list, &client);
    SendMessage(list, LB_GETITEMRECT, (WPARAM)index, (LPARAM)&r);
    // The item rect is in client coordinates. A line that is even partly outside the client area
    // is scrolled to the top and measured again.
    if (r.top < client.top || r.bottom > client.bottom) {
      /* Out of view: scrolled to it first, as a person would. */
      SendMessage(list, LB_SETTOPINDEX, (WPARAM)index, 0);
      SendMessage(list, LB_GETITEMRECT, (WPARAM)index, (LPARAM)&r);
    }
    POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(list, &p);
    PushClick(win, p.x * zoom + zoom / 2, p.y * zoom + zoom / 2, 1);
    return Result::kPushed;
  }
  if (v == "click-at") {
    int x, y;
    // Coordinates are host pixels and are not scaled by zoom.
    if (sscanf(l.arg.c_str(), "%d %d", &x, &y) != 2) return Fail(l, "wants X Y");
    PushClick(win, x, y, 1);
    return Result::kPushed;
  }
  if (v == "type") {
    // Characters are checked one at a time, so an untypeable character fails the line after the
    // earlier characters' events are already queued.
    for (char c : l.arg) {
      SDL_Keycode k;
      bool shift;
      if (!HostKeyOfChar(c, &k, &shift)) return Fail(l, "no key types this character");
      PushKey(win, k, shift, false, false);
    }
    return Result::kPushed;
  }
  if (v == "key") {
    bool shift = false, ctrl = false, alt = false;
    std::string n = l.arg;
    for (;;) {
      // Prefixes may come in any order: "Ctrl+Shift+Tab" sets both modifiers, then looks up "Tab".
      if (!strncasecmp(n.c_str(), "Shift+", 6)) shift = true, n = n.substr(6);
      else if (!strncasecmp(n.c_str(), "Ctrl+", 5)) ctrl = true, n = n.substr(5);
      else if (!strncasecmp(n.c_str(), "Alt+", 4)) alt = true, n = n.substr(4);
      else break;
    }
    SDL_Keycode k = KeyOfName(n);
    if (k == SDLK_UNKNOWN) return Fail(l, "unknown key");
    PushKey(win, k, shift, ctrl, alt);
    return Result::kPushed;
  }
  if (v == "insert-disk") {
    // atoi gives 0 for text that is not a number, which selects Eject. N selects strip index N -
    // 1.
    int n = atoi(l.arg.c_str());
    int x, y;
    if (!host->StripButton(n == 0 ? DiskStrip::kEject : n - 1, &x, &y))
      return Fail(l, "no such disk on the strip");
    PushClick(win, x, y, 1);
    return Result::kPushed;
  }
  if (v == "close") {
    // A synthetic close event for the host window, like the one the close button sends.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.timestamp = SDL_GetTicks();
    e.window.windowID = win;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    return Result::kPushed;
  }
  if (v == "screenshot") {
    // Saving pushes no events, so the next line runs within the same Step.
    return ScreenSavePng(l.arg.c_str()) ? Result::kNext : Fail(l, "cannot write the PNG");
  }
  if (v == "host-png") {
    return host->SaveHostPng(l.arg) ? Result::kNext : Fail(l, "cannot write the PNG");
  }
  if (v == "signal") {
    FILE* f = fopen(l.arg.c_str(), "w");
    if (!f) return Fail(l, "cannot write the file");
    fprintf(f, "%lu\n", host->native_window());
    fclose(f);
    return Result::kNext;
  }
  if (v == "wait-file") return Exists(l.arg) ? Result::kNext : Result::kWaiting;
  if (v == "sleep") {
    Uint32 ms = (Uint32)strtoul(l.arg.c_str(), nullptr, 10);
    // strtoul gives 0 for text that is not a number, which passes at once. A sleep longer than
    // kWaitMs fails through Step's timeout, like any other wait.
    return SDL_GetTicks() - wait_start_ >= ms ? Result::kNext : Result::kWaiting;
  }
  // Reached only for a verb that kVerbs lists but no branch above handles.
  return Fail(l, "unknown action");
}

}  // namespace win16::live
