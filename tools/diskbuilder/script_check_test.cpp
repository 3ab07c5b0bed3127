// The SETUP.INF checker: one small script per quirk, each found on its line
// with its severity; the sample package and a clean script give nothing.
#include "diskbuilder/script_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "testsupport/temp_dir.h"
#include <string>

namespace fs = std::filesystem;

namespace diskbuilder {
namespace {

// A clean script; each case replaces one piece of it. Line numbers:
//  1 [setup]  2 PACKAGENAME  3 [disks]  4 disk 1  5 [apps]  6 APP.EXE
//  7 README.TXT  8 [directories]  9 "0"  10 "A"  11 [progman]  12 "A"
//  13 [extensions]  14 "APP"
const std::string kClean =
    "[setup]\r\n"
    "\"PACKAGENAME\",\"Demo\"\r\n"
    "[disks]\r\n"
    "\"1\",\"A:\\\",\"Demo Disk 1\"\r\n"
    "[apps]\r\n"
    "\"1\",\"RIA\",\"0\",\"\",\"APP.EXE\",\"App\",\"App\",\"\",\"3\"\r\n"
    "\"1\",\"D\",\"A\",\"\",\"README.TXT\",\"\",\"Read me\",\"The notes.\",\"1\"\r\n"
    "[directories]\r\n"
    "\"0\",\"C:\\DEMO\",\"\"\r\n"
    "\"A\",\"\\DOCS\",\"\"\r\n"
    "[progman]\r\n"
    "\"A\",\"Demo\",\"DEMO.GRP\"\r\n"
    "[extensions]\r\n"
    "\"DMO\",\"APP.EXE\"\r\n";

// Replaces only the first occurrence of `from`. If `from` is missing, the test records a non-fatal
// failure naming it and returns the text unchanged, so a case whose anchor is gone fails visibly
// instead of quietly checking the clean script.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Every test in this fixture writes its script to SETUP.INF in its own temporary folder and runs
// the checker on that one path.
class ScriptCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    dir_ = tmp_.path();
  }
  CheckResult Check(const std::string& text, const std::string& source = "") {
    // The stream is a temporary, so it is closed and flushed before CheckScript reads the file.
    // Binary mode writes the bytes exactly as they are in the string, which the line-feed and NUL
    // cases rely on. Each call overwrites the file left by the one before it.
    std::ofstream(dir_ + "/SETUP.INF", std::ios::binary) << text;
    return CheckScript(dir_ + "/SETUP.INF", source);
  }
  // Formats the findings in printed form; it is used only to explain a failed expectation.
  static std::string All(const CheckResult& r) {
    std::ostringstream s;
    PrintCheck(r, s);
    return s.str();
  }
  std::string dir_;
  testsupport::TempDir tmp_{"script_check"};  // removes itself
};

