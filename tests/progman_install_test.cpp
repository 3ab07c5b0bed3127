// Whole installations of a package with two Program Manager groups, run
// unattended by the launcher's code into fresh machines that already hold a
// group of the user's: the groups made over DDE in protected mode, the
// message that replaces them in real mode, and no icons step at all on a
// machine without Program Manager.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <windows.h>
#include <win16/desktop.h>
#include <win16/shell.h>

#include "diskbuilder/disk_layout.h"
#include "launcher/launch.h"
#include "launcher/options.h"

namespace fs = std::filesystem;

namespace {

// A string macro naming the host folder under which each test builds its own tree, in a subfolder
// named after the test.
const std::string kWork = PROGMAN_TEST_WORK_DIR;

// Items in table order B, A, B: group A is still made first.
const char kSetupInf[] =
    "[setup]\r\n"
    "\"PACKAGENAME\",\"Quayside Tools\"\r\n"
    "\"CAPTIONNAME\",\"Quayside Tools Setup\"\r\n"
    "[disks]\r\n"
    "\"1\",\"A:\\\",\"Quayside Tools Disk\"\r\n"
    "[apps]\r\n"
    "\"1\",\"RIB\",\"0\",\"\",\"CHART.EXE\",\"Chart Plotter\",\"Chart plotter\",\"\",\"1\"\r\n"
    "\"1\",\"RIA\",\"0\",\"\",\"TIDES.EXE\",\"Tide Tables\",\"Tide tables\",\"\",\"1\"\r\n"
    "\"1\",\"RCIB\",\"A\",\"\",\"KNOTS.TXT\",\"Knots\",\"Knots\",\"\",\"1\"\r\n"
    "\"1\",\"R\",\"0\",\"\",\"QUAY.DLL\",\"\",\"\",\"\",\"1\"\r\n"
    "[directories]\r\n"
    "\"0\",\"C:\\QUAYSIDE\",\"\"\r\n"
    "\"A\",\"\\DOCS\",\"\"\r\n"
    "[progman]\r\n"
    "\"A\",\"Quayside\",\"QUAYSIDE.GRP\"\r\n"
    "\"B\",\"Quayside Extras\",\"QUAYEXTR.GRP\"\r\n";

// The user's own group, there before Setup runs.
const char kUserProgmanIni[] =
    "[Settings]\r\nWindow=10 10 500 400 1\r\n[Groups]\r\nGroup1=C:\\WINDOWS\\ACCESSOR.GRP\r\n";
// The tests compare this group file byte for byte after Setup, to show that Setup left the user's
// group untouched.
const char kUserGroupFile[] =
    "; Program Manager group\r\n[Group]\r\nName=Accessories\r\nShowCommand=1\r\n"
    "[Item]\r\nCaption=Notepad\r\nCommandLine=C:\\WINDOWS\\NOTEPAD.EXE\r\n"
    "IconFile=C:\\WINDOWS\\NOTEPAD.EXE\r\nIconIndex=0\r\nWorkingDir=\r\n";

// Creates any missing parent folders first, then truncates, so a rewrite never keeps old bytes.
void WriteHost(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Reads the whole file as raw bytes, so CR LF line ends survive for exact comparison with the
// constants above.
std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Items are kept as "caption=command line" strings so that whole groups can be compared with a
// single vector equality.
struct Group {
  std::string name;
  std::string file;
  std::vector<std::string> items;  // "caption=command line"
};

// Opens the machine's desktop only for the listing and closes it again. The groups keep the order
// Program Manager reports, which the tests rely on, and both loops stop at the smaller of the
// reported count and the array size.
std::vector<Group> ListGroups(const std::string& machine) {
  std::vector<Group> out;
  EXPECT_TRUE(DesktopOpen(machine.c_str()));
  PROGMANGROUPINFO groups[PROGMAN_MAXGROUPS];
  int n = ProgmanListGroups(groups, PROGMAN_MAXGROUPS);
  for (int g = 0; g < n && g < PROGMAN_MAXGROUPS; g++) {
    Group group{groups[g].name, groups[g].groupFile, {}};
    PROGMANITEMINFO items[PROGMAN_MAXITEMS];
    int count = ProgmanListItems(groups[g].name, items, PROGMAN_MAXITEMS);
    for (int i = 0; i < count && i < PROGMAN_MAXITEMS; i++)
      group.items.push_back(std::string(items[i].caption) + "=" + items[i].commandLine);
    out.push_back(group);
  }
  DesktopClose();
  return out;
}

// Collects the string under key from every transcript entry of the given kind, skipping entries
// that lack the key. For example, Kinds(t, "dialog", "template") yields template names such as
// "ICONADD".
std::vector<std::string> Kinds(const std::vector<nlohmann::json>& t, const std::string& kind,
                               const std::string& key) {
  std::vector<std::string> values;
  for (const auto& e : t)
    if (e.value("kind", "") == kind && e.contains(key)) values.push_back(e[key].get<std::string>());
  return values;
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  for (const std::string& x : v)
    if (x == s) return true;
  return false;
}

// Each test starts from an empty folder of its own. In it, the fixture builds the disks from
// source files, creates a machine, and seeds it with the user's PROGMAN.INI and Accessories group.
// Tests may change options_ before calling Run.
class TwoGroupInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = kWork + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Removing the folder first keeps disks, machine files or transcripts from an earlier run from
    // leaking into this one.
    fs::remove_all(dir_);
    std::string src = dir_ + "/src";
    WriteHost(src + "/SETUP.INF", kSetupInf);
    WriteHost(src + "/CHART.EXE", "#!/bin/sh\necho chart\n");
    WriteHost(src + "/TIDES.EXE", "#!/bin/sh\necho tides\n");
    WriteHost(src + "/KNOTS.TXT", std::string(3000, 'k') + "\r\nbowline, clove hitch, reef knot\r\n");
    WriteHost(src + "/QUAY.DLL", std::string(700, '\x5A'));
    std::ostringstream log;
    // BuildDisks returns an empty string on success; on failure its log is shown with the
    // assertion.
    ASSERT_EQ(diskbuilder::BuildDisks(src + "/SETUP.INF", src, dir_ + "/disks", log), "") << log.str();

    machine_ = dir_ + "/machine";
    ASSERT_TRUE(MachineCreate(machine_.c_str()));
    // The user's files are written once MachineCreate has made the machine folder, so they are in
    // place before Setup starts.
    WriteHost(machine_ + "/C/WINDOWS/PROGMAN.INI", kUserProgmanIni);
    WriteHost(machine_ + "/C/WINDOWS/ACCESSOR.GRP", kUserGroupFile);

    options_.machine = machine_;
    options_.disks = {dir_ + "/disks/DISK1"};
    options_.unattended = true;
    options_.transcript = dir_ + "/transcript.jsonl";
  }

