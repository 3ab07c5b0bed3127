// The packer: exact streams for small inputs, and every packed stream
// expands to its input through the installer's own expander.
#include "diskbuilder/lzw_pack.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "diskbuilder/disk_layout.h"
#include "diskbuilder/host_desktop.h"
#include "install/lzw_expand.h"
#include "testsupport/temp_dir.h"

namespace diskbuilder {
namespace {

std::string Pack(const std::string& s) {
  return PackBuffer(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

std::string Hex(const std::string& s) {
  std::string out;
  char b[4];
  for (unsigned char c : s) {
    snprintf(b, sizeof b, "%02X ", c);
    out += b;
  }
  return out;
}

TEST(LzwPackTest, SmallInputsGiveExactStreams) {
  struct Case {
    const char* name;
    std::string input;
    std::string stream;
  } cases[] = {
      // Only the end code 257 in 9 bits.
      {"empty", "", std::string("\x80\x80", 2)},
      // 0x041 then 0x101, MSB first.
      {"one byte", "A", std::string("\x20\xC0\x40", 3)},
      // 0x041, 0x041 (adds 258 = AA), 0x101.
      {"two bytes", "AA", std::string("\x20\x90\x60\x20", 4)},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(Pack(c.input)), Hex(c.stream)) << c.name;
}

TEST(LzwPackTest, OutputDoesNotDependOnHowInputIsFed) {
  std::mt19937 rng(7);
  std::string input;
  for (int i = 0; i < 300000; i++) input += static_cast<char>("abcab \n\0\xff"[rng() % 9]);
  std::string whole = Pack(input);
  std::string pieces;
  LzwPacker packer(&pieces);
  for (size_t at = 0; at < input.size();) {
    size_t n = std::min<size_t>(1 + rng() % 5000, input.size() - at);
    packer.Add(reinterpret_cast<const uint8_t*>(input.data() + at), n);
    at += n;
  }
  packer.Finish();
  EXPECT_EQ(whole, pieces);
  EXPECT_EQ(whole, Pack(input));  // deterministic
}

TEST(LzwPackTest, DollarNameReplacesTheLastCharacter) {
  EXPECT_EQ(DollarName("APP.EXE"), "APP.EX$");
  EXPECT_EQ(DollarName("README"), "READM$");
  EXPECT_EQ(DollarName(""), "");
}

// The check expands with the tables Setup reserves at start-up (codeTable
// among them), so it takes the installer's own path through the expander.
TEST(HostDesktopTest, ReservesTheExpandersTablesAsSetupDoes) {
  {
    HostDesktop desktop;
    ASSERT_TRUE(desktop.ok()) << desktop.error();
    EXPECT_NE(codeTable, nullptr);
    EXPECT_NE(prefixTable, nullptr);
    EXPECT_NE(suffixTable, nullptr);
  }
  EXPECT_EQ(codeTable, nullptr);
  EXPECT_EQ(prefixTable, nullptr);
  EXPECT_EQ(suffixTable, nullptr);
}

class PackRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    dir_ = tmp_.path();
  }

  // Packs `input` to a file and expands it with the installer's ExpandFile.
  void RoundTrip(const std::string& name, const std::string& input) {
    std::string original = dir_ + "/" + name;
    std::ofstream(original, std::ios::binary) << input;
    std::string packed = DollarName(original);
    ASSERT_EQ(PackHostFile(original, packed), "") << name;
    EXPECT_EQ(CheckPacked(packed, original), "") << name;
  }

  std::string dir_;
  testsupport::TempDir tmp_{"packtest"};  // removes itself
};

TEST_F(PackRoundTripTest, ExpandsToTheInput) {
  std::mt19937 rng(11);
  std::string random_bytes, text, mixed;
  for (int i = 0; i < 200000; i++) random_bytes += static_cast<char>(rng());
  const char* words[] = {"setup ", "disk ", "file ", "the ", "\r\n", "copy ", "PROGMAN "};
  for (int i = 0; i < 60000; i++) text += words[rng() % 7];
  mixed = text.substr(0, 100000) + random_bytes.substr(0, 50000) + text;
  std::string many_clears;
  for (int i = 0; i < (6 << 20); i++) many_clears += static_cast<char>(rng());
  struct Case {
    const char* name;
    std::string input;
  } cases[] = {
      {"EMPTY.DAT", ""},
      {"ONE.DAT", "A"},
      {"RUN.DAT", std::string(5000, 'x')},            // codes equal to the next free code
      {"RANDOM.DAT", random_bytes},                     // full table, clears on a falling ratio
      {"TEXT.DAT", text},                               // full 14-bit table kept
      {"MIXED.DAT", mixed},
      // Strings grow past the expander's 4000-byte stack unless the packer
      // stops them: a run of 9 MB needs strings of over 4000 bytes.
      {"ZEROS.DAT", std::string(9 << 20, '\0')},
      // Random bytes clear the table every 40 KB or so: 6 MB take the table
      // through more generations than its stamp counts, so old keys must
      // be wiped when the stamp comes round.
      {"CLEARS.DAT", many_clears},
  };
  for (const Case& c : cases) RoundTrip(c.name, c.input);
}

}  // namespace
}  // namespace diskbuilder
