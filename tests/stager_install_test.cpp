// Whole installations of small distributions, unattended and scripted, run
// by the launcher's code: STAGER as a task of a desktop on a fresh machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <win16/desktop.h>
#include <win16/machine.h>

#include "diskbuilder/disk_layout.h"
#include "launcher/launch.h"
#include "stager_test_files.h"
#include "launcher/machine_lock.h"
#include "testsupport/temp_dir.h"
#include "launcher/plan.h"

namespace fs = std::filesystem;

namespace {

using stagertest::Content;
using stagertest::ReadFile;
using stagertest::SourceDir;
using stagertest::WriteFile;

class StagerInstallTest : public ::testing::Test {
 protected:
  // A fatal assertion here ends SetUp, and gtest then skips the test body, so no test runs without
  // a temporary root and the INF text.
  void SetUp() override {
    // tmp_ made its folder when the fixture was built; if that failed there is nowhere to put
    // sources, disks or the machine.
    ASSERT_TRUE(tmp_.ok());
    root_ = tmp_.path();
    // SourceDir falls back to "." when WIN16_SOURCE_DIR is unset, so the data is then looked for
    // from the working directory; ReadFile gives "" for a missing file, which the next check
    // catches.
    inf_ = ReadFile(SourceDir() + "/tests/data/stager/small.inf");
    ASSERT_FALSE(inf_.empty());
    // The program started at the end is a host script, as WinExec runs it.
    files_ = {{"PEBBLE.EXE", "#!/bin/sh\n: > STARTED.TXT\n#" + Content("pebble", 3000)}, {"PEBBLE.DLL", Content("dll", 700)},
              {"TUTOR.TXT", Content("tutor", 400)},    {"TUTOR.DAT", Content("dat", 100)},
              {"EXTRAS.TXT", Content("extras", 50)},   {"SHARED.DLL", Content("shared", 300)},
              {"KEEP.INI", "[keep]\r\nx=1\r\n"}};
    // Only a path: RunInstallation makes the machine itself, and tests that must set drive options
    // first call MachineCreate on it.
    options_.machine = root_ + "/machine";
    // Unattended by default; scripted tests clear this and set options_.script instead.
    options_.unattended = true;
  }

  // Builds the disks from inf_ and files_; DISK1 and DISK2 in options_.
  void BuildDisks() {
    WriteFile(root_ + "/src/SETUP.INF", inf_);
    for (const auto& [name, text] : files_) WriteFile(root_ + "/src/" + name, text);
    std::ostringstream log;
    // An empty string means the disks were built; on failure the builder's log is printed with the
    // error.
    std::string err = diskbuilder::BuildDisks(root_ + "/src/SETUP.INF", root_ + "/src", root_ + "/disks", log);
    ASSERT_EQ(err, "") << log.str();
    // Disk 1 always comes first, and DISK2 is added only when the builder made it, so a one-disk
    // INF gives one folder.
    options_.disks = {root_ + "/disks/DISK1"};
    if (fs::exists(root_ + "/disks/DISK2")) options_.disks.push_back(root_ + "/disks/DISK2");
  }

  // The same, past the checker's refusal (for scripts Setup must refuse).
  void BuildDisksForced() {
    WriteFile(root_ + "/src/SETUP.INF", inf_);
    for (const auto& [name, text] : files_) WriteFile(root_ + "/src/" + name, text);
    std::ostringstream log;
    // The error is dropped, unlike in BuildDisks, so the run goes ahead with whatever disks the
    // builder left under root_/disks.
    diskbuilder::BuildDisks(root_ + "/src/SETUP.INF", root_ + "/src", root_ + "/disks", log);
    options_.disks = {root_ + "/disks/DISK1"};
    if (fs::exists(root_ + "/disks/DISK2")) options_.disks.push_back(root_ + "/disks/DISK2");
  }

  // EXPECT rather than ASSERT, so the result still comes back for the test's own checks; tests
  // that expect a usage error call RunInstallation directly to get past this expectation.
  launcher::RunResult Run() {
    launcher::RunResult r = launcher::RunInstallation(options_);
    EXPECT_EQ(r.error, "");
    return r;
  }