  // Runs the installation, then reparses the transcript as JSON Lines, skipping blank lines.
  // transcript_ is cleared first, so it holds only what the file contains after this run.
  launcher::RunResult Run() {
    launcher::RunResult r = launcher::RunInstallation(options_);
    EXPECT_TRUE(r.error.empty()) << r.error;
    std::ifstream in(options_.transcript);
    std::string line;
    transcript_.clear();
    while (std::getline(in, line))
      if (!line.empty()) transcript_.push_back(nlohmann::json::parse(line));
    return r;
  }

  // Formats the transcript as one indented JSON line per entry, for failure messages.
  std::string Dump() const {
    std::string all;
    for (const auto& e : transcript_) all += "  " + e.dump() + "\n";
    return all;
  }

  std::string dir_;
  std::string machine_;
  launcher::LauncherOptions options_;
  std::vector<nlohmann::json> transcript_;
};

// The groups must come out as the user's Accessories first, then Quayside (group A), then Quayside
// Extras (group B), even though the first [apps] line belongs to B. The expected items show that
// TIDES.EXE goes to A, CHART.EXE and KNOTS.TXT go to B, and QUAY.DLL gets no icon.
TEST_F(TwoGroupInstall, ProtectedModeMakesBothGroupsBesideTheUsersOwn) {
  launcher::RunResult r = Run();
  ASSERT_EQ(r.exit_code, launcher::kExitInstalled) << r.reason << "\n" << Dump();

  std::vector<Group> groups = ListGroups(machine_);
  ASSERT_EQ(groups.size(), 3u) << Dump();
  EXPECT_EQ(groups[0].name, "Accessories");
  EXPECT_EQ(groups[0].items, std::vector<std::string>{"Notepad=C:\\WINDOWS\\NOTEPAD.EXE"});
  EXPECT_EQ(groups[1].name, "Quayside");
  EXPECT_EQ(groups[1].file, "C:\\WINDOWS\\QUAYSIDE.GRP");
  EXPECT_EQ(groups[1].items, std::vector<std::string>{"Tide Tables=C:\\QUAYSIDE\\TIDES.EXE"});
  EXPECT_EQ(groups[2].name, "Quayside Extras");
  EXPECT_EQ(groups[2].file, "C:\\WINDOWS\\QUAYEXTR.GRP");
  EXPECT_EQ(groups[2].items, (std::vector<std::string>{"Chart Plotter=C:\\QUAYSIDE\\CHART.EXE",
                                                       "Knots=C:\\QUAYSIDE\\DOCS\\KNOTS.TXT"}));

  // The launcher's report lists the same groups and items.
  ASSERT_EQ(r.groups.size(), groups.size());
  // The launcher's report must match Program Manager's listing index by index, by name, file and
  // items.
  for (size_t g = 0; g < groups.size(); g++) {
    EXPECT_EQ(r.groups[g].name, groups[g].name);
    EXPECT_EQ(r.groups[g].group_file, groups[g].file);
    std::vector<std::string> items;
    for (const auto& item : r.groups[g].items) items.push_back(item.caption + "=" + item.command_line);
    EXPECT_EQ(items, groups[g].items) << groups[g].name;
  }
  std::ostringstream report;
  launcher::PrintReport(r, report);
  // The printed report puts a group line with two spaces of indent and the file in parentheses,
  // then items with four spaces and "  -> " before the command line.
  EXPECT_NE(report.str().find("  Quayside Extras  (C:\\WINDOWS\\QUAYEXTR.GRP)\n"
                              "    Chart Plotter  -> C:\\QUAYSIDE\\CHART.EXE\n"
                              "    Knots  -> C:\\QUAYSIDE\\DOCS\\KNOTS.TXT\n"),
            std::string::npos)
      << report.str();

  // The files themselves, as a person would find them in C:\WINDOWS.
  std::string ini = ReadHost(machine_ + "/C/WINDOWS/PROGMAN.INI");
  // Only the values of the new groups' entries are checked, not which GroupN key each one got.
  EXPECT_NE(ini.find("Group1=C:\\WINDOWS\\ACCESSOR.GRP"), std::string::npos) << ini;
  EXPECT_NE(ini.find("=C:\\WINDOWS\\QUAYSIDE.GRP"), std::string::npos) << ini;
  EXPECT_NE(ini.find("=C:\\WINDOWS\\QUAYEXTR.GRP"), std::string::npos) << ini;
  std::string extras = ReadHost(machine_ + "/C/WINDOWS/QUAYEXTR.GRP");
  EXPECT_NE(extras.find("Name=Quayside Extras"), std::string::npos) << extras;
  // Items are written into the group file in the same order as their [apps] lines.
  EXPECT_LT(extras.find("Caption=Chart Plotter"), extras.find("Caption=Knots")) << extras;
  EXPECT_EQ(ReadHost(machine_ + "/C/WINDOWS/ACCESSOR.GRP"), kUserGroupFile);
  EXPECT_FALSE(fs::exists(machine_ + "/C/WINDOWS/PROGMAN.BAK")) << "the backup is a real-mode step";

  // The transcript must show the icons dialog and the final completion message.
  std::vector<std::string> dialogs = Kinds(transcript_, "dialog", "template");
  EXPECT_TRUE(Contains(dialogs, "ICONADD")) << Dump();
  EXPECT_TRUE(Contains(Kinds(transcript_, "messagebox", "text"), "Installation Complete!")) << Dump();
}