// The clean script must give neither a failure nor a finding. The sample package is found through
// WIN16_SOURCE_DIR, and a missing variable stops the test rather than skipping the sample.
TEST_F(ScriptCheckTest, CleanScriptAndTheSamplePackageGiveNothing) {
  CheckResult r = Check(kClean);
  EXPECT_EQ(r.failure, "");
  EXPECT_TRUE(r.findings.empty()) << All(r);
  const char* src = getenv("WIN16_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  CheckResult sample = CheckScript(std::string(src) + "/examples/tidewater/SETUP.INF", "");
  EXPECT_EQ(sample.failure, "");
  EXPECT_TRUE(sample.findings.empty()) << All(sample);
}

// One case of the table below: `error` is true for an error and false for a warning, `line` counts
// from 1 in the written script, and `says` must appear somewhere in the message.
struct Quirk {
  const char* name;
  std::string script;
  bool error;
  int line;
  const char* says;  // part of the message
};

// Each script differs from kClean by one edit, so the expected lines follow the map above kClean,
// shifted only by rows inserted before them.
TEST_F(ScriptCheckTest, EachQuirkIsFoundOnItsLine) {
  const std::string app = "\"1\",\"RIA\",\"0\",\"\",\"APP.EXE\",\"App\",\"App\",\"\",\"3\"";
  const std::string long_name(40, 'N');
  std::string many_apps = kClean;
  for (int i = 0; i < 73; i++)
    many_apps = Replaced(many_apps, "[directories]",
                         "\"1\",\"R\",\"0\",\"\",\"F" + std::to_string(i) + ".DAT\",\"\",\"\",\"\",\"1\"\r\n[directories]");
  std::string straddle = kClean;
  {
    // A comment after the clean script that runs over byte 8192 with a '['
    // after it.
    std::string comment = ";" + std::string(8192 - straddle.size() + 10, 'c') + " [x] more\r\n";
    straddle += comment;
  }
  const Quirk quirks[] = {
      {"file name longer than its field", Replaced(kClean, "APP.EXE\",\"App", long_name + "\",\"App"), true, 6,
       "BAD INF FILE!"},
      {"source sub-directory too long", Replaced(kClean, "\"0\",\"\",\"APP", "\"0\",\"" + long_name + "\",\"APP"),
       true, 6, "source sub-directory"},
      {"third disk", Replaced(kClean, "[apps]", "\"2\",\"A:\\\",\"D2\"\r\n\"3\",\"A:\\\",\"D3\"\r\n[apps]"), true, 6,
       "a third disk"},
      {"74 apps", many_apps, true, 79, "73"},
      {"directory letter outside the table", Replaced(kClean, "\"A\",\"\\DOCS\"", "\"K\",\"\\DOCS\""), true, 10,
       "neither \"0\" nor A to I"},
      {"group letter outside the table", Replaced(kClean, "\"A\",\"Demo\",", "\"Q\",\"Demo\","), true, 12,
       "not A to J"},
      {"extension longer than three", Replaced(kClean, "\"DMO\"", "\"DEMO\""), true, 14, "the extension"},
      {"size too big for 32 bits", Replaced(kClean, "\"App\",\"\",\"3\"", "\"App\",\"\",\"9999999\""), true, 6,
       "32-bit"},
      {"disk letter without a [disks] row", Replaced(kClean, "\"1\",\"D\",", "\"2\",\"D\","), true, 7,
       "no [disks] row"},
      {"directory with ..", Replaced(kClean, "\\DOCS\"", "\\..\\OUT\""), true, 10, "climbs out"},
      {"unknown flag letter", Replaced(kClean, "\"RIA\"", "\"RQIA\""), false, 6, "'Q'"},
      {"I without a [progman] row", Replaced(kClean, "\"RIA\"", "\"RIB\""), false, 6, "no row for it"},
      {"I at the end", Replaced(kClean, "\"RIA\"", "\"RI\""), false, 6, "without a group letter"},
      {"lower-case group letter", Replaced(kClean, "\"RIA\"", "\"Ria\""), false, 6, "lower-case"},
      {"linked count past the table", Replaced(kClean, "\"D\"", "\"D03\""), false, 7, "only 0 follow"},
      {"linked row on another disk",
       Replaced(Replaced(Replaced(kClean, "\"RIA\"", "\"RIA01\""), "\"1\",\"D\"", "\"2\",\"D\""), "[apps]",
                "\"2\",\"A:\\\",\"D2\"\r\n[apps]"),
       false, 7,
       "is on disk"},
      {"digit takes a letter", Replaced(kClean, "\"D\"", "\"D1C\""), false, 7, "as its second digit"},
      {"display name cut", Replaced(kClean, "\"Read me\"", "\"" + long_name + "\""), false, 7, "cut to its field"},
      {"quote inside a value", Replaced(kClean, "\"The notes.\"", "\"The \"best\" notes.\""), false, 7,
       "outside the double quotes"},
      {"missing closing quote", Replaced(kClean, "\"DEMO.GRP\"", "\"DEMO.GRP"), false, 12, "no closing double quote"},
      {"[ inside a value", Replaced(kClean, "\"The notes.\"", "\"The [new] notes.\""), true, 7, "inside a value"},
      {"[ inside an indented comment", Replaced(kClean, "[directories]", "  ; see [x]\r\n[directories]"), true, 8,
       "comment"},
      {"NUL byte", Replaced(kClean, "\"Read me\"", std::string("\"Read\0me\"", 9)), true, 7, "NUL"},
      {"no final line end", kClean.substr(0, kClean.size() - 3) + "E", false, 14, "'E'"},
      {"comment straddling a chunk", straddle, false, 15, "straddles byte 8192"},
      {"duplicate destination name",
       Replaced(kClean, "[directories]", "\"1\",\"R\",\"0\",\"\",\"app.exe\",\"\",\"\",\"\",\"3\"\r\n[directories]"), false,
       8, "replaces it without asking"},
      {"[app] taken for [apps]", Replaced(kClean, "[disks]", "[app]\r\n[disks]"), true, 3, "answers Setup's request"},
      {"second [apps] section", kClean + "[apps]\r\n" + app + "\r\n", false, 15, "Setup reads only the first"},
      {"lower-case [setup] key", Replaced(kClean, "\"PACKAGENAME\"", "\"packagename\""), false, 2, "upper case"},
      {"line feeds only", Replaced(kClean, "\"App\",\"\",\"3\"\r\n", "\"App\",\"\",\"3\"\n"), false, 6, "line feed"},
      {"directory never made", Replaced(kClean, "\"A\",\"\\DOCS\"", "\"C\",\"\\DOCS\""), false, 10, "never made"},
      {"program of an association not installed", Replaced(kClean, "\"DMO\",\"APP.EXE\"", "\"DMO\",\"OTHER.EXE\""),
       false, 14, "never written"},
  };
  // SCOPED_TRACE adds the case name to any failure. Because the ASSERT is inside the loop, a read
  // failure ends the whole test at the first such case.
  for (const Quirk& q : quirks) {
    SCOPED_TRACE(q.name);
    CheckResult r = Check(q.script);
    ASSERT_EQ(r.failure, "");
    bool found = false;
    for (const Finding& f : r.findings)
      if (f.error == q.error && f.line == q.line && f.message.find(q.says) != std::string::npos) found = true;
    EXPECT_TRUE(found) << "expected " << (q.error ? "an error" : "a warning") << " on line " << q.line
                       << " saying \"" << q.says << "\"; got:\n"
                       << All(r);
    // A warning case must also raise no error at all, so a quirk meant as a warning cannot bring
    // an error along with it.
    if (!q.error) {
      EXPECT_EQ(r.Errors(), 0) << All(r);
    }
  }
}

// app.exe is lower case and gives no finding, so the row's APP.EXE finds it. Its 2600 bytes
// against the row's 3K give no warning either. Only README.TXT, 5000 bytes against a row that says
// 1K, is reported.
TEST_F(ScriptCheckTest, SourceFolderMissingFilesAndSizes) {
  fs::create_directories(dir_ + "/src");
  std::ofstream(dir_ + "/src/app.exe", std::ios::binary) << std::string(2600, 'a');  // 2K shown, 3K needed
  std::ofstream(dir_ + "/src/README.TXT", std::ios::binary) << std::string(5000, 'r');  // 4K, not 1K
  CheckResult r = Check(kClean, dir_ + "/src");
  ASSERT_EQ(r.failure, "");
  ASSERT_EQ(r.findings.size(), 1u) << All(r);
  EXPECT_FALSE(r.findings[0].error);
  EXPECT_EQ(r.findings[0].line, 7);
  // The expected text gives 5000 bytes as 4K, which is 5000 / 1024 = 4.88 rounded down.
  EXPECT_NE(r.findings[0].message.find("says 1K, but README.TXT is 5000 bytes, shown as 4K"), std::string::npos)
      << All(r);

  // When the listed file is missing from the source folder, the size warning becomes exactly one
  // error. It is printed in the form "SETUP.INF:line: error:".
  fs::remove(dir_ + "/src/README.TXT");
  r = Check(kClean, dir_ + "/src");
  ASSERT_EQ(r.Errors(), 1) << All(r);
  EXPECT_NE(All(r).find("SETUP.INF:7: error: [apps] the file README.TXT is not in"), std::string::npos) << All(r);
}

TEST_F(ScriptCheckTest, JsonCarriesTheSameFindings) {
  CheckResult r = Check(Replaced(kClean, "\"RIA\"", "\"RQIA\""));
  nlohmann::json j = nlohmann::json::parse(CheckJson(r));
  EXPECT_EQ(j["errors"], 0);
  EXPECT_EQ(j["warnings"], 1);
  ASSERT_EQ(j["findings"].size(), 1u);
  EXPECT_EQ(j["findings"][0]["severity"], "warning");
  EXPECT_EQ(j["findings"][0]["line"], 6);
  EXPECT_EQ(j["findings"][0]["section"], "apps");
}

}  // namespace
}  // namespace diskbuilder