  // A file on the machine's C: drive (host path under the machine).
  fs::path OnC(const std::string& rel) const { return fs::path(options_.machine) / "C" / rel; }

  // Searches line by line, so a needle that spans two transcript lines never matches.
  static bool Has(const launcher::RunResult& r, const std::string& needle) {
    for (const std::string& line : r.transcript)
      if (line.find(needle) != std::string::npos) return true;
    return false;
  }
  // Counts lines, not occurrences: a line holding the needle twice counts once.
  static int CountOf(const launcher::RunResult& r, const std::string& needle) {
    int n = 0;
    for (const std::string& line : r.transcript)
      if (line.find(needle) != std::string::npos) n++;
    return n;
  }
  // The transcript indented, one entry per line, for failure messages.
  static std::string All(const launcher::RunResult& r) {
    std::string s;
    for (const std::string& line : r.transcript) s += "  " + line + "\n";
    return s;
  }

  // Only the first occurrence is replaced. A missing text fails the test, but a fatal assertion in
  // a helper returns only from Replace, and the caller goes on with inf_ unchanged.
  void Replace(const std::string& from, const std::string& to) {
    size_t at = inf_.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    inf_.replace(at, from.size(), to);
  }

  // tmp_.path(), set in SetUp; every source, disk and machine folder of a test lies under it.
  std::string root_;
  testsupport::TempDir tmp_{"stager_install"};  // removes itself
  // The SETUP.INF text; tests edit it with Replace before BuildDisks, or write it onto DISK1
  // afterwards to skip the builder.
  std::string inf_;
  // Package file name to its bytes; the same map is the source for the disks and the expected
  // content on C:.
  std::map<std::string, std::string> files_;
  // Shared by every run in a test, so a later Run sees what earlier lines set (components,
  // replace, script, dest).
  launcher::LauncherOptions options_;
};

TEST_F(StagerInstallTest, EverythingUnattendedAcrossTwoDisks) {
  BuildDisks();
  launcher::RunResult r = Run();
  // ASSERT, so a failed installation stops before the file comparisons and prints its reason and
  // transcript.
  ASSERT_EQ(r.exit_code, launcher::kExitInstalled) << r.reason << "\n" << All(r);
  // Compressed, plain, linked and optional files, each where its directory says.
  EXPECT_EQ(ReadFile(OnC("PEBBLE/PEBBLE.EXE")), files_["PEBBLE.EXE"]);
  EXPECT_EQ(ReadFile(OnC("PEBBLE/PEBBLE.DLL")), files_["PEBBLE.DLL"]);
  EXPECT_EQ(ReadFile(OnC("PEBBLE/DOCS/TUTOR.TXT")), files_["TUTOR.TXT"]);
  EXPECT_EQ(ReadFile(OnC("PEBBLE/DOCS/TUTOR.DAT")), files_["TUTOR.DAT"]);
  EXPECT_EQ(ReadFile(OnC("PEBBLE/EXTRAS.TXT")), files_["EXTRAS.TXT"]);
  EXPECT_EQ(ReadFile(OnC("PEBBLE/SHARED.DLL")), files_["SHARED.DLL"]);
  // The association, the disk swap, the icons, the program started at the end.
  ASSERT_EQ(r.associations.size(), 1u);
  EXPECT_EQ(r.associations[0].value, "C:\\PEBBLE\\PEBBLE.EXE ^.PBL");
  // Exactly one disk prompt: the files of disk 2 are asked for once, not once per file.
  EXPECT_EQ(CountOf(r, "template=\"INSERTDISK\""), 1) << All(r);
  EXPECT_TRUE(Has(r, "disk: drive=\"A:\"")) << All(r);
  EXPECT_TRUE(Has(r, "template=\"ICONADD\"")) << All(r);
  EXPECT_TRUE(Has(r, "path=\"C:\\\\PEBBLE\\\\PEBBLE.EXE\" args=\"\" how=\"host\"")) << All(r);
  EXPECT_FALSE(Has(r, "Cannot WinExec")) << All(r);
  // The program started at the end takes the place of the completion message.
  EXPECT_FALSE(Has(r, "Installation Complete!")) << "a program is started instead";
}

TEST_F(StagerInstallTest, MissingDiskIsLookedForInTheStartDirectoryThenAskedFor) {
  // Disk 2 says B:\, which is not there: one silent retry from A:\ (still
  // disk 1), then the prompt, which shows A:\; the disk goes into A:.
  Replace("\"2\",\"A:\\\",\"Pebble Disk 2\"", "\"2\",\"B:\\\",\"Pebble Disk 2\"");
  BuildDisks();
  launcher::RunResult r = Run();
  ASSERT_EQ(r.exit_code, launcher::kExitInstalled) << r.reason << "\n" << All(r);
  EXPECT_EQ(CountOf(r, "template=\"INSERTDISK\""), 1) << All(r);
  // Backslashes appear doubled because transcript values are escaped.
  EXPECT_TRUE(Has(r, "answer: to=\"INSERTDISK\" answer=\"Ok with A:\\\\\"")) << All(r);
  EXPECT_EQ(ReadFile(OnC("PEBBLE/KEEP.INI")), files_["KEEP.INI"]);
}

TEST_F(StagerInstallTest, ComponentsByNameTakeTheirLinkedEntries) {
  BuildDisks();
  // Chosen by name: TUTOR.TXT and TUTOR.DAT must both arrive, and EXTRAS.TXT, which "tutorial"
  // does not name, must not.
  options_.components = "tutorial";
  launcher::RunResult r = Run();
  ASSERT_EQ(r.exit_code, launcher::kExitInstalled) << r.reason << "\n" << All(r);
  EXPECT_TRUE(fs::exists(OnC("PEBBLE/DOCS/TUTOR.TXT")));
  EXPECT_TRUE(fs::exists(OnC("PEBBLE/DOCS/TUTOR.DAT")));
  EXPECT_FALSE(fs::exists(OnC("PEBBLE/EXTRAS.TXT")));
}

TEST_F(StagerInstallTest, UnknownComponentOrNothingSelectableEndsWithAReason) {
  struct Case {
    const char* components;
    const char* reason;
  } cases[] = {{"Nonesuch", "no component named \"Nonesuch\""}};
  BuildDisks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.components);
    options_.components = c.components;
    launcher::RunResult r = Run();
    EXPECT_EQ(r.exit_code, launcher::kExitNotInstalled);
    // Checks only that the reason contains the text, so it may say more around it.
    EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
    // Even unattended, the end goes through the exit confirmation and the not-installed message.
    EXPECT_TRUE(Has(r, "Do you Really Want to exit Setup?")) << All(r);
    EXPECT_TRUE(Has(r, "Setup has not completely installed Pebble Pad.")) << All(r);
    EXPECT_FALSE(fs::exists(OnC("PEBBLE/PEBBLE.EXE")));
  }
}

