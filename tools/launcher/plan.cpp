// plan.cpp - launcher --plan.
#include "launcher/plan.h"

#include <stdlib.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "diskbuilder/disk_layout.h"
#include "diskbuilder/host_desktop.h"
#include "diskbuilder/script_check.h"
#include "launcher/disk_check.h"
#include "launcher/stager_policy.h"
#include "script/setup_tables.h"

namespace fs = std::filesystem;

namespace launcher {
namespace {

// The cast to unsigned char keeps toupper's argument in its defined range for bytes above 127.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Any mode other than W, X, Y or Z is reported as V.
const char* ReplaceRule(char mode) {
  switch (mode) {
    case 'W': return "W: copies on the path deleted, then copied";
    case 'X': return "X: asks before replacing a copy";
    case 'Y': return "Y: a copy present is kept";
    case 'Z': return "Z: copies deleted, never copied";
    default: return "V: replaced without asking";
  }
}

// The rows the unattended answers would leave selected; "" or why none.
std::string ChooseRows(const std::string& components, std::vector<bool>* chosen) {
  // The count is clamped to MAX_APPS; each row starts from its own selected flag, so rows the
  // script preselects stay chosen for every choice.
  int count = std::min<int>(setupState.appCount, MAX_APPS);
  chosen->assign(static_cast<size_t>(count), false);
  for (int i = 0; i < count; i++) (*chosen)[i] = appTable[i].selected;
  // Taking row k also takes the linkedCount rows after it, stopping at count: k=3 with linkedCount
  // 2 takes rows 3, 4 and 5.
  auto take = [&](int k) {
    for (int j = k; j <= k + appTable[k].linkedCount && j < count; j++) (*chosen)[j] = true;
  };
  // "required" adds nothing beyond the preselected rows.
  if (components == "required") return "";
  std::vector<std::string> names = ComponentNames(components);
  for (int i = 0; i < count; i++) {
    // A hidden row is never taken by name or by "all", though it can still be taken as a linked
    // row of a visible one.
    if (appTable[i].hidden) continue;
    if (components == "all") {
      take(i);
      continue;
    }
    for (const std::string& name : names)
      if (Upper(name) == Upper(appTable[i].displayName)) take(i);
  }
  // Every given name must match a visible row, ignoring case; the first name with no match stops
  // the plan.
  if (components != "all")
    for (const std::string& name : names) {
      bool found = false;
      for (int i = 0; i < count; i++)
        if (!appTable[i].hidden && Upper(name) == Upper(appTable[i].displayName)) found = true;
      if (!found) return "no component named \"" + name + "\" in the list";
    }
  return "";
}

// A value of MACHINE.INI in the machine folder ("" when none).
std::string MachineIniValue(const std::string& machine, const std::string& section, const std::string& key) {
  // A missing MACHINE.INI gives an empty stream, so the loop never runs and "" is returned.
  std::ifstream in(fs::path(machine) / "MACHINE.INI");
  std::string line, current;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A header's text between the brackets is upper-cased, so "[drive C]" matches the section
    // "DRIVE C".
    if (!line.empty() && line[0] == '[') {
      size_t close = line.find(']');
      current = Upper(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos || current != Upper(section)) continue;
    std::string k = line.substr(0, eq);
    while (!k.empty() && k.back() == ' ') k.pop_back();
    if (Upper(k) == Upper(key)) {
      std::string v = line.substr(eq + 1);
      // The value is cut at ';' and trimmed: "FreeSpace = 1000000 ; fixed" yields "1000000".
      size_t semi = v.find(';');
      if (semi != std::string::npos) v = v.substr(0, semi);
      while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
      while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.erase(v.begin());
      return v;
    }
  }
  return "";
}

// Sums the sizes of the regular files under dir; a folder that cannot be opened gives 0.
long long TreeBytes(const fs::path& dir) {
  long long total = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec)) total += static_cast<long long>(it->file_size(ec));
  return total;
}

// Walks up to the nearest existing ancestor, so "/srv/m/new" that is not there yet is measured at
// "/srv/m"; -1 when no ancestor is found or statvfs fails.
long long HostFreeBytes(std::string dir) {
  std::error_code ec;
  while (!dir.empty() && !fs::exists(dir, ec)) dir = fs::path(dir).parent_path().string();
  struct statvfs st;
  if (dir.empty() || statvfs(dir.c_str(), &st) != 0) return -1;
  // Available blocks times fragment size gives the bytes an unprivileged process may still write.
  return static_cast<long long>(st.f_bavail) * static_cast<long long>(st.f_frsize);
}

}  // namespace

