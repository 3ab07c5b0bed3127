// Installations taken back: a run that does not install is rolled back to
// the byte, an installed package is taken back by --uninstall (a file the
// user changed is kept), two installations come off in either order, and a
// launcher killed part-way or whose log cannot be written leaves a machine
// that recovery puts back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include <win16/desktop.h>
#include <win16/installlog.h>
#include <win16/machine.h>
#include <win16/testctl.h>

#include "diskbuilder/disk_layout.h"
#include "launcher/launch.h"
#include "stager_test_files.h"
#include "testsupport/temp_dir.h"
#include "launcher/undo.h"

namespace fs = std::filesystem;

namespace {

using stagertest::Content;
using stagertest::ReadFile;
using stagertest::SourceDir;
using stagertest::WriteFile;

// Every directory and file of a machine folder with its bytes, the install
// log and the machine lock aside.
using Tree = std::map<std::string, std::string>;

Tree TreeOf(const std::string& machine) {
  Tree tree;
  for (auto it = fs::recursive_directory_iterator(machine); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = fs::relative(it->path(), machine).string();
    if (rel == "UNDO" || rel.rfind("UNDO/", 0) == 0 || rel == "MACHINE.LCK") {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    tree[rel] = it->is_directory() ? "<dir>" : ReadFile(it->path());
  }
  return tree;
}

// The paths where two trees differ, for the failure message.
std::string Diff(const Tree& a, const Tree& b) {
  std::string out;
  for (const auto& [path, bytes] : a) {
    auto it = b.find(path);
    if (it == b.end()) out += "  only before: " + path + "\n";
    else if (it->second != bytes) out += "  changed: " + path + "\n";
  }
  for (const auto& [path, bytes] : b)
    if (!a.count(path)) out += "  only after: " + path + "\n";
  return out;
}

class UndoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    root_ = tmp_.path();
    machine_ = root_ + "/machine";
    inf_ = ReadFile(SourceDir() + "/tests/data/stager/small.inf");
    ASSERT_FALSE(inf_.empty());
    BuildVersion("v1", "one");
    BuildVersion("v2", "two");
    options_.machine = machine_;
    options_.unattended = true;
    options_.replace = "yes";
    Use("v1");
    // The machine as a user has it: settings of its own in WIN.INI.
    ASSERT_TRUE(MachineCreate(machine_.c_str()));
    WriteFile(OnC("WINDOWS/WIN.INI"), "[windows]\r\nload=clock.exe\r\n\r\n[extensions]\r\ntxt=notepad.exe ^.txt\r\n");
  }
  void TearDown() override { TestFaultDisarmAll(); }

  // Disks of one version of the package: its files say which.
  void BuildVersion(const std::string& version, const std::string& mark) {
    std::string src = root_ + "/src-" + version;
    WriteFile(src + "/SETUP.INF", inf_);
    std::map<std::string, std::string> files = {
        {"PEBBLE.EXE", "#!/bin/sh\nexit 0\n#" + Content("pebble " + mark, 3000)},
        {"PEBBLE.DLL", Content("dll " + mark, 300000)},
        {"TUTOR.TXT", Content("tutor " + mark, 400)},
        {"TUTOR.DAT", Content("dat " + mark, 100)},
        {"EXTRAS.TXT", Content("extras " + mark, 50)},
        {"SHARED.DLL", Content("shared " + mark, 300)},
        {"KEEP.INI", "[keep]\r\nx=" + mark + "\r\n"}};
    for (const auto& [name, text] : files) WriteFile(src + "/" + name, text);
    std::ostringstream log;
    ASSERT_EQ(diskbuilder::BuildDisks(src + "/SETUP.INF", src, root_ + "/disks-" + version, log), "") << log.str();
  }

  void Use(const std::string& version) {
    options_.disks = {root_ + "/disks-" + version + "/DISK1", root_ + "/disks-" + version + "/DISK2"};
  }

  launcher::RunResult Run() {
    launcher::RunResult r = launcher::RunInstallation(options_);
    EXPECT_EQ(r.error, "");
    return r;
  }

