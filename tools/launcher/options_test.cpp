// Who answers Setup: --live, --unattended and --script, and what a run
// without a host display says.
#include "launcher/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"

namespace launcher {
namespace {

// The host display is taken away for these cases, so that they do not
// depend on where the tests run.
class NoDisplayTest : public ::testing::Test {
 protected:
  // Each variable is saved, with whether it was set, before it is removed, so LiveAvailable finds
  // no display here.
  void SetUp() override {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
      const char* v = std::getenv(name);
      saved_.push_back({name, v ? v : "", v != nullptr});
      unsetenv(name);
    }
  }
  // Only variables that were set before are restored; those absent at the start stay unset.
  void TearDown() override {
    for (const Saved& s : saved_)
      if (s.had) setenv(s.name, s.value.c_str(), 1);
  }

  // The program name is put in front as argv[0], and both streams are emptied so that each call's
  // output is checked on its own.
  int Parse(std::vector<const char*> args, LauncherOptions* o) {
    args.insert(args.begin(), "launcher");
    out_.str("");
    err_.str("");
    return ParseOptions(static_cast<int>(args.size()), args.data(), o, out_, err_);
  }

  struct Saved {
    const char* name;
    std::string value;
    bool had;
  };
  std::vector<Saved> saved_;
  std::ostringstream out_, err_;
};

TEST_F(NoDisplayTest, SomeoneMustAnswerSetup) {
  const char* kNoDisplay = "there is no display to show Setup on (";
  const char* kHint = "); use --unattended (or --script FILE) to install without one";
  struct Row {
    const char* name;
    std::vector<const char*> args;
    int code;
    bool live;
    const char* err;  // a part of what is said on err; "" nothing
  };
  // "/tmp" stands as an existing --disk path and /etc/hostname as an existing --script file, so
  // the CLI11 path checks pass and only the answering rules are tested.
  const Row rows[] = {
      {"unattended", {"--machine", "/tmp/m", "--disk", "/tmp", "--unattended"}, -1, false, ""},
      {"script", {"--machine", "/tmp/m", "--disk", "/tmp", "--script", "/etc/hostname"}, -1,
       false, ""},
      {"demo", {"--demo"}, -1, false, ""},
      {"live without a display", {"--machine", "/tmp/m", "--disk", "/tmp", "--live"}, 2, true,
       kNoDisplay},
      {"nobody named to answer, no display", {"--machine", "/tmp/m", "--disk", "/tmp"}, 2, false,
       kHint},
      {"live and unattended", {"--machine", "/tmp/m", "--disk", "/tmp", "--live", "--unattended"},
       2, true, "--unattended"},
      {"live and a script",
       {"--machine", "/tmp/m", "--disk", "/tmp", "--script", "/etc/hostname", "--live"}, 2, false,
       "--script"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    LauncherOptions o;
    EXPECT_EQ(Parse(r.args, &o), r.code) << err_.str();
    // The live field of a row is only compared when parsing succeeds; rows that end with 2 check
    // only the code and err.
    if (r.code == -1) {
      EXPECT_EQ(o.live, r.live);
    }
    // An empty err field means nothing at all may be written to err, not merely that no text is
    // looked for.
    if (*r.err) {
      EXPECT_NE(err_.str().find(r.err), std::string::npos) << err_.str();
    } else {
      EXPECT_EQ(err_.str(), "");
    }
  }
}

TEST_F(NoDisplayTest, TheMessageNamesTheReasonAndTheWayOut) {
  EXPECT_EQ(NoDisplayMessage("no DISPLAY"),
            "there is no display to show Setup on (no DISPLAY); use --unattended (or --script "
            "FILE) to install without one");
}

// --map D:=DIR[:ro]: a host folder as a drive for one run.
TEST(MapOptionTest, MappingsAreParsedAndRefused) {
  // A real temporary folder is needed because ParseMapping refuses folders that do not exist.
  testsupport::TempDir folder("launcher-map");
  ASSERT_TRUE(folder.ok());
  std::string dir = folder.path();
  struct Row {
    std::string text;
    char letter;     // 0: refused
    bool read_only;
  } rows[] = {
      {"D:=" + dir, 'D', false},        {"d:=" + dir + ":ro", 'D', true},
      {"Z:=" + dir + ":rw", 'Z', false}, {"A:=" + dir, 0, false},
      {"C:=" + dir, 0, false},          {"1:=" + dir, 0, false},
      {"D=" + dir, 0, false},           {"D:=" + dir + "/missing", 0, false},
      {"D:=", 0, false},
  };
  for (const Row& r : rows) {
    DriveMapping m;
    std::string why;
    bool ok = ParseMapping(r.text, &m, &why);
    // A refused row must still come with a reason; an accepted row must yield the normalised
    // absolute folder whatever suffix it had.
    EXPECT_EQ(ok, r.letter != 0) << r.text << ": " << why;
    if (!ok) {
      EXPECT_FALSE(why.empty()) << r.text;
      continue;
    }
    EXPECT_EQ(m.letter, r.letter) << r.text;
    EXPECT_EQ(m.read_only, r.read_only) << r.text;
    EXPECT_EQ(m.host_dir, std::filesystem::absolute(dir).lexically_normal().string()) << r.text;
  }
}

// The second parse maps D: twice with the same text, which must end with status 2 and a "mapped
// twice" message.
TEST_F(NoDisplayTest, MapIsRepeatableOnceADrive) {
  testsupport::TempDir folder("launcher-map");
  ASSERT_TRUE(folder.ok());
  std::string dir = folder.path();
  std::string d = "D:=" + dir, e = "E:=" + dir + ":ro";
  LauncherOptions o;
  EXPECT_EQ(Parse({"--machine", "m", "--disk", dir.c_str(), "--unattended", "--map", d.c_str(), "--map",
                   e.c_str()},
                  &o),
            -1)
      << err_.str();
  ASSERT_EQ(o.maps.size(), 2u);
  EXPECT_TRUE(o.maps[1].read_only);
  LauncherOptions twice;
  EXPECT_EQ(Parse({"--machine", "m", "--disk", dir.c_str(), "--unattended", "--map", d.c_str(), "--map",
                   d.c_str()},
                  &twice),
            2);
  EXPECT_NE(err_.str().find("mapped twice"), std::string::npos) << err_.str();
}

}  // namespace
}  // namespace launcher
