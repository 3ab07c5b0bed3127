// The sample package, Tidewater Notes, installed from its two built disks
// into fresh machines: unattended as the demo does it, and by the scripted
// example in examples/tidewater. Checked by what is on drive C: (byte for
// byte against the package's source tree), in WIN.INI, in PROGMAN.INI and
// the group files, and in the transcript.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <windows.h>
#include <win16/desktop.h>
#include <win16/machine.h>
#include <win16/shell.h>

#include <png.h>
#include "diskbuilder/disk_layout.h"
#include "diskbuilder/floppy_image.h"
#include "diskbuilder/script_check.h"
#include "launcher/launch.h"
#include "launcher/options.h"

namespace fs = std::filesystem;

namespace {

const std::string kDisks = TIDEWATER_DISKS_DIR;
const std::string kSource = TIDEWATER_SRC_DIR;
const std::string kScript = TIDEWATER_EXAMPLE_SCRIPT;
const std::string kWork = DEMO_TEST_WORK_DIR;

std::string HostBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One installed file and where its bytes come from in the source tree.
struct Placed {
  const char* dos_path;   // on the machine
  const char* source;     // under the package's source tree; nullptr: must be absent
};

struct Item {
  std::string caption;
  std::string command;
  std::string icon;
};

struct Group {
  std::string name;
  std::string file;
  std::vector<Item> items;
};

// What a finished run left on the machine, read through the machine's own
// drives and profiles (a desktop is opened on it after the run).
struct MachineState {
  std::vector<std::pair<std::string, std::string>> files;  // DOS path -> bytes ("\x01missing")
  std::string tdn_association;
  std::string progman_groups[3];  // PROGMAN.INI [Groups] Group1..Group3
  std::string progman_window;     // PROGMAN.INI [Settings] Window
  std::vector<Group> groups;
  std::string started_log_host;   // host path of C:\TIDENOTE\STARTED.LOG
};

const char kMissing[] = "\x01missing";

MachineState ReadMachine(const std::string& machine, const std::vector<Placed>& table) {
  MachineState s;
  EXPECT_TRUE(DesktopOpen(machine.c_str()));
  for (const Placed& p : table) {
    char host[4096];
    std::string bytes = kMissing;
    if (MachineResolvePath(p.dos_path, host, sizeof host) && fs::is_regular_file(host))
      bytes = HostBytes(host);
    s.files.push_back({p.dos_path, bytes});
  }
  char value[512];
  GetProfileString("extensions", "TDN", "", value, sizeof value);
  s.tdn_association = value;
  for (int i = 0; i < 3; i++) {
    std::string key = "Group" + std::to_string(i + 1);
    GetPrivateProfileString("Groups", key.c_str(), "", value, sizeof value, "PROGMAN.INI");
    s.progman_groups[i] = value;
  }
  GetPrivateProfileString("Settings", "Window", "", value, sizeof value, "PROGMAN.INI");
  s.progman_window = value;
  PROGMANGROUPINFO groups[PROGMAN_MAXGROUPS];
  int n = ProgmanListGroups(groups, PROGMAN_MAXGROUPS);
  for (int g = 0; g < n && g < PROGMAN_MAXGROUPS; g++) {
    Group group{groups[g].name, groups[g].groupFile, {}};
    PROGMANITEMINFO items[PROGMAN_MAXITEMS];
    int count = ProgmanListItems(groups[g].name, items, PROGMAN_MAXITEMS);
    for (int i = 0; i < count && i < PROGMAN_MAXITEMS; i++)
      group.items.push_back({items[i].caption, items[i].commandLine, items[i].iconFile});
    s.groups.push_back(group);
  }
  char host[4096];
  if (MachineResolvePath("C:\\TIDENOTE\\STARTED.LOG", host, sizeof host)) s.started_log_host = host;
  DesktopClose();
  return s;
}

std::vector<nlohmann::json> ReadJsonLines(const std::string& path) {
  std::vector<nlohmann::json> entries;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) entries.push_back(nlohmann::json::parse(line));
  return entries;
}

