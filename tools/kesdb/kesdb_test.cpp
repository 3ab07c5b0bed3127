// The inspector on databases that the library made.
#include "kesdb.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "kesdbms.h"
#include "kesdb_testenv.h"
#include "win16/desktop.h"
#include "testsupport/temp_dir.h"

namespace {

// Returns the whole file as bytes. A missing file gives an empty vector.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncates first, so a shorter byte list replaces a longer file completely.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

class KesdbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    machine_ = tmp_.path();
    // The machine's drive C: is its folder "C", so C:\ADDR.DB lies on the host at
    // <machine>/C/ADDR.DB.
    db_ = machine_ + "/C/ADDR.DB";
  }

  // ADDR.DB: 12-byte records (8 data bytes: 0x11 * (i + 1) each), a 4-byte
  // header "HEAD", 3 records saved.
  void MakeDatabase() {
    HWND hwnd = kesdbtest::OpenMakerDesktop(machine_);
    ASSERT_NE(hwnd, 0);
    char name[128] = "C:\\ADDR.DB";
    // Record size 12, header 4 bytes, data version 3.
    HDB h = DBMSCREATEDB(name, 12, 4, hwnd, 3, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h, 0);
    for (int i = 0; i < 3; ++i) {
      uint8_t record[12];
      memset(record, 0x11 * (i + 1), sizeof record);
      ASSERT_NE(DBMSADD(h, record, 0), 0u);
    }
    ASSERT_EQ(DBMSWRITEHEADER(h, (void*)"HEAD"), 1);
    DBMSCLOSEDB(h);
    // The task and desktop are closed before the tool runs, because kesdb::Run opens its own
    // desktop and needs none open.
    TaskDestroy(TaskGetCurrent());
    DesktopClose();
  }

  // Clears both streams so each run's output is checked alone. "kesdb" stands in argv[0].
  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    std::vector<const char*> argv = {"kesdb"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return kesdb::Run((int)argv.size(), argv.data(), out_, err_);
  }

  std::string machine_, db_;
  testsupport::TempDir tmp_{"kesdb_test"};  // removes itself
  std::ostringstream out_, err_;
};

TEST_F(KesdbTest, InfoDumpAndCheckOnALibraryDatabase) {
  MakeDatabase();
  // The file's bytes are kept so the test can show at the end that none of the three commands
  // changed it.
  std::vector<uint8_t> before = ReadFile(db_);

  EXPECT_EQ(Run({"info", db_}), 0) << err_.str();
  EXPECT_NE(out_.str().find("data version: 3\nrecords: 3\nrecord size: 12\nheader written: yes\n"),
            std::string::npos)
      << out_.str();

  EXPECT_EQ(Run({"dump", db_, "--record-size", "12", "--header-size", "4"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "1111111111111111\n2222222222222222\n3333333333333333\n");

  EXPECT_EQ(Run({"check", db_, "--record-size", "12", "--header-size", "4"}), 0) << out_.str();
  EXPECT_NE(out_.str().find("consistent (3 records of 12 bytes)"), std::string::npos);

  EXPECT_EQ(ReadFile(db_), before) << "the inspector changed the file";
}

// The inspector's desktop reaches the file's folder, read-only, and nothing
// else of the host; a link named on the command line is the file it names.
TEST_F(KesdbTest, OnlyTheFilesFolderIsReachedAndNothingIsMadeThere) {
  MakeDatabase();
  auto listing = [&](const std::string& dir) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  std::vector<std::string> before = listing(machine_ + "/C");
  std::string link = machine_ + "/link.db";
  // The link lies outside C/ and points at the database. Dump must read the target's records
  // through it.
  std::filesystem::create_symlink(db_, link);
  EXPECT_EQ(Run({"dump", link, "--record-size", "12", "--header-size", "4"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "1111111111111111\n2222222222222222\n3333333333333333\n");
  // Dump's copy stays on its own throw-away machine, so nothing is left in the file's folder.
  EXPECT_EQ(listing(machine_ + "/C"), before);
}

TEST_F(KesdbTest, MissingMalformedAndInconsistentFiles) {
  MakeDatabase();
  std::vector<uint8_t> good = ReadFile(db_);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;  // empty: no file at all
    std::vector<std::string> args;
    int status;
    const char* says;  // in out or err
  } cases[] = {
      {"missing", {}, {"info"}, 1, "cannot open"},
      {"too short", {1, 0, 0}, {"info"}, 1, "shorter than the 8-byte prefix"},
      {"wrong record size", good, {"check", "--record-size", "20", "--header-size", "4"}, 1,
       "record size 12 in the file, 20 given"},
      {"records cut off", std::vector<uint8_t>(good.begin(), good.end() - 3),
       {"check", "--record-size", "12", "--header-size", "4"}, 1, "the file holds 2 whole records"},
      {"cut off, dump refused", std::vector<uint8_t>(good.begin(), good.end() - 3),
       {"dump", "--record-size", "12", "--header-size", "4"}, 1, "not dumped"},
      {"record size too small", good, {"dump", "--record-size", "4"}, 2, "--record-size"},
      {"no command", good, {}, 2, ""},
  };
  for (const Case& c : cases) {
    std::string path = machine_ + "/C/CASE.DB";
    std::filesystem::remove(path);
    if (!c.bytes.empty()) WriteFile(path, c.bytes);
    std::vector<std::string> args = c.args;
    // The case file's path goes right after the subcommand. The "no command" case has no arguments
    // and stays empty.
    if (!args.empty()) args.insert(args.begin() + 1, path);
    // A record size of 4 fails CLI's range check, exit 2. With no command the required subcommand
    // is missing, also 2, and its empty `says` always matches.
    EXPECT_EQ(Run(args), c.status) << c.what;
    EXPECT_NE((out_.str() + err_.str()).find(c.says), std::string::npos)
        << c.what << ": " << out_.str() << err_.str();
    // A written file must come back byte for byte. Where none was written, the tool must not have
    // made one.
    if (!c.bytes.empty()) EXPECT_EQ(ReadFile(path), c.bytes) << c.what;
    else EXPECT_FALSE(std::filesystem::exists(path)) << c.what << ": the inspector made a file";
  }
}

}  // namespace
