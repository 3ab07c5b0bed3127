// kesdb export and import: data out and in through the layout language, and
// files that cannot be databases.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kesdb.h"
#include "kesdbms.h"
#include "layout.h"
#include "kesdb_testenv.h"
#include "win16/desktop.h"
#include "testsupport/temp_dir.h"

namespace {

// The layout below covers 31 bytes (12+1+2+4+1+2+4+2+3). Row's four-byte prefix comes before the
// fields the layout names, which makes up the 35.
constexpr uint16_t kRecordSize = 35;
const char kLayout[] =
    "name:text(12) tiny:i8 small:i16 long:i32 byte:u8 word:u16 dword:u32 born:date raw:hex(3)";

#pragma pack(push, 1)
// Row is packed to match a record byte for byte, with its fields in the layout's order. Member big
// holds the layout's field "long".
struct Row {
  uint8_t prefix[4];
  char name[12];
  int8_t tiny;
  int16_t small;
  int32_t big;
  uint8_t byte;
  uint16_t word;
  uint32_t dword;
  uint16_t born;
  uint8_t raw[3];
};
#pragma pack(pop)
// Any padding would make Row longer than kRecordSize and shift every field after it, so this
// assertion would catch it.
static_assert(sizeof(Row) == kRecordSize);

// Binary mode keeps every byte as it is, so two database files can be compared whole.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    dir_ = tmp_.path();
  }

  // PEOPLE.DB: three rows of every field type, a header "HDR!" written.
  std::string MakeDatabase() {
    // The maker desktop shows the host folder m/C as drive C:. That is why C:\PEOPLE.DB is
    // returned as machine + "/C/PEOPLE.DB".
    std::string machine = dir_ + "/m";
    HWND hwnd = kesdbtest::OpenMakerDesktop(machine);
    EXPECT_NE(hwnd, 0);
    char name[128] = "C:\\PEOPLE.DB";
    // The arguments 35, 4 and 7 come back in the export's facts line as recordSize, headerSize and
    // dataVersion.
    HDB h = DBMSCREATEDB(name, kRecordSize, 4, hwnd, 7, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(h, 0);
    // The rows hold the extremes of each integer type. The first name holds a comma and a quote,
    // and the third has blanks at both ends, which forces csv quoting. The born values 0 and
    // 0xFFFF export as an empty field and as 0xffff, while (11<<9)|(3<<5)|5 exports as 1991-03-05.
    const Row rows[] = {
        {{0}, "Zo\xe9, \"Al\"", -128, -32768, INT32_MIN, 0, 0, 0, 0, {0, 1, 2}},
        {{0}, "\x80 Euro", 127, 32767, INT32_MAX, 255, 65535, 0xFFFFFFFFu,
         (uint16_t)((11 << 9) | (3 << 5) | 5), {0xab, 0xcd, 0xef}},
        {{0}, " Mo ", 0, 1, -1, 7, 1000, 123456, 0xFFFF, {9, 9, 9}},
    };
    // Each row is copied so that DBMSADD gets a pointer to a mutable record while the table stays
    // const. A nonzero result means the record was added.
    for (const Row& r : rows) {
      Row copy = r;
      EXPECT_NE(DBMSADD(h, &copy, 0), 0u);
    }
    EXPECT_EQ(DBMSWRITEHEADER(h, (void*)"HDR!"), 1);
    DBMSCLOSEDB(h);
    TaskDestroy(TaskGetCurrent());
    DesktopClose();
    return machine + "/C/PEOPLE.DB";
  }

  // Both captured streams are cleared first, so each assertion sees only this command's text. The
  // argv pointers point into args, which lives until kesdb::Run returns.
  int Run(std::vector<std::string> args, const std::string& input = "") {
    out_.str("");
    err_.str("");
    std::istringstream in(input);
    std::vector<const char*> argv = {"kesdb"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return kesdb::Run((int)argv.size(), argv.data(), in, out_, err_);
  }

  std::string dir_;
  testsupport::TempDir tmp_{"kesdb_transfer"};  // removes itself
  std::ostringstream out_, err_;
};

// Each format is exported, imported into a new file and exported again. The second text must equal
// the first, and the new file must equal the original byte for byte. Import gets no --format, so
// it tells the format from the text.
TEST_F(TransferTest, ExportImportExportGivesTheSameText) {
  std::string db = MakeDatabase();
  for (const char* format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    ASSERT_EQ(Run({"export", db, "--layout", kLayout, "--format", format}), 0) << err_.str();
    std::string first = out_.str();
    std::string made = dir_ + "/made-" + format + ".db";
    ASSERT_EQ(Run({"import", made, "--layout", kLayout, "--record-size", "35"}, first), 0)
        << err_.str();
    EXPECT_NE(out_.str().find("3 records of 35 bytes"), std::string::npos) << out_.str();
    ASSERT_EQ(Run({"export", made, "--layout", kLayout, "--format", format}), 0) << err_.str();
    EXPECT_EQ(out_.str(), first);
    // The file the library made holds what the original holds.
    EXPECT_EQ(ReadText(made), ReadText(db));
  }
  ASSERT_EQ(Run({"export", db, "--layout", kLayout}), 0);
  // Without --format the export is csv. header=48445221 is the hex of "HDR!". The first name is
  // quoted with its inner quotes doubled, and text bytes come out as UTF-8.
  EXPECT_EQ(out_.str(),
            "#kesdb dataVersion=7 recordSize=35 headerSize=4 headerWritten=1 header=48445221\n"
            "name,tiny,small,long,byte,word,dword,born,raw\n"
            "\"Zo\xc3\xa9, \"\"Al\"\"\",-128,-32768,-2147483648,0,0,0,,000102\n"
            "\xe2\x82\xac Euro,127,32767,2147483647,255,65535,4294967295,1991-03-05,abcdef\n"
            "\" Mo \",0,1,-1,7,1000,123456,0xffff,090909\n");
  ASSERT_EQ(Run({"export", db, "--layout", kLayout, "--format", "json"}), 0);
  EXPECT_NE(out_.str().find("{\"name\":\"\xe2\x82\xac Euro\",\"tiny\":127,"), std::string::npos)
      << out_.str();
}

TEST_F(TransferTest, ALineThatDoesNotFitIsNamedAndNothingIsWritten) {
  const std::string head =
      "#kesdb dataVersion=1 recordSize=35 headerSize=0 headerWritten=0\n"
      "name,tiny,small,long,byte,word,dword,born,raw\n"
      "Ann,1,2,3,4,5,6,2001-01-31,000000\n";
  struct Case {
    const char* what;
    std::string text;
    const char* says;
  } cases[] = {
      {"too long a text", head + "Bartholomew the Third,1,2,3,4,5,6,,000000\n", "line 4: field name"},
      {"a number out of range", head + "Bo,128,2,3,4,5,6,,000000\n", "line 4: field tiny"},
      {"no such date", head + "Bo,1,2,3,4,5,6,2001-02-29,000000\n", "line 4: field born"},
      {"too few values", head + "Bo,1,2\n", "line 4: 3 values"},
      {"odd hex", head + "Bo,1,2,3,4,5,6,,00000\n", "line 4: field raw"},
      {"a character 1252 lacks", head + "\xe2\x88\x9e,1,2,3,4,5,6,,000000\n", "line 4: field name"},
      {"wrong field names", "#kesdb dataVersion=1\nname,tiny\n", "line 2"},
      {"no facts line", "name,tiny\n", "line 1"},
      {"json: not an object", "{\"kesdb\":{\"dataVersion\":1}}\n[1]\n", "line 2: not a JSON object"},
      {"json: a string for a number",
       "{\"kesdb\":{\"dataVersion\":1}}\n{\"name\":\"A\",\"tiny\":\"1\",\"small\":2,\"long\":3,"
       "\"byte\":4,\"word\":5,\"dword\":6,\"born\":\"\",\"raw\":\"000000\"}\n",
       "line 2: field tiny"},
  };
  // Every case must exit with 1, name where the text went wrong, and leave no file at the target
  // path.
  for (const Case& c : cases) {
    std::string made = dir_ + "/bad.db";
    EXPECT_EQ(Run({"import", made, "--layout", kLayout, "--record-size", "35"}, c.text), 1)
        << c.what;
    EXPECT_NE(err_.str().find(c.says), std::string::npos) << c.what << ": " << err_.str();
    EXPECT_FALSE(std::filesystem::exists(made)) << c.what;
  }
  // Layout and record size that disagree, an unknown sort field, a file
  // that exists: refused before any text is read.
  EXPECT_EQ(Run({"import", dir_ + "/x.db", "--layout", "a:u8", "--record-size", "35"}, head), 2);
  EXPECT_NE(err_.str().find("the layout covers 1 data bytes"), std::string::npos) << err_.str();
  EXPECT_EQ(Run({"import", dir_ + "/x.db", "--layout", kLayout, "--record-size", "35",
                 "--sorted-by", "nope"},
                head),
            2);
  // Import must refuse an existing file and leave its content unchanged.
  WriteText(dir_ + "/there.db", "keep");
  EXPECT_EQ(Run({"import", dir_ + "/there.db", "--layout", kLayout, "--record-size", "35"}, head),
            2);
  EXPECT_EQ(ReadText(dir_ + "/there.db"), "keep");
  // Export refuses a layout with an unknown type, here "bogus", with exit code 2 as well.
  EXPECT_EQ(Run({"export", dir_ + "/there.db", "--layout", "a:u8 b:bogus"}), 2);
}

// Text with only the facts and names lines still makes a database, 8 bytes long. At export,
// --header-size 6 gives the header size that the facts line must show again.
TEST_F(TransferTest, AnEmptyDatabaseGoesOutAndInToo) {
  const std::string text =
      "#kesdb dataVersion=4 recordSize=8 headerSize=6 headerWritten=0\n"
      "key,name\n";
  std::string made = dir_ + "/empty.db";
  ASSERT_EQ(Run({"import", made, "--layout", "key:u16 name:hex(2)", "--record-size", "8"}, text),
            0)
      << err_.str();
  EXPECT_EQ(std::filesystem::file_size(made), 8u);
  ASSERT_EQ(Run({"export", made, "--layout", "key:u16 name:hex(2)", "--header-size", "6"}), 0)
      << err_.str();
  EXPECT_EQ(out_.str(), text);
}

// Sorting by key orders the records by signed value: -5, 7, 30. Text order would put "30" before
// "7", and unsigned 16-bit order would put -5 (0xFFFB) last.
TEST_F(TransferTest, ImportSortsByAField) {
  const std::string text =
      "#kesdb dataVersion=2 recordSize=8 headerSize=0 headerWritten=0\n"
      "key,name\n"
      "30,C\n-5,A\n7,B\n";
  std::string made = dir_ + "/sorted.db";
  ASSERT_EQ(Run({"import", made, "--layout", "key:i16 name:text(2)", "--record-size", "8",
                 "--sorted-by", "key", "--format", "csv"},
                text),
            0)
      << err_.str();
  ASSERT_EQ(Run({"export", made, "--layout", "key:i16 name:text(2)"}), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "#kesdb dataVersion=2 recordSize=8 headerSize=0 headerWritten=0\n"
            "key,name\n-5,A\n7,B\n30,C\n");
}

TEST_F(TransferTest, FilesThatCannotBeDatabasesAreSaidToBe) {
  std::string db = MakeDatabase();
  std::string random = dir_ + "/random.bin";
  // A fixed seed makes the random file the same on every run.
  std::mt19937 gen(21);
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes.push_back((char)(gen() & 0xFF));
  // The size fields are written little-endian: 0x571D is 22301 and 0x865C is 34396. 34396 is the
  // size check's message must name.
  bytes[2] = (char)0x1D;  // 22301 records
  bytes[3] = (char)0x57;
  bytes[4] = (char)0x5C;  // of 34396 bytes
  bytes[5] = (char)0x86;
  WriteText(random, bytes);
  std::string cut = dir_ + "/cut.db";
  std::string whole = ReadText(db);
  // The copy is cut 40 bytes short, and info must report it as holding one whole record.
  WriteText(cut, whole.substr(0, whole.size() - 40));
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"info", random}, "cannot be a database"},
      {{"check", random}, "record size 34396"},
      {{"dump", random}, "not dumped"},
      {{"export", random, "--layout", "a:u8"}, "cannot be a database"},
      {{"info", cut}, "the file holds 1 whole records"},
      {{"dump", cut, "--header-size", "4"}, "not dumped"},
  };
  // Each command exits with 1 on these files. Its message may go to either stream, so both are
  // searched.
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), 1) << c.args[0] << " " << c.args[1];
    EXPECT_NE((out_.str() + err_.str()).find(c.says), std::string::npos)
        << c.args[0] << ": " << out_.str() << err_.str();
  }
  // None of the commands above may alter the file.
  EXPECT_EQ(ReadText(random), bytes);

  // The record size comes from the file when no option gives it.
  ASSERT_EQ(Run({"dump", db, "--header-size", "4"}), 0) << err_.str();
  std::string dumped = out_.str();
  // dump writes one line per record, so three lines for three records.
  EXPECT_EQ(std::count(dumped.begin(), dumped.end(), '\n'), 3);
  EXPECT_EQ(Run({"check", db, "--header-size", "4"}), 0) << out_.str() << err_.str();
}