// Index of the first entry at or after `from` of that kind whose fields
// hold the given values; -1 when none.
int FindEntry(const std::vector<nlohmann::json>& t, const std::string& kind,
              const std::vector<std::pair<std::string, std::string>>& fields, int from = 0) {
  for (int i = from; i < static_cast<int>(t.size()); i++) {
    if (t[i].value("kind", "") != kind) continue;
    bool all = true;
    for (const auto& [key, want] : fields)
      if (!t[i].contains(key) || t[i][key].get<std::string>() != want) all = false;
    if (all) return i;
  }
  return -1;
}

std::string Dump(const std::vector<std::string>& transcript) {
  std::string all;
  for (const std::string& line : transcript) all += "  " + line + "\n";
  return all;
}

// The program the package starts at the end is a host script that the
// desktop starts detached: give it time to write its log.
bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 600; i++) {  // up to 30 s on a busy machine
    if (!path.empty() && fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// What the unattended installation of every component leaves on C:.
const std::vector<Placed> kEverything = {
    {"C:\\TIDENOTE\\TIDENOTE.EXE", "TIDENOTE.EXE"},
    {"C:\\TIDENOTE\\TIDENOTE.HLP", "TIDENOTE.HLP"},          // compressed on disk 1
    {"C:\\TIDENOTE\\TIDERT.DLL", "UPDATE/TIDERT.DLL"},       // disk 2's replaced disk 1's
    {"C:\\TIDENOTE\\DOCS\\README.TXT", "README.TXT"},
    {"C:\\TIDENOTE\\SAMPLES\\LETTER.TDN", "SAMPLES/LETTER.TDN"},
    {"C:\\TIDENOTE\\SAMPLES\\RECIPES.TDN", "SAMPLES/RECIPES.TDN"},  // linked to LETTER.TDN
    {"C:\\TIDENOTE\\SPELL\\ENGLISH.DIC", "SPELL/ENGLISH.DIC"},     // compressed on disk 2
    {"C:\\TIDENOTE\\TIDEFONT.FON", "TIDEFONT.FON"},
    {"C:\\TIDENOTE\\TIDEVIEW.EXE", "TIDEVIEW.EXE"},
    {"C:\\TIDENOTE\\TIDENOTE.OLD", nullptr},                 // rule Z: removed, never copied
};

class TidewaterInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_directory(kDisks + "/DISK1")) << "the sample disks are not built: " << kDisks;
    ASSERT_TRUE(fs::is_directory(kDisks + "/DISK2"));
    dir_ = kWork + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    options_.machine = dir_ + "/machine";
    options_.disks = {kDisks + "/DISK1", kDisks + "/DISK2"};
    options_.transcript = dir_ + "/transcript.jsonl";
  }

  std::string dir_;
  launcher::LauncherOptions options_;
};