int PrintPlan(const LauncherOptions& o, std::ostream& out, std::ostream& err) {
  // The scratch folder is made under /tmp, and the Cleanup object removes it on every return path
  // below.
  char pattern[] = "/tmp/launcher-plan.XXXXXX";
  if (!mkdtemp(pattern)) {
    err << "launcher: cannot make a temporary folder\n";
    return 2;
  }
  std::string scratch = pattern;
  struct Cleanup {
    std::string dir;
    // Owner permissions are added to each entry first so that read-only contents can still be
    // deleted by remove_all.
    ~Cleanup() {
      std::error_code ec;
      for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
           it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
      fs::remove_all(dir, ec);
    }
  } cleanup{scratch};

  std::vector<std::string> folders;
  std::string why;
  // DiskFolders yields one folder per --disk, using the scratch folder; a failure, or no disks at
  // all, ends with the usage status.
  if (!DiskFolders(o.disks, scratch, &folders, &why) || folders.empty()) {
    err << "launcher: " << (why.empty() ? "no distribution disk given (--disk)" : why) << "\n";
    return 2;
  }
  why = CheckFirstDisk(folders[0], o.disks[0]);
  if (!why.empty()) {
    err << "launcher: " << why << "\n";
    return 2;
  }
  // The checker reads SETUP.INF before the tables are loaded, and the tables are loaded only once
  // a host desktop is open.
  std::string inf = FindFileNoCase(folders[0], "SETUP.INF");
  diskbuilder::CheckResult check = diskbuilder::CheckScript(inf, "");
  diskbuilder::HostDesktop desktop;
  if (!desktop.ok()) {
    err << "launcher: " << desktop.error() << "\n";
    return 2;
  }
  std::string bad = diskbuilder::LoadScriptTables(inf);
  out << "Plan for " << (setupState.packageName[0] ? setupState.packageName : "(no package name)") << " from "
      << o.disks[0] << " (nothing is installed)\n";
  // Checker errors are listed when there are any; the loader's message is printed only when the
  // checker found none. Either way the status is 1, as for an installation that would not install.
  if (check.Errors() > 0 || !bad.empty()) {
    out << "\nSetup would refuse or stop on this script:\n";
    for (const diskbuilder::Finding& f : check.findings)
      if (f.error) out << "  line " << f.line << ": " << f.message << "\n";
    if (check.Errors() == 0) out << "  " << bad << "\n";
    return 1;
  }
  // Without --dest the destination is the script's first directory row.
  std::string dest = o.dest.empty() ? dirTable[0].path : o.dest;
  std::vector<bool> chosen;
  why = ChooseRows(o.components, &chosen);
  if (!why.empty()) {
    out << "\nSetup would stop: " << why << "\n";
    return 1;
  }
  std::vector<std::string> labels;
  for (int d = 0; d < setupState.diskCount && d < MAX_DISKS; d++) labels.push_back(diskTable[d].label);

  out << "\nDestination: " << dest << "  (components: " << o.components << ")\n\nFiles:\n";
  long long needed = 0;
  int files = 0;
  // '0' means the destination itself; any other letter minus 0x40 picks the directory row, so 'B'
  // gives row 2 appended to dest, and a row outside 1..MAX_DIRS-1 gives "", printed as a failing
  // copy.
  auto dest_dir = [&](const AppEntry& app) -> std::string {
    if (app.dirLetter == '0') return dest;
    int row = static_cast<unsigned char>(app.dirLetter) - 0x40;
    if (row < 1 || row >= MAX_DIRS) return "";
    return dest + dirTable[row].path;
  };
  for (size_t i = 0; i < chosen.size(); i++) {
    if (!chosen[i]) continue;
    const AppEntry& app = appTable[i];
    int disk = -1;
    // The disk is found by matching its letter; the last match wins, and -1 is printed as a bad
    // INF file.
    for (int d = 0; d < setupState.diskCount && d < MAX_DISKS; d++)
      if (diskTable[d].letter == app.diskLetter) disk = d;
    std::string dir = dest_dir(app);
    std::string stored = app.fileName;
    // For a compressed file or a W, X or Y mode, the name on the disk ends in '$': "EDIT.EXE" is
    // looked for as "EDIT.EX$".
    if ((app.compressed || app.copyMode == 'W' || app.copyMode == 'X' || app.copyMode == 'Y') && !stored.empty())
      stored.back() = '$';
    out << "  " << app.fileName << "  " << app.sizeBytes / 1024 << "K"
        << (app.compressed ? ", stored compressed" : "") << "\n";
    out << "    from disk " << (disk >= 0 ? std::to_string(disk + 1) + " \"" + labels[disk] + "\"" : "(none: BAD INF FILE!)")
        << ", " << app.sourceDir << stored << "\n";
    out << "    to " << (dir.empty() ? "(no directory: the copy fails)" : dir + "\\" + app.fileName) << "\n";
    out << "    replace rule " << ReplaceRule(app.copyMode) << (app.runAtEnd ? "; started when Setup ends" : "")
        << "\n";
    // Bytes are summed exactly; the K figures use integer division, so a 1500-byte file shows as
    // 1K.
    needed += app.sizeBytes;
    files++;
  }
  out << "  " << files << " file" << (files == 1 ? "" : "s") << "\n";

  out << "\nWIN.INI [extensions]:\n";
  int written = 0;
  // For each extension row, the first chosen file of the same name, ignoring case, writes one
  // line; the break keeps a second match from repeating it.
  for (int e = 0; e < setupState.extensionCount && e < MAX_EXTENSIONS; e++)
    for (size_t i = 0; i < chosen.size(); i++)
      if (chosen[i] && Upper(appTable[i].fileName) == Upper(extensionTable[e].programName)) {
        out << "  " << extensionTable[e].extension << "=" << dest_dir(appTable[i]) << "\\" << appTable[i].fileName
            << " ^." << extensionTable[e].extension << "\n";
        written++;
        break;
      }
  if (!written) out << "  (none)\n";

  out << "\nProgram Manager groups:\n";
  if (!o.progman) out << "  (none: the machine has no Program Manager)\n";
  // The progman test in the loop condition lists no groups when the machine has none; an item
  // belongs to the group its letter gives ('A' is group 0).
  for (int g = 0; g < setupState.groupCount && g < MAX_GROUPS && o.progman; g++) {
    out << "  " << groupTable[g].name << "  (" << groupTable[g].groupFile << ")\n";
    int items = 0;
    for (size_t i = 0; i < chosen.size(); i++)
      if (chosen[i] && appTable[i].addIcon && appTable[i].groupLetter - 'A' == g) {
        out << "    " << appTable[i].itemCaption << "  -> " << dest_dir(appTable[i]) << "\\" << appTable[i].fileName
            << "\n";
        items++;
      }
    if (!items) out << "    (no items)\n";
  }

  // Drive C: as DOS would report it: the machine's own figures when it has
  // them, else the host disk's, at most what DOS can count (about 2 GB).
  long long free_bytes = HostFreeBytes(o.machine.empty() ? "." : o.machine);
  if (free_bytes > 2147090432LL) free_bytes = 2147090432LL;
  std::string where = "on the host disk of the machine folder";
  if (!o.machine.empty()) {
    // With a Quota the space left is the quota minus what the machine's C folder already holds,
    // never below 0: quota 10000000 with 4000000 used leaves 6000000, used when it is smaller than
    // the host figure or that figure is unknown.
    std::string fixed = MachineIniValue(o.machine, "drive C", "FreeSpace");
    std::string quota = MachineIniValue(o.machine, "drive C", "Quota");
    if (!quota.empty()) {
      long long left = std::max(0LL, std::atoll(quota.c_str()) - TreeBytes(fs::path(o.machine) / "C"));
      if (free_bytes < 0 || left < free_bytes) free_bytes = left;
      where = "on drive C: of the machine (its quota)";
    }
    // FreeSpace is read after the quota and replaces both the host figure and the quota's.
    if (!fixed.empty()) {
      free_bytes = std::atoll(fixed.c_str());
      where = "on drive C: of the machine";
    }
  }
  out << "\nSpace: " << needed / 1024 << "K needed";
  if (free_bytes >= 0) out << ", " << free_bytes / 1024 << "K free " << where;
  // "NOT ENOUGH" is shown only when the free figure is known.
  out << (free_bytes >= 0 && free_bytes < needed ? ": NOT ENOUGH" : "") << "\n";
  if (check.Warnings() > 0) {
    out << "\nThe checker warns:\n";
    for (const diskbuilder::Finding& f : check.findings)
      if (!f.error) out << "  line " << f.line << ": " << f.message << "\n";
  }
  // The script tables LoadScriptTables filled are emptied once the plan has been printed.
  ClearSetupTables();
  return 0;
}

}  // namespace launcher
