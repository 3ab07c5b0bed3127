/*
 * Checks the messages the spy recorded against an expected list. The builder functions make
 * SpyExpect patterns whose flags say which of wParam, lParam and the sent or posted kind to
 * ignore, and whether an entry may be absent. MessageSequence resets the spy when it is made and
 * again when it goes, and it can filter the spy to given messages. It compares the spy's record
 * either as an exact sequence (Matches) or as an ordered subsequence (Contains). A failure prints
 * the expected and actual lists in two columns.
 */
#include "testsupport/message_sequence.h"

#include <algorithm>
#include <cstdio>

namespace testsupport {

SpyExpect Sent(HWND hwnd, UINT msg) {
  // This two-argument form ignores both parameters; the four-argument form below checks both
  // exactly.
  return SpyExpect{hwnd, msg, 0, 0, kSpySent, kSpyAnyWParam | kSpyAnyLParam};
}
SpyExpect Sent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SpyExpect{hwnd, msg, wParam, lParam, kSpySent, 0};
}
// Checks wParam only.
SpyExpect SentW(HWND hwnd, UINT msg, WPARAM wParam) {
  return SpyExpect{hwnd, msg, wParam, 0, kSpySent, kSpyAnyLParam};
}
SpyExpect Posted(HWND hwnd, UINT msg) {
  return SpyExpect{hwnd, msg, 0, 0, kSpyPosted, kSpyAnyWParam | kSpyAnyLParam};
}
SpyExpect Posted(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SpyExpect{hwnd, msg, wParam, lParam, kSpyPosted, 0};
}
// how is filled only because the field needs a value; kSpyAnyHow makes Match ignore it.
SpyExpect Any(HWND hwnd, UINT msg) {
  return SpyExpect{hwnd, msg, 0, 0, kSpySent, kSpyAnyWParam | kSpyAnyLParam | kSpyAnyHow};
}
SpyExpect Optional(SpyExpect e) {
  e.flags |= kSpyOptional;
  return e;
}

namespace {

bool Match(const SpyExpect& x, const SpyEntry& e) {
  // A null hwnd in the pattern matches any window, but the message number must always be equal.
  if ((x.hwnd && x.hwnd != e.hwnd) || x.msg != e.msg) return false;
  if (!(x.flags & kSpyAnyWParam) && x.wParam != e.wParam) return false;
  if (!(x.flags & kSpyAnyLParam) && x.lParam != e.lParam) return false;
  if (!(x.flags & kSpyAnyHow) && x.how != e.how) return false;
  return true;
}

std::string Line(const SpyEntry& e) {
  char buf[128];
  snprintf(buf, sizeof buf, "%-20s to %04X %-6s w=%04X l=%08lX", SpyMessageName(e.msg),
           (unsigned)e.hwnd, e.how == kSpyPosted ? "posted" : "sent", (unsigned)e.wParam,
           (unsigned long)(DWORD)e.lParam);
  return buf;
}

std::string Line(const SpyExpect& x) {
  char buf[128];
  // Any field the pattern ignores prints as "any " or "*".
  char hwnd[8] = "any ", w[8] = "*", l[12] = "*";
  if (x.hwnd) snprintf(hwnd, sizeof hwnd, "%04X", (unsigned)x.hwnd);
  if (!(x.flags & kSpyAnyWParam)) snprintf(w, sizeof w, "%04X", (unsigned)x.wParam);
  if (!(x.flags & kSpyAnyLParam)) snprintf(l, sizeof l, "%08lX", (unsigned long)(DWORD)x.lParam);
  const char* how = (x.flags & kSpyAnyHow) ? "any" : x.how == kSpyPosted ? "posted" : "sent";
  snprintf(buf, sizeof buf, "%-20s to %s %-6s w=%s l=%s%s", SpyMessageName(x.msg), hwnd, how, w,
           l, (x.flags & kSpyOptional) ? " (optional)" : "");
  return buf;
}

std::vector<SpyEntry> Record() {
  std::vector<SpyEntry> r;
  // Each call reads the spy's whole record afresh, so entries recorded later show up on the next
  // call.
  for (int i = 0; i < SpyCount(); ++i) r.push_back(SpyGet(i));
  return r;
}

// Both lists, side by side, the first difference marked.
std::string SideBySide(const std::vector<SpyExpect>& expected, const std::vector<SpyEntry>& actual,
                       const std::string& why) {
  std::string out = why + "\n";
  char buf[256];
  snprintf(buf, sizeof buf, "   %-58s | %s\n", "expected", "actual");
  out += buf;
  // Rows run to the length of the longer list, and the shorter side is left blank.
  size_t n = std::max(expected.size(), actual.size());
  for (size_t i = 0; i < n; ++i) {
    std::string x = i < expected.size() ? Line(expected[i]) : "";
    std::string a = i < actual.size() ? Line(actual[i]) : "";
    snprintf(buf, sizeof buf, "%2zu %-58s | %s\n", i, x.c_str(), a.c_str());
    out += buf;
  }
  return out;
}

}  // namespace

