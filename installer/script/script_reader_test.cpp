// The SETUP.INF reader: which section text is found, which lines and which
// fields come out of it.
#include "script/script_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/testing_desktop.h"

namespace {

class ScriptReaderTest : public InstallerDesktopTest {
 protected:
  // The lines NextLine gives for section `name` of `inf` (SETUP.INF in C:\).
  std::vector<std::string> SectionLines(const std::string& inf, const char* name) {
    PutC("SETUP.INF", inf);
    ChangeToC("C:\\");
    return LoadedLines(name);
  }

  std::vector<std::string> LoadedLines(const char* name) {
    std::vector<std::string> lines;
    // The block is reserved before LoadSection is called because LoadSection only locks the block;
    // it never allocates it.
    sectionBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SECTION_BLOCK_SIZE);
    EXPECT_NE(sectionBlock, 0);
    LoadSection(name);
    // These checks run for every case, so both the found path and the not-found path must leave
    // the file closed and readBlock freed.
    EXPECT_EQ(scriptFile, 0) << "the script stays open";
    EXPECT_EQ(readBlock, 0) << "readBlock is not released";
    lineCursor = (char*)GlobalLock(sectionBlock);
    while (NextLine()) lines.push_back(lineBuffer);
    GlobalUnlock(sectionBlock);
    GlobalFree(sectionBlock);
    sectionBlock = 0;
    return lines;
  }
};

using Lines = std::vector<std::string>;