  int Uninstall(const std::string& which, std::string* printout = nullptr) {
    std::ostringstream out, err;
    int code = launcher::Uninstall(machine_, which, transcript_, out, err);
    if (printout) *printout = out.str() + err.str();
    return code;
  }

  fs::path OnC(const std::string& rel) const { return fs::path(machine_) / "C" / rel; }

  static std::string All(const launcher::RunResult& r) {
    std::string s = "undo: " + r.undo + "\n";
    for (const std::string& line : r.transcript) s += "  " + line + "\n";
    for (const std::string& line : r.undo_lines) s += "  " + line + "\n";
    return s;
  }

  testsupport::TempDir tmp_{"stager_undo"};
  std::string root_, machine_, inf_;
  std::string transcript_;  // where --uninstall writes its transcript ("" none)
  launcher::LauncherOptions options_;
};

TEST_F(UndoTest, ARunThatDoesNotInstallIsTakenBackToTheByte) {
  // Each case starts from the same machine: version 1 installed, so that a
  // failed run of version 2 replaces files, WIN.INI and the group before it
  // stops.
  struct Case {
    const char* name;
    const char* script;  // "" = unattended
    int disks;           // --disk folders given
    bool bad_inf;        // SETUP.INF that Setup refuses
    bool full;           // drive C: has room for a few files only
  } cases[] = {
      {"cancel at the destination", "click Cancel\nanswer Yes\nanswer OK\n", 2, false, false},
      {"cancel at the selection", "click Ok\nclick Cancel\nanswer Yes\nanswer OK\n", 2, false, false},
      {"cancel at the disk prompt",
       "click Ok\nclick Add All\nclick Install\nanswer Yes\nwait-for INSERTDISK\nclick Cancel\nanswer Yes\nanswer OK\n", 2,
       false, false},
      {"disk 2 never inserted", "", 1, false, false},
      {"BAD INF FILE!", "", 2, true, false},
      {"the disk full", "", 2, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use("v1");
    options_.unattended = true;
    options_.script.clear();
    options_.dest.clear();
    ASSERT_EQ(Run().exit_code, launcher::kExitInstalled);
    Use("v2");
    if (c.disks == 1) options_.disks.pop_back();
    if (c.bad_inf) {
      std::string inf = inf_;
      inf.replace(inf.find("[apps]"), 6, "\"3\",\"A:\\\",\"Pebble Disk 3\"\r\n[apps]");
      fs::copy(root_ + "/disks-v2/DISK1", root_ + "/bad", fs::copy_options::recursive);
      WriteFile(root_ + "/bad/SETUP.INF", inf);
      options_.disks[0] = root_ + "/bad";
    }
    if (c.full) {
      // Room for the small files, not for the 300 KB library.
      long long used = 0;
      for (auto& e : fs::recursive_directory_iterator(OnC("")))
        if (e.is_regular_file()) used += static_cast<long long>(e.file_size());
      ASSERT_TRUE(MachineSetOption(machine_.c_str(), "drive C", "Quota", std::to_string(used + 20000).c_str()));
      options_.dest = "C:\\OTHER";  // new files, which need room
    }
    if (*c.script) {
      WriteFile(root_ + "/script.txt", c.script);
      options_.unattended = false;
      options_.script = root_ + "/script.txt";
    }
    Tree before = TreeOf(machine_);
    launcher::RunResult r = Run();
    EXPECT_EQ(r.exit_code, launcher::kExitNotInstalled) << All(r);
    EXPECT_NE(r.undo.find("taken back: the machine is as it was"), std::string::npos) << All(r);
    Tree after = TreeOf(machine_);
    EXPECT_TRUE(before == after) << Diff(before, after);
    EXPECT_FALSE(fs::exists(machine_ + "/UNDO/RUN"));
    EXPECT_EQ(win16::InstallLogPackages(machine_).size(), 1u);
    // Next case: a fresh machine again.
    fs::remove_all(machine_);
    fs::remove_all(root_ + "/bad");
    ASSERT_TRUE(MachineCreate(machine_.c_str()));
  }
}

TEST_F(UndoTest, KeepPartialLeavesTheRunAndUninstallTakesItBack) {
  Tree before = TreeOf(machine_);
  options_.disks.pop_back();  // disk 2 never comes
  options_.keep_partial = true;
  launcher::RunResult r = Run();
  EXPECT_EQ(r.exit_code, launcher::kExitNotInstalled);
  EXPECT_NE(r.undo.find("left as Setup left it"), std::string::npos) << All(r);
  EXPECT_TRUE(fs::exists(OnC("PEBBLE/PEBBLE.EXE")));
  std::vector<launcher::PackageInfo> list = launcher::ListPackages(machine_);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].partial);
  EXPECT_EQ(list[0].name, "Pebble Pad");
  EXPECT_EQ(Uninstall("Pebble Pad"), 0);
  Tree after = TreeOf(machine_);
  EXPECT_TRUE(before == after) << Diff(before, after);
}

