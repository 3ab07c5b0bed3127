// Profiles: INI edits that keep the rest of the file, refused injections.

#include <string>

#include "machine/ini_text.h"
#include "machine/machine_fixture.h"

namespace {

using win16::testing::MachineTest;
using win16::testing::ReadHostFile;
using win16::testing::WriteHostFile;

// One edit of a file's text: the text before, the call, the text after.
struct EditCase {
  // Label streamed after each expectation, so a failure names the case it came from.
  const char* name;
  const char* before;
  const char* section;
  const char* key;    // nullptr deletes the section
  const char* value;  // nullptr deletes the key
  const char* after;
};

// Each case rewrites only what its edit needs. In the case-insensitive replace, "[Extensions]" and
// "TXT" keep their stored spelling, the edited line loses the blanks around "=", and the comment,
// blank line and other section stay as they were. A file without a final line end gets one before
// the new key. LF-only text gets LF-only lines back.
const EditCase kEdits[] = {
    {"new file", "", "extensions", "txt", "C:\\APP\\EDIT.EXE ^.TXT",
     "[extensions]\r\ntxt=C:\\APP\\EDIT.EXE ^.TXT\r\n"},
    {"replace in place, case-insensitively",
     "; mine\r\n[Extensions]\r\nTXT = old\r\ndoc=word\r\n\r\n[other]\r\nx=1\r\n", "extensions", "txt",
     "new", "; mine\r\n[Extensions]\r\nTXT=new\r\ndoc=word\r\n\r\n[other]\r\nx=1\r\n"},
    {"new key after the section's last entry",
     "[a]\r\nk=1\r\n\r\n[b]\r\nz=2\r\n", "A", "m", "3", "[a]\r\nk=1\r\nm=3\r\n\r\n[b]\r\nz=2\r\n"},
    {"new key in an empty last section", "[a]\r\n", "a", "k", "v", "[a]\r\nk=v\r\n"},
    {"new section at the end", "[a]\r\nk=1\r\n", "b", "k", "2", "[a]\r\nk=1\r\n\r\n[b]\r\nk=2\r\n"},
    {"file without a final line end", "[a]\r\nk=1", "a", "n", "2", "[a]\r\nk=1\r\nn=2\r\n"},
    {"LF-only lines stay LF", "[a]\nk=1\n[b]\n", "a", "k", "9", "[a]\nk=9\n[b]\n"},
    {"delete a key", "[a]\r\nk=1\r\nn=2\r\n", "a", "k", nullptr, "[a]\r\nn=2\r\n"},
    {"delete a section", "[a]\r\nk=1\r\n[b]\r\nn=2\r\n", "a", nullptr, nullptr, "[b]\r\nn=2\r\n"},
    {"empty value", "", "s", "k", "", "[s]\r\nk=\r\n"},
    {"comment lines are not keys", "[a]\r\n;k=1\r\n", "a", "k", "2", "[a]\r\n;k=1\r\nk=2\r\n"},
    {"bytes elsewhere untouched", "junk\xff\x01 line\r\n[a]\r\n  spaced  =  v  \r\n", "a", "other", "w",
     "junk\xff\x01 line\r\n[a]\r\n  spaced  =  v  \r\nother=w\r\n"},
};

// Every test here starts from the machine that MachineTest sets up.
class ProfileTest : public MachineTest {};

// One file is reused for all cases, and each case first writes its own "before" text, so no case
// depends on the one before it.
TEST_F(ProfileTest, EditsKeepTheRestOfTheFile) {
  for (const EditCase& c : kEdits) {
    WriteHostFile(C("WINDOWS/EDIT.INI"), c.before);
    // An empty "before" stands for a file that does not exist, so the empty file just written is
    // removed. The "new file" case therefore checks creation from nothing.
    if (std::string(c.before).empty()) std::filesystem::remove(C("WINDOWS/EDIT.INI"));
    // A bare file name is expected to land in the WINDOWS directory, which is where the following
    // read looks for it.
    EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, "EDIT.INI")) << c.name;
    EXPECT_EQ(ReadHostFile(C("WINDOWS/EDIT.INI")), c.after) << c.name;
  }
}

// Each refused call must return false and leave WIN.INI byte for byte as before. Refused inputs
// include a value or key carrying CR or LF, a key holding "=", a key starting with "[" or ";"
// (also after blanks), an empty or blank key, control bytes in a key, and a section name that is
// empty, holds "]" or holds control bytes.
TEST_F(ProfileTest, InjectedEntriesAreRefused) {
  struct Refused {
    const char* section;
    const char* key;
    const char* value;
  };
  const Refused cases[] = {
      {"extensions", "txt", "x\r\n[boot]\r\nshell=evil.exe"},
      {"extensions", "txt", "x\nrun=evil.exe"},
      {"extensions", "a=b", "x"},
      {"extensions", "[boot]", "x"},
      {"extensions", ";txt", "x"},
      {"extensions", " [x", "x"},
      {"ext\r\n[boot]", "txt", "x"},
      {"extensions", "t\rxt", "x"},
      {"extensions", "", "C:\\ADV4\\APP.EXE ^."},  // "=C:\ADV4\APP.EXE ^." has no key
      {"extensions", "  ", "x"},
      {"extensions", "t\x01xt", "x"},
      {"extensions", "t\x1Axt", "x"},
      {"ext]ra", "txt", "x"},
      {"", "txt", "x"},
      {"ext\x7f\x02", "txt", "x"},
  };
  // A non-empty file with the same section, so a refused write that touched anything would show in
  // the comparison.
  const std::string before = "[extensions]\r\ndoc=word\r\n";
  WriteHostFile(C("WINDOWS/WIN.INI"), before);
  for (const Refused& r : cases) {
    EXPECT_FALSE(WriteProfileString(r.section, r.key, r.value)) << r.key;
    EXPECT_EQ(ReadHostFile(C("WINDOWS/WIN.INI")), before) << r.key;
  }
  // Accepted writes at the end show that the refusals came from the input, not from a profile that
  // can no longer be written.
  EXPECT_TRUE(WriteProfileString("extensions", "txt", "C:\\APP\\EDIT.EXE ^.TXT"));
  // A blank inside a key and a tab in a value are ordinary text.
  EXPECT_TRUE(WriteProfileString("extensions", "t xt", "a\tb"));
}

