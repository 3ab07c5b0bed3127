// The machine: a fresh machine's layout, MACHINE.INI, drives and disks.

#include <gtest/gtest.h>

#include "machine/machine_fixture.h"

namespace {

using win16::testing::MachineTest;
using win16::testing::ReadHostFile;

TEST_F(MachineTest, FreshMachineLayout) {
  EXPECT_TRUE(std::filesystem::is_directory(C("WINDOWS/SYSTEM")));
  EXPECT_TRUE(std::filesystem::is_directory(C("WINDOWS/TEMP")));
  EXPECT_TRUE(std::filesystem::exists(C("WINDOWS/WIN.INI")));
  EXPECT_EQ(ReadHostFile(C("WINDOWS/WIN.INI")), "");
  EXPECT_STREQ(DesktopMachineDir(), dir_.c_str());
  // C: leads to the folder C inside the machine.
  EXPECT_STREQ(MachineDriveHostDir('c'), (dir_ + "/C").c_str());
  // C: and nothing else: no drive leads to the host outside the machine.
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (letter != 'C') {
      EXPECT_STREQ(MachineDriveHostDir(letter), "") << letter;
    }
  // The default description has no section for any drive other than C:.
  EXPECT_EQ(ReadHostFile(dir_ + "/MACHINE.INI").find("[drive Z]"), std::string::npos);
  // Creating again leaves an existing machine as it is.
  std::string before = ReadHostFile(dir_ + "/MACHINE.INI");
  EXPECT_TRUE(MachineCreate(dir_.c_str()));
  EXPECT_EQ(ReadHostFile(dir_ + "/MACHINE.INI"), before);
}

TEST_F(MachineTest, NotAMachine) {
  DesktopClose();
  // A folder with no MACHINE.INI is refused and leaves no desktop open. The last line opens the
  // machine again, as the test found it.
  EXPECT_FALSE(DesktopOpen((dir_ + "/C").c_str()));
  EXPECT_FALSE(DesktopIsOpen());
  ASSERT_TRUE(DesktopOpen(dir_.c_str()));
}

TEST_F(MachineTest, DisksSwapInRemovableDrives) {
  std::string disk1 = dir_ + "/disk1", disk2 = dir_ + "/disk2";
  win16::testing::WriteHostFile(disk1 + "/DISK1.ID", "1");
  // The second disk's file name is lower case on the host, yet A:\DISK2.ID finds it.
  // MachineResolvePath returns the host's spelling, disk2.id.
  win16::testing::WriteHostFile(disk2 + "/disk2.id", "2");
  ASSERT_TRUE(MachineMapDrive('a', disk1.c_str(), TRUE));
  EXPECT_TRUE(MachineDriveIsRemovable('A'));
  EXPECT_EQ(GetDriveType(0), static_cast<UINT>(DRIVE_REMOVABLE));
  OFSTRUCT of;
  EXPECT_NE(OpenFile("A:\\DISK1.ID", &of, OF_EXIST), HFILE_ERROR);
  ASSERT_TRUE(MachineInsertDisk('A', disk2.c_str()));
  // After the swap, the first disk's file can no longer be reached through A:.
  EXPECT_EQ(OpenFile("A:\\DISK1.ID", &of, OF_EXIST), HFILE_ERROR);
  EXPECT_NE(OpenFile("A:\\DISK2.ID", &of, OF_EXIST), HFILE_ERROR);
  int last = TranscriptCount() - 1;
  EXPECT_STREQ(TranscriptKind(last), "disk");
  EXPECT_STREQ(TranscriptGet(last, "drive"), "A:");
  EXPECT_STREQ(TranscriptGet(last, "dir"), disk2.c_str());
  EXPECT_FALSE(MachineInsertDisk('C', disk2.c_str()));  // C: is not removable
  // A folder that does not exist is refused.
  EXPECT_FALSE(MachineInsertDisk('A', (dir_ + "/missing").c_str()));
  char host[512];
  ASSERT_TRUE(MachineResolvePath("A:\\Disk2.Id", host, sizeof host));
  EXPECT_EQ(std::string(host), disk2 + "/disk2.id");
  EXPECT_TRUE(MachineUnmapDrive('A'));
  // Once A: is unmapped, its paths no longer resolve.
  EXPECT_FALSE(MachineResolvePath("A:\\Disk2.Id", host, sizeof host));
}

class DescribedMachineTest : public MachineTest {
 protected:
  // These edits reach MACHINE.INI before the desktop loads it. The relative "floppy" lies in the
  // machine folder, and "Path=" for T: maps nothing.
  void BeforeOpen() override {
    std::filesystem::create_directories(dir_ + "/floppy");
    MachineSetOption(dir_.c_str(), "drive B", "Path", "floppy");
    MachineSetOption(dir_.c_str(), "drive B", "Removable", "1");
    MachineSetOption(dir_.c_str(), "drive B", "Disk", "0");
    MachineSetOption(dir_.c_str(), "drive C", "FreeSpace", "1048576");
    std::filesystem::create_directories(dir_ + "/shared");
    MachineSetOption(dir_.c_str(), "drive S", "Path", (dir_ + "/shared").c_str());
    MachineSetOption(dir_.c_str(), "drive S", "ReadOnly", "1");
    MachineSetOption(dir_.c_str(), "drive T", "Path", "");
    MachineSetOption(dir_.c_str(), "machine", "MemoryBudget", "65536");
    MachineSetOption(dir_.c_str(), "machine", "Date", "1991-03-05");
  }
};

TEST_F(DescribedMachineTest, DescriptionFileSetsDrivesAndOverrides) {
  EXPECT_TRUE(MachineDriveIsRemovable('B'));
  EXPECT_STREQ(MachineDriveHostDir('B'), "");  // no disk in
  EXPECT_TRUE(MachineDriveIsReadOnly('B'));     // a disk drive: write-protected
  EXPECT_STREQ(MachineDriveHostDir('S'), (dir_ + "/shared").c_str());
  EXPECT_TRUE(MachineDriveIsReadOnly('S'));
  EXPECT_FALSE(MachineDriveIsReadOnly('C'));
  EXPECT_STREQ(MachineDriveHostDir('T'), "");  // "Path=" maps nothing
  DOSFREESPACE s;
  DosGetFreeSpace(3, &s);
  // Clusters times sectors per cluster times bytes per sector must equal the FreeSpace value of
  // 1048576 given for C:.
  EXPECT_EQ(uint32_t{s.freeClusters} * s.sectorsPerCluster * s.bytesPerSector, 1048576u);
  EXPECT_EQ(TestGetMemoryBudget(), 65536u);
  DOSDATE d;
  DosGetDate(&d);
  // "1991-03-05" gives the year 1991 and the day 5.
  EXPECT_EQ(d.year, 1991);
  EXPECT_EQ(d.day, 5);
  // A value holding CR LF is refused, so it cannot add a section such as [drive Q] to the file.
  EXPECT_FALSE(MachineSetOption(dir_.c_str(), "machine", "Mode", "real\r\n[drive Q]"));
}

}  // namespace