// inf_ is replaced whole by a single required entry for TUTOR.TXT, so there is nothing to select.
TEST_F(StagerInstallTest, EveryEntryRequiredRunsTheSpaceTestInstead) {
  // Only required entries: no selection dialog; the drive is too small.
  inf_ = "[setup]\r\n\"PACKAGENAME\",\"Tiny\"\r\n[disks]\r\n\"1\",\"A:\\\",\"Tiny 1\"\r\n"
         "[apps]\r\n\"1\",\"R\",\"0\",\"\",\"TUTOR.TXT\",\"\",\"\",\"\",\"3\"\r\n"
         "[directories]\r\n\"0\",\"C:\\TINY\",\"\"\r\n";
  BuildDisks();
  // The machine must exist before its drive options can be set.
  ASSERT_TRUE(MachineCreate(options_.machine.c_str()));
  // 2048 bytes of free space on C: is below what the run reports as needed (3K), so the space
  // dialog ends it.
  ASSERT_TRUE(MachineSetOption(options_.machine.c_str(), "drive C", "FreeSpace", "2048"));
  launcher::RunResult r = Run();
  EXPECT_EQ(r.exit_code, launcher::kExitNotInstalled);
  EXPECT_FALSE(Has(r, "SELECTFILES"));
  EXPECT_TRUE(Has(r, "caption=\"Not Enough Disk Space\" text=\"Setup needs 3K of disk space to install Tiny."))
      << All(r);
  EXPECT_TRUE(Has(r, "Setup has not completely installed Tiny.")) << All(r);

  // The same machine again with 64K free: the space test passes and the run completes.
  ASSERT_TRUE(MachineSetOption(options_.machine.c_str(), "drive C", "FreeSpace", "65536"));
  r = Run();
  EXPECT_EQ(r.exit_code, launcher::kExitInstalled) << All(r);
  EXPECT_TRUE(Has(r, "Installation Complete!")) << All(r);
}

