// The unattended device (a policy object) and the test step device.
#include <algorithm>

#include "user/user_internal.h"
#include "win16/input.h"

namespace win16 {

// This policy answers no dialog, so Step waits on any dialog that is not a message box and fails
// once the caller reports stuck.
bool UnattendedDevice::OnDialog(const std::string&, HWND) { return false; }

int UnattendedDevice::OnMessageBox(const std::string&, const std::string&, UINT type) {
  /* Never cancels: the first of OK, Yes, Retry the box offers. */
  switch (type & MB_TYPEMASK) {
    case MB_YESNO:
    // MB_YESNOCANCEL gives IDYES; MB_OKCANCEL, MB_OK and any other type fall through to IDOK.
    case MB_YESNOCANCEL: return IDYES;
    case MB_ABORTRETRYIGNORE:
    case MB_RETRYCANCEL: return IDRETRY;
  }
  return IDOK;
}

// With no foreground window the device is done only when the caller is stuck, and waits otherwise.
// A message box is answered by clicking the control whose id OnMessageBox returns. acts_ counts
// the answers given to each dialog window.
InputStep UnattendedDevice::Step(bool stuck) {
  if (!error().empty()) return InputStep::kFailed;
  HWND fg = input::Foreground();
  if (!fg) return stuck ? InputStep::kDone : InputStep::kWaiting;
  std::string caption, text;
  UINT type = 0;
  if (input::IsMessageBox(fg, &caption, &text, &type)) {
    int id = OnMessageBox(caption, text, type);
    HWND b = GetDlgItem(fg, id);
    if (!b) return Fail("unattended: the message box \"" + caption + "\" (" + text +
                        ") has no button " + std::to_string(id));
    input::Click(b);
    return InputStep::kActed;
  }
  std::string templ = input::DialogTemplate(fg);
  // A window seen for the first time starts at zero answers.
  auto it = std::find_if(acts_.begin(), acts_.end(), [fg](auto& p) { return p.first == fg; });
  if (it == acts_.end()) {
    acts_.emplace_back(fg, 0);
    it = acts_.end() - 1;
  }
  /* Forget windows that are gone (their handles may come back). */
  std::erase_if(acts_, [fg](auto& p) { return p.first != fg && !IsWindow(p.first); });
  // The search runs again because erase_if can move the elements and leave the earlier iterator
  // invalid; fg's own entry is never erased.
  it = std::find_if(acts_.begin(), acts_.end(), [fg](auto& p) { return p.first == fg; });
  // A dialog answered kMaxActsPerDialog times that is still in the foreground fails, instead of
  // being answered forever.
  if (it->second >= kMaxActsPerDialog)
    return Fail("unattended: the dialog " + templ + " (\"" + input::Text(fg) + "\") is still up after " +
                std::to_string(kMaxActsPerDialog) + " answers");
  if (OnDialog(templ, fg)) {
    ++it->second;
    return InputStep::kActed;
  }
  if (stuck)
    return Fail("unattended: the dialog " + templ + " (\"" + input::Text(fg) +
                "\") waits for an answer the policy does not give");
  return InputStep::kWaiting;
}

// Steps run in the order they are added; each is a predicate that is true once it has acted.
void StepDevice::Add(std::string name, std::function<bool()> step) {
  steps_.emplace_back(std::move(name), std::move(step));
}

// The front step is retried on every call until it returns true, and only then removed. An empty
// queue means done.
InputStep StepDevice::Step(bool stuck) {
  if (!error().empty()) return InputStep::kFailed;
  if (steps_.empty()) return InputStep::kDone;
  auto& [name, fn] = steps_.front();
  if (fn()) {
    steps_.pop_front();
    return InputStep::kActed;
  }
  if (stuck) return Fail("test step \"" + name + "\" waited for something that never came");
  return InputStep::kWaiting;
}

}  // namespace win16
