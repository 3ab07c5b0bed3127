/*
 * Checks that numbered insert-disk lines become the matching --disk folder, that every other line
 * and its ending are kept as they were, and that a number beyond the list fails with the line
 * named and the output left alone.
 */
#include "launcher/script_disks.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

// The second folder holds a space, so the cases show it is passed whole and unquoted.
const std::vector<std::string> kDisks = {"/disks/DISK1", "/disks/DISK 2"};

TEST(ResolveScriptDisks, NumbersBecomeTheDiskFolders) {
  struct Case {
    const char* line;
    const char* want;
  };
  const Case cases[] = {
      {"insert-disk 2", "insert-disk A: /disks/DISK 2"},
      {"insert-disk 1", "insert-disk A: /disks/DISK1"},
      {"insert-disk b: 1", "insert-disk B: /disks/DISK1"},
      {"Insert-Disk 1", "insert-disk A: /disks/DISK1"},
      {"  insert-disk\t2  ", "insert-disk A: /disks/DISK 2"},
      // Host folders, other verbs and comments are the device's business.
      {"insert-disk A: /somewhere/else", "insert-disk A: /somewhere/else"},
      {"insert-disk A: 2nd", "insert-disk A: 2nd"},
      {"insert-disk A:", "insert-disk A:"},
      {"# insert-disk 2", "# insert-disk 2"},
      {"insert-disks 2", "insert-disks 2"},
      {"click Ok", "click Ok"},
  };
  for (const Case& c : cases) {
    std::string out, error;
    ASSERT_TRUE(ResolveScriptDisks(c.line, kDisks, &out, &error)) << c.line << ": " << error;
    EXPECT_EQ(out, c.want) << c.line;
  }
}

TEST(ResolveScriptDisks, KeepsTheOtherLinesAndTheirEnds) {
  std::string out, error;
  // The first line keeps its CR because it is copied as it was read.
  ASSERT_TRUE(ResolveScriptDisks("wait-for INSERTDISK\r\ninsert-disk 2\nclick Ok\n", kDisks, &out, &error));
  EXPECT_EQ(out, "wait-for INSERTDISK\r\ninsert-disk A: /disks/DISK 2\nclick Ok\n");
}

TEST(ResolveScriptDisks, ANumberWithoutADiskNamesTheLine) {
  // 3 is past the two disks, 0 comes before the first, and 9 fails even with a drive named.
  for (const char* bad : {"insert-disk 3", "insert-disk 0", "insert-disk A: 9"}) {
    std::string out = "untouched", error;
    EXPECT_FALSE(ResolveScriptDisks(std::string("click Ok\n\n") + bad + "\n", kDisks, &out, &error)) << bad;
    EXPECT_NE(error.find("script line 3: there is no disk"), std::string::npos) << error;
    EXPECT_NE(error.find("(2 --disk folders given)"), std::string::npos) << error;
    EXPECT_EQ(out, "untouched");
  }
}

}  // namespace
}  // namespace launcher