TEST_F(StagerInstallTest, FullDriveGivesTheCopyError) {
  BuildDisks();
  ASSERT_TRUE(MachineCreate(options_.machine.c_str()));
  // PEBBLE.EXE is a 3000-byte body plus a short script head, more than a 1500-byte quota, so
  // copying it fails.
  ASSERT_TRUE(MachineSetOption(options_.machine.c_str(), "drive C", "Quota", "1500"));
  launcher::RunResult r = Run();
  EXPECT_EQ(r.exit_code, launcher::kExitNotInstalled);
  EXPECT_TRUE(Has(r, "An error occurred while copying files to your hard disk.")) << All(r);
  // A failed write must end with the copy error, never with a disk prompt.
  EXPECT_FALSE(Has(r, "template=\"INSERTDISK\"")) << "a write failure is not a missing disk";
}

TEST_F(StagerInstallTest, ReplaceRulesAskAndKeep) {
  BuildDisks();
  // The first run installs normally; the two writes below then stand for user changes.
  ASSERT_EQ(Run().exit_code, launcher::kExitInstalled);
  WriteFile(OnC("PEBBLE/SHARED.DLL"), "mine");
  WriteFile(OnC("PEBBLE/KEEP.INI"), "my settings");

  // With "no", SHARED.DLL's rule asks and is answered No, while KEEP.INI is kept with only a
  // notice, as the captions below show.
  options_.replace = "no";
  launcher::RunResult r = Run();
  EXPECT_EQ(r.exit_code, launcher::kExitInstalled) << All(r);
  EXPECT_TRUE(Has(r, "caption=\"May setup replace the following file?\" text=\"SHARED.DLL\"")) << All(r);
  EXPECT_TRUE(Has(r, "answer=\"No\"")) << All(r);
  EXPECT_TRUE(Has(r, "caption=\"File already exists.  File NOT replaced.\" text=\"KEEP.INI\"")) << All(r);
  EXPECT_EQ(ReadFile(OnC("PEBBLE/SHARED.DLL")), "mine");
  EXPECT_EQ(ReadFile(OnC("PEBBLE/KEEP.INI")), "my settings");

  // With "yes", SHARED.DLL is overwritten but KEEP.INI still keeps the user's text, as its rule
  // never replaces.
  options_.replace = "yes";
  r = Run();
  EXPECT_EQ(ReadFile(OnC("PEBBLE/SHARED.DLL")), files_["SHARED.DLL"]);
  EXPECT_EQ(ReadFile(OnC("PEBBLE/KEEP.INI")), "my settings");
}

TEST_F(StagerInstallTest, RealModeBacksUpProgmanIniAndMakesNoIcons) {
  BuildDisks();
  ASSERT_TRUE(MachineCreate(options_.machine.c_str()));
  // Written before the run so the backup can be compared byte for byte.
  WriteFile(OnC("WINDOWS/PROGMAN.INI"), "[Settings]\r\nWindow=0 0 400 300 1\r\n");
  // Real mode: PROGMAN.INI is backed up and no icons are added.
  options_.real_mode = true;
  launcher::RunResult r = Run();
  EXPECT_EQ(r.exit_code, launcher::kExitInstalled) << All(r);
  EXPECT_EQ(ReadFile(OnC("WINDOWS/PROGMAN.BAK")), "[Settings]\r\nWindow=0 0 400 300 1\r\n");
  EXPECT_TRUE(Has(r, "text=\"Unable to add Program Manager icons in real mode\"")) << All(r);
  EXPECT_FALSE(Has(r, "ICONADD"));
}

