// Files: OpenFile's search and OFSTRUCT, case-insensitive names, OF_CREATE,
// quotas ("disk full"), drives without a disk, temporary names.

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>

#include "host/beneath.h"
#include "machine/machine_fixture.h"
#include "testsupport/fault_sweep.h"

namespace {

using win16::testing::MachineTest;
using win16::testing::ReadHostFile;
using win16::testing::WriteHostFile;

class FilesTest : public MachineTest {
 protected:
  void BeforeOpen() override {
    // The DOS PATH: the Windows directory, then C:\TOOLS.
    MachineSetOption(dir_.c_str(), "machine", "Path", "C:\\WINDOWS;C:\\TOOLS");
  }

  std::string ReadDos(const char* dos_path) {
    OFSTRUCT of;
    HFILE h = OpenFile(dos_path, &of, OF_READ);
    if (h == HFILE_ERROR) return "(missing)";
    char buffer[4096];
    int n = _lread(h, buffer, sizeof buffer);
    _lclose(h);
    return n < 0 ? "(error)" : std::string(buffer, static_cast<size_t>(n));
  }
};

// A bare name is looked for in: the current directory, the Windows
// directory, the system directory, the module's directory, the PATH.
TEST_F(FilesTest, BareNamesFollowTheSearchOrder) {
  struct Place {
    const char* host;      // where a copy of FIND.ME lies
    const char* expected;  // what OpenFile reports when it is the first copy
  };
  const Place places[] = {
      {"APPDIR/FIND.ME", "C:\\APPDIR\\FIND.ME"},
      {"WINDOWS/FIND.ME", "C:\\WINDOWS\\FIND.ME"},
      {"WINDOWS/SYSTEM/FIND.ME", "C:\\WINDOWS\\SYSTEM\\FIND.ME"},
      {"TESTAPP/FIND.ME", "C:\\TESTAPP\\FIND.ME"},
      {"TOOLS/FIND.ME", "C:\\TOOLS\\FIND.ME"},
  };
  std::filesystem::create_directories(C("APPDIR"));
  ASSERT_TRUE(DosChangeDirectory("C:\\APPDIR"));
  for (const Place& p : places) WriteHostFile(C(p.host), p.host);
  // Remove the copies one at a time, from the first place on.
  for (const Place& p : places) {
    OFSTRUCT of;
    HFILE h = OpenFile("find.me", &of, OF_EXIST);
    EXPECT_NE(h, HFILE_ERROR) << p.host;
    EXPECT_STREQ(of.szPathName, p.expected) << p.host;
    EXPECT_EQ(of.cBytes, sizeof(OFSTRUCT));
    EXPECT_EQ(of.fFixedDisk, 1);
    EXPECT_EQ(ReadDos("FIND.ME"), p.host);
    std::filesystem::remove(C(p.host));
  }
  OFSTRUCT of;
  EXPECT_EQ(OpenFile("FIND.ME", &of, OF_EXIST), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, DOSERR_FILE_NOT_FOUND);
  EXPECT_EQ(TestOpenFileCount(), 0);  // OF_EXIST leaves nothing open
}

TEST_F(FilesTest, NamesWithAPathAreNotSearched) {
  WriteHostFile(C("WINDOWS/ONLY.TXT"), "x");
  OFSTRUCT of;
  EXPECT_EQ(OpenFile("C:\\ONLY.TXT", &of, OF_READ), HFILE_ERROR);
  EXPECT_STREQ(of.szPathName, "C:\\ONLY.TXT");
  EXPECT_EQ(OpenFile(".\\ONLY.TXT", &of, OF_READ), HFILE_ERROR);
}

TEST_F(FilesTest, DosNamesFindHostNamesWithoutRegardToCase) {
  WriteHostFile(C("Disk1/setup.inf"), "[setup]");
  EXPECT_EQ(ReadDos("C:\\DISK1\\SETUP.INF"), "[setup]");
  EXPECT_EQ(ReadDos("c:/disk1/Setup.Inf"), "[setup]");
  OFSTRUCT of;
  HFILE h = OpenFile("C:\\disk1\\..\\DISK1\\.\\setup.INF", &of, OF_READ);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_STREQ(of.szPathName, "C:\\DISK1\\SETUP.INF");
  _lclose(h);
}

TEST_F(FilesTest, NewFilesKeepTheSpellingGiven) {
  std::filesystem::create_directories(C("app"));
  OFSTRUCT of;
  HFILE h = OpenFile("C:\\APP\\NewFile.Txt", &of, OF_CREATE);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(_lwrite(h, "hi", 2), 2);
  EXPECT_EQ(_lclose(h), 0);
  EXPECT_EQ(ReadHostFile(C("app/NewFile.Txt")), "hi");  // into the existing "app"
}

TEST_F(FilesTest, CreateTruncatesAnExistingFile) {
  WriteHostFile(C("DATA.BIN"), "0123456789");
  OFSTRUCT of;
  HFILE h = OpenFile("C:\\DATA.BIN", &of, OF_CREATE);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(_llseek(h, 0, 2), 0);
  EXPECT_EQ(_lwrite(h, "ab", 2), 2);
  _lclose(h);
  EXPECT_EQ(ReadHostFile(C("DATA.BIN")), "ab");
}

TEST_F(FilesTest, CreateLeavesAnEmptyFileDatedNow) {
  // An empty file created again is not truncated (it holds nothing), but it
  // still gets today's date like any file created anew.
  struct Case {
    const char* name;
    const char* before;  // nullptr: no such file
  } cases[] = {
      {"NEW.BIN", nullptr},
      {"EMPTY.BIN", ""},
      {"FULL.BIN", "0123456789"},
  };
  const time_t old = 946684800;  // 2000-01-01
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string host = C(c.name);
    if (c.before) {
      WriteHostFile(host, c.before);
      struct timespec times[2] = {{old, 0}, {old, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
    }
    OFSTRUCT of;
    HFILE h = OpenFile((std::string("C:\\") + c.name).c_str(), &of, OF_CREATE);
    ASSERT_NE(h, HFILE_ERROR);
    EXPECT_EQ(_llseek(h, 0, 2), 0);
    EXPECT_EQ(_lclose(h), 0);
    struct stat st;
    ASSERT_EQ(stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_GT(st.st_mtime, time(nullptr) - 3600);
  }
}

TEST_F(FilesTest, CreateInAMissingDirectoryFails) {
  OFSTRUCT of;
  EXPECT_EQ(OpenFile("C:\\NOPE\\X.TXT", &of, OF_CREATE), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, DOSERR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, SeekReadWrite) {
  HFILE h = _lcreat("C:\\SEEK.DAT", 0);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(_lwrite(h, "abcdefghij", 10), 10);
  struct Step {
    LONG offset;
    int origin;
    LONG expected;
  };
  const Step steps[] = {{0, 0, 0}, {4, 0, 4}, {2, 1, 6}, {-3, 2, 7}, {0, 2, 10}, {-11, 2, -1}, {1, 3, -1}};
  for (const Step& s : steps)
    EXPECT_EQ(_llseek(h, s.offset, s.origin), s.expected) << s.offset << "," << s.origin;
  _llseek(h, 3, 0);
  char buffer[16] = {};
  EXPECT_EQ(_lread(h, buffer, 4), 4);
  EXPECT_STREQ(buffer, "defg");
  _llseek(h, 0, 2);
  EXPECT_EQ(_lread(h, buffer, 4), 0);  // the end is not an error
  _llseek(h, 5, 0);
  EXPECT_EQ(_lwrite(h, "", 0), 0);      // a write of nothing truncates here
  EXPECT_EQ(_llseek(h, 0, 2), 5);
  EXPECT_EQ(_lclose(h), 0);
  EXPECT_EQ(_lclose(h), HFILE_ERROR);
  EXPECT_EQ(_lread(h, buffer, 1), HFILE_ERROR);
}

TEST_F(FilesTest, ReadModeRefusesWrites) {
  WriteHostFile(C("RO.TXT"), "x");
  OFSTRUCT of;
  HFILE h = OpenFile("C:\\RO.TXT", &of, OF_READ);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(_lwrite(h, "y", 1), HFILE_ERROR);
  _lclose(h);
}

TEST_F(FilesTest, DeleteRemovesTheFileFoundAndRefusesReadOnlyOnes) {
  WriteHostFile(C("WINDOWS/OLD.DLL"), "x");
  OFSTRUCT of;
  ASSERT_NE(OpenFile("OLD.DLL", &of, OF_EXIST), HFILE_ERROR);
  EXPECT_NE(OpenFile(of.szPathName, &of, OF_DELETE), HFILE_ERROR);
  EXPECT_FALSE(std::filesystem::exists(C("WINDOWS/OLD.DLL")));
  EXPECT_EQ(OpenFile("OLD.DLL", &of, OF_DELETE), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, DOSERR_FILE_NOT_FOUND);

  WriteHostFile(C("LOCKED.DLL"), "x");
  ::chmod(C("LOCKED.DLL").c_str(), 0444);
  EXPECT_EQ(OpenFile("C:\\LOCKED.DLL", &of, OF_DELETE), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, DOSERR_ACCESS_DENIED);
  EXPECT_TRUE(std::filesystem::exists(C("LOCKED.DLL")));
  EXPECT_EQ(OpenFile("C:\\LOCKED.DLL", &of, OF_READWRITE), HFILE_ERROR);
  EXPECT_EQ(OpenFile("C:\\LOCKED.DLL", &of, OF_CREATE), HFILE_ERROR);
  EXPECT_NE(OpenFile("C:\\LOCKED.DLL", &of, OF_EXIST), HFILE_ERROR);
}

TEST_F(FilesTest, ParseNamesWithoutTouchingTheDisk) {
  ASSERT_TRUE(DosMakeDirectory("C:\\WORK"));
  ASSERT_TRUE(DosChangeDirectory("C:\\WORK"));
  OFSTRUCT of;
  EXPECT_EQ(OpenFile("sub\\file.txt", &of, OF_PARSE), 0);
  EXPECT_STREQ(of.szPathName, "C:\\WORK\\SUB\\FILE.TXT");
  EXPECT_EQ(OpenFile("c:\\tmp", &of, OF_PARSE), 0);
  EXPECT_EQ(of.fFixedDisk, 1);
  EXPECT_EQ(OpenFile("z:\\tmp", &of, OF_PARSE), 0);  // a drive that is not there
  EXPECT_STREQ(of.szPathName, "Z:\\TMP");
  EXPECT_EQ(of.fFixedDisk, 0);
}

TEST_F(FilesTest, ReopenUsesTheNameInTheStructure) {
  WriteHostFile(C("WINDOWS/AGAIN.TXT"), "again");
  OFSTRUCT of;
  HFILE h = OpenFile("AGAIN.TXT", &of, OF_READ);
  ASSERT_NE(h, HFILE_ERROR);
  _lclose(h);
  h = OpenFile(nullptr, &of, OF_READ | OF_REOPEN);
  ASSERT_NE(h, HFILE_ERROR);
  _lclose(h);
}

// A host folder is a drive only when it is mapped; then the most specific
// drive names a host path.
TEST_F(FilesTest, HostFoldersAreDrivesOnlyWhenMapped) {
  std::string outside = dir_ + "/outside";
  WriteHostFile(outside + "/host.txt", "host file");
  char back[512];
  EXPECT_FALSE(MachineHostToDos((outside + "/host.txt").c_str(), back, sizeof back));
  EXPECT_FALSE(MachineHostToDos("/etc/passwd", back, sizeof back));
  OFSTRUCT of;
  EXPECT_EQ(OpenFile("Z:\\ETC\\PASSWD", &of, OF_READ), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, DOSERR_INVALID_DRIVE);
  ASSERT_TRUE(MachineMapDrive('D', outside.c_str(), FALSE));
  EXPECT_EQ(ReadDos("D:\\HOST.TXT"), "host file");
  ASSERT_TRUE(MachineHostToDos((outside + "/host.txt").c_str(), back, sizeof back));
  EXPECT_STREQ(back, "D:\\host.txt");
  ASSERT_TRUE(MachineHostToDos(C("WINDOWS").c_str(), back, sizeof back));
  EXPECT_STREQ(back, "C:\\WINDOWS");
}

// Links on a drive: those that stay in its folder work, those that lead
// out are missing files, for every operation on a DOS name. Both ways of
// staying beneath the folder are run: the kernel's and the walk.
class LinkTest : public FilesTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    win16::BeneathForceFallback(GetParam());
    outside_ = dir_ + "/outside";
    WriteHostFile(outside_ + "/SECRET.TXT", "host secret");
    WriteHostFile(C("APP/INSIDE.TXT"), "inside");
    std::filesystem::create_directories(C("APP/SUB"));
    Link(outside_, "APP/OUTDIR");                 // a folder outside
    Link(outside_ + "/SECRET.TXT", "APP/ABS.TXT");  // absolute, out
    Link("../../outside/SECRET.TXT", "APP/REL.TXT");  // relative, climbs out
    Link(outside_ + "/NEW.TXT", "APP/DANGLE.TXT");    // to a missing file outside
    Link("INSIDE.TXT", "APP/SAME.TXT");               // stays inside
    Link("../APP/SUB", "APP/SUBLINK");                // climbs and comes back in
    Link("/proc/self/root" + outside_, "APP/MAGIC");  // through the process's root
  }
  void TearDown() override {
    win16::BeneathForceFallback(false);
    FilesTest::TearDown();
  }
  void Link(const std::string& target, const std::string& rel) {
    ASSERT_EQ(::symlink(target.c_str(), C(rel).c_str()), 0) << rel;
  }
  std::string outside_;
};

TEST_P(LinkTest, LinksOutOfTheDriveAreMissing) {
  struct Case {
    const char* dos;
    const char* read;  // what OpenFile reads
  } cases[] = {
      {"C:\\APP\\ABS.TXT", "(missing)"},         {"C:\\APP\\REL.TXT", "(missing)"},
      {"C:\\APP\\OUTDIR\\SECRET.TXT", "(missing)"}, {"C:\\APP\\outdir\\secret.txt", "(missing)"},
      {"C:\\APP\\DANGLE.TXT", "(missing)"},      {"C:\\APP\\MAGIC\\SECRET.TXT", "(missing)"},
      {"C:\\APP\\SAME.TXT", "inside"},           {"C:\\APP\\same.txt", "inside"},
      {"C:\\APP\\SUBLINK\\..\\INSIDE.TXT", "inside"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadDos(c.dos), c.read) << c.dos;

  // Nothing outside is made, written, deleted or listed through a link.
  OFSTRUCT of;
  EXPECT_EQ(OpenFile("C:\\APP\\DANGLE.TXT", &of, OF_CREATE), HFILE_ERROR);
  EXPECT_EQ(_lcreat("C:\\APP\\ABS.TXT", 0), HFILE_ERROR);
  EXPECT_EQ(_lcreat("C:\\APP\\OUTDIR\\NEW.TXT", 0), HFILE_ERROR);
  EXPECT_EQ(_lopen("C:\\APP\\REL.TXT", READ_WRITE), HFILE_ERROR);
  EXPECT_EQ(OpenFile("C:\\APP\\OUTDIR\\SECRET.TXT", &of, OF_DELETE), HFILE_ERROR);
  EXPECT_FALSE(DosDeleteFile("C:\\APP\\OUTDIR\\SECRET.TXT"));
  EXPECT_FALSE(DosMakeDirectory("C:\\APP\\OUTDIR\\MADE"));
  EXPECT_FALSE(DosChangeDirectory("C:\\APP\\OUTDIR"));
  EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", "C:\\APP\\OUTDIR\\NEW.INI"));
  // A profile through a link out is a missing file: the new text replaces
  // the link on the drive, the file it named is not touched.
  EXPECT_TRUE(WritePrivateProfileString("s", "k", "v", "C:\\APP\\ABS.TXT"));
  EXPECT_FALSE(std::filesystem::is_symlink(C("APP/ABS.TXT")));
  EXPECT_EQ(ReadHostFile(C("APP/ABS.TXT")), "[s]\r\nk=v\r\n");
  char value[64];
  GetPrivateProfileString(nullptr, nullptr, "", value, sizeof value, "C:\\APP\\REL.TXT");
  EXPECT_STREQ(value, "");
  char host[512];
  EXPECT_FALSE(MachineResolvePath("C:\\APP\\OUTDIR\\SECRET.TXT", host, sizeof host));
  EXPECT_EQ(ReadHostFile(outside_ + "/SECRET.TXT"), "host secret");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside_), {}), 1);

