// The packer: exact streams for small inputs, and every packed stream
// expands to its input through the installer's own expander.
#include "diskbuilder/lzw_pack.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "diskbuilder/disk_layout.h"
#include "diskbuilder/host_desktop.h"
#include "install/lzw_expand.h"
#include "testsupport/temp_dir.h"

namespace diskbuilder {
namespace {

std::string Pack(const std::string& s) {
  return PackBuffer(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Two packed streams are the same; when not, where they part (a stream of
// megabytes is too long to print).
testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) at++;
  return testing::AssertionFailure() << got.size() << " bytes against " << want.size()
                                     << ", the first difference at byte " << at;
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

// Inputs of a few pieces: text, noise, and runs that cross the piece
// boundaries, so that strings are cut at a boundary.
std::string SeveralPieces(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string input;
  input.reserve(size);
  const char* words[] = {"setup ", "disk ", "file ", "the ", "\r\n", "copy ", "PROGMAN "};
  while (input.size() < size) {
    switch (rng() % 3) {
      case 0:
        for (int i = 0; i < 20000; i++) input += words[rng() % 7];
        break;
      case 1:
        for (int i = 0; i < 50000; i++) input += static_cast<char>(rng());
        break;
      default:
        input.append(300000 + rng() % 10000, static_cast<char>(rng()));
    }
  }
  input.resize(size);
  return input;
}

TEST(LzwPackTest, ThreadsAndFeedingGiveTheSameStream) {
  constexpr size_t kPiece = LzwPacker::kPieceBytes;
  const std::string input = SeveralPieces(3 * kPiece + 12345, 3);
  const uint8_t* data = reinterpret_cast<const uint8_t*>(input.data());
  const std::string one = PackBuffer(data, input.size(), 1);
  EXPECT_TRUE(SameBytes(PackBuffer(data, input.size(), 2), one));
  EXPECT_TRUE(SameBytes(PackBuffer(data, input.size(), 4), one));

  // Streaming, in chunks that do not fall on piece boundaries.
  std::string streamed;
  LzwPacker packer(&streamed);
  for (size_t at = 0; at < input.size();) {
    size_t n = std::min<size_t>(999983, input.size() - at);
    packer.Add(data + at, n);
    at += n;
  }
  packer.Finish();
  EXPECT_TRUE(SameBytes(streamed, one));

  // Pieces on threads after input fed a byte at a time and in the middle
  // of a piece, then whole pieces that are not the last, then the rest.
  std::string mixed;
  LzwPacker mixed_packer(&mixed);
  for (size_t i = 0; i < 1000; i++) mixed_packer.Add(data + i, 1);
  mixed_packer.AddPieces(data + 1000, 2 * kPiece, 3, false);
  mixed_packer.AddPieces(data + 1000 + 2 * kPiece, input.size() - 1000 - 2 * kPiece, 3, true);
  mixed_packer.Finish();
  EXPECT_TRUE(SameBytes(mixed, one));

  // Read while packing on threads, from the start and from the middle of
  // a piece. The pieces after the first land 2 and 4 bits into a byte; in
  // the second way the second piece is read only once the first is joined,
  // so its thread knows that before it packs a byte and writes its bits
  // there (the others learn it while packing, or after).
  for (size_t before : {size_t{0}, size_t{1000}}) {
    for (bool second_after_first : {false, true}) {
      std::string read_out;
      LzwPacker reader_packer(&read_out);
      reader_packer.Add(data, before);
      size_t at = before;
      int reads = 0;
      std::atomic<int> drains{0};
      auto read = [&](uint8_t* buf, size_t size) {
        if (++reads == 2 && second_after_first) {
          while (drains.load() == 0) std::this_thread::yield();
        }
        size_t n = std::min(size, input.size() - at);
        std::memcpy(buf, data + at, n);
        at += n;
        return n;
      };
      ASSERT_TRUE(reader_packer.AddFrom(read, 2, [&] {
        drains++;
        return true;
      }));
      reader_packer.Finish();
      EXPECT_TRUE(SameBytes(read_out, one)) << before << ", " << second_after_first;
    }
  }
}

// Tables that fill on text of four letters and wear out on the noise
// behind it: one table a block, so the table is cleared more often than its
// 6-bit generation stamp counts, and the stamp comes round.
std::string ManyTables(int tables, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string input;
  for (int t = 0; t < tables; t++) {
    for (int i = 0; i < 60000; i++) input += "acgt"[rng() % 4];
    for (int i = 0; i < 12000; i++) input += static_cast<char>(rng());
  }
  return input;
}

// FNV-1a, 64 bits: a short name for a long packed stream.
uint64_t Fingerprint(const std::string& s) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : s) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

// A table of inputs, each packed every way the packer offers: whole on 1,
// 2 and 4 threads, streamed in odd chunks, and read while packing on 1 and
// 2 threads. Every way gives the same bytes, and those are the bytes this
// packer has always written for them (their size and fingerprint), so a
// faster packer cannot change the stream unnoticed.
TEST(LzwPackTest, EveryWayOfPackingGivesTheBytesItAlwaysGave) {
  constexpr size_t kPiece = LzwPacker::kPieceBytes;
  std::mt19937 rng(41);
  std::string noise(kPiece + 1000, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  struct Case {
    const char* name;
    std::string input;
    size_t size;
    uint64_t fingerprint;
  } cases[] = {
      {"empty", "", 2, 713266420202200557ull},
      {"one byte", "A", 3, 14192938197277249879ull},
      {"under one piece", SeveralPieces(kPiece / 4 + 12345, 31), 454775, 8934648110194197932ull},
      {"exactly one piece", SeveralPieces(kPiece, 32), 6220710, 12404002099574611800ull},
      {"pieces and a tail", SeveralPieces(2 * kPiece + 4321, 33), 10651625,
       12606029744099894049ull},
      // A full table on data it cannot pack.
      {"incompressible", noise, 6032460, 1238604632802823691ull},
      // About 80 tables in one packer: old slots must be wiped when the
      // generation stamp comes round, and a string's slot must be found
      // after its neighbours were pushed along by earlier strings.
      {"many tables", ManyTables(80, 43), 2965594, 4933668048733321464ull},
      // Strings stop at 3999 bytes; the second piece is a few bytes.
      {"one long run", std::string(kPiece + 9000, 'z'), 4147, 8437412293000397300ull},
  };
  for (const Case& c : cases) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(c.input.data());
    const std::string one = PackBuffer(data, c.input.size(), 1);
    EXPECT_EQ(one.size(), c.size) << c.name;
    EXPECT_EQ(Fingerprint(one), c.fingerprint) << c.name;
    EXPECT_TRUE(SameBytes(PackBuffer(data, c.input.size(), 2), one)) << c.name;
    EXPECT_TRUE(SameBytes(PackBuffer(data, c.input.size(), 4), one)) << c.name;

    std::string streamed;
    LzwPacker packer(&streamed);
    for (size_t at = 0; at < c.input.size();) {
      size_t n = std::min<size_t>(1 + rng() % 700001, c.input.size() - at);
      packer.Add(data + at, n);
      at += n;
    }
    packer.Finish();
    EXPECT_TRUE(SameBytes(streamed, one)) << c.name;

    // Read while packing; the packed bytes either stay in the packer's
    // string or are taken from it as they are joined, as a file is
    // written. In the last way the second piece is read only once the
    // first is joined, so its thread knows where it lands before it packs
    // a byte and writes it there.
    enum Way { kKeep, kTake, kTakeSecondAfterFirst };
    for (int threads : {1, 2, 3}) {
      for (Way way : {kKeep, kTake, kTakeSecondAfterFirst}) {
        std::string read_out, taken;
        LzwPacker reader(&read_out);
        size_t at = 0;
        int reads = 0;
        std::atomic<int> drains{0};
        auto read = [&](uint8_t* buf, size_t size) {
          if (++reads == 2 && way == kTakeSecondAfterFirst) {
            while (drains.load() == 0) std::this_thread::yield();
          }
          size_t n = std::min(size, c.input.size() - at);  // fewer only at the end
          std::memcpy(buf, data + at, n);
          at += n;
          return n;
        };
        auto drain = [&] {
          if (way != kKeep) {
            taken += read_out;
            read_out.clear();
          }
          drains++;
          return true;
        };
        ASSERT_TRUE(reader.AddFrom(read, threads, drain)) << c.name;
        reader.Finish();
        taken += read_out;
        EXPECT_TRUE(SameBytes(taken, one)) << c.name << ", " << threads << " threads, way " << way;
      }
    }
  }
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

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
      // A run of 9 MB across three pieces: one piece's strings grow by a
      // byte a code, to about 2,900 bytes at most in 4 MB, under the
      // expander's 4000-byte stack (the packer would stop them at 3999).
      {"ZEROS.DAT", std::string(9 << 20, '\0')},
      // Random bytes: a full table on data it cannot pack.
      {"CLEARS.DAT", many_clears},
      // More tables in one packer than its generation stamp counts.
      {"TABLES.DAT", ManyTables(80, 44)},
  };
  for (const Case& c : cases) RoundTrip(c.name, c.input);
}

// Lengths at and around the piece boundaries, each packed on one and on
// three threads: the same file, and it expands to the input.
TEST_F(PackRoundTripTest, ExpandsAcrossPieceBoundaries) {
  constexpr size_t kPiece = LzwPacker::kPieceBytes;
  const std::string noise = SeveralPieces(2 * kPiece + 2, 5);
  struct Case {
    const char* name;
    std::string input;
  } cases[] = {
      {"PIECE.DAT", noise.substr(0, kPiece)},              // one whole piece, no clear
      {"PIECE1.DAT", noise.substr(0, kPiece + 1)},         // a last piece of one byte
      {"TWO.DAT", noise.substr(0, 2 * kPiece)},            // ends on a boundary
      {"TWO1.DAT", noise.substr(0, 2 * kPiece - 1)},
      {"ZEROS.DAT", std::string(2 * kPiece + 2, '\0')},    // a long string cut at each boundary
  };
  for (const Case& c : cases) {
    std::string original = dir_ + "/" + c.name;
    std::ofstream(original, std::ios::binary) << c.input;
    std::string packed = DollarName(original);
    ASSERT_EQ(PackHostFile(original, packed, 1), "") << c.name;
    std::string one = ReadFile(packed);
    ASSERT_EQ(PackHostFile(original, packed, 3), "") << c.name;
    EXPECT_EQ(ReadFile(packed), one) << c.name;
    EXPECT_EQ(CheckPacked(packed, original), "") << c.name;
  }
}

// A disk that fills up while pieces are still being packed: the packing
// stops with an error, on one thread and on several.
TEST_F(PackRoundTripTest, AFullDiskStopsThePacking) {
  std::string original = dir_ + "/BIG.DAT";
  std::ofstream(original, std::ios::binary)
      << SeveralPieces(3 * LzwPacker::kPieceBytes + 5, 9);
  for (int threads : {1, 2, 4})
    EXPECT_EQ(PackHostFile(original, "/dev/full", threads), "cannot write /dev/full") << threads;
}

}  // namespace
}  // namespace diskbuilder
