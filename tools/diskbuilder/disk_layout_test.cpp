// build-disks: the layout of the disks, its determinism, and the round trip:
// files placed from the built disks by the installer's PlaceFile are the
// package's files, byte for byte.
#include "diskbuilder/disk_layout.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>

#include <win16/machine.h>

#include "diskbuilder/host_desktop.h"
#include "install/file_place.h"
#include "script/setup_tables.h"
#include "testsupport/temp_dir.h"

namespace fs = std::filesystem;

namespace diskbuilder {
namespace {

// Two disks and five files: a packed one, a plain one, a W one under BIN\, a packed one under DATA
// on disk 2, and a Z one that is never written. The [directories] letters 0 and A are the
// destinations that the placement test maps.
const char kScript[] =
    "[setup]\r\n"
    "\"PACKAGENAME\" \"Demo\"\r\n"
    "[disks]\r\n"
    "\"1\",\"A:\\\",\"Demo Disk 1\"\r\n"
    "\"2\",\"A:\\\",\"Demo Disk 2\"\r\n"
    "[apps]\r\n"
    "\"1\",\"RC\",\"0\",\"\",\"APP.EXE\",\"App\",\"App\",\"\",\"10\"\r\n"
    "\"1\",\"R\",\"0\",\"\",\"README.TXT\",\"\",\"Readme\",\"\",\"1\"\r\n"
    "\"1\",\"RW\",\"A\",\"BIN\\\",\"TOOL.DLL\",\"\",\"Tool\",\"\",\"1\"\r\n"
    "\"2\",\"RCD\",\"A\",\"DATA\",\"BIG.DAT\",\"\",\"Data\",\"\",\"300\"\r\n"
    "\"2\",\"RZ\",\"0\",\"\",\"OLD.EXE\",\"\",\"Old\",\"\",\"0\"\r\n"
    "[directories]\r\n"
    "\"0\",\"C:\\DEMO\",\"\"\r\n"
    "\"A\",\"\\SUB\",\"\"\r\n";

// Returns "" for a missing file, which Tree never asks for.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every regular file under `root`, by relative path, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = ReadAll(e.path());
  return files;
}

class BuildDisksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    dir_ = tmp_.path();
    src_ = dir_ / "src";
    fs::create_directories(src_ / "bin");
    // The fixed seed gives the same bytes on every run. Only every seventh byte is random and the
    // rest repeat "DATA\r\n", so the packed file comes out smaller.
    std::mt19937 rng(3);
    std::string big;
    for (int i = 0; i < 300000; i++) big += (i % 7 == 0) ? static_cast<char>(rng()) : "DATA\r\n"[i % 6];
    // "readme.txt" and "bin" differ in case from the script's README.TXT and BIN\, which tests the
    // search that ignores case.
    package_ = {{"APP.EXE", std::string(20000, 'M') + "program"},
                {"readme.txt", "Read me.\r\n"},  // found without regard to case
                {"bin/TOOL.DLL", std::string(16384, '\x01')},
                {"BIG.DAT", big},  // not under DATA: found in the source folder itself
                {"OLD.EXE", "old"}};
    for (const auto& [name, bytes] : package_) std::ofstream(src_ / name, std::ios::binary) << bytes;
    std::ofstream(dir_ / "SETUP.INF", std::ios::binary) << kScript;
  }

  std::string Build(const fs::path& out) {
    std::ostringstream log;
    // The four-argument form: folders only, with no media check and no images.
    std::string err = BuildDisks((dir_ / "SETUP.INF").string(), src_.string(), out.string(), log);
    log_ = log.str();
    return err;
  }

  fs::path dir_, src_;
  // Made before SetUp runs, and removes the folder with everything the test wrote into it.
  testsupport::TempDir tmp_{"disktest"};  // removes itself
  std::map<std::string, std::string> package_;
  std::string log_;
};

TEST_F(BuildDisksTest, LaysOutOneFolderPerDiskWithTheInstallersNames) {
  ASSERT_EQ(Build(dir_ / "out"), "");
  std::map<std::string, std::string> tree = Tree(dir_ / "out");
  std::vector<std::string> names;
  for (const auto& [name, bytes] : tree) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"DISK1/APP.EX$", "DISK1/BIN/TOOL.DL$", "DISK1/README.TXT",
                                             "DISK1/SETUP.INF", "DISK2/DATA/BIG.DA$"}));
  EXPECT_EQ(tree["DISK1/README.TXT"], package_["readme.txt"]);    // V keeps its name, plain
  EXPECT_EQ(tree["DISK1/BIN/TOOL.DL$"], package_["bin/TOOL.DLL"]);  // W: '$' name, plain
  EXPECT_LT(tree["DISK2/DATA/BIG.DA$"].size(), package_["BIG.DAT"].size());  // packed
  // 20007 is the 20000 'M' bytes plus the 7 of "program".
  EXPECT_NE(log_.find("[1/5] DISK1\\APP.EX$ <- APP.EXE: packed 20007 -> "), std::string::npos) << log_;
  EXPECT_NE(log_.find("[5/5] OLD.EXE: copy mode Z"), std::string::npos) << log_;
  // Five [apps] rows without the Z one give 4 files.
  EXPECT_NE(log_.find("wrote 4 files on 2 disks"), std::string::npos) << log_;
}

