// DOS services: drives and directories, free space, the date, DOS3Call.

#include <cstring>

#include "machine/machine_fixture.h"

namespace {

using win16::testing::MachineTest;

class DosTest : public MachineTest {};

TEST_F(DosTest, FreeSpaceFiguresAsDosGaveThem) {
  struct Case {
    long long override_bytes;  // free-space override of C:
    WORD spc, bps, free_clusters;
  };
  // Without a quota the total is the host disk's, so large hosts use 64
  // sectors per cluster; the free figure follows the override.
  const Case cases[] = {
      {0, 0, 512, 0},
      {3LL * 32768, 0, 512, 3},
      {100LL * 1024 * 1024 * 1024, 64, 512, 65524},  // capped near 2 GB
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(MachineSetFreeSpace('C', c.override_bytes));
    DOSFREESPACE s;
    WORD ax = DosGetFreeSpace(3, &s);
    EXPECT_EQ(ax, s.sectorsPerCluster);
    EXPECT_EQ(s.bytesPerSector, c.bps);
    if (c.spc) {
      EXPECT_EQ(s.sectorsPerCluster, c.spc);
    }
    uint64_t cluster = uint64_t{s.sectorsPerCluster} * s.bytesPerSector;
    uint64_t expected = c.free_clusters == 3 ? uint64_t(c.override_bytes) / cluster : c.free_clusters;
    EXPECT_EQ(uint64_t{s.freeClusters}, expected) << c.override_bytes;
    EXPECT_LE(uint64_t{s.freeClusters} * cluster, 2147483647u);
  }
}

TEST_F(DosTest, QuotaGivesSmallDrivesSmallClusters) {
  long long used = 0;
  for (auto& e : std::filesystem::recursive_directory_iterator(C("")))
    if (e.is_regular_file()) used += static_cast<long long>(e.file_size());
  ASSERT_TRUE(MachineSetQuota('C', used + 1024 * 1024));
  DOSFREESPACE s;
  DosGetFreeSpace(3, &s);
  EXPECT_EQ(s.sectorsPerCluster, 1);
  EXPECT_EQ(uint32_t{s.freeClusters} * 512u, 1024u * 1024u);
  ASSERT_TRUE(MachineSetFreeSpace('C', 4096));  // an override wins over the quota
  DosGetFreeSpace(0, &s);                       // 0 = the current drive
  EXPECT_EQ(uint32_t{s.freeClusters} * s.sectorsPerCluster * s.bytesPerSector, 4096u);
}

TEST_F(DosTest, InvalidDriveReportsFFFF) {
  DOSFREESPACE s;
  EXPECT_EQ(DosGetFreeSpace(4, &s), 0xFFFF);  // D: is not mapped
  EXPECT_EQ(s.sectorsPerCluster, 0xFFFF);
  EXPECT_EQ(DosGetFreeSpace(27, &s), 0xFFFF);
  // A removable drive without its disk fails too, quietly when asked to.
  ASSERT_TRUE(MachineMapDrive('A', (dir_ + "/floppy").c_str(), TRUE));
  ASSERT_TRUE(MachineInsertDisk('A', nullptr));
  SetErrorMode(SEM_FAILCRITICALERRORS);
  int before = TranscriptCount();
  EXPECT_EQ(DosGetFreeSpace(1, &s), 0xFFFF);
  EXPECT_EQ(TranscriptCount(), before);
}

TEST_F(DosTest, CurrentDriveAndDirectories) {
  EXPECT_EQ(DosGetCurrentDrive(), 2);
  EXPECT_EQ(DosSelectDrive(2), 26);
  ASSERT_TRUE(DosMakeDirectory("C:\\APP"));
  ASSERT_TRUE(DosMakeDirectory("C:\\APP\\sub"));
  EXPECT_FALSE(DosMakeDirectory("C:\\APP"));       // exists
  EXPECT_FALSE(DosMakeDirectory("C:\\NO\\DEEP"));  // parent missing
  ASSERT_TRUE(DosChangeDirectory("\\app\\SUB"));
  char buffer[64];
  ASSERT_TRUE(DosGetCurrentDirectory(0, buffer));
  EXPECT_STREQ(buffer, "APP\\SUB");
  ASSERT_TRUE(DosChangeDirectory(".."));
  ASSERT_TRUE(DosGetCurrentDirectory(3, buffer));
  EXPECT_STREQ(buffer, "APP");
  EXPECT_FALSE(DosChangeDirectory("C:\\MISSING"));
  EXPECT_FALSE(DosGetCurrentDirectory(4, buffer));  // D: is not a drive

  // Changing the directory of another drive leaves the current drive alone.
  ASSERT_TRUE(MachineMapDrive('D', (dir_ + "/d").c_str(), FALSE));
  ASSERT_TRUE(DosMakeDirectory("D:\\DATA"));
  ASSERT_TRUE(DosChangeDirectory("D:\\DATA"));
  EXPECT_EQ(DosGetCurrentDrive(), 2);
  ASSERT_TRUE(DosGetCurrentDirectory(4, buffer));
  EXPECT_STREQ(buffer, "DATA");
  EXPECT_EQ(DosSelectDrive(3), 26);
  EXPECT_EQ(DosGetCurrentDrive(), 3);
  EXPECT_EQ(DosSelectDrive(7), 26);  // H: is not mapped: nothing changes
  EXPECT_EQ(DosGetCurrentDrive(), 3);
  EXPECT_FALSE(DosRemoveDirectory("D:\\DATA"));  // the drive's current directory
  ASSERT_TRUE(DosChangeDirectory("D:\\"));
  EXPECT_TRUE(DosRemoveDirectory("D:\\DATA"));
}

TEST_F(DosTest, DateComesFromTheDesktopClock) {
  ClockSetDate(1991, 3, 5);
  DOSDATE d;
  DosGetDate(&d);
  EXPECT_EQ(d.year, 1991);
  EXPECT_EQ(d.month, 3);
  EXPECT_EQ(d.day, 5);
  EXPECT_EQ(d.dayOfWeek, 2);  // a Tuesday
  ClockSetDate(0, 0, 0);
  DosGetDate(&d);
  EXPECT_GE(d.year, 2020);
}

TEST_F(DosTest, RegisterBlockForm) {
  DOSREGS r = {};
  r.ax = 0x1900;
  DOS3Call(&r);
  EXPECT_EQ(LOBYTE(r.ax), 2);
  r = {};
  r.ax = 0x0E00;
  r.dx = 2;
  DOS3Call(&r);
  EXPECT_EQ(LOBYTE(r.ax), 26);
  r = {};
  r.ax = 0x3900;
  r.dsdx = "C:\\NEWDIR";
  DOS3Call(&r);
  EXPECT_EQ(r.carry, 0);
  r = {};
  r.ax = 0x3B00;
  r.dsdx = "C:\\NOWHERE";
  DOS3Call(&r);
  EXPECT_EQ(r.carry, 1);
  EXPECT_EQ(r.ax, DOSERR_PATH_NOT_FOUND);
  char buffer[64];
  r = {};
  r.ax = 0x4700;
  r.dssi = buffer;
  DOS3Call(&r);
  EXPECT_EQ(r.carry, 0);
  EXPECT_STREQ(buffer, "");
  ClockSetDate(2005, 12, 31);
  r = {};
  r.ax = 0x2A00;
  DOS3Call(&r);
  EXPECT_EQ(r.cx, 2005);
  EXPECT_EQ(HIBYTE(r.dx), 12);
  EXPECT_EQ(LOBYTE(r.dx), 31);
  r = {};
  r.ax = 0x3600;
  r.dx = 9;  // I: does not exist
  DOS3Call(&r);
  EXPECT_EQ(r.ax, 0xFFFF);
}

}  // namespace