TEST_F(StagerInstallTest, ScriptedCancelAndConfirmAtEachDialog) {
  BuildDisks();
  struct Case {
    const char* name;
    const char* script;
    const char* reason;  // what the outcome says
  } cases[] = {
      {"destination", "click Cancel\nanswer Yes\nanswer OK\n", "Setup was cancelled at INSTALLDIR"},
      {"selection", "click Ok\nclick Cancel\nanswer Yes\nanswer OK\n", "Setup was cancelled at SELECTFILES"},
      {"disk prompt", "click Ok\nclick Add All\nclick Install\nwait-for INSERTDISK\nclick Cancel\nanswer Yes\nanswer OK\n",
       "the disk \"Pebble Disk 2\" (for SHARED.DLL) was never inserted: Setup was cancelled at its disk prompt"},
  };
  // The machine is not reset between cases: each case only cancels, so nothing installed stands in
  // the way of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(root_ + "/script.txt", c.script);
    // A script drives the dialogs; each case ends with "answer Yes" to the exit confirmation and
    // "answer OK" to the final message.
    options_.unattended = false;
    options_.script = root_ + "/script.txt";
    launcher::RunResult r = Run();
    EXPECT_EQ(r.exit_code, launcher::kExitNotInstalled) << r.reason << "\n" << All(r);
    EXPECT_EQ(r.reason, c.reason) << All(r);
    EXPECT_TRUE(Has(r, "text=\"Do you Really Want to exit Setup?\"")) << All(r);
    EXPECT_TRUE(Has(r, "Setup has not completely installed Pebble Pad.")) << All(r);
  }
}

TEST_F(StagerInstallTest, ScriptedNoReturnsToTheDialogAndTheRunGoesOn) {
  BuildDisks();
  // The script hands disks[1] to insert-disk, so both disk folders must exist.
  ASSERT_EQ(options_.disks.size(), 2u);
  WriteFile(root_ + "/script.txt",
            "click Cancel\nanswer No\nclick Ok\n"
            "select Extras\nclick Add >>\nclick Install\n"
            "wait-for INSERTDISK\ninsert-disk A: " + options_.disks[1] + "\nclick Ok\n");
  options_.unattended = false;
  options_.script = root_ + "/script.txt";
  launcher::RunResult r = Run();
  EXPECT_EQ(r.exit_code, launcher::kExitInstalled) << r.reason << "\n" << All(r);
  EXPECT_TRUE(fs::exists(OnC("PEBBLE/EXTRAS.TXT")));
  EXPECT_FALSE(fs::exists(OnC("PEBBLE/DOCS/TUTOR.TXT")));
}

TEST_F(StagerInstallTest, BadScriptStopsAtTheStartupDialog) {
  // Three disks do not fit the table of two (the disk builder refuses such
  // a script, so it goes onto a good disk afterwards).
  BuildDisks();
  // Edited after BuildDisks so the builder works from the good INF; the three-disk version is then
  // written straight onto DISK1.
  Replace("[apps]", "\"3\",\"A:\\\",\"Pebble Disk 3\"\r\n[apps]");
  WriteFile(root_ + "/disks/DISK1/SETUP.INF", inf_);
  launcher::RunResult r = Run();
  EXPECT_EQ(r.exit_code, launcher::kExitNotInstalled);
  EXPECT_TRUE(Has(r, "text=\"BAD INF FILE!\"")) << All(r);
  EXPECT_FALSE(Has(r, "INSTALLDIR"));
  // The outcome says which row Setup refused, and why.
  size_t line = 1 + std::count(inf_.begin(), inf_.begin() + inf_.find("\"3\",\"A:"), '\n');
  EXPECT_NE(r.reason.find("Setup refused SETUP.INF (\"BAD INF FILE!\"): line " + std::to_string(line) +
                          ": [disks] a third disk"),
            std::string::npos)
      << r.reason;
  EXPECT_TRUE(Has(r, "outcome: result=\"not installed\" reason=\"Setup refused SETUP.INF")) << All(r);
}