// Section and key names match case-insensitively, and a value is trimmed of surrounding blanks.
// "load = clock.exe " reads as "clock.exe", which is 9 characters.
TEST_F(ProfileTest, ReadsValuesKeysAndSections) {
  WriteHostFile(C("WINDOWS/WIN.INI"),
                "[windows]\r\nload = clock.exe \r\nrun=\r\n[Extensions]\r\ntxt=notepad.exe ^.txt\r\n");
  char buffer[64];
  EXPECT_EQ(GetProfileString("WINDOWS", "LOAD", "def", buffer, sizeof buffer), 9);
  EXPECT_STREQ(buffer, "clock.exe");
  EXPECT_EQ(GetProfileString("windows", "missing", "def", buffer, sizeof buffer), 3);
  EXPECT_STREQ(buffer, "def");
  // A 6-byte buffer holds 5 characters plus the terminator, so "clock.exe" is cut to "clock" and 5
  // is returned.
  EXPECT_EQ(GetProfileString("windows", "load", "", buffer, 6), 5);  // cut to fit
  EXPECT_STREQ(buffer, "clock");
  // A null key lists the section's keys, each NUL-terminated, followed by one more NUL.
  // "load\0run\0\0" counts 4+1+3+1 = 9; the final NUL is not counted.
  int n = GetProfileString("windows", nullptr, "", buffer, sizeof buffer);
  ASSERT_EQ(n, 9);
  EXPECT_EQ(std::string(buffer, 10), std::string("load\0run\0\0", 10));
  // A null section lists section names the same way: "windows" (7+1) plus "Extensions" (10+1)
  // gives 19.
  n = GetProfileString(nullptr, nullptr, "", buffer, sizeof buffer);
  ASSERT_EQ(n, 19);
  EXPECT_EQ(std::string(buffer, 20), std::string("windows\0Extensions\0\0", 20));
}

// A full DOS path puts the file in that directory on the host. GetPrivateProfileInt reads the
// leading number of "64 48 576 384 1" as 64 and falls back to the default 7 for a missing key. A
// write into a directory that does not exist fails; no directory is created.
TEST_F(ProfileTest, PrivateFilesWithAPathAndIntegers) {
  std::filesystem::create_directories(C("APP"));
  ASSERT_TRUE(WritePrivateProfileString("Settings", "Window", "64 48 576 384 1", "C:\\APP\\PROG.INI"));
  EXPECT_EQ(ReadHostFile(C("APP/PROG.INI")), "[Settings]\r\nWindow=64 48 576 384 1\r\n");
  EXPECT_EQ(GetPrivateProfileInt("settings", "window", 7, "C:\\APP\\PROG.INI"), 64u);
  EXPECT_EQ(GetPrivateProfileInt("settings", "none", 7, "C:\\APP\\PROG.INI"), 7u);
  EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", "C:\\NODIR\\X.INI"));
}

// A bare name is placed in the WINDOWS directory and keeps the case it was written with
// ("progman.ini"), yet an upper-case name still finds it.
TEST_F(ProfileTest, ProgmanIniInTheWindowsDirectory) {
  ASSERT_TRUE(WritePrivateProfileString("Settings", "Window", "64 48 576 384 1", "progman.ini"));
  char buffer[32];
  GetPrivateProfileString("Settings", "Window", "", buffer, sizeof buffer, "PROGMAN.INI");
  EXPECT_STREQ(buffer, "64 48 576 384 1");
  EXPECT_TRUE(std::filesystem::exists(C("WINDOWS/progman.ini")));
}

// The first host write is made to fail. The edit must report false and leave the old text whole,
// so a profile is never left half written.
TEST_F(ProfileTest, FailedWriteLeavesTheFileWhole) {
  const std::string before = "[a]\r\nk=1\r\n";
  WriteHostFile(C("WINDOWS/WIN.INI"), before);
  TestFailNthWrite(1);
  EXPECT_FALSE(WriteProfileString("a", "k", "2"));
  // Faults are disarmed before the check so that no armed failure outlives this test.
  TestFaultDisarmAll();
  EXPECT_EQ(ReadHostFile(C("WINDOWS/WIN.INI")), before);
}

// The drive's quota is set to the bytes already in use plus 5. Any profile text longer than that
// must be refused, and WIN.INI must still read as empty afterwards.
TEST_F(ProfileTest, DiskFullRefusesTheWrite) {
  long long used = 0;
  // Sums the sizes of all regular files under the drive's folder.
  for (auto& e : std::filesystem::recursive_directory_iterator(C("")))
    if (e.is_regular_file()) used += static_cast<long long>(e.file_size());
  ASSERT_TRUE(MachineSetQuota('C', used + 5));
  EXPECT_FALSE(WriteProfileString("extensions", "txt", "a long association value"));
  EXPECT_EQ(ReadHostFile(C("WINDOWS/WIN.INI")), "");
}

}  // namespace