  // Inside, a link is the file it names.
  HFILE h = _lopen("C:\\APP\\SAME.TXT", WRITE);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(_lwrite(h, "INSIDE", 6), 6);
  _lclose(h);
  EXPECT_EQ(ReadHostFile(C("APP/INSIDE.TXT")), "INSIDE");
  EXPECT_TRUE(DosMakeDirectory("C:\\APP\\SUBLINK\\MADE"));
  EXPECT_TRUE(std::filesystem::is_directory(C("APP/SUB/MADE")));
}

INSTANTIATE_TEST_SUITE_P(KernelAndWalk, LinkTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Walk" : "Kernel"; });

// A distribution disk is write-protected: every change fails with DOS's
// write-protect error until the machine lifts it; a folder mapped
// read-only refuses the same with access denied.
TEST_F(FilesTest, WriteProtectedDrivesRefuseEveryChange) {
  std::string disk = dir_ + "/disk", share = dir_ + "/share";
  WriteHostFile(disk + "/SETUP.INF", "[setup]");
  WriteHostFile(share + "/DATA.TXT", "data");
  ASSERT_TRUE(MachineMapDrive('A', disk.c_str(), TRUE));
  ASSERT_TRUE(MachineMapDrive('D', share.c_str(), FALSE));
  ASSERT_TRUE(MachineSetDriveReadOnly('D', TRUE));
  struct Drive {
    const char* file;  // an existing file
    const char* dir;   // a new directory
    int error;
  } drives[] = {{"A:\\SETUP.INF", "A:\\NEW", DOSERR_WRITE_PROTECT},
                {"D:\\DATA.TXT", "D:\\NEW", DOSERR_ACCESS_DENIED}};
  for (const Drive& d : drives) {
    SCOPED_TRACE(d.file);
    OFSTRUCT of;
    std::string fresh = std::string(d.dir) + ".TXT";
    EXPECT_EQ(OpenFile(fresh.c_str(), &of, OF_CREATE), HFILE_ERROR);
    EXPECT_EQ(of.nErrCode, d.error);
    EXPECT_EQ(OpenFile(d.file, &of, OF_WRITE), HFILE_ERROR);
    EXPECT_EQ(of.nErrCode, d.error);
    EXPECT_EQ(OpenFile(d.file, &of, OF_DELETE), HFILE_ERROR);
    EXPECT_EQ(of.nErrCode, d.error);
    EXPECT_EQ(_lcreat(d.file, 0), HFILE_ERROR);
    EXPECT_EQ(_lopen(d.file, READ_WRITE), HFILE_ERROR);
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", d.file));
    DOSREGS r{};
    r.ax = 0x3900;
    r.dsdx = d.dir;
    DOS3Call(&r);
    EXPECT_EQ(r.carry, 1);
    EXPECT_EQ(r.ax, d.error);
    r = DOSREGS{};
    r.ax = 0x4100;
    r.dsdx = d.file;
    DOS3Call(&r);
    EXPECT_EQ(r.carry, 1);
    EXPECT_EQ(r.ax, d.error);
    // Reading is what the drive is for.
    EXPECT_NE(OpenFile(d.file, &of, OF_READ | OF_EXIST), HFILE_ERROR);
  }
  EXPECT_EQ(ReadHostFile(disk + "/SETUP.INF"), "[setup]");
  EXPECT_EQ(ReadHostFile(share + "/DATA.TXT"), "data");
  EXPECT_FALSE(std::filesystem::exists(disk + "/NEW"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk), {}), 1);

  // Another disk in the drive keeps the tab; the machine can lift it.
  std::string disk2 = dir_ + "/disk2";
  std::filesystem::create_directories(disk2);
  ASSERT_TRUE(MachineInsertDisk('A', disk2.c_str()));
  EXPECT_FALSE(DosMakeDirectory("A:\\NEW"));
  ASSERT_TRUE(MachineSetDriveReadOnly('A', FALSE));
  EXPECT_TRUE(DosMakeDirectory("A:\\NEW"));
  HFILE h = _lcreat("A:\\NEW\\X.TXT", 0);
  ASSERT_NE(h, HFILE_ERROR);
  _lclose(h);
  EXPECT_TRUE(std::filesystem::exists(disk2 + "/NEW/X.TXT"));
}