TEST_F(StagerInstallTest, ARowOnADiskWithoutADisksRowIsNamed) {
  // A row whose disk has no [disks] row: "BAD INF FILE!" at the copy.
  Replace("\"1\",\"R\",\"0\",\"\",\"PEBBLE.DLL\"", "\"7\",\"R\",\"0\",\"\",\"PEBBLE.DLL\"");
  BuildDisksForced();
  launcher::RunResult r = Run();
  EXPECT_EQ(r.exit_code, launcher::kExitNotInstalled);
  EXPECT_NE(r.reason.find("[apps] the disk \"7\" has no [disks] row"), std::string::npos) << r.reason << All(r);
}

TEST_F(StagerInstallTest, CopyErrorNamesTheFileItsPlacesAndTheHostError) {
  BuildDisks();
  ASSERT_TRUE(MachineCreate(options_.machine.c_str()));
  // The same 1500-byte quota as the copy-error test; here the reason must name the file, both DOS
  // paths and the host's error.
  ASSERT_TRUE(MachineSetOption(options_.machine.c_str(), "drive C", "Quota", "1500"));
  launcher::RunResult r = Run();
  EXPECT_EQ(r.exit_code, launcher::kExitNotInstalled);
  EXPECT_NE(r.reason.find("Setup could not copy PEBBLE.EXE from A:\\PEBBLE.EXE to C:\\PEBBLE\\PEBBLE.EXE: "
                          "the disk is full"),
            std::string::npos)
      << r.reason;
}

TEST_F(StagerInstallTest, ADiskOneWithoutSetupInfIsRefusedBeforeTheMachineIsTouched) {
  BuildDisks();
  fs::remove(root_ + "/disks/DISK1/SETUP.INF");
  // Called directly, since a usage error leaves RunResult.error non-empty.
  launcher::RunResult r = launcher::RunInstallation(options_);
  EXPECT_EQ(r.exit_code, launcher::kExitUsage);
  EXPECT_NE(r.error.find("holds no SETUP.INF"), std::string::npos) << r.error;
  // The refusal comes before the machine folder is made.
  EXPECT_FALSE(fs::exists(options_.machine));
  // Any case will do, as DOS names ignore case.
  WriteFile(root_ + "/disks/DISK1/setup.inf", inf_);
  r = Run();
  EXPECT_EQ(r.exit_code, launcher::kExitInstalled) << r.reason << All(r);
}

