/*
 * win16/input.h - input devices: who answers the dialogs and message boxes
 * of the desktop. For host programs and tests; STAGER and KESDBMS never
 * include it.
 *
 * When every queue is idle, a task waiting for a message asks the desktop's
 * input device for the next user action. The device acts the way a mouse
 * and a keyboard would: it posts WM_LBUTTONDOWN/UP at a control and
 * WM_KEYDOWN/WM_KEYUP (with the character in the scan-code byte, which
 * TranslateMessage turns into WM_CHAR) to the focus, through the functions
 * of namespace win16::input below. A disabled window takes none of it.
 *
 * Devices here:
 *   ScriptDevice     a plain-text script of actions, one a line;
 *   UnattendedDevice a policy object with callbacks, never cancels unless
 *                    its subclass says so;
 *   StepDevice       a test's own steps (functions), run one per idle turn.
 */
#ifndef WIN16_INPUT_H
#define WIN16_INPUT_H

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "win16/types.h"

WIN16_API_BEGIN

namespace win16 {

enum class InputStep {
  kActed,      /* something was posted or done; the desktop loops again */
  kWaiting,    /* waiting for a window to come up; time may pass */
  kDone,       /* nothing left to do */
  kFailed      /* the device gave up (its error() says why) */
};

class InputDevice {
 public:
  InputDevice() = default;
  InputDevice(const InputDevice&) = delete;
  InputDevice& operator=(const InputDevice&) = delete;
  virtual ~InputDevice() = default;

  /* Called when every queue is idle. `stuck`: no timer is pending either,
     so waiting would wait forever; a device that cannot act now should
     report why and fail. */
  virtual InputStep Step(bool stuck) = 0;

  /* Why the device failed, "" while it has not. */
  const std::string& error() const { return error_; }

 protected:
  /* Records the failure (stderr and a "script" transcript entry). */
  InputStep Fail(const std::string& why);

 private:
  std::string error_;
};

/* The desktop's device (not owned; nullptr: nobody answers). A device
   stays set across DesktopClose/DesktopOpen until replaced. */
void SetInputDevice(InputDevice* device);
InputDevice* GetInputDevice();

/* ---- The mouse and the keyboard, as every device acts ------------------- */
namespace input {

/* A mouse or keyboard message as the hardware makes it, posted for hwnd
   (a host display's events come this way): dropped, FALSE, when hwnd or
   one of its parents is disabled. */
BOOL PostInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
/* Button down and up at the middle of the window (client coordinates). */
BOOL Click(HWND hwnd);
BOOL ClickAt(HWND hwnd, int x, int y);
/* A key by name: "Tab", "Shift+Tab", "Enter", "Esc", "Space", "Back",
   "Delete", "Left", "Right", "Up", "Down", "Home", "End", "PageUp",
   "PageDown", "F1".."F12", a letter or digit, with "Shift+", "Ctrl+",
   "Alt+" in front ("Alt+O"). Goes to the focus (or the active window when
   nothing has the focus). FALSE for an unknown name or nowhere to go. */
BOOL PressKey(const char* name);
/* Types each character into the focus. */
BOOL TypeText(const char* text);
/* Scrolls the line into view and clicks it. */
BOOL ClickListLine(HWND list, int index);

/* ---- Finding what is on the screen ----------------------------------- */

/* The window a person would be working in: the innermost modal dialog or
   message box, else the topmost visible enabled top-level window. */
HWND Foreground();
/* A control of `top` (searched among all its children) by "#id" or by
   text, compared without '&' and without regard to case. */
HWND FindControl(HWND top, const char* textOrId);
/* A visible top-level window by caption or by dialog template name. */
HWND FindTopWindow(const char* captionOrTemplate);
/* Whether hwnd is a message box; its caption, text and MB_ type. */
BOOL IsMessageBox(HWND hwnd, std::string* caption, std::string* text, UINT* type);
/* Template name of a dialog ("" for a message box or another window). */
std::string DialogTemplate(HWND hdlg);

/* ---- Reading control state ---------------------------------------------- */

std::string Text(HWND hwnd);                 /* window or control text */
std::vector<std::string> ListLines(HWND list);
std::vector<int> ListSelection(HWND list);   /* ascending; single-selection too */
BOOL Enabled(HWND hwnd);
BOOL Focused(HWND hwnd);
/* Edit selection [start, end). */
void EditSelection(HWND edit, int* start, int* end);

}  // namespace input

/* ---- Scripted ------------------------------------------------------------- *
 *
 * One action a line; blank lines and lines starting with '#' are skipped:
 *
 *   type TEXT                     types TEXT into the focus
 *   key NAME                      presses a key (see PressKey)
 *   click BUTTON                  clicks a control by text or "#id"
 *   select LINE [in #ID]          clicks a list line by text (up to its
 *                                 first tab) or "#index"; the first list
 *                                 box of the window unless "in #ID"
 *   answer OK|Cancel|Yes|No|...   clicks that button of a message box
 *   insert-disk A: HOSTDIR        puts another disk into drive A:
 *   screenshot HOSTFILE           saves the screen as PNG
 *   wait-for NAME                 waits for a window by caption or template
 *
 * Each action waits until the window it needs is up (the foreground window
 * for type, key, click and select; a message box for answer). A step that
 * waits for a window that never comes fails with the line number, the step
 * and what it waited for.
 */
class ScriptDevice : public InputDevice {
 public:
  /* Desktop time a step may wait for its window, ms. */
  static constexpr DWORD kStepWaitMs = 10u * 60u * 1000u;

