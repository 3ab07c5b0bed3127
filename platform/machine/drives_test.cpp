// DOS names: parsing against the current drive and directory, resolution
// on the case-sensitive host, and the way back.

#include "machine/drives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "win16/kernel.h"

#include "testsupport/temp_dir.h"

namespace {

using win16::DosName;

// C: maps a temporary folder with mixed-case names, and A: is a removable drive with no disk in
// it.
class DrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    root_ = folder_.path();
    // The host names are spelled in mixed case, so resolving upper-case DOS names must find them
    // without regard to case.
    std::filesystem::create_directories(root_ + "/Windows/System");
    std::ofstream(root_ + "/Windows/win.ini") << "";
    win16::DrivesReset();
    win16::DriveMap(2, root_, false);
    win16::DriveMap(0, "", true);  // A: without a disk
    win16::DrivesSetCurrent(2);
  }
  void TearDown() override {
    win16::DrivesReset();
  }
  testsupport::TempDir folder_{"drives_test_c"};  // removes itself
  std::string root_;
};

TEST_F(DrivesTest, ParsesNamesAgainstTheCurrentDrive) {
  // Relative names in the cases below start from C:\APP\SUB.
  win16::DriveAt(2)->cur_dir = "APP\\SUB";
  struct Case {
    const char* text;
    const char* formatted;  // "" when the name is refused
  };
  // "a:\\x\\.\\y" parses although A: has no disk, because parsing never checks whether a drive is
  // ready.
  const Case cases[] = {
      {"FILE.TXT", "C:\\APP\\SUB\\FILE.TXT"},
      {"\\FILE.TXT", "C:\\FILE.TXT"},
      {"..\\FILE.TXT", "C:\\APP\\FILE.TXT"},
      {"..\\..\\..\\..\\FILE.TXT", "C:\\FILE.TXT"},  // never above the root
      {"C:FILE.TXT", "C:\\APP\\SUB\\FILE.TXT"},
      {"a:\\x\\.\\y", "A:\\X\\Y"},
      {"c:/unix/style", "C:\\UNIX\\STYLE"},
      {"C:\\dir\\\\double", "C:\\DIR\\DOUBLE"},
      {"C:\\trailing.\\", "C:\\TRAILING"},
      {"C:\\", "C:\\"},
      {"C:\\wild*.txt", ""},
      {"C:\\a:b", ""},
      {"1:\\x", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    DosName name;
    int error = 0;
    bool ok = win16::DosNameParse(c.text, &name, &error);
    // An empty expected text marks a name that must be refused with a nonzero DOS error.
    if (*c.formatted) {
      ASSERT_TRUE(ok) << c.text;
      EXPECT_EQ(win16::DosNameFormat(name, true), c.formatted) << c.text;
    } else {
      EXPECT_FALSE(ok) << c.text;
      EXPECT_NE(error, 0) << c.text;
    }
  }
}

TEST_F(DrivesTest, ResolvesWithoutRegardToCase) {
  DosName name;
  win16::HostPath host;
  bool exists = false;
  int error = 0;
  ASSERT_TRUE(win16::DosNameParse("C:\\WINDOWS\\WIN.INI", &name, &error));
  ASSERT_TRUE(win16::DosNameResolve(name, &host, &exists, &error));
  EXPECT_EQ(host.Full(), root_ + "/Windows/win.ini");
  // The host path is split into the drive's folder and the part below it, so resolution stays
  // bounded by the drive.
  EXPECT_EQ(host.root, root_);  // bounded by the drive's folder
  EXPECT_EQ(host.rel, "Windows/win.ini");
  EXPECT_EQ(host.write_error, 0);
  EXPECT_TRUE(exists);

  ASSERT_TRUE(win16::DosNameParse("C:\\windows\\NEW.Ini", &name, &error));
  ASSERT_TRUE(win16::DosNameResolve(name, &host, &exists, &error));
  EXPECT_EQ(host.Full(), root_ + "/Windows/NEW.Ini");  // a new name as given
  EXPECT_FALSE(exists);

  ASSERT_TRUE(win16::DosNameParse("C:\\NOWHERE\\X", &name, &error));
  EXPECT_FALSE(win16::DosNameResolve(name, &host, &exists, &error));
  EXPECT_EQ(error, DOSERR_PATH_NOT_FOUND);

  ASSERT_TRUE(win16::DosNameParse("C:\\WINDOWS\\WIN.INI\\X", &name, &error));
  // WIN.INI is a file, so a component after it fails as path not found.
  EXPECT_FALSE(win16::DosNameResolve(name, &host, &exists, &error));  // a file is no directory

  ASSERT_TRUE(win16::DosNameParse("A:\\SETUP.INF", &name, &error));
  // A: is mapped but holds no disk, so resolution fails as not ready.
  EXPECT_FALSE(win16::DosNameResolve(name, &host, &exists, &error));
  EXPECT_EQ(error, DOSERR_NOT_READY);

  ASSERT_TRUE(win16::DosNameParse("Q:\\X", &name, &error));
  // Q: was never mapped, so resolution fails as an invalid drive.
  EXPECT_FALSE(win16::DosNameResolve(name, &host, &exists, &error));
  EXPECT_EQ(error, DOSERR_INVALID_DRIVE);
}

TEST_F(DrivesTest, ExactSpellingWinsOverOtherCases) {
  // The host is case-sensitive, so these two files differing only in case can exist side by side.
  std::ofstream(root_ + "/Windows/dup.txt") << "lower";
  std::ofstream(root_ + "/Windows/DUP.TXT") << "upper";
  DosName name;
  win16::HostPath host;
  ASSERT_TRUE(win16::DosNameParse("C:\\Windows\\DUP.TXT", &name, nullptr));
  ASSERT_TRUE(win16::DosNameResolve(name, &host, nullptr, nullptr));
  EXPECT_EQ(host.Full(), root_ + "/Windows/DUP.TXT");
  // Neither file has this exact spelling, so the sorted listing decides: "DUP.TXT" sorts before
  // "dup.txt" because upper-case letters come first in byte order.
  ASSERT_TRUE(win16::DosNameParse("C:\\Windows\\Dup.Txt", &name, nullptr));
  ASSERT_TRUE(win16::DosNameResolve(name, &host, nullptr, nullptr));
  EXPECT_EQ(host.Full(), root_ + "/Windows/DUP.TXT");  // first in byte order
}

TEST_F(DrivesTest, QuotaCountsBytesAddedAndRemoved) {
  win16::Drive* c = win16::DriveAt(2);
  c->quota = 100;
  c->used = 40;
  EXPECT_EQ(win16::DriveRoomLeft(2), 60);
  // used becomes 110, above the quota of 100, so room is clamped to 0; removing 50 brings used to
  // 60 and room back to 40.
  win16::DriveCharge(2, 70);
  EXPECT_EQ(win16::DriveRoomLeft(2), 0);
  win16::DriveCharge(2, -50);
  EXPECT_EQ(win16::DriveRoomLeft(2), 40);
  uint64_t free_bytes = 0, total = 0;
  ASSERT_TRUE(win16::DriveSpace(2, &free_bytes, &total));
  EXPECT_EQ(free_bytes, 40u);
  EXPECT_EQ(total, 100u);
  // D: is unmapped, and its default quota of -1 means no limit.
  EXPECT_EQ(win16::DriveRoomLeft(3), INT64_MAX);  // no quota: no limit
}

}  // namespace