MessageSequence::MessageSequence(const std::vector<UINT>& only) : filter_(only) {
  SpyReset();
  // filter_ is a member, so the array handed over through data() lives as long as the sequence; an
  // empty list sets no filter.
  if (!filter_.empty()) SpyFilter(filter_.data(), static_cast<int>(filter_.size()));
}

MessageSequence::~MessageSequence() { SpyReset(); }

void MessageSequence::Watch(HWND hwnd, BOOL children) { SpyWatch(hwnd, children); }

void MessageSequence::Clear() { SpyClear(); }

std::string MessageSequence::Actual() const {
  std::string out;
  for (const SpyEntry& e : Record()) out += Line(e) + "\n";
  return out;
}

std::vector<std::string> MessageSequence::Names() const {
  std::vector<std::string> out;
  for (const SpyEntry& e : Record()) out.push_back(SpyMessageName(e.msg));
  return out;
}

std::vector<std::string> MessageSequence::NamesTo(HWND hwnd) const {
  std::vector<std::string> out;
  for (const SpyEntry& e : Record())
    if (e.hwnd == hwnd) out.push_back(SpyMessageName(e.msg));
  return out;
}

::testing::AssertionResult MessageSequence::Matches(const std::vector<SpyExpect>& expected) const {
  // Walks both lists in step: each expected entry must match the next actual one. An optional
  // entry that does not match is passed over without consuming a message. For example, expected
  // [A, optional B, C] against actual [A, C] matches A to #0, skips B, and matches C to #1.
  std::vector<SpyEntry> actual = Record();
  size_t a = 0;
  for (size_t x = 0; x < expected.size(); ++x) {
    if (a < actual.size() && Match(expected[x], actual[a])) {
      ++a;
    } else if (!(expected[x].flags & kSpyOptional)) {
      return ::testing::AssertionFailure()
             << SideBySide(expected, actual,
                           "message #" + std::to_string(a) + " is not expected #" +
                               std::to_string(x) + " (" + Line(expected[x]) + ")");
    }
  }
  // All expected entries are used up but messages remain; an exact match allows none extra.
  if (a < actual.size()) {
    return ::testing::AssertionFailure()
           << SideBySide(expected, actual,
                         "more messages than expected, from #" + std::to_string(a));
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult MessageSequence::Contains(const std::vector<SpyExpect>& expected) const {
  // Each expected entry is searched for forward from just past the previous match. Messages in
  // between are ignored, and nothing after the last match is checked.
  std::vector<SpyEntry> actual = Record();
  size_t a = 0;
  for (size_t x = 0; x < expected.size(); ++x) {
    const size_t start = a;
    while (a < actual.size() && !Match(expected[x], actual[a])) ++a;
    // For example, expected [A, B] against actual [B, A] finds A at #1 and then finds no B after
    // it.
    if (a == actual.size()) {
      if (expected[x].flags & kSpyOptional) {
        a = start;  // not there: the rest may still follow from where we were
        continue;
      }
      return ::testing::AssertionFailure()
             << SideBySide(expected, actual,
                           "expected #" + std::to_string(x) + " (" + Line(expected[x]) +
                               ") does not follow the ones before it");
    }
    ++a;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace testsupport