// Setup deletes each of its groups before it makes it, so a second
// installation leaves one copy of each item, not two.
TEST_F(TwoGroupInstall, InstallingAgainRemakesTheGroupsWithoutDuplicates) {
  // The second run goes into the same machine, so any duplicates would show up as longer item
  // lists in second than in first.
  ASSERT_EQ(Run().exit_code, launcher::kExitInstalled) << Dump();
  std::vector<Group> first = ListGroups(machine_);
  ASSERT_EQ(Run().exit_code, launcher::kExitInstalled) << Dump();
  std::vector<Group> second = ListGroups(machine_);
  ASSERT_EQ(second.size(), 3u);
  ASSERT_EQ(first.size(), 3u);
  for (size_t g = 0; g < 3; g++) {
    EXPECT_EQ(second[g].name, first[g].name);
    EXPECT_EQ(second[g].items, first[g].items) << second[g].name;
  }
}

// In real mode the ICONADD step is replaced by a message. No group is made, PROGMAN.BAK holds the
// original PROGMAN.INI, and PROGMAN.INI itself is unchanged.
TEST_F(TwoGroupInstall, RealModeShowsTheIconsMessageInstead) {
  options_.real_mode = true;
  launcher::RunResult r = Run();
  ASSERT_EQ(r.exit_code, launcher::kExitInstalled) << r.reason << "\n" << Dump();

  std::vector<std::string> texts = Kinds(transcript_, "messagebox", "text");
  EXPECT_TRUE(Contains(texts, "Unable to add Program Manager icons in real mode")) << Dump();
  EXPECT_FALSE(Contains(Kinds(transcript_, "dialog", "template"), "ICONADD")) << Dump();
  std::vector<Group> groups = ListGroups(machine_);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].name, "Accessories");
  EXPECT_FALSE(fs::exists(machine_ + "/C/WINDOWS/QUAYSIDE.GRP"));
  // Setup kept a copy of PROGMAN.INI, as it does in real mode.
  EXPECT_EQ(ReadHost(machine_ + "/C/WINDOWS/PROGMAN.BAK"), kUserProgmanIni);
  EXPECT_EQ(ReadHost(machine_ + "/C/WINDOWS/PROGMAN.INI"), kUserProgmanIni);
  // The files are installed all the same.
  EXPECT_TRUE(fs::exists(machine_ + "/C/QUAYSIDE/DOCS/KNOTS.TXT"));
}

TEST_F(TwoGroupInstall, WithoutProgramManagerNoIconsStepRuns) {
  options_.progman = false;
  launcher::RunResult r = Run();
  ASSERT_EQ(r.exit_code, launcher::kExitInstalled) << r.reason << "\n" << Dump();

  EXPECT_FALSE(Contains(Kinds(transcript_, "dialog", "template"), "ICONADD")) << Dump();
  std::vector<std::string> texts = Kinds(transcript_, "messagebox", "text");
  EXPECT_FALSE(Contains(texts, "Unable to add Program Manager icons in real mode"));
  EXPECT_TRUE(Contains(texts, "Installation Complete!")) << Dump();
  EXPECT_EQ(ReadHost(machine_ + "/C/WINDOWS/PROGMAN.INI"), kUserProgmanIni);
  EXPECT_FALSE(fs::exists(machine_ + "/C/WINDOWS/QUAYSIDE.GRP"));
  EXPECT_TRUE(fs::exists(machine_ + "/C/QUAYSIDE/CHART.EXE"));
}

}  // namespace
