// wsprintf and the lstr* helpers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "win16/kernel.h"

namespace {

// Plain %d and %u take a 16-bit int, so 40000 prints as 40000-65536 = -25536 under %d and as 40000
// under %u. The l prefix takes a 32-bit LONG or DWORD.
TEST(WsprintfTest, Conversions) {
  char buffer[1024];
  struct Case {
    std::string expected;
    int length;
  };
  // Checks both the text and that the return value is the length without the terminator.
  auto check = [&](int n, const char* expected) {
    EXPECT_STREQ(buffer, expected);
    EXPECT_EQ(n, static_cast<int>(std::strlen(expected)));
  };
  check(wsprintf(buffer, "Invalid HDB: %d.  Call", -5), "Invalid HDB: -5.  Call");
  check(wsprintf(buffer, "%d %d %d", 100, 200, 300), "100 200 300");
  check(wsprintf(buffer, "%d", 40000), "-25536");  // a 16-bit int
  check(wsprintf(buffer, "%u", 40000), "40000");
  check(wsprintf(buffer, "%ld", static_cast<LONG>(-70000)), "-70000");
  check(wsprintf(buffer, "%lu", static_cast<DWORD>(3000000000u)), "3000000000");
  check(wsprintf(buffer, "Setup needs %ldK of disk", static_cast<LONG>(12345)), "Setup needs 12345K of disk");
  // %#x adds "0x", and %04x pads 10 to "000a".
  check(wsprintf(buffer, "%x %X %#x %04x", 255, 255, 255, 10), "ff FF 0xff 000a");
  check(wsprintf(buffer, "%lx", static_cast<DWORD>(0x12345678)), "12345678");
  check(wsprintf(buffer, "%c:\\", 'A'), "A:\\");
  check(wsprintf(buffer, "%s\\%s", "C:\\APP", "EDIT.EXE"), "C:\\APP\\EDIT.EXE");
  check(wsprintf(buffer, "[%5s][%-5s][%.2s]", "ab", "ab", "abcd"), "[   ab][ab   ][ab]");
  // Zero padding goes after the sign: -42 at width 5 gives "-0042".
  check(wsprintf(buffer, "%05d|%-4d|", -42, 7), "-0042|7   |");
  // "%%" prints one "%", and a null %s argument prints "(null)".
  check(wsprintf(buffer, "100%% %s", static_cast<const char*>(nullptr)), "100% (null)");
  check(wsprintf(buffer, "%d %d %d %d 1", 64, 48, 576, 384), "64 48 576 384 1");
}

// Output stops at 1023 characters plus the terminator. The buffer is filled with '#' first, so any
// byte written past index 1023 would show.
TEST(WsprintfTest, OutputStopsAt1023Characters) {
  std::string long_text(2000, 'x');
  char buffer[1024 + 16];
  std::memset(buffer, '#', sizeof buffer);
  int n = wsprintf(buffer, "%s%s", long_text.c_str(), "tail");
  EXPECT_EQ(n, 1023);
  EXPECT_EQ(buffer[1023], '\0');
  EXPECT_EQ(buffer[1024], '#');  // nothing written beyond the limit
}

TEST(LstrTest, CompareCopyConcatenate) {
  EXPECT_EQ(lstrcmp("abc", "abc"), 0);
  EXPECT_NE(lstrcmp("abc", "ABC"), 0);
  // With a case-blind first pass, "a" sorts before "B".
  EXPECT_LT(lstrcmp("a", "B"), 0);    // dictionary order, not code order
  EXPECT_LT(lstrcmp("abc", "ABC"), 0);  // lower case first when otherwise equal
  EXPECT_EQ(lstrcmpi("Setup.Inf", "SETUP.INF"), 0);
  EXPECT_LT(lstrcmpi("apple", "BANANA"), 0);
  EXPECT_GT(lstrcmpi("b", "A"), 0);
  // Accented lower-case bytes fold to the matching upper-case bytes.
  EXPECT_EQ(lstrcmpi("\xe9t\xe9", "\xc9T\xc9"), 0);  // Latin-1 letters too
  char buffer[32];
  EXPECT_EQ(lstrcpy(buffer, "C:\\"), buffer);
  lstrcat(buffer, "APP");
  EXPECT_STREQ(buffer, "C:\\APP");
  EXPECT_EQ(lstrlen(buffer), 6);
  EXPECT_EQ(lstrlen(nullptr), 0);
  // Size 4 leaves room for three characters and the terminator.
  lstrcpyn(buffer, "abcdef", 4);
  EXPECT_STREQ(buffer, "abc");
}

}  // namespace
