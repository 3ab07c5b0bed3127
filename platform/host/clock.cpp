// The desktop clock: milliseconds since DesktopOpen, virtual or real.

#include "host/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "win16/testctl.h"

namespace win16 {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct ClockState {
  bool is_virtual = true;
  DWORD virtual_now = 0;            // ms, virtual mode
  SteadyClock::time_point origin;   // real mode: the instant that reads `base`
  DWORD base = 0;                   // reading at origin
  int year = 0, month = 0, day = 0; // test date; year 0 = the host's date
};

// One state for the process, built on first call; ClockNow reads virtual_now in virtual mode,
// otherwise base plus the steady time since origin.
ClockState& State() {
  static ClockState state;
  return state;
}

// A steady clock, so changes to the host's wall time never move the reading; the DWORD cast wraps
// after 2^32 ms.
DWORD RealNow(const ClockState& s) {
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      SteadyClock::now() - s.origin);
  return s.base + static_cast<DWORD>(elapsed.count());
}

// Day of week for a Gregorian date, 0 = Sunday (Sakamoto's method).
int DayOfWeek(int y, int m, int d) {
  static const int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 3) y -= 1;
  return (y + y / 4 - y / 100 + y / 400 + kOffsets[m - 1] + d) % 7;
}

}  // namespace

void ClockReset(bool is_virtual) {
  ClockState& s = State();
  s.is_virtual = is_virtual;
  s.virtual_now = 0;
  // Real mode also starts reading 0 now.
  s.origin = SteadyClock::now();
  s.base = 0;
  s.year = s.month = s.day = 0;
}

void ClockCalendarDate(int* year, int* month, int* day, int* day_of_week) {
  const ClockState& s = State();
  int y = s.year, m = s.month, d = s.day;
  // Year 0 means no test date is set, so the host's local date is read on each call.
  if (y == 0) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    y = local.tm_year + 1900;
    m = local.tm_mon + 1;
    d = local.tm_mday;
  }
  *year = y;
  *month = m;
  *day = d;
  // May be null, as ClockGetDate passes it.
  if (day_of_week) *day_of_week = DayOfWeek(y, m, d);
}

}  // namespace win16


extern "C" {

DWORD ClockNow(void) {
  const auto& s = win16::State();
  return s.is_virtual ? s.virtual_now : win16::RealNow(s);
}

void ClockAdvanceTo(DWORD ms) {
  auto& s = win16::State();
  if (s.is_virtual) {
    // Virtual time only moves forward: at 500, a target of 200 leaves it at 500.
    if (ms > s.virtual_now) s.virtual_now = ms;
    return;
  }
  DWORD now = win16::RealNow(s);
  // Real time cannot be set, so this sleeps until the target; a past target returns at once.
  if (ms > now) std::this_thread::sleep_for(std::chrono::milliseconds(ms - now));
}

void ClockAdvance(DWORD ms) { ClockAdvanceTo(ClockNow() + ms); }

void ClockSetVirtual(BOOL is_virtual) {
  auto& s = win16::State();
  // Reads in the old mode first so the reading carries over: virtual 1000 switched to real sets
  // base 1000 and origin now, and counting goes on from 1000.
  DWORD now = ClockNow();
  s.is_virtual = is_virtual != 0;
  s.virtual_now = now;
  s.base = now;
  s.origin = win16::SteadyClock::now();
}

BOOL ClockIsVirtual(void) { return win16::State().is_virtual ? TRUE : FALSE; }

void ClockSetDate(int year, int month, int day) {
  auto& s = win16::State();
  // Any part out of range clears all three, so the host's date is reported again.
  if (year == 0 || month < 1 || month > 12 || day < 1 || day > 31) {
    s.year = s.month = s.day = 0;
    return;
  }
  s.year = year;
  s.month = month;
  s.day = day;
}

void ClockGetDate(int* year, int* month, int* day) {
  win16::ClockCalendarDate(year, month, day, nullptr);
}

}  // extern "C"