// "Disk full": the bytes that fit land, the write reports -1.
TEST_F(FilesTest, QuotaMakesWritesFailWithDiskFull) {
  // The quota counts what is on the drive already.
  long long used = 0;
  for (auto& e : std::filesystem::recursive_directory_iterator(C("")))
    if (e.is_regular_file()) used += static_cast<long long>(e.file_size());
  ASSERT_TRUE(MachineSetQuota('C', used + 1000));
  HFILE h = _lcreat("C:\\BIG.DAT", 0);
  ASSERT_NE(h, HFILE_ERROR);
  char block[600];
  std::memset(block, 'x', sizeof block);
  EXPECT_EQ(_lwrite(h, block, 600), 600);
  EXPECT_EQ(_lwrite(h, block, 600), HFILE_ERROR);
  EXPECT_EQ(_llseek(h, 0, 2), 1000);  // up to the quota and no further
  EXPECT_EQ(_lwrite(h, block, 1), HFILE_ERROR);
  // Rewriting bytes already there takes no room.
  _llseek(h, 0, 0);
  EXPECT_EQ(_lwrite(h, block, 600), 600);
  _lclose(h);
  EXPECT_EQ(std::filesystem::file_size(C("BIG.DAT")), 1000u);
  DOSFREESPACE space;
  DosGetFreeSpace(3, &space);
  EXPECT_EQ(space.freeClusters, 0);
  // Deleting gives the room back.
  EXPECT_TRUE(DosDeleteFile("C:\\BIG.DAT"));
  h = _lcreat("C:\\BIG.DAT", 0);
  EXPECT_EQ(_lwrite(h, block, 600), 600);
  _lclose(h);
}

