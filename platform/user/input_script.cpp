// The scripted input device: one user action a line.
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>

#include "user/user_internal.h"
#include "win16/input.h"
#include "win16/machine.h"
#include "win16/screen.h"
#include "win16/testctl.h"

namespace win16 {
namespace {

// The verbs Load accepts, matched without regard to case; Try branches on the lowercased verb, so
// a verb added here with no branch in Try fails there as "unknown action".
const char* const kVerbs[] = {"type", "key", "click", "select", "answer",
                              "insert-disk", "screenshot", "wait-for"};

// A line of nothing but spaces, tabs and carriage returns gives "", which Load skips; stripping
// '\r' lets a script with CRLF line ends parse like one with LF.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

/* A list line matches by its text up to the first tab, or whole, without
   regard to case; "#n" names line n. */
int FindLine(HWND list, const std::string& what) {
  std::vector<std::string> lines = input::ListLines(list);
  if (!what.empty() && what[0] == '#') {
    int i = atoi(what.c_str() + 1);
    return i >= 0 && i < (int)lines.size() ? i : -1;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string head = lines[i].substr(0, lines[i].find('\t'));
    if (!strcasecmp(head.c_str(), what.c_str()) || !strcasecmp(lines[i].c_str(), what.c_str()))
      return (int)i;
  }
  return -1;
}

// Scans the window's children in their stored order and takes the first whose class name is
// "listbox" in any case; 0 when the window is unknown or has no list.
HWND FirstListBox(HWND top) {
  user::Wnd* w = user::WndGet(top);
  if (!w) return 0;
  for (HWND c : w->children) {
    char cls[16];
    GetClassName(c, cls, sizeof cls);
    if (!strcasecmp(cls, "listbox")) return c;
  }
  return 0;
}

}  // namespace

// Every line counts toward the line number reported in errors, even blank ones and '#' comments.
// The verb runs up to the first space or tab. For select, "Readme in #101" splits at the last " in
// #" into list "#101" and arg "Readme". Surrounding quotes come off after that split. Every verb
// must end with a non-empty argument, so a bare "type" or "type \"\"" is rejected.
bool ScriptDevice::Load(const std::string& text) {
  steps_.clear();
  next_ = 0;
  waiting_ = false;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    std::string l = Trim(raw);
    if (l.empty() || l[0] == '#') continue;
    size_t sp = l.find_first_of(" \t");
    Action a;
    a.line = line;
    a.verb = l.substr(0, sp);
    a.arg = sp == std::string::npos ? "" : Trim(l.substr(sp));
    bool known = false;
    for (const char* v : kVerbs)
      if (!strcasecmp(v, a.verb.c_str())) known = true;
    if (!known) {
      Fail("script line " + std::to_string(line) + ": unknown action \"" + a.verb + "\"");
      return false;
    }
    for (char& c : a.verb) c = (char)tolower((unsigned char)c);
    if (a.verb == "select") {
      size_t in_at = a.arg.rfind(" in #");
      if (in_at != std::string::npos) {
        a.list = a.arg.substr(in_at + 4);
        a.arg = Trim(a.arg.substr(0, in_at));
      }
    }
    if (a.arg.size() >= 2 && a.arg.front() == '"' && a.arg.back() == '"')
      a.arg = a.arg.substr(1, a.arg.size() - 2);
    if (a.arg.empty()) {
      Fail("script line " + std::to_string(line) + ": \"" + a.verb + "\" needs an argument");
      return false;
    }
    steps_.push_back(a);
  }
  return true;
}