  /* Parses the script; false (error() set) on a line it does not know. */
  bool Load(const std::string& text);
  bool LoadFile(const std::string& hostPath);
  InputStep Step(bool stuck) override;
  /* Steps not yet done. */
  size_t remaining() const { return steps_.size() - next_; }

 private:
  struct Action {
    int line;                /* 1-based line in the script */
    std::string verb;        /* type, key, click, select, answer, ... */
    std::string arg;         /* the rest of the line */
    std::string list;        /* select: "#id" of the list, "" the first */
  };
  InputStep Try(const Action& a, std::string* waiting_for);
  std::string Describe(const Action& a) const;

  std::vector<Action> steps_;
  size_t next_ = 0;
  bool waiting_ = false;     /* the current step has started waiting */
  DWORD wait_start_ = 0;
};

/* ---- Unattended ------------------------------------------------------------ *
 *
 * A policy object: the launcher subclasses it to answer STAGER's questions.
 * OnDialog is called while a dialog is the foreground window and nothing
 * else happens; it acts through win16::input and returns true, or returns
 * false to let the dialog run on its own (timers, posted work). OnMessageBox
 * returns the button to press. The defaults never cancel: OK, Yes, Retry.
 */
class UnattendedDevice : public InputDevice {
 public:
  /* Times OnDialog may act on one dialog window before the device gives up
     (a policy that keeps clicking into the same error). */
  static constexpr int kMaxActsPerDialog = 50;

  InputStep Step(bool stuck) override;

  virtual bool OnDialog(const std::string& templateName, HWND hdlg);
  virtual int OnMessageBox(const std::string& caption, const std::string& text, UINT type);

 private:
  std::vector<std::pair<HWND, int>> acts_;   /* acts per dialog window */
};

/* ---- Test steps ------------------------------------------------------------ *
 *
 * A test queues functions; at each idle turn the first one runs: it returns
 * true when it acted (it is then dropped) or false while the window it needs
 * is not up (it runs again at the next turn; when nothing else can happen
 * the device fails naming the step). Steps read state and act through
 * win16::input.
 */
class StepDevice : public InputDevice {
 public:
  void Add(std::string name, std::function<bool()> step);
  InputStep Step(bool stuck) override;
  size_t remaining() const { return steps_.size(); }

 private:
  std::deque<std::pair<std::string, std::function<bool()>>> steps_;
};

}  // namespace win16

WIN16_API_END

#endif /* WIN16_INPUT_H */