TEST_F(FilesTest, TruncatingThroughCreateGivesRoomBack) {
  long long used = 0;
  for (auto& e : std::filesystem::recursive_directory_iterator(C("")))
    if (e.is_regular_file()) used += static_cast<long long>(e.file_size());
  ASSERT_TRUE(MachineSetQuota('C', used + 500));
  char block[400] = {};
  HFILE h = _lcreat("C:\\A.DAT", 0);
  EXPECT_EQ(_lwrite(h, block, 400), 400);
  _lclose(h);
  h = _lcreat("C:\\A.DAT", 0);
  EXPECT_EQ(_lwrite(h, block, 400), 400);
  _lclose(h);
}

// Fault injection: fail the k-th write of a copy for k = 1, 2, ...; each
// failure is reported as -1 and the file holds what was written before.
TEST_F(FilesTest, InjectedWriteFailuresAreReported) {
  const char* chunks[] = {"one ", "two ", "three"};
  HFILE h = HFILE_ERROR;
  std::string expected;  // what the writes that went through wrote
  testsupport::FaultSweep sweep;
  sweep.name = "three writes";
  sweep.faults = {TEST_FAULT_WRITE};
  sweep.setup = [&] {
    h = _lcreat("C:\\FAULT.TXT", 0);
    ASSERT_NE(h, HFILE_ERROR);
    expected.clear();
  };
  sweep.run = [&] {
    for (const char* chunk : chunks) {
      if (_lwrite(h, chunk, static_cast<UINT>(std::strlen(chunk))) == HFILE_ERROR) return 0L;
      expected += chunk;
    }
    return 1L;
  };
  sweep.release = [&] { _lclose(h); };
  sweep.after = [&](const testsupport::FaultStep& step) {
    EXPECT_EQ(step.answer == 0, step.k <= 3);
    EXPECT_EQ(ReadHostFile(C("FAULT.TXT")), expected);
  };
  testsupport::FaultSweepResult result = testsupport::RunFaultSweep(sweep);
  ASSERT_NE(result.Of(TEST_FAULT_WRITE), nullptr);
  EXPECT_EQ(result.Of(TEST_FAULT_WRITE)->steps, 4);
}