// Reads the whole file into one string, so Load sees the same text and line numbers as if it had
// been passed in directly.
bool ScriptDevice::LoadFile(const std::string& hostPath) {
  std::ifstream f(hostPath);
  if (!f) {
    Fail("script " + hostPath + " cannot be read");
    return false;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  return Load(ss.str());
}

// next_ + 1 is the step being tried, because Step calls Try before it advances next_.
std::string ScriptDevice::Describe(const Action& a) const {
  return "script line " + std::to_string(a.line) + " (step " + std::to_string(next_ + 1) + ": " +
         a.verb + " " + a.arg + (a.list.empty() ? "" : " in " + a.list) + ")";
}

// insert-disk and screenshot act at once, whatever windows are up. wait-for and answer do not need
// a foreground window first, and every other verb waits for one. For "A C:\disks\one" the drive is
// "A" and the folder is the rest; only the drive's first character is checked.
InputStep ScriptDevice::Try(const Action& a, std::string* waiting_for) {
  HWND fg = input::Foreground();
  if (a.verb == "insert-disk") {
    std::string drive = a.arg.substr(0, a.arg.find_first_of(" \t"));
    std::string dir = Trim(a.arg.substr(drive.size()));
    if (drive.empty() || !isalpha((unsigned char)drive[0]) || dir.empty()) {
      return Fail(Describe(a) + ": expected a drive letter and a host folder");
    }
    if (!MachineInsertDisk(drive[0], dir.c_str()))
      return Fail(Describe(a) + ": drive " + drive + " takes no disk");
    return InputStep::kActed;
  }
  if (a.verb == "screenshot") {
    if (!ScreenSavePng(a.arg.c_str())) return Fail(Describe(a) + ": the PNG cannot be written");
    return InputStep::kActed;
  }
  if (a.verb == "wait-for") {
    *waiting_for = "a window \"" + a.arg + "\"";
    return input::FindTopWindow(a.arg.c_str()) ? InputStep::kActed : InputStep::kWaiting;
  }
  if (a.verb == "answer") {
    *waiting_for = "a message box";
    std::string caption;
    // Until the foreground window is a message box this waits; once one is up, a missing or
    // disabled button fails at once instead of waiting.
    if (!fg || !input::IsMessageBox(fg, &caption, nullptr, nullptr)) return InputStep::kWaiting;
    HWND b = input::FindControl(fg, a.arg.c_str());
    if (!b) return Fail(Describe(a) + ": the message box \"" + caption + "\" has no button " + a.arg);
    return input::Click(b) ? InputStep::kActed : Fail(Describe(a) + ": the button is disabled");
  }
  if (!fg) {
    *waiting_for = "a window";
    return InputStep::kWaiting;
  }
  std::string where = "\"" + input::Text(fg) + "\"";
  // A type step always counts as acted, even when TypeText reports false. A key step that fails is
  // split into two cases: no window holds the focus or is active, or the key or window refused it.
  if (a.verb == "type" || a.verb == "key") {
    bool ok = a.verb == "type" ? input::TypeText(a.arg.c_str()) : input::PressKey(a.arg.c_str());
    if (!ok && a.verb == "key" && !GetFocus() && !GetActiveWindow())
      return Fail(Describe(a) + ": no window takes the keyboard");
    if (!ok && a.verb == "key") return Fail(Describe(a) + ": unknown key or a disabled window");
    return InputStep::kActed;
  }
  if (a.verb == "click") {
    *waiting_for = "a control \"" + a.arg + "\" in the window " + where;
    HWND c = input::FindControl(fg, a.arg.c_str());
    if (!c) return InputStep::kWaiting;
    input::Click(c); /* a disabled control ignores the click, as it would */
    return InputStep::kActed;
  }
  if (a.verb == "select") {
    // With no "in #..." the first list box in the foreground window is used. waiting_for is set
    // before the null check, so a timeout names the list that was asked for.
    HWND list = a.list.empty() ? FirstListBox(fg) : input::FindControl(fg, a.list.c_str());
    *waiting_for = "a list box " + (a.list.empty() ? std::string() : a.list + " ") +
                   "with the line \"" + a.arg + "\" in the window " + where;
    if (!list) return InputStep::kWaiting;
    int i = FindLine(list, a.arg);
    if (i < 0) return InputStep::kWaiting;
    input::ClickListLine(list, i);
    return InputStep::kActed;
  }
  return Fail(Describe(a) + ": unknown action");
}

// A failure is sticky: once error() is set, every later call returns kFailed. wait_start_ is taken
// on the first kWaiting of a step, and waiting_ is cleared when the step acts, so each step gets
// its own kStepWaitMs. A stuck caller fails the step at once instead of waiting for the clock.
InputStep ScriptDevice::Step(bool stuck) {
  if (!error().empty()) return InputStep::kFailed;
  if (next_ >= steps_.size()) return InputStep::kDone;
  const Action& a = steps_[next_];
  std::string waiting_for;
  InputStep r = Try(a, &waiting_for);
  if (r == InputStep::kActed) {
    ++next_;
    waiting_ = false;
    return r;
  }
  if (r != InputStep::kWaiting) return r;
  if (!waiting_) {
    waiting_ = true;
    wait_start_ = ClockNow();
  }
  if (stuck) return Fail(Describe(a) + ": waited for " + waiting_for + ", which never came");
  if (ClockNow() - wait_start_ > kStepWaitMs)
    return Fail(Describe(a) + ": waited " + std::to_string(kStepWaitMs / 1000) + " s for " +
                waiting_for);
  return InputStep::kWaiting;
}

}  // namespace win16
