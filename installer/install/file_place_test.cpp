// PlaceFile under every copy mode, the plain copy, the association values,
// and the paths it refuses.
#include "install/file_place.h"

#include <gtest/gtest.h>

#include <string>

#include "script/testing_desktop.h"

namespace {

class PlaceFileTest : public InstallerDesktopTest {
 protected:
  // The plain and the '$' source names hold different texts, so each case can tell which file was
  // copied.
  void SetUp() override {
    InstallerDesktopTest::SetUp();
    PutC("SRC/APP.EXE", "new plain");
    PutC("SRC/APP.EX$", "new dollar");
    ASSERT_TRUE(DosMakeDirectory("C:\\DEST"));
  }
  int Place(char mode, const char* name = "APP.EXE", WORD compressed = 0, WORD runAtEnd = 0,
            const char* source = "C:\\SRC") {
    return PlaceFile(source, "C:\\DEST", name, compressed, mode, runAtEnd);
  }
  // The default is empty, so a key that was never written reads as "".
  std::string Profile(const char* key) {
    char value[256];
    GetProfileString("extensions", key, "", value, sizeof value);
    return value;
  }
};

// Under V the plain name is copied; under W, X and Y the '$' name is. Only W and Z delete the copy
// in the Windows directory, and Y skips when either copy exists.
TEST_F(PlaceFileTest, CopyModes) {
  // Old copies in the destination and in the Windows directory (on the
  // search path); the message boxes are answered `answer`.
  struct Case {
    const char* name;
    char mode;
    bool dest_copy, windows_copy;
    const char* dest_after;     // nullptr: no file
    bool windows_after;
    const char* box;            // caption of the box shown, or nullptr
  } cases[] = {
      {"V overwrites without a question", 'V', true, true, "new plain", true, nullptr},
      {"V with nothing there", 'V', false, false, "new plain", false, nullptr},
      {"W deletes every copy", 'W', true, true, "new dollar", false, nullptr},
      {"W with nothing there", 'W', false, false, "new dollar", false, nullptr},
      {"Y with a copy in the Windows directory only", 'Y', false, true, nullptr, true,
       "File already exists.  File NOT replaced."},
      {"Y keeps a destination copy", 'Y', true, false, "old", false, "File already exists.  File NOT replaced."},
      {"Y with nothing there", 'Y', false, false, "new dollar", false, nullptr},
      {"Z deletes every copy and copies nothing", 'Z', true, true, nullptr, false, nullptr},
      {"X with nothing there asks nothing", 'X', false, false, "new dollar", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier cases leave files behind, so both old copies are removed before each case sets up
    // its own.
    std::filesystem::remove(OnC("DEST/APP.EXE"));
    std::filesystem::remove(OnC("WINDOWS/APP.EXE"));
    if (c.dest_copy) PutC("DEST/APP.EXE", "old");
    if (c.windows_copy) PutC("WINDOWS/APP.EXE", "old");
    // Clears the recorded transcript so MessageBoxes lists only the boxes of this case, each one
    // as "caption|text".
    TranscriptClear();
    // A file skipped by its copy mode still counts as placed.
    EXPECT_EQ(Place(c.mode), 1);
    if (c.dest_after) {
      EXPECT_EQ(GetC("DEST/APP.EXE"), c.dest_after);
    } else {
      EXPECT_FALSE(ExistsC("DEST/APP.EXE"));
    }
    EXPECT_EQ(ExistsC("WINDOWS/APP.EXE"), c.windows_after);
    std::vector<std::string> boxes = MessageBoxes();
    if (c.box) {
      EXPECT_EQ(boxes, std::vector<std::string>{std::string(c.box) + "|APP.EXE"});
    } else {
      EXPECT_EQ(boxes, std::vector<std::string>{});
    }
  }
}

TEST_F(PlaceFileTest, RefusedPathsWriteNothing) {
  // A matching association row and runAtEnd 1 show that a refused path is caught before
  // WriteAssociations runs and before the program to run at the end is recorded.
  extensionTable[0] = ExtensionEntry{"TXT", "APP.EXE"};
  setupState.extensionCount = 1;
  struct Case {
    const char* name;
    const char* source;
    const char* file;
  } cases[] = {
      {"parent in the name", "C:\\SRC", "..\\APP.EXE"},
      {"slash in the name", "C:\\SRC", "X/APP.EXE"},
      {"drive in the name", "C:\\SRC", "C:APP.EXE"},
      {"dot", "C:\\SRC", "."},
      {"dot dot", "C:\\SRC", ".."},
      {"parent in the source", "C:\\SRC\\..\\SRC", "APP.EXE"},
      {"empty name", "C:\\SRC", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlaceFile(c.source, "C:\\DEST", c.file, 0, 'V', 1), 0) << c.name;
    EXPECT_EQ(setupState.copyError, 1) << c.name;
  }
  // A ".." step in the destination directory is refused the same way, through the composed
  // destination path.
  EXPECT_EQ(PlaceFile("C:\\SRC", "C:\\DEST\\..", "APP.EXE", 0, 'V', 0), 0);
  EXPECT_EQ(setupState.copyError, 1);
  // DEST stays empty, WIN.INI gets no TXT key and runProgram stays empty: nothing was written.
  EXPECT_TRUE(std::filesystem::is_empty(OnC("DEST")));
  EXPECT_EQ(Profile("TXT"), "");
  EXPECT_STREQ(setupState.runProgram, "");
}

TEST_F(PlaceFileTest, AssociationsAreWrittenWhateverTheCopyDoes) {
  // The file name is matched against programName without regard to case, so "app.exe" matches
  // APP.EXE.
  extensionTable[0] = ExtensionEntry{"TXT", "app.exe"};  // compared without regard to case
  extensionTable[1] = ExtensionEntry{"DOC", "OTHER.EXE"};
  extensionTable[2] = ExtensionEntry{"WRI", "APP.EXE"};
  setupState.extensionCount = 3;
  // Z copies nothing, yet the keys are written, since WriteAssociations runs before the copy mode
  // is applied.
  EXPECT_EQ(Place('Z'), 1);
  EXPECT_EQ(Profile("TXT"), "C:\\DEST\\APP.EXE ^.TXT");
  EXPECT_EQ(Profile("WRI"), "C:\\DEST\\APP.EXE ^.WRI");
  // The DOC row names another program, so it gives no key.
  EXPECT_EQ(Profile("DOC"), "");
  EXPECT_FALSE(ExistsC("DEST/APP.EXE"));
}

// An extension that is no extension writes no line into WIN.INI; the other
// rows and the file itself are placed as usual.
TEST_F(PlaceFileTest, RowsWithoutAnExtensionAreNotWritten) {
  // Each of these fails IsExtensionName: the empty text by its length; the blank, tab and carriage
  // return as characters at or below a blank; the others through the refused list ('=', '[', ']',
  // ';', '.', '*').
  const char* bad[] = {"", " ", "A=B", "[X", "X]", ";X", "A\tB", "A\rB", "A.B", "A*"};
  for (const char* ext : bad) {
    SCOPED_TRACE(ext);
    // WIN.INI is removed each round so that the whole file can be compared, proving that the bad
    // row wrote no line at all.
    std::filesystem::remove(OnC("WINDOWS/WIN.INI"));
    CopyText(extensionTable[0].extension, sizeof extensionTable[0].extension, ext);
    CopyText(extensionTable[0].programName, sizeof extensionTable[0].programName, "APP.EXE");
    extensionTable[1] = ExtensionEntry{"TXT", "APP.EXE"};
    setupState.extensionCount = 2;
    EXPECT_EQ(Place('V'), 1);
    EXPECT_EQ(GetC("DEST/APP.EXE"), "new plain");
    EXPECT_EQ(Profile("TXT"), "C:\\DEST\\APP.EXE ^.TXT");
    EXPECT_EQ(GetC("WINDOWS/WIN.INI"), "[extensions]\r\nTXT=C:\\DEST\\APP.EXE ^.TXT\r\n");
  }
  // One to three characters that are outside the refused list are accepted, including '$', '~' and
  // '_'.
  for (const char* ext : {"TXT", "A", "$$$", "~1", "D_B"}) EXPECT_EQ(IsExtensionName(ext), 1) << ext;
}

TEST_F(PlaceFileTest, RunAtEndIsRecordedEvenWhenTheFileIsSkipped) {
  PutC("DEST/APP.EXE", "old");
  // Y skips the file because a copy exists, yet runDir and runProgram are recorded: that happens
  // before the copy mode is applied.
  EXPECT_EQ(Place('Y', "APP.EXE", 0, 1), 1);
  EXPECT_STREQ(setupState.runDir, "C:\\DEST");
  EXPECT_STREQ(setupState.runProgram, "APP.EXE");
  EXPECT_EQ(GetC("DEST/APP.EXE"), "old");
}

TEST_F(PlaceFileTest, SourcePathForms) {
  // Source directory with a trailing backslash, and an empty one: the bare
  // name, found from the current directory.
  EXPECT_EQ(Place('V', "APP.EXE", 0, 0, "C:\\SRC\\"), 1);
  EXPECT_EQ(GetC("DEST/APP.EXE"), "new plain");
  std::filesystem::remove(OnC("DEST/APP.EXE"));
  ChangeToC("C:\\SRC");
  // An empty source directory leaves the bare name, which OpenFile finds in the current directory,
  // C:\SRC.
  EXPECT_EQ(Place('V', "APP.EXE", 0, 0, ""), 1);
  EXPECT_EQ(GetC("DEST/APP.EXE"), "new plain");
}

TEST_F(PlaceFileTest, CompressedFilesAreExpandedFromTheirDollarName) {
  // These three bytes are the header's example stream for the single byte 0x41. ExpandFile turns
  // the name APP.EXE into APP.EX$ before opening it.
  PutC("SRC/APP.EX$", std::string("\x20\xC0\x40", 3));
  EXPECT_EQ(Place('V', "APP.EXE", 1), 1);
  EXPECT_EQ(GetC("DEST/APP.EXE"), "A");
}

TEST_F(PlaceFileTest, Failures) {
  // A missing source leaves copyError 0, which asks for the disk.
  EXPECT_EQ(Place('V', "NONE.EXE"), 0);
  EXPECT_EQ(setupState.copyError, 0) << "a missing source asks for the disk";
  // The destination directory does not exist, so creating the file fails and copyError is 1.
  EXPECT_EQ(PlaceFile("C:\\SRC", "C:\\NODIR", "APP.EXE", 0, 'V', 0), 0);
  EXPECT_EQ(setupState.copyError, 1);
  // A read-only copy on the search path cannot be deleted: stop, do not loop.
  HFILE ro = _lcreat("C:\\WINDOWS\\APP.EXE", 1);
  ASSERT_NE(ro, HFILE_ERROR);
  _lclose(ro);
  for (char mode : {'W', 'Z'}) {
    EXPECT_EQ(Place(mode), 0) << mode;
    EXPECT_EQ(setupState.copyError, 1) << mode;
  }
}

TEST_F(PlaceFileTest, CopyPlainFileSizes) {
  // Sizes around the 16384-byte block: 0 copies nothing, 16384 is one whole block with no rest,
  // and 40000 is two blocks plus 7232. The varying byte pattern exposes misplaced blocks.
  for (size_t size : {0u, 1u, 16383u, 16384u, 16385u, 40000u}) {
    std::string bytes;
    for (size_t i = 0; i < size; i++) bytes += static_cast<char>(i * 31 + i / 7);
    PutC("SRC/DATA.BIN", bytes);
    EXPECT_EQ(CopyPlainFile("C:\\SRC\\DATA.BIN", "C:\\DEST\\DATA.BIN"), 1) << size;
    EXPECT_EQ(GetC("DEST/DATA.BIN"), bytes) << size;
  }
}

TEST_F(PlaceFileTest, CopyPlainFileOnAFullDisk) {
  PutC("SRC/DATA.BIN", std::string(50000, 'd'));
  ASSERT_TRUE(MachineSetQuota('C', 1));
  // With the quota set on C, a write falls short, and copyError 1 marks the destination as the
  // failing side.
  EXPECT_EQ(CopyPlainFile("C:\\SRC\\DATA.BIN", "C:\\DEST\\DATA.BIN"), 0);
  EXPECT_EQ(setupState.copyError, 1);
  MachineSetQuota('C', -1);
  // An armed read fault makes _lread fail, which counts as a source failure, so copyError stays 0.
  TestFaultArm(TEST_FAULT_READ, 1, TRUE);
  EXPECT_EQ(CopyPlainFile("C:\\SRC\\DATA.BIN", "C:\\DEST\\DATA.BIN"), 0);
  EXPECT_EQ(setupState.copyError, 0) << "a read failure is a source failure";
}

// Setup runs from the distribution disk: a file of the same name there is
// the package's own, never an older copy, and the disk is write-protected.
TEST_F(PlaceFileTest, CopiesOnTheDistributionDiskAreNotOlderCopies) {
  std::filesystem::path disk = std::filesystem::path(machine_) / "disk1";
  std::filesystem::create_directories(disk);
  std::ofstream(disk / "APP.EXE") << "on the disk";
  std::ofstream(disk / "APP.EX$") << "new dollar";
  ASSERT_TRUE(MachineMapDrive('A', disk.c_str(), TRUE));
  DosSelectDrive(0);
  ASSERT_TRUE(DosChangeDirectory("A:\\"));
  EXPECT_EQ(FindExisting("C:\\DEST", "APP.EXE"), 0);
  // No mode asks, refuses or deletes because of the disk's copy. Z places nothing, and the others
  // copy from APP.EX$.
  for (char mode : {'Z', 'W', 'X', 'Y'}) {
    SCOPED_TRACE(mode);
    std::filesystem::remove(OnC("DEST/APP.EXE"));
    TranscriptClear();
    EXPECT_EQ(PlaceFile("A:\\", "C:\\DEST", "APP.EXE", 0, mode, 0), 1);
    EXPECT_EQ(MessageBoxes(), std::vector<std::string>{});
    EXPECT_EQ(ExistsC("DEST/APP.EXE"), mode != 'Z');
  }
  EXPECT_TRUE(std::filesystem::exists(disk / "APP.EXE"));
  // An older copy on the hard disk is still found and deleted.
  PutC("WINDOWS/APP.EXE", "old");
  std::filesystem::remove(disk / "APP.EXE");
  // With the disk's APP.EXE gone, the search reaches the Windows directory on a fixed disk, so Z
  // deletes that copy.
  EXPECT_EQ(PlaceFile("A:\\", "C:\\DEST", "APP.EXE", 0, 'Z', 0), 1);
  EXPECT_FALSE(ExistsC("WINDOWS/APP.EXE"));
  EXPECT_TRUE(std::filesystem::exists(disk / "APP.EX$"));
  // Nothing on the disk was changed: it is write-protected.
  EXPECT_EQ(DeleteFoundFile("A:\\APP.EX$"), HFILE_ERROR);
  EXPECT_TRUE(std::filesystem::exists(disk / "APP.EX$"));
}

TEST_F(PlaceFileTest, FindExistingAndDeleteFoundFile) {
  EXPECT_EQ(FindExisting("C:\\DEST", "APP.EXE"), 0);
  PutC("WINDOWS/APP.EXE", "w");
  // Only the Windows directory holds a copy, found by the search for the bare name: 2.
  EXPECT_EQ(FindExisting("C:\\DEST", "APP.EXE"), 2);
  PutC("DEST/APP.EXE", "d");
  EXPECT_EQ(FindExisting("C:\\DEST", "APP.EXE"), 1);
  // DeleteFoundFile follows OpenFile's search, not DEST, so the copy in the Windows directory is
  // the one deleted.
  EXPECT_NE(DeleteFoundFile("APP.EXE"), HFILE_ERROR);
  EXPECT_FALSE(ExistsC("WINDOWS/APP.EXE"));
  // The copy left in DEST is not reached by the search for the bare name, so nothing is found and
  // the answer is HFILE_ERROR.
  EXPECT_EQ(DeleteFoundFile("APP.EXE"), HFILE_ERROR);
}

}  // namespace
