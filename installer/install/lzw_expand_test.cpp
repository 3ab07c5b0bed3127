// The expander: hand-made code streams and what they expand to, width
// changes, clear codes, and every way a stream or a file can fail.
#include "install/lzw_expand.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "install/file_place.h"
#include "script/testing_desktop.h"

namespace {

// Packs codes MSB-first, each with its own width; pads the last byte with 0.
class Bits {
 public:
  Bits& Put(unsigned code, int width) {
    acc_ = (acc_ << width) | code;
    n_ += width;
    while (n_ >= 8) {
      n_ -= 8;
      out_ += static_cast<char>((acc_ >> n_) & 0xFF);
    }
    return *this;
  }
  std::string Done() {
    if (n_) Put(0, 8 - n_);
    return out_;
  }

 private:
  unsigned long long acc_ = 0;
  int n_ = 0;
  std::string out_;
};

// Width of the next code when `next` is the next free code: one more bit
// once the next free code reaches 511, 1023, 2047, 4095, 8191.
int WidthFor(unsigned next) {
  int w = 9;
  while (w < 14 && next >= (1u << w) - 1) w++;
  return w;
}

// A stream of the given codes, each at the width the format gives it.
std::string Stream(const std::vector<unsigned>& codes) {
  Bits bits;
  unsigned next = 258;
  bool first = true;
  for (unsigned code : codes) {
    bits.Put(code, WidthFor(next));
    if (code == 256) {
      next = 258;
      first = true;
    } else if (code != 257 && !first && next <= 16383) {
      next++;
    } else if (code != 257) {
      first = false;
    }
  }
  return bits.Done();
}

class ExpandTest : public InstallerDesktopTest {
 protected:
  void SetUp() override {
    InstallerDesktopTest::SetUp();
    code_table_.assign(LZW_TABLE_ENTRIES, 0);
    codeTable = code_table_.data();
  }
  void TearDown() override {
    codeTable = nullptr;
    InstallerDesktopTest::TearDown();
  }

  // Writes `stream` as C:\SRC\F.BI$, expands C:\SRC\F.BIN to C:\OUT.BIN.
  int Expand(const std::string& stream, const char* dest = "C:\\OUT.BIN") {
    PutC("SRC/F.BI$", stream);
    char source[] = "C:\\SRC\\F.BIN";
    return ExpandFile(source, dest);
  }

