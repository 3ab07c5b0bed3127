// The desktop clock: virtual time that only moves forward when told.

#include "host/clock.h"

#include <gtest/gtest.h>

#include "win16/testctl.h"

namespace {

TEST(ClockTest, VirtualTimeMovesOnlyForward) {
  win16::ClockReset(true);
  EXPECT_TRUE(ClockIsVirtual());
  EXPECT_EQ(ClockNow(), 0u);
  ClockAdvanceTo(500);
  EXPECT_EQ(ClockNow(), 500u);
  ClockAdvanceTo(200);
  EXPECT_EQ(ClockNow(), 500u);
  ClockAdvance(1500);
  EXPECT_EQ(ClockNow(), 2000u);
}

TEST(ClockTest, SwitchingModesKeepsTheReading) {
  win16::ClockReset(true);
  ClockAdvanceTo(1000);
  ClockSetVirtual(FALSE);
  EXPECT_GE(ClockNow(), 1000u);
  ClockAdvanceTo(ClockNow() + 5);  // real time: waits
  ClockSetVirtual(TRUE);
  DWORD now = ClockNow();
  EXPECT_GE(now, 1005u);
  EXPECT_EQ(ClockNow(), now);  // virtual again: time stands still
  win16::ClockReset(true);
}

TEST(ClockTest, CalendarDateForTests) {
  win16::ClockReset(true);
  ClockSetDate(2000, 2, 29);
  int y, m, d, dow;
  win16::ClockCalendarDate(&y, &m, &d, &dow);
  EXPECT_EQ(y, 2000);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(d, 29);
  EXPECT_EQ(dow, 2);  // a Tuesday
  ClockSetDate(2000, 13, 1);  // not a date: back to the host's
  ClockGetDate(&y, &m, &d);
  EXPECT_GE(y, 2020);
}

}  // namespace