// Everything the package has, as the demo installs it: all components, the
// newer run-time library from disk 2 accepted.
TEST_F(TidewaterInstall, UnattendedInstallsEveryComponentFromBothDisks) {
  options_.unattended = true;
  options_.screenshots = dir_ + "/screenshots";
  launcher::RunResult r = launcher::RunInstallation(options_);
  ASSERT_TRUE(r.error.empty()) << r.error;
  ASSERT_EQ(r.exit_code, launcher::kExitInstalled) << r.reason << "\n" << Dump(r.transcript);
  EXPECT_EQ(r.stager_result, 1);
  EXPECT_EQ(r.reason, "");

  const std::vector<Placed>& table = kEverything;
  MachineState s = ReadMachine(options_.machine, table);
  for (size_t i = 0; i < table.size(); i++) {
    SCOPED_TRACE(table[i].dos_path);
    if (!table[i].source) {
      EXPECT_EQ(s.files[i].second, kMissing);
      continue;
    }
    std::string want = HostBytes(kSource + "/" + table[i].source);
    ASSERT_FALSE(want.empty()) << "source " << table[i].source;
    ASSERT_NE(s.files[i].second, kMissing);
    EXPECT_EQ(s.files[i].second.size(), want.size());
    EXPECT_TRUE(s.files[i].second == want) << "installed bytes differ from " << table[i].source;
  }
  // The launcher's own list of files agrees with the drive.
  EXPECT_EQ(r.files.size(), 9u);

  EXPECT_EQ(s.tdn_association, "C:\\TIDENOTE\\TIDENOTE.EXE ^.TDN");
  ASSERT_EQ(r.associations.size(), 1u);
  EXPECT_EQ(r.associations[0].extension, "TDN");
  EXPECT_EQ(r.associations[0].value, "C:\\TIDENOTE\\TIDENOTE.EXE ^.TDN");

  // Two groups, in [progman] order, with their items in [apps] order.
  EXPECT_EQ(s.progman_groups[0], "C:\\WINDOWS\\TIDENOTE.GRP");
  EXPECT_EQ(s.progman_groups[1], "C:\\WINDOWS\\TIDEXTRA.GRP");
  EXPECT_EQ(s.progman_groups[2], "");
  EXPECT_FALSE(s.progman_window.empty()) << "Setup places Program Manager's window before it talks";
  ASSERT_EQ(s.groups.size(), 2u);
  EXPECT_EQ(s.groups[0].name, "Tidewater Notes");
  EXPECT_EQ(s.groups[1].name, "Tidewater Extras");
  struct WantItem {
    size_t group;
    const char* caption;
    const char* path;
  };
  const WantItem items[] = {
      {0, "Tidewater Notes", "C:\\TIDENOTE\\TIDENOTE.EXE"},
      {0, "Read Me", "C:\\TIDENOTE\\DOCS\\README.TXT"},
      {1, "Note Viewer", "C:\\TIDENOTE\\TIDEVIEW.EXE"},
  };
  ASSERT_EQ(s.groups[0].items.size(), 2u);
  ASSERT_EQ(s.groups[1].items.size(), 1u);
  size_t next[2] = {0, 0};
  for (const WantItem& w : items) {
    const Item& got = s.groups[w.group].items[next[w.group]++];
    EXPECT_EQ(got.caption, w.caption);
    EXPECT_EQ(got.command, w.path);
    EXPECT_EQ(got.icon, w.path);
  }
  for (const char* grp : {"TIDENOTE.GRP", "TIDEXTRA.GRP"})
    EXPECT_TRUE(fs::is_regular_file(options_.machine + "/C/WINDOWS/" + grp)) << grp;

  // The transcript: disk 1 in the drive, the prompt for disk 2 naming its
  // label, disk 2 inserted, the replacement question answered Yes, the
  // groups made, and the package's program started from its directory.
  std::vector<nlohmann::json> t = ReadJsonLines(options_.transcript);
  ASSERT_FALSE(t.empty());
  int prompt = FindEntry(t, "dialog", {{"template", "INSERTDISK"}});
  ASSERT_GE(prompt, 0) << Dump(r.transcript);
  EXPECT_GE(FindEntry(t, "disk", {{"drive", "A:"}}, prompt), 0) << Dump(r.transcript);
  int disk2 = FindEntry(t, "disk", {{"dir", fs::absolute(kDisks + "/DISK2").lexically_normal().string()}});
  EXPECT_GT(disk2, prompt) << Dump(r.transcript);
  int replace = FindEntry(t, "messagebox", {{"caption", "May setup replace the following file?"},
                                            {"text", "TIDERT.DLL"}});
  EXPECT_GT(replace, disk2) << Dump(r.transcript);
  EXPECT_GE(FindEntry(t, "answer", {{"answer", "Yes"}}, replace), 0) << Dump(r.transcript);
  EXPECT_GT(FindEntry(t, "dialog", {{"template", "ICONADD"}}), replace);
  EXPECT_GE(FindEntry(t, "exec", {{"program", "TIDENOTE.EXE"}}), 0) << Dump(r.transcript);
  // A package that starts a program says no "Installation Complete!".
  EXPECT_EQ(FindEntry(t, "messagebox", {{"text", "Installation Complete!"}}), -1);
  EXPECT_GE(FindEntry(t, "outcome", {{"result", "installed"}}), 0);

  bool prompt_named_disk2 = false;
  for (const std::string& line : r.transcript)
    if (line.find("Tidewater Notes Disk 2") != std::string::npos) prompt_named_disk2 = true;
  EXPECT_TRUE(prompt_named_disk2) << "the disk prompt should name disk 2's label\n" << Dump(r.transcript);

  // The program at the end ran in C:\TIDENOTE.
  ASSERT_TRUE(WaitForFile(s.started_log_host)) << "TIDENOTE.EXE left no STARTED.LOG";
  EXPECT_NE(HostBytes(s.started_log_host).find("Tidewater Notes 2.1 started in"), std::string::npos);

  // A screenshot of each dialog the run showed, the component list among them.
  bool select_shot = false;
  for (const std::string& shot : r.screenshots) {
    EXPECT_TRUE(fs::is_regular_file(shot)) << shot;
    if (shot.find("SELECTFILES") != std::string::npos) select_shot = true;
  }
  EXPECT_TRUE(select_shot);
  // The copy dialog once per disk as it works, and the finished desktop
  // last: Program Manager with the groups Setup made.
  auto shot_of = [&](const std::string& name) {
    for (size_t i = 0; i < r.screenshots.size(); i++)
      if (r.screenshots[i].find(name) != std::string::npos) return static_cast<int>(i);
    return -1;
  };
  int copy1 = shot_of("-FILECOPY-disk-1.png"), copy2 = shot_of("-FILECOPY-disk-2.png");
  EXPECT_GE(copy1, 0);
  EXPECT_GT(copy2, copy1);
  EXPECT_GT(copy2, shot_of("-INSERTDISK.png"));
  ASSERT_FALSE(r.screenshots.empty());
  EXPECT_EQ(shot_of("-finished.png"), static_cast<int>(r.screenshots.size()) - 1);
  // Setup ended Program Manager; started again for the picture, it shows
  // its window painted: a white client area with the groups' frames and
  // names in black, under its caption.
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, r.screenshots.back().c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  size_t white = 0, black = 0, caption = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    const COLORREF p = RGB(rgb[i], rgb[i + 1], rgb[i + 2]);
    white += p == RGB(255, 255, 255);
    black += p == RGB(0, 0, 0);
    caption += p == RGB(0, 0, 128);  // the active caption
  }
  EXPECT_GT(white, rgb.size() / 3 / 4);
  EXPECT_GT(black, 2000u);
  EXPECT_GT(caption, 2000u);
}