TEST_F(BuildDisksTest, SameInputGivesTheSameDisks) {
  ASSERT_EQ(Build(dir_ / "one"), "");
  ASSERT_EQ(Build(dir_ / "two"), "");
  EXPECT_EQ(Tree(dir_ / "one"), Tree(dir_ / "two"));
}

TEST_F(BuildDisksTest, RefusesWhatTheInstallerCouldNotUse) {
  struct Case {
    const char* name;
    std::string script;
    const char* error;
  } cases[] = {
      {"second [apps] ignored", std::string(kScript) + "[apps]\r\n\"1\",\"R\",\"0\",\"\",\"NONE.EXE\"\r\n", ""},
      {"no disk row", "[disks]\r\n\"1\",\"A:\\\",\"D\"\r\n[apps]\r\n\"9\",\"R\",\"0\",\"\",\"APP.EXE\"\r\n",
       "no [disks] row for letter '9'"},
      {"bad script", "[disks]\r\n\"1\",\"A:\\\",\"1\"\r\n\"2\",\"A:\\\",\"2\"\r\n\"3\",\"A:\\\",\"3\"\r\n",
       "does not fit the installer's tables"},
      {"no disks", "[apps]\r\n\"1\",\"R\",\"0\",\"\",\"APP.EXE\"\r\n", "no [disks] rows"},
      {"not found", "[disks]\r\n\"1\",\"A:\\\",\"D\"\r\n[apps]\r\n\"1\",\"R\",\"0\",\"\",\"NONE.EXE\"\r\n",
       "NONE.EXE: not found"},
      {"parent step", "[disks]\r\n\"1\",\"A:\\\",\"D\"\r\n[apps]\r\n\"1\",\"R\",\"0\",\"..\\\",\"APP.EXE\"\r\n",
       "bad source sub-directory"},
  };
  for (const Case& c : cases) {
    // Each case overwrites the script and builds into the same "bad" folder, which is not cleared
    // between cases.
    std::ofstream(dir_ / "SETUP.INF", std::ios::binary | std::ios::trunc) << c.script;
    std::string err = Build(dir_ / "bad");
    if (!*c.error) {
      EXPECT_EQ(err, "") << c.name;
    } else {
      EXPECT_NE(err.find(c.error), std::string::npos) << c.name << ": " << err;
    }
  }
}

TEST_F(BuildDisksTest, PlacedFilesAreThePackagesBytes) {
  ASSERT_EQ(Build(dir_ / "out"), "");
  HostDesktop desktop;
  ASSERT_TRUE(desktop.ok()) << desktop.error();
  ASSERT_EQ(LoadScriptTables((dir_ / "SETUP.INF").string()), "");
  // Drive A starts out mapped to DISK1; the loop below then inserts each file's own disk.
  ASSERT_TRUE(MachineMapDrive('A', (dir_ / "out" / "DISK1").c_str(), TRUE));
  ASSERT_TRUE(DosMakeDirectory("C:\\DEMO"));
  ASSERT_TRUE(DosMakeDirectory("C:\\DEMO\\SUB"));
  // An old copy that mode Z removes.
  std::ofstream(fs::path(MachineDriveHostDir('C')) / "DEMO" / "OLD.EXE") << "old";
  for (int i = 0; i < setupState.appCount; i++) {
    const AppEntry& app = appTable[i];
    // Disk letters are '1' and '2' here, so subtracting '1' gives the row index: 0 or 1.
    int disk = app.diskLetter - '1';
    ASSERT_TRUE(MachineInsertDisk('A', (dir_ / "out" / ("DISK" + std::to_string(disk + 1))).c_str()));
    // The disk's path from the script plus the sub-directory: "A:\" and "BIN\" give "A:\BIN\".
    std::string source = std::string(diskTable[disk].path) + app.sourceDir;
    std::string dest = app.dirLetter == '0' ? "C:\\DEMO" : "C:\\DEMO\\SUB";
    ASSERT_EQ(PlaceFile(source.c_str(), dest.c_str(), app.fileName, app.compressed, app.copyMode, app.runAtEnd), 1)
        << app.fileName << " copyError " << setupState.copyError;
  }
  fs::path c_demo = fs::path(MachineDriveHostDir('C')) / "DEMO";
  EXPECT_EQ(ReadAll(c_demo / "APP.EXE"), package_["APP.EXE"]);
  EXPECT_EQ(ReadAll(c_demo / "README.TXT"), package_["readme.txt"]);
  EXPECT_EQ(ReadAll(c_demo / "SUB" / "TOOL.DLL"), package_["bin/TOOL.DLL"]);
  // BIG.DAT, packed on DISK2, must expand back into SUB, its directory letter being A.
  EXPECT_EQ(ReadAll(c_demo / "SUB" / "BIG.DAT"), package_["BIG.DAT"]);
  EXPECT_FALSE(fs::exists(c_demo / "OLD.EXE"));
}

}  // namespace
}  // namespace diskbuilder