TEST_F(UndoTest, UninstallLeavesTheMachineAsBeforeButKeepsWhatTheUserChanged) {
  Tree before = TreeOf(machine_);
  launcher::RunResult r = Run();
  ASSERT_EQ(r.exit_code, launcher::kExitInstalled) << All(r);
  EXPECT_NE(r.undo.find("kept as package 1"), std::string::npos) << All(r);
  WriteFile(OnC("PEBBLE/DOCS/TUTOR.TXT"), "my own notes");
  // A key the user set in WIN.INI after the installation stays.
  WriteFile(OnC("WINDOWS/WIN.INI"), ReadFile(OnC("WINDOWS/WIN.INI")) + "[mine]\r\nx=1\r\n");
  std::string printout;
  transcript_ = root_ + "/uninstall.jsonl";
  ASSERT_EQ(Uninstall("pebble pad", &printout), 0) << printout;
  std::string transcript = ReadFile(transcript_);
  EXPECT_NE(transcript.find("removed group Pebble Pad"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("\"action\":\"kept (changed since installation)\",\"path\":\"C:\\\\PEBBLE\\\\DOCS\\\\TUTOR.TXT\""),
            std::string::npos) << transcript;
  EXPECT_NE(printout.find("kept (changed since installation) C:\\PEBBLE\\DOCS\\TUTOR.TXT"), std::string::npos)
      << printout;
  EXPECT_NE(printout.find("removed group Pebble Pad"), std::string::npos) << printout;
  EXPECT_NE(printout.find("removed C:\\WINDOWS\\WIN.INI [extensions] PBL"), std::string::npos) << printout;
  Tree after = TreeOf(machine_);
  // What differs: the user's file, the folders that hold it, and the user's key.
  Tree expected = before;
  expected["C/PEBBLE"] = "<dir>";
  expected["C/PEBBLE/DOCS"] = "<dir>";
  expected["C/PEBBLE/DOCS/TUTOR.TXT"] = "my own notes";
  expected["C/WINDOWS/WIN.INI"] = before["C/WINDOWS/WIN.INI"] + "[mine]\r\nx=1\r\n";
  EXPECT_TRUE(expected == after) << Diff(expected, after);
  EXPECT_TRUE(launcher::ListPackages(machine_).empty());
  EXPECT_EQ(Uninstall("Pebble Pad"), launcher::kExitNotInstalled);
}

TEST_F(UndoTest, TwoInstallationsComeOffInEitherOrder) {
  struct Case {
    const char* name;
    const char* first_off;
    const char* dest2;  // where the second goes
  } cases[] = {
      {"the same package twice, the later first", "2", ""},
      {"the same package twice, the earlier first", "1", ""},
      {"into another directory, the earlier first", "1", "C:\\OTHER"},
  };
  Tree base = TreeOf(machine_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use("v1");
    options_.dest.clear();
    ASSERT_EQ(Run().exit_code, launcher::kExitInstalled);
    Tree one = TreeOf(machine_);
    Use("v2");  // replaces the files of version 1
    options_.dest = c.dest2;
    ASSERT_EQ(Run().exit_code, launcher::kExitInstalled);
    Tree two = TreeOf(machine_);
    std::string printout;
    // The name is there twice: a number says which.
    EXPECT_EQ(Uninstall("Pebble Pad", &printout), launcher::kExitUsage);
    EXPECT_NE(printout.find("is installed 2 times"), std::string::npos) << printout;
    ASSERT_EQ(Uninstall(c.first_off, &printout), 0) << printout;
    Tree middle = TreeOf(machine_);
    if (std::string(c.first_off) == "2") {
      // Version 1 is back, byte for byte, Program Manager's files aside.
      Tree want = one;
      for (Tree* t : {&want, &middle})
        for (auto it = t->begin(); it != t->end();)
          it = it->first.find("WINDOWS/") != std::string::npos && it->first.find("WIN.INI") == std::string::npos
                   ? t->erase(it) : std::next(it);
      EXPECT_TRUE(want == middle) << Diff(want, middle);
    } else if (*c.dest2) {
      EXPECT_FALSE(fs::exists(OnC("PEBBLE")));
      EXPECT_TRUE(ReadFile(OnC("OTHER/PEBBLE.DLL")) == two["C/OTHER/PEBBLE.DLL"]);
    } else {
      // The later installation's files stay as it left them.
      EXPECT_TRUE(ReadFile(OnC("PEBBLE/PEBBLE.DLL")) == two["C/PEBBLE/PEBBLE.DLL"]);
      EXPECT_TRUE(fs::exists(OnC("PEBBLE/PEBBLE.EXE")));
    }
    ASSERT_EQ(Uninstall(std::string(c.first_off) == "1" ? "2" : "1", &printout), 0) << printout;
    Tree after = TreeOf(machine_);
    EXPECT_TRUE(base == after) << Diff(base, after) << printout;
    EXPECT_TRUE(launcher::ListPackages(machine_).empty());
  }
}

// The host writes of one installation of version 2 over version 1, from
// the start of Setup on.
int CountWrites(const launcher::LauncherOptions& options) {
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(pipe_fd[0]);
    launcher::SetBeforeSetupHook([] { TestFaultArm(TEST_FAULT_WRITE, 0, FALSE); });
    launcher::RunInstallation(options);
    int n = TestFaultOperations(TEST_FAULT_WRITE);
    if (write(pipe_fd[1], &n, sizeof n) != sizeof n) _exit(3);
    _exit(0);
  }
  close(pipe_fd[1]);
  int n = -1;
  if (read(pipe_fd[0], &n, sizeof n) != sizeof n) n = -1;
  close(pipe_fd[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return n;
}

TEST_F(UndoTest, ALauncherKilledAnywhereIsRecoveredByTheNextRun) {
  ASSERT_EQ(Run().exit_code, launcher::kExitInstalled);
  Use("v2");
  Tree before = TreeOf(machine_);
  // Work on a copy, so that every kill starts from the same machine.
  std::string pristine = root_ + "/pristine";
  fs::copy(machine_, pristine, fs::copy_options::recursive);
  int writes = CountWrites(options_);
  ASSERT_GT(writes, 20);
  int kills = 0;
  for (int k = 1; k <= writes; k += std::max(1, writes / 16)) {
    SCOPED_TRACE("killed at host write " + std::to_string(k) + " of " + std::to_string(writes));
    fs::remove_all(machine_);
    fs::copy(pristine, machine_, fs::copy_options::recursive);
    pid_t child = fork();
    if (child == 0) {
      launcher::SetBeforeSetupHook([k] { TestFaultArmExit(TEST_FAULT_WRITE, k); });
      launcher::RunInstallation(options_);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) != 137) continue;  // finished before the k-th write
    kills++;
    std::ostringstream out, err;
    int code = launcher::Recover(machine_, out, err);
    ASSERT_EQ(code, 0) << out.str() << err.str();
    Tree after = TreeOf(machine_);
    std::vector<launcher::PackageInfo> list = launcher::ListPackages(machine_);
    if (out.str().find("it is kept as a package") != std::string::npos) {
      // Killed after the run was kept: version 2 is installed.
      EXPECT_EQ(list.size(), 2u);
      EXPECT_TRUE(ReadFile(OnC("PEBBLE/PEBBLE.DLL")) == Content("dll two", 300000));
    } else {
      EXPECT_TRUE(before == after) << Diff(before, after) << out.str();
      EXPECT_EQ(list.size(), 1u);
    }
    EXPECT_FALSE(fs::exists(machine_ + "/UNDO/RUN"));
  }
  EXPECT_GT(kills, 10);
}

TEST_F(UndoTest, AFaultAtAnyHostWriteEndsTheRunCleanly) {
  ASSERT_EQ(Run().exit_code, launcher::kExitInstalled);
  Use("v2");
  std::string pristine = root_ + "/pristine";
  fs::copy(machine_, pristine, fs::copy_options::recursive);
  Tree before = TreeOf(machine_);
  int writes = CountWrites(options_);
  ASSERT_GT(writes, 20);
  int failed = 0;
  for (int k = 1; k <= writes; k += std::max(1, writes / 14)) {
    SCOPED_TRACE("write " + std::to_string(k) + " of " + std::to_string(writes) + " fails");
    fs::remove_all(machine_);
    fs::copy(pristine, machine_, fs::copy_options::recursive);
    // Every write from the k-th on fails: the log's own among them.
    launcher::SetBeforeSetupHook([k] { TestFaultArm(TEST_FAULT_WRITE, k, TRUE); });
    launcher::RunResult r = launcher::RunInstallation(options_);
    launcher::SetBeforeSetupHook(nullptr);
    TestFaultDisarmAll();
    EXPECT_FALSE(fs::exists(machine_ + "/UNDO/RUN")) << All(r);
    if (!r.error.empty()) {
      // The log could not be begun: nothing ran.
      EXPECT_NE(r.error.find("cannot record the installation"), std::string::npos) << r.error;
      EXPECT_TRUE(before == TreeOf(machine_));
      continue;
    }
    if (r.exit_code == launcher::kExitInstalled) {
      EXPECT_EQ(launcher::ListPackages(machine_).size(), 2u) << All(r);
      continue;
    }
    failed++;
    EXPECT_NE(r.undo.find("taken back"), std::string::npos) << All(r);
    Tree after = TreeOf(machine_);
    EXPECT_TRUE(before == after) << Diff(before, after) << All(r);
  }
  EXPECT_GT(failed, 10);
}

// A run left unfinished whose log is damaged cannot be taken back: every
// command on the machine says so and changes nothing, instead of listing
// or uninstalling as if the machine were whole.
TEST_F(UndoTest, AnUnfinishedRunThatCannotBeTakenBackStopsEveryCommand) {
  ASSERT_EQ(Run().exit_code, launcher::kExitInstalled);
  fs::create_directories(machine_ + "/UNDO/RUN");
  WriteFile(machine_ + "/UNDO/RUN/LOG", "not a record\nnor this\n");
  Tree before = TreeOf(machine_);
  struct Command {
    const char* name;
    std::function<int(std::ostream&, std::ostream&)> run;
    int code;
  };
  const Command commands[] = {
      {"--list-installed", [&](std::ostream& o, std::ostream& e) { return launcher::ListInstalled(machine_, o, e); },
       launcher::kExitUsage},
      {"--uninstall", [&](std::ostream& o, std::ostream& e) { return launcher::Uninstall(machine_, "1", "", o, e); },
       launcher::kExitUsage},
      {"--recover", [&](std::ostream& o, std::ostream& e) { return launcher::Recover(machine_, o, e); },
       launcher::kExitNotInstalled},
      {"an installation",
       [&](std::ostream& o, std::ostream&) {
         launcher::RunResult r = launcher::RunInstallation(options_);
         launcher::PrintReport(r, o);
         return r.exit_code;
       },
       launcher::kExitUsage},
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(c.name);
    std::ostringstream out, err;
    EXPECT_EQ(c.run(out, err), c.code);
    std::string said = out.str() + err.str();
    EXPECT_NE(said.find("could not be taken back"), std::string::npos) << said;
    EXPECT_EQ(said.find("Installed packages"), std::string::npos) << said;
    EXPECT_EQ(said.find("Recovered:"), std::string::npos) << said;
    Tree after = TreeOf(machine_);
    EXPECT_TRUE(before == after) << Diff(before, after);
  }
}

}  // namespace