TEST_F(ScriptReaderTest, FindsTheSectionText) {
  // In "no line end", no header follows the section, so CopySection writes a NUL over the last
  // byte read, which is the closing quote. In "header last in the file", the read after "[apps]"
  // returns 0 bytes, so the text stays empty.
  struct Case {
    const char* name;
    std::string inf;
    const char* request;
    Lines lines;
  } cases[] = {
      {"exact", "[setup]\r\n\"s\"\r\n[apps]\r\n\"a\"\r\n\"b\"\r\n", "apps", {"\"a\"", "\"b\""}},
      {"any case", "[APPS]\r\n\"a\"\r\n", "apps", {"\"a\""}},
      {"mixed case", "[Apps]\r\n\"a\"\r\n", "apps", {"\"a\""}},
      {"a leading part matches", "[app]\r\n\"short\"\r\n[apps]\r\n\"long\"\r\n", "apps", {"\"short\""}},
      {"empty header matches anything", "[]\r\n\"e\"\r\n[apps]\r\n\"a\"\r\n", "apps", {"\"e\""}},
      {"longer header never matches", "[appsx]\r\n\"x\"\r\n", "apps", {}},
      {"missing section", "[setup]\r\n\"s\"\r\n", "apps", {}},
      {"'[' in a value cuts the section", "[apps]\r\n\"a[b\"\r\n\"c\"\r\n", "apps", {"\"a"}},
      {"comment after blanks skipped", "[apps]\r\n   ; note\r\n\"a\"\r\n", "apps", {"\"a\""}},
      {"'[' in a comment after a line feed", "[apps]\r\n;[no]\r\n\"a\"\r\n", "apps", {"\"a\""}},
      {"commented header is not a header", "[x]\r\n;[apps]\r\n\"no\"\r\n[apps]\r\n\"yes\"\r\n", "apps",
       {"\"yes\""}},
      {"header last in the file", "[x]\r\n\"1\"\r\n[apps]", "apps", {}},
      {"no line end: the last byte is dropped", "[apps]\r\n\"a\",\"bc\"", "apps", {"\"a\",\"bc"}},
      {"the dropped byte is real text", "[apps]\r\n\"a\"x", "apps", {"\"a\""}},
      {"line feeds alone make one line", "[apps]\n\"a\"\n\"b\"\n", "apps", {"\"a\"\n\"b\""}},
      {"header without ']'", "[apps\r\n\"a\"\r\n", "apps", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SectionLines(c.inf, c.request), c.lines) << c.name;
}

TEST_F(ScriptReaderTest, NoScriptGivesNoLines) {
  // With no SETUP.INF, OpenFile fails and OpenScript frees readBlock itself. The zero-filled block
  // then yields no lines.
  ChangeToC("C:\\");
  EXPECT_EQ(LoadedLines("apps"), Lines{});
}

TEST_F(ScriptReaderTest, LongLinesAndHeadersAreCut) {
  std::string long_line = "\"" + std::string(300, 'x') + "\"";
  std::string long_header = "[" + std::string(200, 'h') + "]\r\n\"h\"\r\n";
  Lines lines = SectionLines(long_header + "[apps]\r\n" + long_line + "\r\n\"next\"\r\n", "apps");
  // The 200-character header is cut to 79 'h's and does not match "apps". The 302-character line
  // keeps 255 characters: the opening quote and 254 'x's.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "\"" + std::string(254, 'x'));
  EXPECT_EQ(lines[1], "\"next\"");
}

TEST_F(ScriptReaderTest, HeadersAcrossChunkBoundaries) {
  // Filler of comment lines puts the header name across the first 8192-byte
  // chunk's end; the section text starts in the second chunk.
  for (size_t at : {8186u, 8189u, 8191u, 8192u, 8193u}) {
    std::string inf = "[x]\r\n";
    while (at - 2 - inf.size() > 66) inf += ";" + std::string(60, 'c') + "\r\n";
    inf += ";" + std::string(at - 2 - inf.size() - 3, 'c') + "\r\n";
    ASSERT_EQ(inf.size(), at - 2);
    inf += "\r\n[apps]\r\n\"a\"\r\n";
    // Across 8186 to 8193, the '[' and the name "apps" fall on both sides of the 8192-byte chunk
    // end. This exercises the offset chunksBefore * 8192 + j + 1 that LoadSection passes to
    // CopySection.
    ASSERT_EQ(inf[at], '[');
    EXPECT_EQ(SectionLines(inf, "apps"), Lines{"\"a\""}) << "header at " << at;
  }
}

TEST_F(ScriptReaderTest, SectionTextStopsAt32767Bytes) {
  std::string body;
  while (body.size() < 40000) body += "\"0123456789\"\r\n";
  Lines lines = SectionLines("[apps]" + body, "apps");
  ASSERT_FALSE(lines.empty());
  size_t total = 0;
  // Each line is counted with its CR LF. CopySection keeps 32767 bytes and the last line may be
  // cut partway, so the bound allows 2 bytes more.
  for (const std::string& l : lines) total += l.size() + 2;
  EXPECT_LE(total, 32767u + 2);
  EXPECT_GT(total, 32000u);
}

TEST_F(ScriptReaderTest, FieldsOfALine) {
  struct Case {
    const char* line;
    std::vector<std::string> fields;  // the first four fields
  } cases[] = {
      {"\"A\", \"B\"  \"C\"", {"A", "B", "C", ""}},
      {"\"A\",\"B", {"A", "B", "", ""}},  // no closing quote: the rest is empty
      {"text \"A\" text,\"\",\"C\"", {"A", "", "C", ""}},
      {"", {"", "", "", ""}},
      {"\"only", {"only", "", "", ""}},
  };
  for (const Case& c : cases) {
    CopyText(lineBuffer, sizeof lineBuffer, c.line);
    WORD pos = 0;
    std::vector<std::string> got;
    for (int i = 0; i < 4; i++) {
      char out[80];
      // Text outside the quotes is skipped. Once no quote remains, each further call gives an
      // empty field.
      NextField(out, sizeof out, &pos);
      got.push_back(out);
    }
    EXPECT_EQ(got, c.fields) << c.line;
  }
}

TEST_F(ScriptReaderTest, AFieldIsCutToItsBufferAndReportsItsLength) {
  CopyText(lineBuffer, sizeof lineBuffer, "\"ABCDEFGH\",\"next\"");
  WORD pos = 0;
  char small[4];
  // NextField returns the whole length, 8, while only "ABC" fits in 4 bytes. A result of 8 or more
  // is how NamedField knows to mark the script bad.
  EXPECT_EQ(NextField(small, sizeof small, &pos), 8);
  EXPECT_STREQ(small, "ABC");
  char next[8];
  // The position has moved past the first field's closing quote, so the next call starts at the
  // comma.
  EXPECT_EQ(NextField(next, sizeof next, &pos), 4);
  EXPECT_STREQ(next, "next");
}

}  // namespace