TEST_F(FilesTest, RemovableDriveWithoutDiskFailsQuietlyUnderFailCriticalErrors) {
  std::string disk = dir_ + "/disk1";
  WriteHostFile(disk + "/APP.EX$", "payload");
  ASSERT_TRUE(MachineMapDrive('A', disk.c_str(), TRUE));
  EXPECT_EQ(ReadDos("A:\\APP.EX$"), "payload");
  ASSERT_TRUE(MachineInsertDisk('A', nullptr));
  int before = TranscriptCount();
  EXPECT_EQ(TranscriptFind("disk", 0), before - 1);

  SetErrorMode(SEM_FAILCRITICALERRORS);
  OFSTRUCT of;
  EXPECT_EQ(OpenFile("A:\\APP.EX$", &of, OF_READ), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, DOSERR_NOT_READY);
  EXPECT_EQ(of.fFixedDisk, 0);
  EXPECT_EQ(TranscriptCount(), before);  // nothing shown

  SetErrorMode(0);
  EXPECT_EQ(OpenFile("A:\\APP.EX$", &of, OF_READ), HFILE_ERROR);
  ASSERT_EQ(TranscriptCount(), before + 1);
  EXPECT_STREQ(TranscriptKind(before), "critical");
  EXPECT_STREQ(TranscriptGet(before, "text"), "Cannot read from drive A:");
  EXPECT_STREQ(TranscriptGet(before, "answer"), "Cancel");

  ASSERT_TRUE(MachineInsertDisk('A', disk.c_str()));
  EXPECT_EQ(ReadDos("A:\\APP.EX$"), "payload");
}

