// why.cpp - the reason for a run that did not install.
#include "launcher/why.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <windows.h>
#include <win16/machine.h>
#include <win16/transcript.h>

#include "script/setup_tables.h"
#include "ui/dialogs.h"

namespace launcher {
namespace {

// One transcript record: its kind and its fields in transcript order. Get returns the first value
// under a key, or "" when the key is absent, so a missing field and an empty one read the same.
struct Entry {
  std::string kind;
  std::string Get(const char* key) const {
    for (const auto& [k, v] : fields)
      if (k == key) return v;
    return "";
  }
  std::vector<std::pair<std::string, std::string>> fields;
};

// Copies every record the transcript holds, in index order, so that ExplainFailure can look at the
// entry after a message box.
std::vector<Entry> Transcript() {
  std::vector<Entry> entries;
  for (int i = 0; i < TranscriptCount(); i++) {
    Entry e;
    e.kind = TranscriptKind(i);
    for (int f = 0; f < TranscriptFieldCount(i); f++)
      e.fields.push_back({TranscriptFieldKey(i, f), TranscriptFieldValue(i, f)});
    entries.push_back(e);
  }
  return entries;
}

// The host's word on why `dos_dir\name` cannot be written, or "".
std::string HostErrorFor(const std::string& dos_dir, const std::string& name, long long need) {
  // Checks run in order, and the first one that fails gives the message: the directory maps to a
  // host path, exists, is a directory and is writable; then an existing file there is writable;
  // then there is enough free space.
  char host[4096];
  if (!MachineResolvePath(dos_dir.c_str(), host, sizeof host))
    return "the directory " + dos_dir + " is on no drive of the machine";
  struct stat st;
  if (stat(host, &st) != 0) return std::string(host) + ": " + strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::string(host) + ": not a directory";
  if (access(host, W_OK) != 0) return std::string(host) + ": " + strerror(errno);
  std::string file = std::string(host) + "/" + name;
  char file_host[4096];
  // The backslash is added only when needed: "C:\APP" gives "C:\APP\X.EXE", and "C:\" gives
  // "C:\X.EXE".
  std::string dos_file = dos_dir + (dos_dir.empty() || dos_dir.back() == '\\' ? "" : "\\") + name;
  // The machine's own mapping of the file wins when it resolves; otherwise the host folder joined
  // with "/" is checked.
  if (MachineResolvePath(dos_file.c_str(), file_host, sizeof file_host)) file = file_host;
  if (stat(file.c_str(), &st) == 0 && access(file.c_str(), W_OK) != 0) return file + ": " + strerror(errno);
  if (dos_dir.size() >= 2 && dos_dir[1] == ':') {
    DOSFREESPACE space{};
    // Clearing bit 0x20 uppercases the letter, so 'c' becomes drive 3. Free bytes are clusters ×
    // sectors per cluster × bytes per sector; for example, 100 × 4 × 512 = 204800. With a 0xFFFF
    // answer or a negative need, no disk-full claim is made.
    int drive = (dos_dir[0] & ~0x20) - 'A' + 1;
    if (DosGetFreeSpace(drive, &space) != 0xFFFF) {
      long long free_bytes =
          static_cast<long long>(space.freeClusters) * space.sectorsPerCluster * space.bytesPerSector;
      if (need >= 0 && free_bytes < need)
        return "the disk is full: drive " + dos_dir.substr(0, 2) + " has " + std::to_string(free_bytes) +
               " bytes free, the file takes " + std::to_string(need);
    }
  }
  return "";
}

}  // namespace

CopyState GatherCopyState() {
  CopyState s;
  int entry = copyItemIndex;
  s.disk_label = promptLabel;
  // With no row in range or no copy gauge, only the disk label is returned and copying stays
  // false.
  if (entry < 0 || entry >= setupState.appCount || entry >= MAX_APPS || !copyGauge) return s;
  const AppEntry& app = appTable[entry];
  s.copying = true;
  s.file = app.fileName;
  int disk = -1;  // the last row with the letter, as the copy dialog takes it
  for (int d = 0; d < setupState.diskCount && d < MAX_DISKS; d++)
    if (diskTable[d].letter == app.diskLetter) disk = d;
  // The three parts are joined as they stand, with no separator added.
  if (disk >= 0) s.source = std::string(diskTable[disk].path) + app.sourceDir + app.fileName;
  LPSTR dest = DestinationDirOf(entry);
  // Without a destination, dest and host_error stay empty, and ExplainFailure then blames the
  // row's directory letter.
  if (!dest) return s;
  std::string dir = dest;
  s.dest = dir + (dir.empty() || dir.back() == '\\' ? "" : "\\") + app.fileName;
  long long need = -1;
  char host[4096];
  struct stat st;
  if (!s.source.empty() && MachineResolvePath(s.source.c_str(), host, sizeof host) && stat(host, &st) == 0)
    need = static_cast<long long>(st.st_size);
  // need stays -1 unless the source resolves and stat succeeds.
  if (app.compressed) need = app.sizeBytes;  // the packed size says nothing of the expanded one
  s.host_error = HostErrorFor(dir, app.fileName, need);
  return s;
}

// One pass keeps the last dialog template and sets flags. The reason is then chosen in this order:
// bad INF, copy error, cancel at the disk prompt, cancel elsewhere, and finally the last message
// box.
std::string ExplainFailure(const CopyState& copy, const diskbuilder::CheckResult& check) {
  std::vector<Entry> entries = Transcript();
  std::string last_dialog, last_box;
  bool exit_confirmed = false, bad_inf = false, copy_error = false;
  std::string dialog_at_exit;
  for (size_t i = 0; i < entries.size(); i++) {
    const Entry& e = entries[i];
    if (e.kind == "dialog") last_dialog = e.Get("template");
    if (e.kind != "messagebox") continue;
    std::string text = e.Get("text");
    if (text == MSG_BAD_INF) bad_inf = true;
    if (text == MSG_COPY_ERROR) copy_error = true;
    // An exit counts only when the very next entry answers "Yes"; the dialog open at that moment
    // is kept.
    if (text == MSG_EXIT_QUESTION && i + 1 < entries.size() && entries[i + 1].Get("answer") == "Yes") {
      exit_confirmed = true;
      dialog_at_exit = last_dialog;
    }
    // The exit question and the closing "not completely installed" notice are skipped, so the last
    // box with some other text is kept.
    if (text != MSG_EXIT_QUESTION && text.rfind("Setup has not completely installed", 0) != 0) last_box = text;
  }
  if (bad_inf) {
    std::string why = "Setup refused SETUP.INF (\"BAD INF FILE!\")";
    // When the check itself failed, its findings are not used, and only the refusal is reported.
    if (!check.failure.empty()) return why;
    std::string reasons;
    int told = 0;
    for (const diskbuilder::Finding& f : check.findings) {
      if (!f.error) continue;
      // At most five error findings are listed; with 8 errors the sixth adds "; and 3 more".
      if (++told > 5) {
        reasons += "; and " + std::to_string(check.Errors() - 5) + " more (diskbuilder check lists them all)";
        break;
      }
      // The first reason follows ": ", and later ones follow "; ".
      reasons += reasons.empty() ? ": " : "; ";
      reasons += (f.line > 0 ? "line " + std::to_string(f.line) + ": " : std::string()) +
                 (f.section.empty() ? "" : "[" + f.section + "] ") + f.message;
    }
    return why + (reasons.empty() ? ", and the checker finds no reason in " + check.file : reasons);
  }
  if (copy_error) {
    if (!copy.copying) return "Setup could not copy a file to the hard disk";
    std::string why = "Setup could not copy " + copy.file;
    if (!copy.source.empty()) why += " from " + copy.source;
    if (copy.dest.empty())
      why += ": the row's directory letter names no destination directory";
    else
      why += " to " + copy.dest;
    if (!copy.host_error.empty()) why += ": " + copy.host_error;
    return why;
  }
  if (exit_confirmed && dialog_at_exit == "INSERTDISK")
    return "the disk \"" + copy.disk_label + "\"" + (copy.copying ? " (for " + copy.file + ")" : std::string()) +
           " was never inserted: Setup was cancelled at its disk prompt";
  if (exit_confirmed)
    return "Setup was cancelled at " + (dialog_at_exit.empty() ? std::string("its first dialog") : dialog_at_exit);
  if (!last_box.empty()) return "Setup said: " + last_box;
  return "";
}

}  // namespace launcher