TEST(LayoutTest, TypesAndMistakes) {
  kesdb::Layout layout;
  std::string error;
  // Fields may be separated by commas or blanks. Sizes add up to 3+4+2 = 9, and c starts at 3+4 =
  // 7.
  ASSERT_TRUE(kesdb::ParseLayout("a:text(3),b:u32  c:hex(2)", &layout, &error)) << error;
  EXPECT_EQ(layout.size, 9u);
  EXPECT_EQ(layout.fields[2].offset, 7u);
  // Each bad layout must fail and set a message: empty text, no type, an unknown type, a zero or
  // non-numeric length, a name starting with a digit, a repeated name, and an oversized hex
  // length.
  for (const char* bad : {"", "a", "a:u64", "a:text(0)", "a:text(x)", "1a:u8", "a:u8 a:u8",
                          "a:hex(40000)"}) {
    EXPECT_FALSE(kesdb::ParseLayout(bad, &layout, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
  // Every byte of code page 1252 comes back as itself.
  std::string all;
  // Bytes 1 through 255 are converted to UTF-8 and back and must come out unchanged.
  for (int b = 1; b < 256; ++b) all.push_back((char)b);
  std::string back;
  ASSERT_TRUE(kesdb::Utf8ToCp1252(kesdb::Cp1252ToUtf8((const uint8_t*)all.data(), all.size()), &back));
  EXPECT_EQ(back, all);
  // Converting back to 1252 fails on malformed UTF-8 instead of passing it through.
  EXPECT_FALSE(kesdb::Utf8ToCp1252("\xc3", &back));          // cut short
  EXPECT_FALSE(kesdb::Utf8ToCp1252("\xc0\xa0", &back));      // overlong
}

}  // namespace
