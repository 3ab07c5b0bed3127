// The six loaders and ParseFlags: table contents, and scripts that do not
// fit the tables.
#include "script/setup_tables.h"

#include <gtest/gtest.h>

#include <string>

#include "script/testing_desktop.h"

namespace {

class SetupTablesTest : public InstallerDesktopTest {
 protected:
  void LoadAll(const std::string& inf) {
    PutC("SETUP.INF", inf);
    ChangeToC("C:\\");
    ClearSetupTables();
    LoadSetupSection();
    LoadDisks();
    LoadApps();
    LoadDirectories();
    LoadGroups();
    LoadExtensions();
  }
};

// One ParseFlags case: the flag text and the AppEntry fields expected after it. dAdded is how much
// ParseFlags should add to the counter passed as its third argument.
struct FlagCase {
  const char* flags;
  WORD selected, runAtEnd, compressed, hidden, addIcon, linkedCount;
  char copyMode, groupLetter;
  short dAdded;
};

TEST(ParseFlagsTest, Combinations) {
  // Defaults read off the "" row: hidden 1 and copyMode 'V'. Each D clears hidden and adds 1 to
  // the counter ("DD" adds 2). C or c sets compressed, and two digits after them give linkedCount
  // ("cd05" gives 5). X, Z or W replace the copy mode. Commas, blanks and unknown characters
  // change nothing.
  const FlagCase cases[] = {
      {"", 0, 0, 0, 1, 0, 0, 'V', 0, 0},
      {"R", 1, 0, 0, 1, 0, 0, 'V', 0, 0},
      {"RCD", 1, 0, 1, 0, 0, 0, 'V', 0, 1},
      {"cd05", 0, 0, 1, 0, 0, 5, 'V', 0, 1},
      {"D02", 0, 0, 0, 0, 0, 2, 'V', 0, 1},
      {"XIA", 0, 0, 0, 1, 1, 0, 'X', 'A', 0},
      {"IB", 0, 0, 0, 1, 1, 0, 'V', 'B', 0},
      {"ib", 0, 0, 0, 1, 1, 0, 'V', 'b', 0},  // the letter as written
      {"VZ", 0, 0, 0, 1, 0, 0, 'Z', 0, 0},
      {"s,w r", 1, 1, 0, 1, 0, 0, 'W', 0, 0},
      {"DD", 0, 0, 0, 0, 0, 0, 'V', 0, 2},
      {"1R", 0, 0, 0, 1, 0, 44, 'V', 0, 0},    // the second digit is taken whatever it is
      {"R7", 1, 0, 0, 1, 0, 7, 'V', 0, 0},     // a last digit stands alone
      {"RI", 1, 0, 0, 1, 0, 0, 'V', 0, 0},     // a last I names no group: no item
      {"Q!-", 0, 0, 0, 1, 0, 0, 'V', 0, 0},
  };
  for (const FlagCase& c : cases) {
    AppEntry e;
    // Fills every field with a nonzero pattern, so a field ParseFlags fails to set shows as a
    // mismatch instead of passing by being zero already.
    memset(&e, 0x55, sizeof e);
    // Starts from 3, not 0, so the check tells adding to the counter apart from assigning it.
    short d = 3;
    ParseFlags(c.flags, &e, &d);
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(e.selected, c.selected);
    EXPECT_EQ(e.runAtEnd, c.runAtEnd);
    EXPECT_EQ(e.compressed, c.compressed);
    EXPECT_EQ(e.hidden, c.hidden);
    EXPECT_EQ(e.addIcon, c.addIcon);
    EXPECT_EQ(e.linkedCount, c.linkedCount);
    EXPECT_EQ(e.copyMode, c.copyMode);
    EXPECT_EQ(e.groupLetter, c.groupLetter);
    EXPECT_EQ(d, 3 + c.dAdded);
  }
}

TEST_F(SetupTablesTest, FillsEveryTable) {
  LoadAll(
      "[setup]\r\n"
      "\"PACKAGENAME\" \"First\"\r\n"
      "\"packagename\" \"ignored\"\r\n"
      "\"CAPTIONNAME\" \"Demo Setup\"\r\n"
      "\"PACKAGENAME\" \"Demo\"\r\n"
      "[disks]\r\n"
      "\"1\",\"A:\\\",\"Disk One\"\r\n"
      "\"2\",\"B:\\\",\"Disk Two\"\r\n"
      "[apps]\r\n"
      "\"1\",\"R\",\"0\",\"\",\"HIDDEN.DLL\",\"\",\"\",\"\",\"1\"\r\n"
      "\"1\",\"RCDSIA\",\"A\",\"BIN\\\",\"APP.EXE\",\"App\",\"Application\",\"The app\",\"1200\"\r\n"
      "\"2\",\"\",\"0\",\"\",\"APP.HLP\",\"\",\"\",\"\",\"\"\r\n"
      "\"2\",\"d\",\"b\",\"\",\"BIG.DAT\",\"\",\"Data\",\"\",\" 40000\"\r\n"
      "[directories]\r\n"
      "\"0\",\"C:\\DEMO\",\"dest\"\r\n"
      "\"a\",\"\\BIN\",\"\"\r\n"
      "\"B\",\"\\DATA\",\"\"\r\n"
      "[progman]\r\n"
      "\"A\",\"Demo\",\"DEMO.GRP\"\r\n"
      "[extensions]\r\n"
      "\"TXT\",\"APP.EXE\"\r\n");
  EXPECT_EQ(setupState.badScript, 0);
  // PACKAGENAME appears twice in upper case, and the later row's value is the one kept.
  EXPECT_STREQ(setupState.packageName, "Demo");
  EXPECT_STREQ(setupState.captionName, "Demo Setup");

  ASSERT_EQ(setupState.diskCount, 2);
  // diskTable[1] is the second [disks] row; its letter is the first character of the row's first
  // field.
  EXPECT_EQ(diskTable[1].letter, '2');
  EXPECT_STREQ(diskTable[1].path, "B:\\");
  EXPECT_STREQ(diskTable[1].label, "Disk Two");

  // appTable[1] is the second [apps] row, the one with flags "RCDSIA".
  ASSERT_EQ(setupState.appCount, 4);
  const AppEntry& app = appTable[1];
  EXPECT_EQ(app.diskLetter, '1');
  EXPECT_EQ(app.dirLetter, 'A');
  EXPECT_STREQ(app.sourceDir, "BIN\\");
  EXPECT_STREQ(app.fileName, "APP.EXE");
  EXPECT_STREQ(app.itemCaption, "App");
  EXPECT_STREQ(app.displayName, "Application");
  EXPECT_STREQ(app.description, "The app");
  // The size field counts kilobytes: 1200 * 1024 = 1228800.
  EXPECT_EQ(app.sizeBytes, 1228800);
  // runAtEnd comes from the S in "RCDSIA", and addIcon with groupLetter 'A' from the trailing
  // "IA".
  EXPECT_EQ(app.runAtEnd, 1);
  EXPECT_EQ(app.addIcon, 1);
  EXPECT_EQ(app.groupLetter, 'A');
  // listNumber: -1 before the first listed entry, then the listed entry's number.
  EXPECT_EQ(appTable[0].listNumber, -1);
  // Rows 1 and 3 carry a D flag and take the new numbers 0 and 1. Row 2 has none and repeats row
  // 1's number, while row 0, listed before any D row, keeps -1.
  EXPECT_EQ(appTable[1].listNumber, 0);
  EXPECT_EQ(appTable[2].listNumber, 0);
  EXPECT_EQ(appTable[3].listNumber, 1);
  // An empty display name takes the row above's; the first keeps its empty text.
  EXPECT_STREQ(appTable[0].displayName, "");
  EXPECT_STREQ(appTable[2].displayName, "Application");
  // An empty size field gives 0.
  EXPECT_EQ(appTable[2].sizeBytes, 0);
  EXPECT_EQ(appTable[3].sizeBytes, 40000L * 1024);  // 32-bit: no wrap past 32767 K

  EXPECT_EQ(setupState.dirCount, 3);
  // The '0' row fills dirTable[0], the destination that other rows are appended to.
  EXPECT_STREQ(dirTable[0].path, "C:\\DEMO");
  EXPECT_STREQ(dirTable[1].path, "\\BIN");  // 'a' fills row 1 like 'A'
  EXPECT_STREQ(dirTable[2].path, "\\DATA");
  EXPECT_EQ(setupState.groupCount, 1);
  EXPECT_STREQ(groupTable[0].name, "Demo");
  EXPECT_STREQ(groupTable[0].groupFile, "DEMO.GRP");
  EXPECT_EQ(setupState.extensionCount, 1);
  EXPECT_STREQ(extensionTable[0].extension, "TXT");
  EXPECT_STREQ(extensionTable[0].programName, "APP.EXE");
  // Loading a well-formed script shows no message box at all.
  EXPECT_EQ(MessageBoxes(), std::vector<std::string>{}) << "hInfFile OverWrite shown";
}

TEST_F(SetupTablesTest, SizeField) {
  struct Case {
    const char* field;
    LONG bytes;
  } cases[] = {{"1200", 1228800}, {"", 0}, {" \t+7", 7168}, {"-3", -3072}, {"12K", 12288},
               {"32768", 32768L * 1024}, {"2097151", 2097151L * 1024}};
  for (const Case& c : cases) {
    // One app row whose ninth field is the size under test.
    LoadAll(std::string("[apps]\r\n\"1\",\"R\",\"0\",\"\",\"A.EXE\",\"\",\"\",\"\",\"") + c.field + "\"\r\n");
    EXPECT_EQ(appTable[0].sizeBytes, c.bytes) << c.field;
    EXPECT_EQ(setupState.badScript, 0) << c.field;
  }
}

// Texts that are only shown are cut to their buffer less the NUL (100 to 79 or 63, 40 to 31) and
// the script stays good. Paths that are too long make the script bad instead, as the next test
// checks.
TEST_F(SetupTablesTest, ShownTextsAreCut) {
  std::string long40(40, 'd'), long100(100, 'x');
  LoadAll("[setup]\r\n\"PACKAGENAME\",\"" + long100 + "\"\r\n[disks]\r\n\"1\",\"A:\\\",\"" + long100 +
          "\"\r\n[apps]\r\n\"1\",\"R\",\"0\",\"\",\"A.EXE\",\"" + long40 + "\",\"" + long40 + "\",\"" +
          long100 + "\",\"1\"\r\n");
  EXPECT_EQ(setupState.badScript, 0);
  EXPECT_EQ(std::string(setupState.packageName), std::string(79, 'x'));
  EXPECT_EQ(std::string(diskTable[0].label), std::string(63, 'x'));
  EXPECT_EQ(std::string(appTable[0].itemCaption), std::string(31, 'd'));
  EXPECT_EQ(std::string(appTable[0].displayName), std::string(31, 'd'));
  EXPECT_EQ(std::string(appTable[0].description), std::string(79, 'x'));
}

// A section header followed by `n` copies of `row`, each line ended with CR LF.
std::string Rows(const char* section, int n, const std::string& row) {
  std::string s = std::string("[") + section + "]\r\n";
  for (int i = 0; i < n; i++) s += row + "\r\n";
  return s;
}

TEST_F(SetupTablesTest, ScriptsThatDoNotFitAreBad) {
  const std::string app = "\"1\",\"R\",\"0\",\"\",\"A.EXE\",\"\",\"\",\"\",\"1\"";
  std::string dirs11;
  dirs11 = "[directories]\r\n\"0\",\"C:\\X\"\r\n";
  // Ten lettered rows after the '0' row, with J written as a second A, so every letter is valid
  // and only the count of 11 lines can make the script bad.
  for (char c = 'A'; c <= 'J'; c++) dirs11 += std::string("\"") + (char)(c == 'J' ? 'A' : c) + "\",\"\\S\"\r\n";
  struct Case {
    const char* name;
    std::string inf;
    int bad;
  } cases[] = {
      {"73 apps fit", Rows("apps", 73, app), 0},
      {"74 apps", Rows("apps", 74, app), 1},
      {"3 disks", Rows("disks", 3, "\"1\",\"A:\\\",\"d\""), 1},
      {"disk path of 64", "[disks]\r\n\"1\",\"" + std::string(64, 'p') + "\",\"d\"\r\n", 1},
      {"disk path of 63", "[disks]\r\n\"1\",\"" + std::string(63, 'p') + "\",\"d\"\r\n", 0},
      {"file name of 32", "[apps]\r\n\"1\",\"R\",\"0\",\"\",\"" + std::string(32, 'f') + "\"\r\n", 1},
      {"file name of 31", "[apps]\r\n\"1\",\"R\",\"0\",\"\",\"" + std::string(31, 'f') + "\"\r\n", 0},
      {"source dir of 32", "[apps]\r\n\"1\",\"R\",\"0\",\"" + std::string(32, 's') + "\",\"A\"\r\n", 1},
      {"size overflows 32 bits", "[apps]\r\n\"1\",\"R\",\"0\",\"\",\"A\",\"\",\"\",\"\",\"2097152\"\r\n", 1},
      {"size far too big", "[apps]\r\n\"1\",\"R\",\"0\",\"\",\"A\",\"\",\"\",\"\",\"99999999999999\"\r\n", 1},
      {"directory letter J", "[directories]\r\n\"J\",\"\\X\"\r\n", 1},
      {"directory letter I", "[directories]\r\n\"I\",\"\\X\"\r\n", 0},
      {"directory letter empty", "[directories]\r\n\"\",\"\\X\"\r\n", 1},
      {"11 directory lines", dirs11, 1},
      {"directory path of 64", "[directories]\r\n\"0\",\"C:\\" + std::string(61, 'p') + "\"\r\n", 1},
      {"group letter K", "[progman]\r\n\"K\",\"G\",\"G.GRP\"\r\n", 1},
      {"group letter j", "[progman]\r\n\"j\",\"G\",\"G.GRP\"\r\n", 0},
      {"group letter 1", "[progman]\r\n\"1\",\"G\",\"G.GRP\"\r\n", 1},
      {"group file of 64", "[progman]\r\n\"A\",\"G\",\"" + std::string(64, 'g') + "\"\r\n", 1},
      {"5 extensions", Rows("extensions", 5, "\"TXT\",\"A.EXE\""), 1},
      {"extension of 4", "[extensions]\r\n\"TEXT\",\"A.EXE\"\r\n", 1},
      {"program name of 13", "[extensions]\r\n\"TXT\",\"ABCDEFGH.EXEX\"\r\n", 1},
  };
  for (const Case& c : cases) {
    LoadAll(c.inf);
    // The counts stay within the table sizes even for a bad script, so a loader stops filling a
    // full table instead of writing past it.
    EXPECT_EQ(setupState.badScript, c.bad) << c.name;
    EXPECT_LE(setupState.appCount, MAX_APPS) << c.name;
    EXPECT_LE(setupState.diskCount, MAX_DISKS) << c.name;
    EXPECT_LE(setupState.extensionCount, MAX_EXTENSIONS) << c.name;
  }
}

// A [directories] path never leads out of the destination: no step of
// dots alone, and a sub-path begins with a backslash and names no drive.
TEST_F(SetupTablesTest, DirectoryPathsStayUnderTheDestination) {
  struct Case {
    const char* name;
    const char* rows;
    int bad;
  } cases[] = {
      {"plain", "\"0\",\"C:\\APP\"\r\n\"A\",\"\\SUB\\DEEP\"\r\n", 0},
      {"empty sub-path", "\"0\",\"C:\\APP\"\r\n\"A\",\"\"\r\n", 0},
      {"dotted names", "\"0\",\"C:\\APP.V2\"\r\n\"A\",\"\\A.B\\.C\"\r\n", 0},
      {"sub-path climbs", "\"0\",\"C:\\APP\"\r\n\"A\",\"\\..\\..\\ESCAPED\"\r\n", 1},
      {"sub-path climbs late", "\"A\",\"\\SUB\\..\"\r\n", 1},
      {"sub-path climbs by slash", "\"A\",\"\\SUB/../..\"\r\n", 1},
      {"three dots", "\"A\",\"\\...\"\r\n", 1},
      {"one dot", "\"A\",\"\\.\\X\"\r\n", 1},
      {"destination climbs", "\"0\",\"C:\\..\\..\\ETC\"\r\n", 1},
      {"sub-path names a drive", "\"A\",\"Z:\\TMP\"\r\n", 1},
      {"sub-path drive in the middle", "\"A\",\"\\X\\C:\\Y\"\r\n", 1},
      {"sub-path beside the destination", "\"A\",\"SAMPLES\"\r\n", 1},
      {"destination on another drive", "\"0\",\"D:\\APP\"\r\n", 0},
  };
  // Each case is a [directories] section alone. A step of dots only, in any number, is refused,
  // while names that merely contain dots pass; a slash separates steps as a backslash does.
  for (const Case& c : cases) {
    LoadAll(std::string("[directories]\r\n") + c.rows);
    EXPECT_EQ(setupState.badScript, c.bad) << c.name;
  }
}

// No SETUP.INF is written here, so the loaders find no script. A missing script leaves zero counts
// and an empty package name without marking the script bad.
TEST_F(SetupTablesTest, NoScriptLeavesEmptyTables) {
  ChangeToC("C:\\");
  ClearSetupTables();
  LoadSetupSection();
  LoadDisks();
  LoadApps();
  EXPECT_EQ(setupState.appCount, 0);
  EXPECT_EQ(setupState.diskCount, 0);
  EXPECT_EQ(setupState.badScript, 0);
  EXPECT_STREQ(setupState.packageName, "");
}

}  // namespace