  std::vector<WORD> code_table_;
};

// `literals` bytes (i % 200), then a run of codes each naming the string
// being defined: the last literal repeated 2, 3, ... `run_lengths` + 1 times.
struct RunStream {
  std::string stream;
  std::string bytes;
};
RunStream LiteralsThenRun(int literals, int run_lengths) {
  RunStream r;
  std::vector<unsigned> codes;
  for (int i = 0; i < literals; i++) {
    codes.push_back(i % 200);
    r.bytes += static_cast<char>(i % 200);
  }
  unsigned next = 258 + literals - 1;
  for (int k = 0; k < run_lengths; k++) {
    codes.push_back(next + k);
    r.bytes += std::string(k + 2, static_cast<char>((literals - 1) % 200));
  }
  codes.push_back(257);
  r.stream = Stream(codes);
  return r;
}

TEST_F(ExpandTest, StreamsAndTheirBytes) {
  std::vector<unsigned> literals300;
  std::string bytes300;
  for (int i = 0; i < 300; i++) {
    literals300.push_back(i % 256);
    bytes300 += static_cast<char>(i % 256);
  }
  std::vector<unsigned> clear_at_10_bits = literals300;
  clear_at_10_bits.insert(clear_at_10_bits.end(), {256, 'x', 258, 257});
  literals300.push_back(257);
  struct Case {
    const char* name;
    std::string stream;
    std::string bytes;
  } cases[] = {
      {"the example", std::string("\x20\xC0\x40", 3), "A"},
      {"only the end code", Stream({257}), ""},
      {"end code in the very last bits", Stream({'a', 'b', 'c', 'd', 'e', 'f', 'g', 257}), "abcdefg"},
      {"a string and its first byte", Stream({'a', 258, 257}), "aaa"},
      {"chained repeats", Stream({'a', 258, 259, 257}), "aaaaaa"},
      {"known strings", Stream({'a', 'b', 258, 259, 257}), "ababba"},
      {"clear at the start", Stream({256, 'A', 257}), "A"},
      {"clear right after a clear", Stream({256, 256, 'A', 257}), "A"},
      {"clear mid-stream", Stream({'a', 'b', 256, 'c', 258, 257}), "abccc"},
      {"width 10 before and 9 after a clear", Stream(clear_at_10_bits), bytes300 + "xxx"},
      {"width 10 from code 254", Stream(literals300), bytes300},
      {"bytes after the end code are ignored", Stream({'a', 257}) + "junk", "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Expand(c.stream), 1) << c.name;
    EXPECT_EQ(setupState.copyError, 0) << c.name;
    EXPECT_EQ(GetC("OUT.BIN"), c.bytes) << c.name;
  }
}

TEST_F(ExpandTest, WidthGrowsOneCodeEarlyAtEachStep) {
  // Code i (from 0) is read after i - 1 entries were added: 258 + i - 1 is
  // the next free code. The first code at the wider width is the one after
  // the entry that makes the next free code 511, 1023, 2047, 4095 or 8191.
  for (unsigned limit : {511u, 1023u, 2047u, 4095u, 8191u}) {
    unsigned first_wide = limit - 257;  // index of the first code at the new width
    int narrow = WidthFor(limit - 1);
    for (int late : {0, 1}) {
      Bits bits;
      std::string want;
      for (unsigned i = 0; i <= first_wide; i++) {
        bits.Put(i % 251, i < first_wide ? WidthFor(258 + (i ? i - 1 : 0)) : (late ? narrow : narrow + 1));
        want += static_cast<char>(i % 251);
      }
      bits.Put(257, narrow + 1);
      int ok = Expand(bits.Done());
      if (late == 0) {
        EXPECT_EQ(ok, 1) << limit;
        EXPECT_EQ(GetC("OUT.BIN"), want) << limit;
      } else {
        EXPECT_FALSE(ok == 1 && GetC("OUT.BIN") == want) << "switch one code late accepted at " << limit;
      }
    }
  }
}

TEST_F(ExpandTest, StaysAt14BitsOnceTheTableIsFull) {
  // 20000 literals: entries up to 16383, then none; codes stay 14 bits.
  std::vector<unsigned> codes;
  std::string want;
  for (int i = 0; i < 20000; i++) {
    codes.push_back((i * 7) % 256);
    want += static_cast<char>((i * 7) % 256);
  }
  // After the table is full, 16383 still names the last entry added.
  codes.push_back(16383);
  unsigned prev_of_last = codes[16383 - 258];  // entry 16383 = code 16125's string + next first byte
  want += static_cast<char>(prev_of_last);
  want += static_cast<char>(codes[16383 - 257]);
  // An early entry, and the last one again, after thousands of codes on a
  // full table.
  codes.push_back(300);  // literal 42's string and literal 43's first byte
  want += static_cast<char>(codes[42]);
  want += static_cast<char>(codes[43]);
  codes.push_back(16383);
  want += static_cast<char>(prev_of_last);
  want += static_cast<char>(codes[16383 - 257]);
  codes.push_back(257);
  for (bool with_table : {true, false}) {
    codeTable = with_table ? code_table_.data() : nullptr;
    ASSERT_EQ(Expand(Stream(codes)), 1) << (with_table ? "" : "no codeTable");
    EXPECT_EQ(GetC("OUT.BIN"), want) << (with_table ? "" : "no codeTable");
  }
}

TEST_F(ExpandTest, OutputGoesOutIn8191ByteBlocks) {
  struct Case {
    int size;
    int writes;
  } cases[] = {{8191, 1}, {8192, 2}, {16382, 2}, {100, 1}};
  for (const Case& c : cases) {
    std::vector<unsigned> codes;
    for (int i = 0; i < c.size; i++) codes.push_back(i % 256);
    codes.push_back(257);
    std::string stream = Stream(codes);
    PutC("SRC/F.BI$", stream);
    TestFaultArm(TEST_FAULT_WRITE, 1 << 30, FALSE);  // counts writes, never fails
    char source[] = "C:\\SRC\\F.BIN";
    ASSERT_EQ(ExpandFile(source, "C:\\OUT.BIN"), 1);
    EXPECT_EQ(TestFaultOperations(TEST_FAULT_WRITE), c.writes) << c.size;
    TestFaultDisarmAll();
    EXPECT_EQ(GetC("OUT.BIN").size(), (size_t)c.size);
  }
}

TEST_F(ExpandTest, StringsMeetingTheEndOfAnOutputBlock) {
  // The run's strings are 2 .. 41 bytes long, 860 bytes in all; the
  // literals before them place the run's last string against byte 8191.
  const int run = 40, run_bytes = 860;
  struct Case {
    const char* name;
    int literals;
    int writes;
  } cases[] = {
      {"last string ends one byte short of the block", 8190 - run_bytes, 1},
      {"last string fills the block exactly", 8191 - run_bytes, 1},
      {"last string straddles the block by one byte", 8192 - run_bytes, 2},
      {"last string starts on the block's last byte", 8190 + 41 - run_bytes, 2},
      {"a long string straddles the block in its middle", 8191 - run_bytes + 20, 2},
      {"two full blocks and a bit", 2 * 8191 - run_bytes + 7, 3},
  };
  for (const Case& c : cases) {
    RunStream r = LiteralsThenRun(c.literals, run);
    for (bool with_table : {true, false}) {
      codeTable = with_table ? code_table_.data() : nullptr;
      PutC("SRC/F.BI$", r.stream);
      TestFaultArm(TEST_FAULT_WRITE, 1 << 30, FALSE);  // counts writes, never fails
      char source[] = "C:\\SRC\\F.BIN";
      EXPECT_EQ(ExpandFile(source, "C:\\OUT.BIN"), 1) << c.name;
      EXPECT_EQ(TestFaultOperations(TEST_FAULT_WRITE), c.writes) << c.name;
      TestFaultDisarmAll();
      EXPECT_EQ(GetC("OUT.BIN"), r.bytes) << c.name << (with_table ? "" : ", no codeTable");
    }
  }
}

TEST_F(ExpandTest, AReadFailureKeepsWhatWasDecodedBeforeIt) {
  // 30000 literals; the second chunk is read for the first code that finds
  // at most 24 unused bits of the first chunk. Every code before it was
  // expanded and is written out.
  std::vector<unsigned> codes;
  for (int i = 0; i < 30000; i++) codes.push_back(i % 256);
  codes.push_back(257);
  size_t used = 0, decoded = 0;
  unsigned next = 258;
  for (size_t i = 0; used + 24 < 8 * 8192; i++) {
    used += WidthFor(next);
    if (i > 0) next++;
    decoded++;
  }
  PutC("SRC/F.BI$", Stream(codes));
  TestFaultArm(TEST_FAULT_READ, 2, FALSE);
  char source[] = "C:\\SRC\\F.BIN";
  EXPECT_EQ(ExpandFile(source, "C:\\OUT.BIN"), 0);
  EXPECT_EQ(setupState.copyError, 1);
  std::string left = GetC("OUT.BIN");
  ASSERT_EQ(left.size(), decoded);
  for (size_t i = 0; i < left.size(); i++) ASSERT_EQ((BYTE)left[i], i % 256) << i;
}

TEST_F(ExpandTest, OpensTheDollarNameOfTheSource) {
  std::string disk = machine_ + "/floppy";
  std::filesystem::create_directories(disk);
  std::ofstream(disk + "/APP.EX$", std::ios::binary) << std::string("\x20\xC0\x40", 3);
  ASSERT_TRUE(MachineMapDrive('A', disk.c_str(), TRUE));
  char source[] = "A:\\APP.EXE";
  ASSERT_EQ(ExpandFile(source, "C:\\APP.EXE"), 1);
  EXPECT_STREQ(source, "A:\\APP.EX$");
  EXPECT_EQ(GetC("APP.EXE"), "A");
}

TEST_F(ExpandTest, Failures) {
  struct Case {
    const char* name;
    std::string stream;
    const char* dest;
    WORD copyError;
    const char* left;  // what the partly written destination holds
  } cases[] = {
      {"cut before the end code", std::string("\x20\x80", 2), "C:\\OUT.BIN", 1, "A"},
      {"no end code at all", Stream({'a', 'b'}).substr(0, 2), "C:\\OUT.BIN", 1, "a"},
      {"empty file", "", "C:\\OUT.BIN", 1, ""},
      {"code above the next free code", Stream({'a', 259, 257}), "C:\\OUT.BIN", 1, "a"},
      {"string code where a literal is due", Stream({300, 257}), "C:\\OUT.BIN", 1, ""},
      {"string code right after a clear", Stream({'a', 256, 258, 257}), "C:\\OUT.BIN", 1, "a"},
      {"destination folder missing", Stream({'a', 257}), "C:\\NONE\\OUT.BIN", 1, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Expand(c.stream, c.dest), 0) << c.name;
    EXPECT_EQ(setupState.copyError, c.copyError) << c.name;
    if (c.left) {
      EXPECT_EQ(GetC("OUT.BIN"), c.left) << c.name;
    }
  }
  char missing[] = "C:\\SRC\\NONE.BIN";
  EXPECT_EQ(ExpandFile(missing, "C:\\OUT.BIN"), 0);
  EXPECT_EQ(setupState.copyError, 0) << "a missing source asks for the disk";
}

TEST_F(ExpandTest, DiskFullAndReadErrorsFailOnTheDestinationSide) {
  std::vector<unsigned> codes;
  for (int i = 0; i < 30000; i++) codes.push_back(i % 256);
  codes.push_back(257);
  std::string stream = Stream(codes);
  PutC("SRC/F.BI$", stream);
  ASSERT_TRUE(MachineSetQuota('C', 1));  // the drive is already fuller than that
  char full[] = "C:\\SRC\\F.BIN";
  EXPECT_EQ(ExpandFile(full, "C:\\OUT.BIN"), 0);
  EXPECT_EQ(setupState.copyError, 1);
  MachineSetQuota('C', -1);

  PutC("SRC/F.BI$", stream);
  TestFaultArm(TEST_FAULT_READ, 2, FALSE);
  char source[] = "C:\\SRC\\F.BIN";
  EXPECT_EQ(ExpandFile(source, "C:\\OUT.BIN"), 0);
  EXPECT_EQ(setupState.copyError, 1);
}

// A plain greedy LZW encoder of the format, for streams longer than a hand
// can write: clears when the table is full, never makes a string longer
// than `longest` bytes.
// `ends`, when given, gets the bytes of data that the codes up to each one
// stand for.
std::vector<unsigned> EncodeCodes(const std::string& data, size_t longest = 3999,
                                  std::vector<size_t>* ends = nullptr) {
  std::vector<unsigned> codes;
  std::map<std::pair<unsigned, unsigned char>, unsigned> table;
  unsigned next = 258;
  size_t i = 0;
  while (i < data.size()) {
    unsigned code = static_cast<unsigned char>(data[i]);
    size_t len = 1;
    while (i + len < data.size() && len < longest) {
      auto found = table.find({code, static_cast<unsigned char>(data[i + len])});
      if (found == table.end()) break;
      code = found->second;
      len++;
    }
    codes.push_back(code);
    i += len;
    if (ends) ends->push_back(i);
    if (i == data.size()) break;
    if (next <= 16383) {
      table[{code, static_cast<unsigned char>(data[i])}] = next++;
    } else {
      codes.push_back(256);
      if (ends) ends->push_back(i);
      table.clear();
      next = 258;
    }
  }
  codes.push_back(257);
  return codes;
}

std::string Encode(const std::string& data, size_t longest = 3999) {
  return Stream(EncodeCodes(data, longest));
}

TEST_F(ExpandTest, LongStreamsExpandAlikeWithAndWithoutCodeTable) {
  std::mt19937 rng(7);
  auto random = [&rng](size_t n, int alphabet) {
    std::string s;
    for (size_t i = 0; i < n; i++) s += static_cast<char>('a' + rng() % alphabet);
    return s;
  };
  std::string words;
  const char* w[] = {"setup ", "disk ", "file ", "the ", "\r\n", "program ", "manager "};
  while (words.size() < 60000) words += w[rng() % 7];
  std::string far_repeat = random(30000, 26);
  far_repeat += far_repeat.substr(0, 12000);  // strings made long before, out of recent output
  std::string runs;
  for (int k = 0; runs.size() < 50000; k++) runs += std::string(1 + rng() % 300, "xyz"[k % 3]);
  std::string shading;  // slow ramps with +-1 noise, as in a grey picture
  for (int i = 0; i < 70000; i++) shading += static_cast<char>(100 + (i / 700) % 50 + rng() % 3);
  struct Case {
    const char* name;
    std::string data;
  } cases[] = {
      {"text", words},
      {"repeat from far back", far_repeat},
      {"runs of one byte", runs},
      {"shading", shading},
      {"small alphabet (full 14-bit tables)", random(200000, 3)},
      {"long strings", std::string(20000, 'q') + words.substr(0, 9000) + std::string(9000, 'q')},
  };
  for (const Case& c : cases) {
    std::string stream = Encode(c.data);
    for (bool with_table : {true, false}) {
      codeTable = with_table ? code_table_.data() : nullptr;
      ASSERT_EQ(Expand(stream), 1) << c.name;
      EXPECT_TRUE(GetC("OUT.BIN") == c.data) << c.name << (with_table ? "" : ", without codeTable");
    }
  }
}

TEST_F(ExpandTest, StringsFromBeforeTheOutputWindowLandWholeAtEveryPlaceInABlock) {
  // Text, then other bytes that push it out of the last 8191 bytes, then the
  // text again: its strings come from far back, one after another (the
  // expander walks two such strings at once when they fit the block). A
  // lead of 0 to 47 bytes moves every string against the block edges.
  std::mt19937 rng(5);
  const char* w[] = {"setup ", "disk ", "file ", "the ", "\r\n", "program ", "of ", "manager "};
  std::string text;
  while (text.size() < 20000) text += w[rng() % 8];
  std::string other;
  while (other.size() < 12000) other += static_cast<char>('A' + rng() % 20);
  const std::string body = text + other + text + text.substr(0, 9000);
  for (int lead = 0; lead < 48; lead++) {
    std::string data = std::string(lead, '~') + body;
    std::string stream = Encode(data);
    for (bool with_table : {true, false}) {
      codeTable = with_table ? code_table_.data() : nullptr;
      ASSERT_EQ(Expand(stream), 1) << lead;
      ASSERT_TRUE(GetC("OUT.BIN") == data) << "lead " << lead << (with_table ? "" : ", no codeTable");
    }
  }
}

TEST_F(ExpandTest, StringsFromJustBehindLandWholeAtEveryPlaceNearTheBlockEnd) {
  // A pattern that repeats every `period` bytes names strings that start 1
  // to 20 bytes back: some end before the place they are copied to, some
  // run on into it (each byte a repeat of one `period` bytes back). A lead
  // moves them over the end of the first 8191-byte block and past it.
  std::mt19937 rng(13);
  std::string lead;
  while (lead.size() < 8191 + 40) lead += static_cast<char>(rng() % 256);
  for (size_t period : {1, 2, 3, 7, 8, 15, 16, 17}) {
    std::string pattern;
    for (size_t i = 0; i < period; i++) pattern += static_cast<char>('a' + i);
    std::string repeated;
    while (repeated.size() < 120) repeated += pattern;
    for (size_t at = 8191 - 125; at <= 8191 + 15; at += 5) {
      std::string data = lead.substr(0, at) + repeated;
      std::string stream = Encode(data);
      for (bool with_table : {true, false}) {
        codeTable = with_table ? code_table_.data() : nullptr;
        std::string where = "period " + std::to_string(period) + ", after " + std::to_string(at) +
                            " bytes" + (with_table ? "" : ", no codeTable");
        ASSERT_EQ(Expand(stream), 1) << where;
        ASSERT_TRUE(GetC("OUT.BIN") == data) << where;
      }
    }
  }
}

TEST_F(ExpandTest, StreamsEndingAtEveryPlaceAroundAChunkEdge) {
  // The reader takes codes straight from the 8192-byte chunk while 4 bytes
  // lie ahead, and byte by byte within the last ones and across the edge.
  // Leading clear codes (9 bits each) shift the same stream over the first
  // and the second chunk edge at every bit offset: each copy expands to the
  // same bytes, and without its last byte (part of the end code) it fails.
  std::mt19937 rng(11);
  std::string data;
  const char* w[] = {"setup ", "disk ", "file ", "the ", "\r\n", "program ", "of "};
  while (data.size() < 80000) {
    data += w[rng() % 7];
    if (rng() % 4 == 0) data += static_cast<char>(rng() % 256);
  }
  std::vector<size_t> ends;
  std::vector<unsigned> all = EncodeCodes(data, 3999, &ends);
  all.pop_back();  // the end code
  for (size_t edge : {size_t{8192}, size_t{16384}}) {
    // The longest run of codes that packs, with its end code, 40 bytes or
    // more below the edge; 70 clear codes move it 79 bytes further.
    size_t lo = 1, hi = all.size();
    auto size_for = [&all](size_t n, int clears) {
      std::vector<unsigned> codes(clears, 256);
      codes.insert(codes.end(), all.begin(), all.begin() + n);
      codes.push_back(257);
      return Stream(codes);
    };
    while (lo < hi) {
      size_t mid = (lo + hi + 1) / 2;
      if (size_for(mid, 0).size() + 40 <= edge) lo = mid; else hi = mid - 1;
    }
    ASSERT_LT(lo, all.size()) << "the data pack to fewer than " << edge << " bytes";
    std::string want = data.substr(0, ends[lo - 1]);
    for (int clears = 0; clears <= 70; clears++) {
      std::string stream = size_for(lo, clears);
      for (bool with_table : {true, false}) {
        codeTable = with_table ? code_table_.data() : nullptr;
        std::string where = std::to_string(stream.size()) + " bytes, " + std::to_string(clears) +
                            " clears" + (with_table ? "" : ", no codeTable");
        ASSERT_EQ(Expand(stream), 1) << where;
        ASSERT_TRUE(GetC("OUT.BIN") == want) << where;
        EXPECT_EQ(Expand(stream.substr(0, stream.size() - 1)), 0) << where << ", cut short";
        EXPECT_EQ(setupState.copyError, 1) << where << ", cut short";
      }
    }
  }
}

TEST_F(ExpandTest, AStringLongerThanTheStackFails) {
  // Each code repeats the last string plus one byte: code 258 + k stands for
  // k + 2 bytes, so 4258 is the first string past the 4000-byte stack.
  std::vector<unsigned> codes{'a'};
  for (unsigned c = 258; c <= 3998 + 258; c++) codes.push_back(c);
  codes.push_back(257);
  EXPECT_EQ(Expand(Stream(codes)), 1) << "a 4000-byte string fits";
  codes.pop_back();
  codes.push_back(3999 + 258);
  codes.push_back(257);
  TranscriptClear();
  EXPECT_EQ(Expand(Stream(codes)), 0);
  EXPECT_EQ(setupState.copyError, 1);
  EXPECT_EQ(MessageBoxes(), std::vector<std::string>{"Setup|Error during code expansion"});
}

TEST_F(ExpandTest, TableNotReservedFails) {
  prefixTable = nullptr;
  EXPECT_EQ(Expand(Stream({'a', 257})), 0);
  EXPECT_EQ(setupState.copyError, 1);
}

}  // namespace
