// The transcript: entries in order, rendered as text and JSON lines.

#include <unistd.h>
#include "win16/transcript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "testsupport/temp_dir.h"
#include <string>

namespace {

// The transcript is process-wide, so clearing on both sides gives each test indices starting at 0.
class TranscriptTest : public ::testing::Test {
 protected:
  void SetUp() override { TranscriptClear(); }
  void TearDown() override { TranscriptClear(); }
};

TEST_F(TranscriptTest, EntriesKeepTheirOrderAndFields) {
  // "icon" is followed by a null value and then the null terminator, which gives three fields, the
  // last value being "".
  EXPECT_EQ(TranscriptAdd("messagebox", "caption", "Setup", "text", "Installation Complete!", "icon",
                          nullptr, nullptr),
            0);
  const char* keys[] = {"to", "answer"};
  const char* values[] = {"Setup", "OK"};
  EXPECT_EQ(TranscriptAddFields("answer", 2, keys, values), 1);
  ASSERT_EQ(TranscriptCount(), 2);
  EXPECT_STREQ(TranscriptKind(0), "messagebox");
  EXPECT_EQ(TranscriptFieldCount(0), 3);
  EXPECT_STREQ(TranscriptFieldKey(0, 1), "text");
  EXPECT_STREQ(TranscriptFieldValue(0, 2), "");  // a NULL value is stored as ""
  EXPECT_STREQ(TranscriptGet(1, "answer"), "OK");
  EXPECT_EQ(TranscriptGet(1, "nope"), nullptr);
  EXPECT_EQ(TranscriptKind(2), nullptr);
  EXPECT_EQ(TranscriptFind("answer", 0), 1);
  EXPECT_EQ(TranscriptFind("answer", 2), -1);
}

TEST_F(TranscriptTest, RendersTextAndJsonWithEscapes) {
  TranscriptAdd("messagebox", "caption", "Say \"hi\"", "text", "a\\b\nc\t\x01\xe9", nullptr);
  char buffer[256];
  int n = TranscriptFormatText(0, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "messagebox: caption=\"Say \\\"hi\\\"\" text=\"a\\\\b\\nc\\t\\x01\xe9\"");
  EXPECT_EQ(n, static_cast<int>(std::string(buffer).size()));
  TranscriptFormatJson(0, buffer, sizeof buffer);
  EXPECT_STREQ(buffer,
               "{\"kind\":\"messagebox\",\"caption\":\"Say \\\"hi\\\"\",\"text\":\"a\\\\b\\nc\\t\\u0001\\u00E9\"}");
  // Windows-1252 letters beyond Latin-1 come out as their Unicode values.
  TranscriptAdd("free", "text", "\x80\x93", nullptr);
  TranscriptFormatJson(1, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "{\"kind\":\"free\",\"text\":\"\\u20AC\\u201C\"}");
}

TEST_F(TranscriptTest, FormattingCutsToTheBufferAndReportsTheFullLength) {
  TranscriptAdd("beep", "type", "0", nullptr);
  char buffer[8];
  // An 8-byte buffer holds 7 characters plus the NUL, while the return is the full length of 14.
  int n = TranscriptFormatText(0, buffer, sizeof buffer);
  EXPECT_EQ(n, static_cast<int>(std::string("beep: type=\"0\"").size()));
  EXPECT_STREQ(buffer, "beep: t");
  EXPECT_EQ(TranscriptFormatJson(5, buffer, sizeof buffer), -1);
}

TEST_F(TranscriptTest, WritesJsonLinesToAFile) {
  TranscriptAdd("dialog", "template", "INSTALLDIR", nullptr);
  TranscriptAdd("answer", "answer", "OK", nullptr);
  testsupport::TempDir folder("transcript_test");
  ASSERT_TRUE(folder.ok());
  std::string path = folder / "transcript.jsonl";
  ASSERT_TRUE(TranscriptWriteJsonLines(path.c_str()));
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  EXPECT_EQ(all.str(),
            "{\"kind\":\"dialog\",\"template\":\"INSTALLDIR\"}\n{\"kind\":\"answer\",\"answer\":\"OK\"}\n");
}

// Global, because the listener is a plain function pointer and only a capture-less lambda converts
// to it.
int g_heard = -1;
TEST_F(TranscriptTest, ListenerHearsEachEntry) {
  TranscriptSetListener([](int index) { g_heard = index; });
  TranscriptAdd("beep", nullptr);
  EXPECT_EQ(g_heard, 0);
  // Reset so that adds in later tests call no stale listener.
  TranscriptSetListener(nullptr);
}

}  // namespace
