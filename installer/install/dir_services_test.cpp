// Directory services and the free-space test.
#include "install/dir_services.h"

#include <gtest/gtest.h>

#include <string>

#include "script/testing_desktop.h"

namespace {

class DirServicesTest : public InstallerDesktopTest {};

// Each case gives the input, the expected answer and the text after the call, because one trailing
// backslash is removed even when the answer is 0.
TEST(IsValidDirectoryTest, Forms) {
  struct Case {
    const char* text;
    int valid;
    const char* after;
  } cases[] = {
      {"C:\\", 0, "C:"},       {"C:\\X", 1, "C:\\X"},   {"C:\\X\\", 1, "C:\\X"}, {"c:\\APP", 1, "c:\\APP"},
      {"C:X", 0, "C:X"},       {"1:\\X", 0, "1:\\X"},   {"CC\\X", 0, "CC\\X"},   {"C:/X", 0, "C:/X"},
      {"", 0, ""},             {"C:\\\\", 1, "C:\\"},
      // A step of dots alone could climb out of the drive's tree.
      {"C:\\..\\..\\ETC", 0, "C:\\..\\..\\ETC"}, {"C:\\APP\\..\\", 0, "C:\\APP\\.."},
      {"C:\\APP\\.", 0, "C:\\APP\\."},         {"C:\\A/../B", 0, "C:\\A/../B"},
      {"C:\\...\\X", 0, "C:\\...\\X"},           {"C:\\A.B\\.C", 1, "C:\\A.B\\.C"},
  };
  for (const Case& c : cases) {
    char text[80];
    // IsValidDirectory writes into its argument, so each case is copied into a writable buffer
    // first.
    CopyText(text, sizeof text, c.text);
    EXPECT_EQ(IsValidDirectory(text), c.valid) << c.text;
    EXPECT_STREQ(text, c.after) << c.text;
  }
}

TEST_F(DirServicesTest, MakeDirectoryPathLevelByLevel) {
  ASSERT_TRUE(DosMakeDirectory("C:\\A"));
  // C:\A already exists, so only B and C are made, one level after the other.
  char path[] = "C:\\A\\B\\C";
  EXPECT_EQ(MakeDirectoryPath(path), 1);
  // Every backslash cut during the call has been put back.
  EXPECT_STREQ(path, "C:\\A\\B\\C");
  EXPECT_TRUE(std::filesystem::is_directory(OnC("A/B/C")));
  EXPECT_EQ(MakeDirectoryPath(path), 1) << "an existing path";
  // A file where a level must go: the last level cannot be made.
  PutC("F", "file");
  char blocked[] = "C:\\F\\G";
  // F is a file, so neither C:\F can be made as a directory nor C:\F\G under it, and the last
  // level's failure gives 0.
  EXPECT_EQ(MakeDirectoryPath(blocked), 0);
  EXPECT_STREQ(blocked, "C:\\F\\G");
}

TEST_F(DirServicesTest, DirectoryExistsKeepsTheCurrentDirectory) {
  ASSERT_TRUE(DosMakeDirectory("C:\\HERE"));
  ASSERT_TRUE(DosMakeDirectory("C:\\THERE"));
  ChangeToC("C:\\HERE");
  EXPECT_EQ(DirectoryExists("C:\\THERE"), 1);
  EXPECT_EQ(DirectoryExists("C:\\NOWHERE"), 0);
  // A relative path is resolved against C:\HERE, where no THERE exists.
  EXPECT_EQ(DirectoryExists("THERE"), 0) << "relative to C:\\HERE";
  char dir[64];
  ASSERT_TRUE(DosGetCurrentDirectory(0, dir));
  // The current directory is still HERE, reported without drive or leading backslash.
  EXPECT_STREQ(dir, "HERE");
  EXPECT_EQ(DosGetCurrentDrive(), 'C' - 'A');
  // Selecting an absent drive and failing the change must still leave C as the current drive.
  EXPECT_EQ(DirectoryExists("Q:\\"), 0) << "a drive that does not exist";
  EXPECT_EQ(DosGetCurrentDrive(), 'C' - 'A');
}

TEST_F(DirServicesTest, DriveFreeSpace) {
  // A whole number of clusters of any size DOS uses.
  ASSERT_TRUE(MachineSetFreeSpace('C', 40 * 32768));
  // 3 is drive C in DOS numbering; 17 names no drive, so the answer is -1.
  EXPECT_EQ(DriveFreeSpace(3), 40L * 32768);
  EXPECT_EQ(DriveFreeSpace(17), -1);
}

TEST_F(DirServicesTest, CheckDiskSpace) {
  ASSERT_TRUE(MachineSetFreeSpace('C', 8192L * 1024));
  CopyText(setupState.packageName, sizeof setupState.packageName, "Demo");
  CopyText(dirTable[0].path, sizeof dirTable[0].path, "C:\\DEMO");
  setupState.appCount = 2;
  appTable[0].sizeBytes = 4096L * 1024;
  appTable[1].sizeBytes = 4096L * 1024;  // unselected rows count too
  // 4096K plus 4096K is 8192K, exactly the free space on C.
  EXPECT_EQ(CheckDiskSpace(), 1) << "exactly the free space fits";
  EXPECT_EQ(MessageBoxes(), std::vector<std::string>{});

  appTable[1].sizeBytes += 1;
  // One byte over fails; the message shows the total divided by 1024, 8192.
  EXPECT_EQ(CheckDiskSpace(), 0);
  EXPECT_EQ(MessageBoxes(), std::vector<std::string>{
                                "Not Enough Disk Space|Setup needs 8192K of disk space to install Demo.  "
                                "Please free enough disk space, or choose a different drive and/or directory."});

  appTable[1].sizeBytes = 0;
  CopyText(dirTable[0].path, sizeof dirTable[0].path, "c:\\DEMO");
  EXPECT_EQ(CheckDiskSpace(), 0) << "a lower-case drive letter names no drive";

  // Sizes whose sum passes 32 bits must not wrap into a passing total.
  CopyText(dirTable[0].path, sizeof dirTable[0].path, "C:\\DEMO");
  appTable[0].sizeBytes = 0x7FFFFC00;
  appTable[1].sizeBytes = 0x7FFFFC00;
  // 0x7FFFFC00 twice sums past 32 bits and is clamped to 0x7FFFFFFF, far above 8192K, so the check
  // fails.
  EXPECT_EQ(CheckDiskSpace(), 0);
}

}  // namespace