// The example script: two components, the replacement declined, disk 2
// named by its number.
TEST_F(TidewaterInstall, ExampleScriptPicksTwoComponentsAndKeepsTheOldLibrary) {
  options_.script = kScript;
  launcher::RunResult r = launcher::RunInstallation(options_);
  ASSERT_TRUE(r.error.empty()) << r.error;
  ASSERT_EQ(r.exit_code, launcher::kExitInstalled) << r.reason << "\n" << Dump(r.transcript);

  const std::vector<Placed> table = {
      {"C:\\TIDENOTE\\TIDENOTE.EXE", "TIDENOTE.EXE"},
      {"C:\\TIDENOTE\\TIDENOTE.HLP", "TIDENOTE.HLP"},
      {"C:\\TIDENOTE\\TIDERT.DLL", "TIDERT.DLL"},              // disk 1's kept
      {"C:\\TIDENOTE\\DOCS\\README.TXT", "README.TXT"},
      {"C:\\TIDENOTE\\SAMPLES\\LETTER.TDN", "SAMPLES/LETTER.TDN"},
      {"C:\\TIDENOTE\\SAMPLES\\RECIPES.TDN", "SAMPLES/RECIPES.TDN"},
      {"C:\\TIDENOTE\\SPELL\\ENGLISH.DIC", "SPELL/ENGLISH.DIC"},
      {"C:\\TIDENOTE\\TIDEFONT.FON", nullptr},                 // not chosen
      {"C:\\TIDENOTE\\TIDEVIEW.EXE", nullptr},                 // not chosen
  };
  MachineState s = ReadMachine(options_.machine, table);
  for (size_t i = 0; i < table.size(); i++) {
    SCOPED_TRACE(table[i].dos_path);
    if (!table[i].source) {
      EXPECT_EQ(s.files[i].second, kMissing);
      continue;
    }
    EXPECT_TRUE(s.files[i].second == HostBytes(kSource + "/" + table[i].source))
        << "installed bytes differ from " << table[i].source;
  }

  // The viewer was not chosen: its group is never made.
  ASSERT_EQ(s.groups.size(), 1u);
  EXPECT_EQ(s.groups[0].name, "Tidewater Notes");
  EXPECT_EQ(s.groups[0].items.size(), 2u);
  EXPECT_EQ(s.tdn_association, "C:\\TIDENOTE\\TIDENOTE.EXE ^.TDN");

  std::vector<nlohmann::json> t = ReadJsonLines(options_.transcript);
  int replace = FindEntry(t, "messagebox", {{"caption", "May setup replace the following file?"}});
  ASSERT_GE(replace, 0) << Dump(r.transcript);
  EXPECT_GE(FindEntry(t, "answer", {{"answer", "No"}}, replace), 0) << Dump(r.transcript);
  // The script's actions are noted against the dialogs they answered.
  EXPECT_GE(FindEntry(t, "answer", {{"to", "SELECTFILES"}, {"answer", "select Dictionary"}}), 0)
      << Dump(r.transcript);
  int inserted = FindEntry(t, "answer", {{"to", "INSERTDISK"}});
  ASSERT_GE(inserted, 0) << Dump(r.transcript);
  EXPECT_NE(t[inserted]["answer"].get<std::string>().find("DISK2"), std::string::npos);
  // Nothing was cancelled.
  EXPECT_EQ(FindEntry(t, "messagebox", {{"text", "Do you Really Want to exit Setup?"}}), -1);
}

}  // namespace

