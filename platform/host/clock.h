/*
 * host/clock.h - the desktop clock, private side: DesktopOpen resets it.
 * The public side (ClockNow, ClockAdvanceTo, ...) is in win16/testctl.h.
 */
#ifndef WIN16_HOST_CLOCK_H
#define WIN16_HOST_CLOCK_H

namespace win16 {

// Back to 0 ms, in the given mode, with the host's date.
void ClockReset(bool is_virtual);

// The calendar date the DOS date reports (the test date, or the host's
// local date). day_of_week: 0 = Sunday.
void ClockCalendarDate(int* year, int* month, int* day, int* day_of_week);

}  // namespace win16

#endif  // WIN16_HOST_CLOCK_H