TEST_F(FilesTest, TempFileNamesAreUniqueAndCreated) {
  char first[144], second[144];
  UINT a = GetTempFileName(0, "TMP", 0, first);
  UINT b = GetTempFileName(0, "TMP", 0, second);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(std::string(first).rfind("C:\\WINDOWS\\TEMP\\~TMP", 0), 0u) << first;
  EXPECT_EQ(std::string(first).substr(std::strlen(first) - 4), ".TMP");
  OFSTRUCT of;
  EXPECT_NE(OpenFile(first, &of, OF_EXIST), HFILE_ERROR);
  EXPECT_NE(OpenFile(second, &of, OF_EXIST), HFILE_ERROR);
  char named[144];
  EXPECT_EQ(GetTempFileName(0, "TM", 0x1A2B, named), 0x1A2Bu);
  EXPECT_STREQ(named, "C:\\WINDOWS\\TEMP\\~TM1A2B.TMP");
  EXPECT_EQ(OpenFile(named, &of, OF_EXIST), HFILE_ERROR);  // a given number only names
  EXPECT_EQ(GetTempFileName('C' | TF_FORCEDRIVE, "X", 7, named), 7u);
  EXPECT_STREQ(named, "C:\\~X0007.TMP");
}

TEST_F(FilesTest, WindowsAndSystemDirectories) {
  char buffer[64];
  EXPECT_EQ(GetWindowsDirectory(buffer, sizeof buffer), 10u);
  EXPECT_STREQ(buffer, "C:\\WINDOWS");
  EXPECT_EQ(GetSystemDirectory(buffer, sizeof buffer), 17u);
  EXPECT_STREQ(buffer, "C:\\WINDOWS\\SYSTEM");
  EXPECT_EQ(GetWindowsDirectory(buffer, 5), 11u);  // too small: the size needed
  EXPECT_EQ(GetDriveType(2), static_cast<UINT>(DRIVE_FIXED));
  EXPECT_EQ(GetDriveType(1), 0u);
}