namespace {

// The sample package's script is clean, its files all there, its sizes
// true.
TEST(TidewaterScript, TheCheckerFindsNothing) {
  diskbuilder::CheckResult r =
      diskbuilder::CheckScript(fs::path(kScript).parent_path().string() + "/SETUP.INF", kSource);
  EXPECT_EQ(r.failure, "");
  std::ostringstream found;
  diskbuilder::PrintCheck(r, found);
  EXPECT_TRUE(r.findings.empty()) << found.str();
}

// Floppy images built from the package install the same bytes as the disk
// folders, and are left as they were.
TEST_F(TidewaterInstall, FloppyImagesInstallTheSameBytes) {
  std::ostringstream log;
  diskbuilder::DiskMedia media;
  media.media = diskbuilder::FindMedia("1.44M");
  media.images = true;
  ASSERT_EQ(diskbuilder::BuildDisks(fs::path(kScript).parent_path().string() + "/SETUP.INF", kSource,
                                    dir_ + "/built", log, media),
            "")
      << log.str();
  for (const char* image : {"DISK1.IMG", "DISK2.IMG"})
    EXPECT_EQ(diskbuilder::CheckImage(dir_ + "/built/" + image), "") << image;
  std::string image1 = HostBytes(dir_ + "/built/DISK1.IMG");
  options_.disks = {dir_ + "/built/DISK1.IMG", dir_ + "/built/DISK2.IMG"};
  options_.unattended = true;
  launcher::RunResult r = launcher::RunInstallation(options_);
  ASSERT_TRUE(r.error.empty()) << r.error;
  ASSERT_EQ(r.exit_code, launcher::kExitInstalled) << r.reason << "\n" << Dump(r.transcript);
  MachineState s = ReadMachine(options_.machine, kEverything);
  for (size_t i = 0; i < kEverything.size(); i++) {
    SCOPED_TRACE(kEverything[i].dos_path);
    if (!kEverything[i].source) {
      EXPECT_EQ(s.files[i].second, kMissing);
      continue;
    }
    EXPECT_TRUE(s.files[i].second == HostBytes(kSource + "/" + kEverything[i].source));
  }
  EXPECT_EQ(HostBytes(dir_ + "/built/DISK1.IMG"), image1);
  // The disk prompt took the second image.
  bool second = false;
  for (const std::string& line : r.transcript)
    if (line.find("disk: drive=\"A:\" dir=\"" + options_.machine + "/DISK-IMAGES/2\"") != std::string::npos)
      second = true;
  EXPECT_TRUE(second) << Dump(r.transcript);
}

}  // namespace
