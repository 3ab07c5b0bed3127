// The message spy: a record of what watched windows receive.
#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "user/spy_internal.h"
#include "user/user_internal.h"
#include "win16/spy.h"
#include "win16/user.h"

namespace user {
namespace {

// State shared by SpyWatch, SpyFilter, SpyRecord and SpyCompare: the windows to record, the roots
// whose descendants also count, an optional set of message numbers, and the recorded entries in
// arrival order.
struct SpyState {
  std::set<HWND> watched;
  std::set<HWND> watch_children;  /* descendants made later are watched too */
  // An empty filter means every message of a watched window is kept.
  std::set<UINT> filter;
  std::vector<SpyEntry> record;
};

// Allocated on first use and never deleted, so the reference stays valid for the life of the
// process.
SpyState& Spy() {
  static auto* s = new SpyState();
  return *s;
}

// A window counts when it was watched directly, when handle 0 was watched with children (then
// every window counts), or when a window reached through GetParent is a children root. A hit
// through an ancestor adds hwnd to `watched`, so later lookups succeed at once.
bool Watched(HWND hwnd) {
  SpyState& s = Spy();
  if (s.watched.count(hwnd) || s.watch_children.count(0)) return true;
  for (HWND p = GetParent(hwnd); p; p = GetParent(p)) {
    if (s.watch_children.count(p)) {
      s.watched.insert(hwnd);
      return true;
    }
    // The walk stops at a top-level window, so owner links are not followed beyond it. Only the
    // first step can follow an owner: for a pop-up, GetParent gives its owner.
    Wnd* w = WndGet(p);
    if (!w || !w->parent) break;
  }
  return false;
}

struct Name {
  UINT msg;
  const char* name;
};

// SpyMessageName searches this table linearly. Messages not listed here print as hex.
const Name kNames[] = {
    {WM_NULL, "WM_NULL"}, {WM_CREATE, "WM_CREATE"}, {WM_DESTROY, "WM_DESTROY"},
    {WM_MOVE, "WM_MOVE"}, {WM_SIZE, "WM_SIZE"}, {WM_ACTIVATE, "WM_ACTIVATE"},
    {WM_SETFOCUS, "WM_SETFOCUS"}, {WM_KILLFOCUS, "WM_KILLFOCUS"}, {WM_ENABLE, "WM_ENABLE"},
    {WM_SETREDRAW, "WM_SETREDRAW"}, {WM_SETTEXT, "WM_SETTEXT"}, {WM_GETTEXT, "WM_GETTEXT"},
    {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"}, {WM_PAINT, "WM_PAINT"}, {WM_CLOSE, "WM_CLOSE"},
    {WM_QUIT, "WM_QUIT"}, {WM_ERASEBKGND, "WM_ERASEBKGND"}, {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
    {WM_ACTIVATEAPP, "WM_ACTIVATEAPP"}, {WM_SETCURSOR, "WM_SETCURSOR"},
    {WM_NEXTDLGCTL, "WM_NEXTDLGCTL"}, {WM_SETFONT, "WM_SETFONT"}, {WM_NCCREATE, "WM_NCCREATE"},
    {WM_NCDESTROY, "WM_NCDESTROY"}, {WM_GETDLGCODE, "WM_GETDLGCODE"},
    {WM_KEYDOWN, "WM_KEYDOWN"}, {WM_KEYUP, "WM_KEYUP"}, {WM_CHAR, "WM_CHAR"},
    {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"}, {WM_SYSKEYUP, "WM_SYSKEYUP"},
    {WM_SYSCHAR, "WM_SYSCHAR"}, {WM_INITDIALOG, "WM_INITDIALOG"}, {WM_COMMAND, "WM_COMMAND"},
    {WM_SYSCOMMAND, "WM_SYSCOMMAND"}, {WM_TIMER, "WM_TIMER"}, {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
    {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"}, {WM_LBUTTONUP, "WM_LBUTTONUP"},
    {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"}, {WM_DDE_INITIATE, "WM_DDE_INITIATE"},
    {WM_DDE_TERMINATE, "WM_DDE_TERMINATE"}, {WM_DDE_ADVISE, "WM_DDE_ADVISE"},
    {WM_DDE_UNADVISE, "WM_DDE_UNADVISE"}, {WM_DDE_ACK, "WM_DDE_ACK"},
    {WM_DDE_DATA, "WM_DDE_DATA"}, {WM_DDE_REQUEST, "WM_DDE_REQUEST"},
    {WM_DDE_POKE, "WM_DDE_POKE"}, {WM_DDE_EXECUTE, "WM_DDE_EXECUTE"},
};

// Gives one line per entry for SpyCompare's reports. lParam is cut to its 32-bit DWORD value.
std::string Describe(const SpyEntry& e) {
  char buf[160];
  snprintf(buf, sizeof buf, "hwnd %04X %-8s %-18s wParam %04X lParam %08lX", (unsigned)e.hwnd,
           e.how == kSpyPosted ? "posted" : "sent", SpyMessageName(e.msg), (unsigned)e.wParam,
           (unsigned long)(DWORD)e.lParam);
  return buf;
}

// The window and message must always agree. The flags turn wParam, lParam or sent/posted into
// wildcards.
bool Matches(const SpyExpect& x, const SpyEntry& e) {
  if (x.hwnd != e.hwnd || x.msg != e.msg) return false;
  if (!(x.flags & kSpyAnyWParam) && x.wParam != e.wParam) return false;
  if (!(x.flags & kSpyAnyLParam) && x.lParam != e.lParam) return false;
  if (!(x.flags & kSpyAnyHow) && x.how != e.how) return false;
  return true;
}

}  // namespace

// Returns early when nothing is watched, so an idle spy costs the message path only two emptiness
// checks.
void SpyRecord(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool posted) {
  SpyState& s = Spy();
  if (s.watched.empty() && s.watch_children.empty()) return;
  if (!Watched(hwnd)) return;
  if (!s.filter.empty() && !s.filter.count(msg)) return;
  s.record.push_back(SpyEntry{hwnd, msg, wParam, lParam, posted ? kSpyPosted : kSpySent});
}

}  // namespace user

using namespace user;

void SpyWatch(HWND hwnd, BOOL children) {
  Spy().watched.insert(hwnd);
  if (children) Spy().watch_children.insert(hwnd);
}

// Replaces the whole filter. A count of 0 leaves it empty, which records every message.
void SpyFilter(const UINT* msgs, int count) {
  Spy().filter.clear();
  for (int i = 0; i < count; ++i) Spy().filter.insert(msgs[i]);
}

// Clears the watches, the filter and the record. SpyClear below drops only the record and keeps
// watching.
void SpyReset(void) {
  Spy().watched.clear();
  Spy().watch_children.clear();
  Spy().filter.clear();
  Spy().record.clear();
}

void SpyClear(void) { Spy().record.clear(); }

int SpyCount(void) { return (int)Spy().record.size(); }

// An out-of-range index gives an all-zero entry instead of failing.
SpyEntry SpyGet(int i) {
  if (i < 0 || i >= SpyCount()) return SpyEntry{0, 0, 0, 0, 0};
  return Spy().record[i];
}

const char* SpyMessageName(UINT msg) {
  for (const Name& n : kNames)
    if (n.msg == msg) return n.name;
  // The hex fallback lives in one static buffer, so the returned text holds only until the next
  // unknown message is named.
  static char buf[8];
  snprintf(buf, sizeof buf, "0x%04X", (unsigned)msg);
  return buf;
}

// Walks the expectations and the record in step. A match advances both sides. An optional
// expectation that does not match is skipped without consuming an entry. Any other mismatch stops
// the walk with a reason naming both sides. Example: expectations A, B (optional), C against
// record A, C match A, skip B, match C and return true.
bool SpyCompare(const SpyExpect* expected, int count, std::string* report) {
  const auto& rec = Spy().record;
  size_t a = 0;
  int x = 0;
  std::string why;
  while (x < count) {
    const SpyExpect& e = expected[x];
    if (a < rec.size() && Matches(e, rec[a])) {
      ++a;
      ++x;
      continue;
    }
    if (e.flags & kSpyOptional) {
      ++x;
      continue;
    }
    char buf[200];
    snprintf(buf, sizeof buf, "expected #%d: hwnd %04X %s %s wParam %04X lParam %08lX; ", x,
             (unsigned)e.hwnd, e.how == kSpyPosted ? "posted" : "sent", SpyMessageName(e.msg),
             (unsigned)e.wParam, (unsigned long)(DWORD)e.lParam);
    why = buf;
    why += a < rec.size() ? "got #" + std::to_string(a) + ": " + Describe(rec[a])
                          : std::string("the record ends");
    break;
  }
  // All expectations are met but entries remain: the first extra entry is reported. The record
  // must therefore match exactly, not just begin with the expected sequence.
  if (why.empty() && a < rec.size())
    why = "unexpected #" + std::to_string(a) + ": " + Describe(rec[a]);
  if (why.empty()) return true;
  // After the reason, the report lists the whole record, numbered from 0.
  if (report) {
    *report = why + "\nactual sequence:\n";
    for (size_t i = 0; i < rec.size(); ++i)
      *report += "  " + std::to_string(i) + ": " + Describe(rec[i]) + "\n";
  }
  return false;
}