TEST_F(StagerInstallTest, PlanSaysWhatWouldBeDoneAndChangesNothing) {
  BuildDisks();
  options_.components = "tutorial";
  // plan makes PrintPlan describe the installation without running it; its output is checked piece
  // by piece.
  options_.plan = true;
  std::ostringstream out, err;
  ASSERT_EQ(launcher::PrintPlan(options_, out, err), 0) << err.str();
  std::string plan = out.str();
  for (const char* want : {"Destination: C:\\PEBBLE", "TUTOR.TXT  3K", "to C:\\PEBBLE\\DOCS\\TUTOR.TXT",
                           "TUTOR.DAT", "from disk 2 \"Pebble Disk 2\", SHARED.DL$",
                           "replace rule X: asks before replacing a copy", "PEBBLE.EXE  2K, stored compressed",
                           "PBL=C:\\PEBBLE\\PEBBLE.EXE ^.PBL", "Pebble Pad  -> C:\\PEBBLE\\PEBBLE.EXE",
                           "Space: 9K needed"})
    EXPECT_NE(plan.find(want), std::string::npos) << want << "\n" << plan;
  EXPECT_EQ(plan.find("EXTRAS.TXT"), std::string::npos) << plan;
  EXPECT_FALSE(fs::exists(options_.machine)) << "a plan changes no machine";

  // The machine's own figure for drive C: counts, and too little is said.
  ASSERT_TRUE(MachineCreate(options_.machine.c_str()));
  // A machine with 4096 bytes free: the plan shows 4K against the 9K needed and says NOT ENOUGH.
  ASSERT_TRUE(MachineSetOption(options_.machine.c_str(), "drive C", "FreeSpace", "4096"));
  // Empties the output between calls; err is not reset, so an earlier error would stay in it.
  out.str("");
  ASSERT_EQ(launcher::PrintPlan(options_, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("Space: 9K needed, 4K free on drive C: of the machine: NOT ENOUGH"), std::string::npos)
      << out.str();

  // A script Setup refuses: the plan says so, by line.
  Replace("[apps]", "\"3\",\"A:\\\",\"Pebble Disk 3\"\r\n[apps]");
  WriteFile(root_ + "/disks/DISK1/SETUP.INF", inf_);
  out.str("");
  // A refused script makes PrintPlan return 1, and the plan names the row's fault.
  EXPECT_EQ(launcher::PrintPlan(options_, out, err), 1);
  EXPECT_NE(out.str().find("a third disk"), std::string::npos) << out.str();
}

// Nothing on a disk is trusted: what its script names stays under the
// destination, on the machine's own drives.
TEST_F(StagerInstallTest, DirectoriesThatClimbOutMakeTheScriptBad) {
  BuildDisks();
  // Each path replaces the DOCS directory entry in turn; the machine is not reset, so each case
  // runs on what the one before left.
  for (const char* path : {"\\..\\..\\ESCAPED", "Z:\\TMP\\ESCAPED", "ESCAPED", "\\DOCS\\..\\..\\ESCAPED"}) {
    SCOPED_TRACE(path);
    std::string inf = inf_;
    size_t at = inf.find("\"A\",\"\\DOCS\"");
    ASSERT_NE(at, std::string::npos);
    // 11 is the length of "A","\DOCS" with its quotes and comma, the text found just above.
    inf.replace(at, 11, std::string("\"A\",\"") + path + "\"");
    // Written onto the built disk, past the builder's checks, so Setup itself must refuse the row.
    WriteFile(root_ + "/disks/DISK1/SETUP.INF", inf);
    launcher::RunResult r = Run();
    EXPECT_EQ(r.exit_code, launcher::kExitNotInstalled);
    EXPECT_TRUE(Has(r, "text=\"BAD INF FILE!\"")) << All(r);
    EXPECT_FALSE(Has(r, "INSTALLDIR"));
    EXPECT_FALSE(fs::exists(OnC("ESCAPED")));
    // Covers a relative name joined to the destination with no separator.
    EXPECT_FALSE(fs::exists(OnC("PEBBLEESCAPED")));
    EXPECT_FALSE(fs::exists(fs::path(options_.machine) / "ESCAPED"));
    // Nothing may appear above the machine folder either, in the test's root.
    EXPECT_FALSE(fs::exists(fs::path(root_) / "ESCAPED"));
  }
}

TEST_F(StagerInstallTest, ADestinationThatClimbsOutIsAskedForAgain) {
  BuildDisks();
  WriteFile(root_ + "/script.txt",
            "wait-for INSTALLDIR\ntype C:\\..\\..\\ETC\nclick Ok\nanswer OK\n"
            "key End\nkey Shift+Home\ntype C:\\PEBBLE2\nclick Ok\n"
            "click Install\nwait-for INSERTDISK\ninsert-disk 2\nclick Ok\n");
  options_.unattended = false;
  options_.script = root_ + "/script.txt";
  launcher::RunResult r = Run();
  EXPECT_EQ(r.exit_code, launcher::kExitInstalled) << r.reason << "\n" << All(r);
  // The bad path draws the warning once; the second path is accepted.
  EXPECT_EQ(CountOf(r, "text=\"Please enter a valid directory name, with drive letter and full path.  "
                       "For example:  C:\\\\MYDIR\""),
            1)
      << All(r);
  EXPECT_TRUE(fs::exists(OnC("PEBBLE2/PEBBLE.DLL")));
  EXPECT_FALSE(fs::exists(OnC("ETC")));
  EXPECT_FALSE(fs::exists(fs::path(options_.machine) / "ETC"));
}

TEST_F(StagerInstallTest, NoDriveReachesTheHostUnlessMapped) {
  BuildDisks();
  // Z: is not one of the machine's drives, so the directory cannot be made there.
  options_.dest = "Z:\\TMP\\SGPWNED";
  launcher::RunResult r = Run();
  EXPECT_EQ(r.exit_code, launcher::kExitNotInstalled);
  EXPECT_TRUE(Has(r, "text=\"Setup was unable to create the directory.")) << All(r);
  EXPECT_FALSE(fs::exists("/tmp/SGPWNED"));
  // Only disk 1 in A: and the machine's own C: are listed, each with its host folder.
  std::vector<std::string> want = {"A:  " + options_.disks[0] + "  (removable, write-protected)",
                                   "C:  " + options_.machine + "/C"};
  EXPECT_EQ(r.drives, want);

  // A folder mapped read-only is listed and refuses a destination on it.
  fs::create_directories(root_ + "/shared");
  // Letter, host folder and a read-only flag.
  options_.maps = {{'D', root_ + "/shared", true}};
  options_.dest = "D:\\PEBBLE";
  r = Run();
  EXPECT_EQ(r.exit_code, launcher::kExitNotInstalled);
  EXPECT_TRUE(Has(r, "text=\"Setup was unable to create the directory.")) << All(r);
  EXPECT_EQ(r.drives.back(), "D:  " + root_ + "/shared  (read-only)");
  // A refused destination leaves the mapped folder empty.
  EXPECT_TRUE(fs::is_empty(root_ + "/shared"));
}

TEST_F(StagerInstallTest, LinksThatLeadOutAreMissing) {
  BuildDisks();
  WriteFile(root_ + "/sentinel/SECRET.TXT", "host secret");
  // On the disk: a file that is a link to a host file.
  fs::remove(root_ + "/disks/DISK1/PEBBLE.DLL");
  // The disk's PEBBLE.DLL becomes a link to a host file; the run treats it as missing, asks for
  // the disk, and unattended ends not installed.
  fs::create_symlink(root_ + "/sentinel/SECRET.TXT", root_ + "/disks/DISK1/PEBBLE.DLL");
  launcher::RunResult r = Run();
  EXPECT_EQ(r.exit_code, launcher::kExitNotInstalled) << All(r);
  EXPECT_TRUE(Has(r, "INSERTDISK")) << All(r);
  EXPECT_FALSE(fs::exists(OnC("PEBBLE/PEBBLE.DLL")));

  // On C:: the destination is a link to a host folder.
  fs::remove_all(OnC("PEBBLE"));
  fs::create_symlink(root_ + "/sentinel", OnC("PEBBLE"));
  r = Run();
  EXPECT_EQ(r.exit_code, launcher::kExitNotInstalled);
  EXPECT_TRUE(Has(r, "text=\"Setup was unable to create the directory.")) << All(r);
  EXPECT_EQ(ReadFile(root_ + "/sentinel/SECRET.TXT"), "host secret");
  // Only SECRET.TXT remains in the sentinel folder, unchanged.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ + "/sentinel"), {}), 1);
}

TEST_F(StagerInstallTest, AnAssociationWithoutAnExtensionIsLeftOut) {
  // An association row with an empty extension goes before the PBL row; the PBL row must still be
  // written.
  Replace("\"PBL\",\"PEBBLE.EXE\"", "\"\",\"PEBBLE.EXE\"\r\n\"PBL\",\"PEBBLE.EXE\"");
  BuildDisks();
  launcher::RunResult r = Run();
  ASSERT_EQ(r.exit_code, launcher::kExitInstalled) << r.reason << "\n" << All(r);
  std::string win_ini = ReadFile(OnC("WINDOWS/WIN.INI"));
  EXPECT_NE(win_ini.find("PBL=C:\\PEBBLE\\PEBBLE.EXE ^.PBL\r\n"), std::string::npos) << win_ini;
  // No WIN.INI line starts with "=", and none ends with a bare "^.", so nothing of the empty row
  // was written.
  EXPECT_EQ(win_ini.find("\n="), std::string::npos) << win_ini;
  EXPECT_EQ(win_ini.find("^.\r\n"), std::string::npos) << win_ini;
}

TEST_F(StagerInstallTest, ASecondLauncherOnTheSameMachineIsRefused) {
  BuildDisks();
  fs::create_directories(options_.machine);
  // Held for the rest of the test, so the launcher below finds the machine already locked and
  // stops with a usage error.
  launcher::MachineLock held;
  ASSERT_TRUE(held.Acquire(options_.machine));
  launcher::RunResult r = launcher::RunInstallation(options_);
  EXPECT_EQ(r.exit_code, launcher::kExitUsage);
  EXPECT_NE(r.error.find("is in use by another"), std::string::npos) << r.error;
}

}  // namespace
