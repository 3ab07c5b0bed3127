// Global atoms: case-insensitive, reference counted, from 0xC000.

#include "machine/machine_fixture.h"

namespace {

using win16::testing::MachineTest;

// Uses the machine fixture, which leaves a desktop open on dir_ for each test.
class AtomsTest : public MachineTest {};

// Two adds of the same name in any case return one atom, which needs two deletes before the name
// disappears.
TEST_F(AtomsTest, AddFindDeleteWithReferenceCounts) {
  ATOM progman = GlobalAddAtom("PROGMAN");
  EXPECT_GE(progman, 0xC000);
  EXPECT_EQ(GlobalAddAtom("progman"), progman);  // same atom, second reference
  EXPECT_EQ(GlobalFindAtom("Progman"), progman);
  char name[16];
  EXPECT_EQ(GlobalGetAtomName(progman, name, sizeof name), 7u);
  EXPECT_STREQ(name, "PROGMAN");  // the first spelling
  // A 4-byte buffer holds three characters plus the terminator, and the return value counts only
  // the characters copied.
  EXPECT_EQ(GlobalGetAtomName(progman, name, 4), 3u);
  EXPECT_STREQ(name, "PRO");
  EXPECT_EQ(GlobalDeleteAtom(progman), 0);
  EXPECT_EQ(GlobalFindAtom("PROGMAN"), progman);  // one reference left
  EXPECT_EQ(GlobalDeleteAtom(progman), 0);
  EXPECT_EQ(GlobalFindAtom("PROGMAN"), 0);
  // A third delete finds a freed slot and fails, returning the atom itself.
  EXPECT_EQ(GlobalDeleteAtom(progman), progman);  // gone: the atom comes back
  ATOM other = GlobalAddAtom("Other");
  // "Other" takes the slot that PROGMAN left free, so it gets the same number.
  EXPECT_EQ(other, progman);  // the slot is reused
}

TEST_F(AtomsTest, IntegerAtoms) {
  EXPECT_EQ(GlobalAddAtom("#123"), 123);
  EXPECT_EQ(GlobalAddAtom(MAKEINTATOM(42)), 42);
  EXPECT_EQ(GlobalFindAtom("#123"), 123);
  char name[16];
  EXPECT_EQ(GlobalGetAtomName(123, name, sizeof name), 4u);
  EXPECT_STREQ(name, "#123");
  // 49152 is 0xC000, the first string atom, so it is not a valid integer atom.
  EXPECT_EQ(GlobalAddAtom("#49152"), 0);  // beyond the integer range
  EXPECT_EQ(GlobalDeleteAtom(123), 0);
}

TEST_F(AtomsTest, NamesMustFit) {
  EXPECT_EQ(GlobalAddAtom(""), 0);
  // 256 characters is one more than the longest name allowed.
  EXPECT_EQ(GlobalAddAtom(std::string(256, 'a').c_str()), 0);
  EXPECT_NE(GlobalAddAtom(std::string(255, 'a').c_str()), 0);
}

// Closing the desktop clears the atom table, so atoms do not carry over to the next open.
TEST_F(AtomsTest, TableEndsWithTheDesktop) {
  GlobalAddAtom("Thing");
  DesktopClose();
  ASSERT_TRUE(DesktopOpen(dir_.c_str()));
  EXPECT_EQ(GlobalFindAtom("Thing"), 0);
}

}  // namespace
