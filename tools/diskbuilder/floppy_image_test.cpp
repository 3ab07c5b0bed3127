// Floppy formats and images: the cluster counting agrees with what mtools
// formats and fsck.fat counts; images are sound and read back to the same
// bytes; a broken image or a file too large to be a floppy is refused.
#include "diskbuilder/floppy_image.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testsupport/temp_dir.h"

namespace fs = std::filesystem;

namespace diskbuilder {
namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

class FloppyImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    dir_ = tmp_.path();
  }
  std::string dir_;
  testsupport::TempDir tmp_{"floppy_image"};  // removes itself
};

TEST_F(FloppyImageTest, EachFormatHoldsTheClustersFsckCounts) {
  for (const char* name : {"360K", "720K", "1.2M", "1.44M", "2.88M"}) {
    SCOPED_TRACE(name);
    const Media* m = FindMedia(name);
    ASSERT_NE(m, nullptr);
    fs::create_directories(dir_ + "/empty");
    std::string image = dir_ + "/empty.img";
    ASSERT_EQ(WriteImage(*m, dir_ + "/empty", "Label", image), "");
    EXPECT_EQ(fs::file_size(image), static_cast<uintmax_t>(m->kilobytes) * 1024);
    std::string out;
    ASSERT_EQ(RunHostProgram({"fsck.fat", "-n", image}, &out, 60), 0) << out;
    EXPECT_NE(out.find("0/" + std::to_string(m->DataClusters()) + " clusters"), std::string::npos) << out;
  }
  EXPECT_EQ(FindMedia("1.4M"), nullptr);
}

TEST_F(FloppyImageTest, AFullDiskFitsAndOneClusterMoreDoesNot) {
  // A 360K disk: 354 clusters of 1024 bytes, the last file one byte into
  // its last cluster, and a sub-directory of one cluster.
  const Media& m = *FindMedia("360K");
  std::string disk = dir_ + "/DISK1";
  WriteAll(disk + "/SETUP.INF", std::string(100, 's'));                       // 1 cluster
  WriteAll(disk + "/SUB/DATA.BIN", std::string(1024 * 300 + 1, 'd'));         // 301 clusters
  WriteAll(disk + "/BIG.BIN", std::string(1024 * 50, 'b'));                   // 50 clusters
  EXPECT_EQ(CheckFits(m, disk, "DISK1"), "");  // 1 + 301 + 50 + SUB's 1 = 353
  WriteAll(disk + "/MORE.BIN", std::string(1025, 'm'));                       // 2 more
  EXPECT_EQ(CheckFits(m, disk, "DISK1"),
            "DISK1 needs 355 clusters of 1024 bytes; a 360K disk holds 354: 1 cluster (1,024 bytes) too many");
  fs::remove(disk + "/MORE.BIN");
  WriteAll(disk + "/MORE.BIN", std::string(1024, 'm'));  // exactly full
  ASSERT_EQ(CheckFits(m, disk, "DISK1"), "");
  std::string image = dir_ + "/DISK1.IMG";
  ASSERT_EQ(WriteImage(m, disk, "Pebble Disk 1", image), "");
  EXPECT_EQ(CheckImage(image), "");
  WriteAll(disk + "/ONEMORE.BIN", "x");
  EXPECT_NE(CheckFits(m, disk, "DISK1").find("1 cluster (1,024 bytes) too many"), std::string::npos);
  EXPECT_NE(WriteImage(m, disk, "Pebble Disk 1", image), "") << "mtools agrees that it does not fit";
}

TEST_F(FloppyImageTest, ImagesReadBackToTheSameBytesAndStayUnwritten) {
  std::string disk = dir_ + "/DISK1";
  WriteAll(disk + "/SETUP.INF", "[setup]\r\n");
  WriteAll(disk + "/BIN/APP.EX$", std::string(5000, '\x9c'));
  std::string image = dir_ + "/DISK1.IMG";
  ASSERT_EQ(WriteImage(*FindMedia("720K"), disk, "Demo disk 1", image), "");
  std::string label_out;
  ASSERT_EQ(RunHostProgram({"mlabel", "-s", "-i", image, "::"}, &label_out, 30), 0);
  EXPECT_NE(label_out.find("DEMO DISK 1"), std::string::npos) << label_out;
  std::string before = ReadAll(image);
  fs::permissions(image, fs::perms::owner_read);  // a read-only image is enough

  std::string out = dir_ + "/machine/DISK-IMAGES/1";
  ASSERT_EQ(ExtractImage(image, out), "");
  EXPECT_EQ(ReadAll(out + "/SETUP.INF"), "[setup]\r\n");
  EXPECT_EQ(ReadAll(out + "/BIN/APP.EX$"), std::string(5000, '\x9c'));
  EXPECT_EQ(fs::status(out + "/SETUP.INF").permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(ReadAll(image), before);
  // Again into the same place: the old copy makes way.
  ASSERT_EQ(ExtractImage(image, out), "");
  EXPECT_EQ(ReadAll(out + "/SETUP.INF"), "[setup]\r\n");
}

TEST_F(FloppyImageTest, BrokenOrOversizedImagesAreRefused) {
  WriteAll(dir_ + "/junk.img", std::string(1474560, '\xF6'));
  std::string why = ExtractImage(dir_ + "/junk.img", dir_ + "/out1");
  EXPECT_NE(why.find("not a sound FAT12 floppy image"), std::string::npos) << why;
  WriteAll(dir_ + "/huge.img", std::string(3 * 1024 * 1024, '\0'));
  why = ExtractImage(dir_ + "/huge.img", dir_ + "/out2");
  EXPECT_NE(why.find("larger than any floppy"), std::string::npos) << why;
  // A sound image whose FAT was then cross-linked: fsck finds it first.
  std::string disk = dir_ + "/DISK1";
  WriteAll(disk + "/A.TXT", std::string(3000, 'a'));
  WriteAll(disk + "/B.TXT", std::string(3000, 'b'));
  std::string image = dir_ + "/cross.img";
  ASSERT_EQ(WriteImage(*FindMedia("1.44M"), disk, "X", image), "");
  std::string bytes = ReadAll(image);
  // FAT 1 at 512: clusters 2..7 belong to A (2->3->...), 8.. to B. Point
  // A's first cluster at B's chain.
  bytes[512 + 3] = static_cast<char>(0x08);
  bytes[512 + 4] = static_cast<char>((bytes[512 + 4] & 0xF0));
  WriteAll(image, bytes);
  why = ExtractImage(image, dir_ + "/out3");
  EXPECT_NE(why, "");
}

TEST(FloppyNames, ShortNamesAndLabels) {
  EXPECT_TRUE(IsShortName("TIDENOTE.EX$"));
  EXPECT_TRUE(IsShortName("SETUP.INF"));
  EXPECT_TRUE(IsShortName("SAMPLES"));
  EXPECT_FALSE(IsShortName("setup.inf"));
  EXPECT_FALSE(IsShortName("LONGFILENAME.TXT"));
  EXPECT_FALSE(IsShortName("A.B.C"));
  EXPECT_EQ(VolumeLabel("Tidewater Notes Disk 1"), "TIDEWATER N");
  EXPECT_EQ(VolumeLabel("a.b"), "A_B");
}

}  // namespace
}  // namespace diskbuilder