TEST_F(FilesTest, TaskDestroyClosesItsFiles) {
  HINSTANCE other = TaskCreate("OTHER", "C:\\OTHER.EXE");
  TaskSetCurrent(other);
  HFILE h = _lcreat("C:\\OPEN.TXT", 0);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(TestOpenFileCount(), 1);
  TaskDestroy(other);
  EXPECT_EQ(TestOpenFileCount(), 0);
}

}  // namespace

TEST_F(FilesTest, CommitHandsEveryGatheredWriteToTheDisk) {
  OFSTRUCT of;
  HFILE f = OpenFile("C:\\COMMIT.DAT", &of, OF_CREATE);
  ASSERT_NE(f, HFILE_ERROR);
  ASSERT_EQ(_lwrite(f, "abc", 3), 3);
  // Before the commit the disk cache may hold the bytes; after it the host
  // file has them, with the handle still open.
  TestSetHostSync(TRUE);  // the real host sync, as outside the test build
  EXPECT_TRUE(DosCommitFile(f));
  TestSetHostSync(FALSE);
  EXPECT_EQ(ReadHostFile(C("COMMIT.DAT")), "abc");
  DOSREGS r = {};
  r.ax = 0x6800;
  r.bx = (WORD)f;
  DOS3Call(&r);
  EXPECT_EQ(r.carry, 0);
  EXPECT_EQ(_lclose(f), 0);
  EXPECT_FALSE(DosCommitFile(f));  // closed: a bad handle
  DOS3Call(&r);
  EXPECT_EQ(r.carry, 1);
  EXPECT_EQ(r.ax, 6);
  // A commit that fails is reported.
  f = OpenFile("C:\\COMMIT.DAT", &of, OF_READWRITE);
  TestFailNthWrite(1);
  EXPECT_FALSE(DosCommitFile(f));
  TestFaultDisarmAll();
  _lclose(f);
}
