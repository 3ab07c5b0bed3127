// launch.cpp - one installation: prepares or reuses the machine, puts the
// disks in drive A:, runs STAGER's WinMain as a task of the desktop with the
// launch token and A:\ (the current drive and directory, as the bootstrap
// leaves them, so that SETUP.INF is found by its bare name), then gathers
// what the run left: the transcript, the files, the associations.
#include "launcher/launch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include <windows.h>
#include <win16/desktop.h>
#include <win16/input.h>
#include <win16/installlog.h>
#include <win16/live.h>
#include <win16/machine.h>
#include <win16/shell.h>
#include <win16/transcript.h>

#include "diskbuilder/floppy_image.h"
#include "launcher/disk_check.h"
#include "launcher/machine_lock.h"
#include "launcher/result_pictures.h"
#include "launcher/screenshot_device.h"
#include "launcher/script_disks.h"
#include "launcher/script_notes.h"
#include "launcher/stager_policy.h"
#include "launcher/undo.h"
#include "launcher/why.h"
#include "progman/icon_add.h"
#include "progman/progman_dde.h"
#include "resources/stager_resources.h"
#include "script/setup_tables.h"
#include "ui/dialogs.h"
#include "ui/setup_main.h"

namespace fs = std::filesystem;

namespace launcher {
namespace {

// The installer's globals start zero-filled in a fresh process; a host that
// runs it more than once in one process sets them back.
void ResetStagerRun() {
  ClearSetupTables();
  iconItemCursor = 0;
  iconGroupCursor = -1;
  groupMadeLast = -5;
  iconTotal = 0;
  iconDoneCount = 0;
  iconGauge = 0;
  copyGauge = 0;
  copyItemIndex = 0;
  promptLabel[0] = '\0';
  ddeClientWindow = 0;
  conversationWindow = 0;
  serverWindow = 0;
  ddeInitiating = 0;
  lastAckStatus = 0;
  groupAccepted = 0;
}

// Labels come only from the first folder's SETUP.INF. Disk i gets label i, or "" when that script
// lists fewer labels or is absent. Paths are made absolute and normalized.
std::vector<DiskInfo> DescribeDisks(const std::vector<std::string>& dirs) {
  std::vector<DiskInfo> disks;
  std::vector<std::string> labels;
  if (!dirs.empty()) {
    std::string inf = FindFileNoCase(dirs[0], "SETUP.INF");
    if (!inf.empty()) labels = ReadDiskLabels(inf);
  }
  for (size_t i = 0; i < dirs.size(); i++)
    disks.push_back({fs::absolute(dirs[i]).lexically_normal().string(), i < labels.size() ? labels[i] : ""});
  return disks;
}

// One line per mapped drive: "C:  /m/C", "A:  /disks/DISK1  (removable,
// write-protected)", "D:  /data  (read-only)".
std::vector<std::string> DescribeDrives() {
  std::vector<std::string> lines;
  // Letters with no host folder are skipped unless the drive is removable, and an empty removable
  // drive shows "(no disk)". For a removable drive, read-only is shown as write-protected.
  for (char letter = 'A'; letter <= 'Z'; letter++) {
    const char* dir = MachineDriveHostDir(letter);
    bool removable = MachineDriveIsRemovable(letter);
    if (!*dir && !removable) continue;
    std::string line = std::string(1, letter) + ":  " + (*dir ? dir : "(no disk)");
    bool read_only = MachineDriveIsReadOnly(letter);
    if (removable) line += read_only ? "  (removable, write-protected)" : "  (removable)";
    else if (read_only) line += "  (read-only)";
    lines.push_back(line);
  }
  return lines;
}

std::vector<ProgmanGroup> ListProgmanGroups() {
  std::vector<ProgmanGroup> result;
  std::vector<PROGMANGROUPINFO> groups(PROGMAN_MAXGROUPS);
  // Counts are clamped to the buffer sizes in case a list call reports more entries than fit. Each
  // group's items are looked up by the group's name.
  int group_count = std::min(ProgmanListGroups(groups.data(), PROGMAN_MAXGROUPS), PROGMAN_MAXGROUPS);
  for (int g = 0; g < group_count; g++) {
    ProgmanGroup group{groups[g].name, groups[g].groupFile, {}};
    std::vector<PROGMANITEMINFO> items(PROGMAN_MAXITEMS);
    int item_count = std::min(ProgmanListItems(groups[g].name, items.data(), PROGMAN_MAXITEMS), PROGMAN_MAXITEMS);
    for (int i = 0; i < item_count; i++) group.items.push_back({items[i].caption, items[i].commandLine});
    result.push_back(group);
  }
  return result;
}

// After the run: a run that installed is kept as a package; one that did
// not is taken back, or kept as it is with --keep-partial. A run whose log
// could not be written is always taken back: Setup's changes since were
// refused, and an installation that cannot be taken back is not kept.
void KeepOrTakeBack(const LauncherOptions& o, const std::string& machine,
                    const std::vector<ProgmanGroup>& groups_before,
                    const std::vector<std::string>& drive_dirs, RunResult* r) {
  // The failure flag is read before InstallLogEnd ends the log. A failed log turns any outcome
  // into not installed and keeps Setup's own reason in parentheses.
  bool log_failed = win16::InstallLogFailed();
  win16::InstallLogEnd();
  if (log_failed) {
    r->exit_code = kExitNotInstalled;
    r->reason = "the install log could not be written in " + machine + "/UNDO" +
                (r->reason.empty() ? "" : " (Setup: " + r->reason + ")");
  }
  bool installed = r->exit_code == kExitInstalled;
  // A run is committed only when its log worked and it either installed or ran with
  // --keep-partial. A successful commit returns before the rollback below.
  if (!log_failed && (installed || o.keep_partial)) {
    std::string dest = dirTable[0].path;
    std::string description = DescribeRun(machine, setupState.packageName, dest, !installed,
                                          groups_before, r->groups);
    int number = 0;
    std::string error;
    if (win16::InstallLogCommit(machine, description, &number, &error)) {
      r->undo = installed ? "kept as package " + std::to_string(number) + " (--uninstall takes it back)"
                          : "left as Setup left it (--keep-partial), kept as package " +
                                std::to_string(number);
      TranscriptAdd("undo", "result", r->undo.c_str(), (const char*)nullptr);
      return;
    }
    // An installation that could not be kept could not be taken back
    // later either: it is taken back now.
    r->undo_lines.push_back(error);
    if (installed) {
      r->exit_code = kExitNotInstalled;
      r->reason = "the installation could not be recorded: " + error;
    }
  }
  std::vector<std::string> lines;
  // The rollback fills lines with what it did. complete says whether everything was taken back.
  bool complete = win16::InstallLogRollback(machine, &lines);
  r->undo = complete ? "taken back: the machine is as it was before the run"
                     : "taken back in part (the log is kept; the next run tries again)";
  TranscriptAdd("undo", "result", r->undo.c_str(), (const char*)nullptr);
  for (std::string& line : lines) {
    // "removed /m/C/APP/X" -> "removed C:\APP\X"
    size_t space = line.find(' ');
    std::string what = line.substr(0, space);
    std::string where = space == std::string::npos ? "" : line.substr(space + 1);
    // The first drive folder that prefixes a path turns it into a DOS path. With drive folder
    // /m/C, "removed /m/C/APP/X" passes "APP/X" to DosDisplay. Matching dir plus "/" keeps /m/C
    // from matching /m/CD. Only removed and restored lines are rewritten and logged; others keep
    // their text.
    for (size_t i = 0; i < drive_dirs.size(); i++) {
      const std::string& dir = drive_dirs[i];
      if (dir.empty() || where.compare(0, dir.size() + 1, dir + "/") != 0) continue;
      where = DosDisplay(drive_dirs, dir, where.substr(dir.size() + 1));
      break;
    }
    if (what == "removed" || what == "restored") {
      TranscriptAdd("undo", "action", what.c_str(), "path", where.c_str(), (const char*)nullptr);
      line = what + " " + where;
    }
    r->undo_lines.push_back(line);
  }
}

void CollectResults(RunResult* r) {
  for (int i = 0; i < TranscriptCount(); i++) {
    // A null buffer returns the length. The second call passes len+1 so the terminator has room.
    int len = TranscriptFormatText(i, nullptr, 0);
    std::string line(len > 0 ? static_cast<size_t>(len) : 0, '\0');
    TranscriptFormatText(i, line.data(), len + 1);
    r->transcript.push_back(line);
  }
  // Only selected apps with a destination directory are looked at. A file is added once per DOS
  // path, and only when it resolves to a host path that stat shows is a regular file; stat also
  // gives its size.
  for (int i = 0; i < setupState.appCount && i < MAX_APPS; i++) {
    if (!appTable[i].selected) continue;
    LPSTR dir = DestinationDirOf(i);
    if (!dir) continue;
    std::string dos = std::string(dir) + "\\" + appTable[i].fileName;
    char host[4096];
    struct stat st;
    bool listed = std::any_of(r->files.begin(), r->files.end(),
                              [&](const InstalledFile& f) { return f.dos_path == dos; });
    if (!listed && MachineResolvePath(dos.c_str(), host, sizeof host) && stat(host, &st) == 0 &&
        S_ISREG(st.st_mode))
      r->files.push_back({dos, static_cast<long long>(st.st_size)});
  }
  // An association is recorded only when WIN.INI's [extensions] has a non-empty value for that
  // extension.
  for (int i = 0; i < setupState.extensionCount && i < MAX_EXTENSIONS; i++) {
    char value[256];
    if (GetProfileString("extensions", extensionTable[i].extension, "", value, sizeof value) > 0)
      r->associations.push_back({extensionTable[i].extension, value});
  }
  // Program Manager's groups as its files say, whether or not it runs.
  std::vector<ProgmanGroup> groups = ListProgmanGroups();
  r->groups.insert(r->groups.end(), groups.begin(), groups.end());
}

// A script file with its disk numbers turned into the --disk folders.
bool LoadScript(const std::string& host_path, const std::vector<DiskInfo>& disks,
                win16::ScriptDevice* script, std::string* resolved, std::string* error) {
  // The script is read whole, its disk numbers are resolved against the disks' host folders, and
  // the result is loaded. Each error is prefixed with the script path. The resolved text goes back
  // through resolved for ScriptNotes.
  std::ifstream in(host_path, std::ios::binary);
  if (!in) {
    *error = "script " + host_path + " cannot be read";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> dirs;
  for (const DiskInfo& d : disks) dirs.push_back(d.host_dir);
  if (!ResolveScriptDisks(text.str(), dirs, resolved, error)) {
    *error = host_path + ": " + *error;
    return false;
  }
  if (!script->Load(*resolved)) {
    *error = host_path + ": " + script->error();
    return false;
  }
  return true;
}

// When set, RunInstallation calls this after the input device is installed and before the install
// log begins.
std::function<void()> g_before_setup;

}  // namespace

void SetBeforeSetupHook(std::function<void()> hook) { g_before_setup = std::move(hook); }

std::string WriteTranscriptJson(const std::string& host_path) {
  std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
  if (!out) return "cannot write " + host_path;
  for (int i = 0; i < TranscriptCount(); i++) {
    // ordered_json keeps kind first and the fields in transcript order. Invalid UTF-8 in a value
    // is replaced instead of throwing. The stream's state after all lines decides between "" and
    // an error.
    nlohmann::ordered_json entry;
    entry["kind"] = TranscriptKind(i);
    for (int f = 0; f < TranscriptFieldCount(i); f++)
      entry[TranscriptFieldKey(i, f)] = TranscriptFieldValue(i, f);
    out << entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  }
  return out ? "" : "cannot write " + host_path;
}

RunResult RunInstallation(const LauncherOptions& o) {
  RunResult r;
  // Disk 1 is looked at before the machine is touched (an image once it is
  // read, into the machine's folder).
  if (!o.disks.empty() && !diskbuilder::IsImageFile(o.disks[0])) {
    r.error = CheckFirstDisk(o.disks[0], o.disks[0]);
    if (!r.error.empty()) return r;
  }
  // The machine path is made absolute and normalized before locking, creating and opening use it.
  std::string machine = fs::absolute(o.machine).lexically_normal().string();
  std::error_code ec;
  fs::create_directories(machine, ec);
  // A run that an earlier launcher left unfinished comes back first.
  MachineLock lock;
  // A negative count means the lock or the recovery failed, and r.error is already set.
  r.recovered = LockAndRecover(machine, &lock, &r.recovery, &r.error);
  if (r.recovered < 0) return r;
  if (!MachineCreate(machine.c_str())) {
    r.error = "cannot prepare a machine in " + machine;
    return r;
  }
  if (o.screen_width > 0) {
    std::string size = std::to_string(o.screen_width) + "x" + std::to_string(o.screen_height);
    MachineSetOption(machine.c_str(), "machine", "Screen", size.c_str());
  }
  std::vector<std::string> disk_folders;
  // An empty disk list gives an empty folder list, so the check after DescribeDisks also catches a
  // missing --disk.
  if (!DiskFolders(o.disks, machine, &disk_folders, &r.error)) return r;
  std::vector<DiskInfo> disks = DescribeDisks(disk_folders);
  if (disks.empty()) {
    r.error = "no distribution disk given (--disk)";
    return r;
  }
  // Disk 1 is checked again on its folder, which for an image is the extracted copy. Messages
  // still name the path as given.
  r.error = CheckFirstDisk(disks[0].host_dir, o.disks[0]);
  if (!r.error.empty()) return r;
  if (!o.screenshots.empty()) fs::create_directories(o.screenshots, ec);

  std::unique_ptr<win16::ScriptDevice> script;
  std::unique_ptr<ScriptNotes> script_notes;  // in front of the script: notes its actions
  std::string script_text;
  if (!o.script.empty()) {
    script = std::make_unique<win16::ScriptDevice>();
    if (!LoadScript(o.script, disks, script.get(), &script_text, &r.error)) return r;
    script_notes = std::make_unique<ScriptNotes>(script.get(), script_text);
  }
  // SETUP.INF as the checker reads it, to say why Setup refuses it. Opening
  // a desktop clears the transcript, so this comes before the run's.
  diskbuilder::CheckResult check = diskbuilder::CheckScript(FindFileNoCase(disks[0].host_dir, "SETUP.INF"), "");
  if (!DesktopOpen(machine.c_str())) {
    r.error = std::string("cannot open the machine: ") + DesktopOpenError();
    return r;
  }
  if (o.real_mode) MachineSetRealMode(TRUE);
  if (o.progman) ShellRegisterProgman();  // else WinExec finds no progman.exe
  RegisterStagerResources();
  // A is mapped with TRUE and the --map drives with FALSE. Any mapping failure closes the desktop
  // before returning.
  if (!MachineMapDrive('A', disks[0].host_dir.c_str(), TRUE)) {
    DesktopClose();
    r.error = "cannot put " + disks[0].host_dir + " into drive A:";
    return r;
  }
  for (const DriveMapping& m : o.maps) {
    if (!MachineMapDrive(m.letter, m.host_dir.c_str(), FALSE) ||
        !MachineSetDriveReadOnly(m.letter, m.read_only ? TRUE : FALSE)) {
      DesktopClose();
      r.error = "cannot map " + m.host_dir + " as drive " + std::string(1, m.letter) + ":";
      return r;
    }
  }
  r.drives = DescribeDrives();
  DosSelectDrive(0);
  DosChangeDirectory("A:\\");

  // A person at the host display answers in a live run; the disks of the
  // command line are the ones offered to put into A:.
  std::unique_ptr<win16::LiveDevice> live;
  if (o.live) {
    win16::LiveOptions lo;
    for (const DiskInfo& d : disks) lo.disks.push_back(d.host_dir);
    std::string why;
    live = win16::LiveDeviceCreate(lo, &why);
    if (!live) {
      DesktopClose();
      r.error = NoDisplayMessage(why.empty() ? "the window cannot be opened" : why);
      return r;
    }
  }

  StagerPolicy policy(o, disks);
  // A live device takes precedence over a script, and a script over the policy. ScriptNotes stands
  // in front only when the script is the one answering, and the screenshot device wraps whichever
  // answers.
  win16::InputDevice* inner = live     ? static_cast<win16::InputDevice*>(live.get())
                              : script ? static_cast<win16::InputDevice*>(script.get())
                                       : &policy;
  win16::InputDevice* answering = script_notes && inner == script.get() ? script_notes.get() : inner;
  ScreenshotDevice device(answering, o.screenshots.empty() ? "" : fs::absolute(o.screenshots).string());
  win16::SetInputDevice(&device);

  // Both are captured before Setup runs. KeepOrTakeBack uses the groups to describe the run and
  // the drive folders to show taken-back paths as DOS paths.
  std::vector<ProgmanGroup> groups_before = ListProgmanGroups();
  std::vector<std::string> drive_dirs = DriveDirs();
  if (g_before_setup) g_before_setup();
  std::string log_error;
  // LAUNCHER_INSTALL_LOG=off runs without the log, for measuring what it costs.
  const char* log_switch = std::getenv("LAUNCHER_INSTALL_LOG");
  bool recording = !(log_switch && std::string(log_switch) == "off");
  if (recording && !win16::InstallLogBegin(machine, &log_error)) {
    // The input device is cleared first, then the live window is closed, then the desktop.
    win16::SetInputDevice(nullptr);
    live.reset();
    DesktopClose();
    r.error = "cannot record the installation: " + log_error;
    return r;
  }
  // The installer's globals are reset immediately before its WinMain runs.
  ResetStagerRun();
  std::string cmd_line = std::string(SETUP_LAUNCH_TOKEN) + " A:\\";
  r.stager_result = DesktopRunProgram(STAGER_MODULE_NAME, "A:\\STAGER.EXE", cmd_line.c_str(), WinMain);
  // Only a stager result of 1 counts as installed.
  r.exit_code = r.stager_result == 1 ? kExitInstalled : kExitNotInstalled;
  // The policy's reason comes first, then the answering device's error. A failure explanation is
  // built only for a run that did not install and has no reason yet.
  r.reason = !policy.reason().empty() ? policy.reason() : inner->error();
  if (r.exit_code != kExitInstalled && r.reason.empty()) r.reason = ExplainFailure(GatherCopyState(), check);
  TranscriptAdd("outcome", "result", r.exit_code == kExitInstalled ? "installed" : "not installed",
                "reason", r.reason.c_str(), (const char*)nullptr);
  // Results are gathered before the input device is cleared and the desktop is closed.
  r.screenshots = device.saved();
  CollectResults(&r);
  win16::SetInputDevice(nullptr);
  // The finished desktop: Program Manager with the groups Setup made.
  if (!o.screenshots.empty() && o.progman && !live) {
    std::string why = SaveFinishedDesktop(fs::absolute(o.screenshots).string(), &r.screenshots);
    if (!why.empty()) TranscriptAdd("launcher", "screenshot", why.c_str(), (const char*)nullptr);
  }
  live.reset();  // closes the host window
  DesktopClose();
  // Without the log, nothing is committed or taken back, and the machine stays as Setup left it.
  if (recording) KeepOrTakeBack(o, machine, groups_before, drive_dirs, &r);

  if (!o.transcript.empty()) {
    std::string err = WriteTranscriptJson(o.transcript);
    // A transcript write failure becomes the reason only when no other reason is set.
    if (!err.empty() && r.reason.empty()) r.reason = err;
  }
  return r;
}

namespace {

// The files by directory, in installation order within each, sizes lined up.
void PrintInstalledTree(const std::vector<InstalledFile>& files, std::ostream& out) {
  out << "\nInstalled files:\n";
  if (files.empty()) {
    out << "  (none)\n";
    return;
  }
  std::vector<std::string> dirs;
  std::map<std::string, std::vector<const InstalledFile*>> by_dir;
  size_t name_width = 0;
  long long total = 0;
  for (const InstalledFile& f : files) {
    size_t cut = f.dos_path.rfind('\\');
    // The directory keeps its trailing backslash, so "C:\APP\X.EXE" is listed under "C:\APP\" as
    // "X.EXE". A path without a backslash goes under "".
    std::string dir = cut == std::string::npos ? "" : f.dos_path.substr(0, cut + 1);
    if (!by_dir.count(dir)) dirs.push_back(dir);
    by_dir[dir].push_back(&f);
    name_width = std::max(name_width, f.dos_path.size() - dir.size());
    total += f.size;
  }
  // Directories are printed sorted, while the files inside each keep their installation order.
  std::sort(dirs.begin(), dirs.end());
  for (const std::string& dir : dirs) {
    out << "  " << dir << "\n";
    for (const InstalledFile* f : by_dir[dir]) {
      std::string name = f->dos_path.substr(dir.size());
      // Names are padded to the longest name plus two spaces. Sizes are right-aligned in nine
      // columns, so "1234" gets five leading spaces.
      out << "    " << name << std::string(name_width - name.size() + 2, ' ');
      std::string size = std::to_string(f->size);
      out << std::string(size.size() < 9 ? 9 - size.size() : 0, ' ') << size << " bytes\n";
    }
  }
  out << "  " << files.size() << " file" << (files.size() == 1 ? "" : "s") << ", " << total
      << " bytes\n";
}

}  // namespace

void PrintReport(const RunResult& r, std::ostream& out) {
  // A launcher error replaces the whole report.
  if (!r.error.empty()) {
    out << "launcher: " << r.error << "\n";
    return;
  }
  PrintRecovery(r.recovered, r.recovery, out);
  out << "Outcome: " << (r.exit_code == kExitInstalled ? "installed" : "not installed")
      << " (Setup returned " << r.stager_result << ")\n";
  if (!r.reason.empty()) out << "Why: " << r.reason << "\n";
  if (!r.undo.empty()) out << "Run: " << r.undo << "\n";
  out << "\nDrives:\n";
  for (const std::string& line : r.drives) out << "  " << line << "\n";
  out << "\nTranscript:\n";
  for (const std::string& line : r.transcript) out << "  " << line << "\n";
  PrintInstalledTree(r.files, out);
  out << "\nWIN.INI [extensions]:\n";
  if (r.associations.empty()) out << "  (none)\n";
  for (const Association& a : r.associations) out << "  " << a.extension << "=" << a.value << "\n";
  out << "\nProgram Manager groups:\n";
  if (r.groups.empty()) out << "  (none)\n";
  for (const ProgmanGroup& g : r.groups) {
    out << "  " << g.name << "  (" << g.group_file << ")\n";
    if (g.items.empty()) out << "    (no items)\n";
    for (const ProgmanItem& item : g.items) out << "    " << item.caption << "  -> " << item.command_line << "\n";
  }
  if (!r.undo_lines.empty()) {
    out << "\nTaken back:\n";
    for (const std::string& line : r.undo_lines) out << "  " << line << "\n";
  }
  out << "\nScreenshots:\n";
  if (r.screenshots.empty()) out << "  (none)\n";
  for (const std::string& s : r.screenshots) out << "  " << s << "\n";
}

int RunDemo(const std::string& build_dir, const LauncherOptions& options, std::ostream& out,
            std::ostream& err) {
  // Only DISK1 and DISK2 that exist as folders are used, in that order.
  std::string disks_dir = build_dir + "/examples/tidewater/disks";
  std::vector<std::string> disks;
  for (const char* name : {"DISK1", "DISK2"})
    if (fs::is_directory(disks_dir + "/" + name)) disks.push_back(disks_dir + "/" + name);
  if (disks.empty()) {
    err << "launcher --demo: the sample distribution has not been built: there are no disks in "
        << disks_dir << ".\n";
    return kExitNotInstalled;
  }
  LauncherOptions o = options;
  std::string demo_dir = build_dir + "/demo";
  std::error_code ec;
  // The demo folder is removed first so that each demo installs into a fresh machine.
  fs::remove_all(demo_dir, ec);
  o.machine = demo_dir + "/machine";
  o.disks = disks;
  // The demo runs unattended unless a script is given. Screenshots and the transcript default to
  // places inside the demo folder.
  o.unattended = o.script.empty();
  if (o.screenshots.empty()) o.screenshots = demo_dir + "/screenshots";
  if (o.transcript.empty()) o.transcript = demo_dir + "/transcript.jsonl";
  out << "Installing the sample distribution from " << disks_dir << " into a fresh machine in "
      << o.machine;
  if (!o.script.empty()) out << ",\nfollowing the script " << o.script;
  out << "\n\n";
  RunResult r = RunInstallation(o);
  PrintReport(r, out);
  if (r.error.empty()) out << "\nTranscript (JSON lines): " << o.transcript << "\n";
  // A launcher error returns kExitUsage; otherwise the installation's exit code is returned.
  return r.error.empty() ? r.exit_code : kExitUsage;
}

}  // namespace launcher
