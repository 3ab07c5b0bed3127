// undo.cpp - packages of a machine: their descriptions, the listing, and
// taking one back. Taking a package back works against the packages kept
// after it: a path or a key that a later package changed too is left to
// that package, which takes over the earlier state (so taking the later
// one back afterwards puts back what was there before both); a file or key
// that differs from what the package left was changed by the user and is
// kept.
#include "launcher/undo.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <windows.h>
#include <win16/desktop.h>
#include <win16/installlog.h>
#include <win16/machine.h>
#include <win16/shell.h>
#include <win16/transcript.h>

#include "launcher/launch.h"
#include "launcher/machine_lock.h"
#include "progman/progman_dde.h"

namespace fs = std::filesystem;

namespace launcher {
namespace {

using win16::InstallLogEntry;

// Both fields of a PACKAGE line go through the install log's own escaping. ReadPackage splits a
// line on raw tabs before it unescapes each piece, so this pair must round-trip any field text.
std::string Escape(const std::string& s) { return win16::InstallLogEscape(s); }
std::string Unescape(const std::string& s) { return win16::InstallLogUnescape(s); }

// Each byte is cast to unsigned char before toupper, so bytes above 0x7F do not reach it as
// negative values. Every name, section and key comparison in this file is made case-insensitive
// through this function.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The size test comes first, so a tail longer than the string returns false before substr is
// reached. For example, "main.grp" with ".GRP" compares "GRP" to "GRP" and is true.
bool EndsWithNoCase(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && Upper(s.substr(s.size() - tail.size())) == Upper(tail);
}

// Writes one record per line. The first field is the record kind, and the fields are escaped and
// joined by tabs.
void AddLine(std::string* text, const std::vector<std::string>& fields) {
  for (size_t i = 0; i < fields.size(); i++) {
    if (i) *text += '\t';
    *text += Escape(fields[i]);
  }
  *text += '\n';
}

// Scalar lines are written first, then groups, items, states, formers and keyformers. ReadPackage
// accepts them in any order but checks field counts. A state row is root, rel, state. A former row
// has an optional fourth field naming a saved copy in the package folder. A keyformer row has
// seven fields.
std::string PackageText(const PackageInfo& p) {
  std::string text;
  AddLine(&text, {"name", p.name});
  AddLine(&text, {"installed", p.installed});
  AddLine(&text, {"dest", p.dest});
  AddLine(&text, {"partial", p.partial ? "1" : "0"});
  for (const std::string& g : p.groups) AddLine(&text, {"group", g});
  for (const auto& item : p.items) AddLine(&text, {"item", item.first, item.second});
  for (auto fields : p.states) {
    fields.insert(fields.begin(), "state");
    AddLine(&text, fields);
  }
  for (auto fields : p.formers) {
    fields.insert(fields.begin(), "former");
    AddLine(&text, fields);
  }
  for (auto fields : p.keyformers) {
    fields.insert(fields.begin(), "keyformer");
    AddLine(&text, fields);
  }
  return text;
}

// Writes to PACKAGE.~new and renames it over PACKAGE, so PACKAGE is replaced only after the whole
// text has been written. On failure it returns false and the old PACKAGE stays in place.
bool WritePackage(const PackageInfo& p) {
  std::string target = p.folder + "/PACKAGE";
  std::string temp = target + ".~new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << PackageText(p);
    out.flush();
    // The stream is checked after the flush, so a short write returns false before the rename can
    // replace the existing description.
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  return !ec;
}

// Gives the path's state now as "missing", "dir" or "file:<hash>", in the same form DescribeRun
// records in state rows. Paths compares the two to tell whether the user changed something. A file
// whose hash cannot be taken gives "file:?".
std::string StateText(const std::string& root, const std::string& rel) {
  switch (win16::InstallLogPathState(root, rel)) {
    case InstallLogEntry::kMissing: return "missing";
    case InstallLogEntry::kDir: return "dir";
    case InstallLogEntry::kFile: {
      std::string hash;
      return win16::InstallLogHashFile(root, rel, &hash) ? "file:" + hash : "file:?";
    }
  }
  return "missing";
}

// Gives the kind only, with no hash. In Paths a file's "file" never equals StateText's
// "file:<hash>", so a path that was formerly a file always goes on to the check against the state
// it was left in.
std::string FormerText(const InstallLogEntry& e) {
  return e.state == InstallLogEntry::kMissing ? "missing" : e.state == InstallLogEntry::kDir ? "dir" : "file";
}

// The NUL separator keeps the root and rel apart in the id. Unlike the section and key parts of
// KeyId, this id keeps its case.
std::string PathId(const std::string& root, const std::string& rel) { return root + '\0' + rel; }

// The path part keeps its case, but the section and key are uppercased. So "[Boot] Shell" and
// "[BOOT] shell" in the same file count as one key.
std::string KeyId(const InstallLogEntry& e) {
  return PathId(e.root, e.rel) + '\0' + Upper(e.section) + '\0' + Upper(e.key);
}

// Files that are Program Manager's: its groups go through its DDE commands.
bool IsProgmanFile(const std::string& rel) {
  // When rel has no '/', npos + 1 wraps to 0 and the whole rel is the base name. The ".~new" forms
  // also match when followed by the files' own names.
  std::string base = rel.substr(rel.find_last_of('/') + 1);
  return EndsWithNoCase(base, ".GRP") || EndsWithNoCase(base, ".GRP.~new") ||
         Upper(base) == "PROGMAN.INI" || Upper(base) == "PROGMAN.INI.~NEW";
}

// Uses UTC, which is why the listings print " UTC" after the stored time.
std::string Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

}  // namespace

// *p is reset first, so no field survives from an earlier read. Only a missing file fails. Lines
// of unknown kind or with the wrong field count are skipped. The package number is not stored
// here; ListPackages sets it.
bool ReadPackage(const std::string& folder, PackageInfo* p, std::string* error) {
  *p = PackageInfo{};
  p->folder = folder;
  std::ifstream in(folder + "/PACKAGE", std::ios::binary);
  if (!in) {
    *error = "cannot read " + folder + "/PACKAGE";
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    size_t start = 0;
    // Pushes a field before it tests for the end, so "a\tb\t" gives "a", "b" and "" and f always
    // has at least one element. An empty line gives the kind "", which matches no record.
    for (;;) {
      size_t tab = line.find('\t', start);
      f.push_back(Unescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    std::string kind = f[0];
    f.erase(f.begin());
    if (kind == "name" && f.size() == 1) p->name = f[0];
    else if (kind == "installed" && f.size() == 1) p->installed = f[0];
    else if (kind == "dest" && f.size() == 1) p->dest = f[0];
    else if (kind == "partial" && f.size() == 1) p->partial = f[0] == "1";
    else if (kind == "group" && f.size() == 1) p->groups.push_back(f[0]);
    else if (kind == "item" && f.size() == 2) p->items.emplace_back(f[0], f[1]);
    else if (kind == "state" && f.size() == 3) p->states.push_back(f);
    else if (kind == "former" && (f.size() == 3 || f.size() == 4)) p->formers.push_back(f);
    else if (kind == "keyformer" && f.size() == 7) p->keyformers.push_back(f);
  }
  return true;
}

// Keeps the order of InstallLogPackages. Uninstall treats every package after the chosen one as
// later. A package whose PACKAGE cannot be read is left out silently.
std::vector<PackageInfo> ListPackages(const std::string& machine) {
  std::vector<PackageInfo> list;
  for (int number : win16::InstallLogPackages(machine)) {
    PackageInfo p;
    std::string error;
    if (!ReadPackage(win16::InstallLogPackageFolder(machine, number), &p, &error)) continue;
    p.number = number;
    list.push_back(std::move(p));
  }
  return list;
}

// Builds the PACKAGE text of a finished run from its log at UNDO/RUN and Program Manager's groups
// before and after the run. Control characters in the name become spaces, so it prints on one line
// in the listings. A log that cannot be read leaves the entries empty.
std::string DescribeRun(const std::string& machine, const std::string& name, const std::string& dest,
                        bool partial, const std::vector<ProgmanGroup>& before,
                        const std::vector<ProgmanGroup>& after) {
  PackageInfo p;
  for (char c : name) p.name += std::iscntrl(static_cast<unsigned char>(c)) ? ' ' : c;
  p.installed = Now();
  p.dest = dest;
  p.partial = partial;
  std::vector<InstallLogEntry> entries;
  std::string error;
  win16::InstallLogRead(machine + "/UNDO/RUN", &entries, &error);
  for (const ProgmanGroup& g : after) {
    auto was = std::find_if(before.begin(), before.end(),
                            [&](const ProgmanGroup& b) { return Upper(b.name) == Upper(g.name); });
    // A group whose file the run wrote was made (or made again) by it.
    std::string file = g.group_file.size() > 3 ? g.group_file.substr(3) : g.group_file;
    std::replace(file.begin(), file.end(), '\\', '/');
    bool written = false;
    for (const InstallLogEntry& e : entries)
      written = written || (e.kind == InstallLogEntry::kPath && Upper(e.rel) == Upper(file));
    // A group that is new, or whose file the run wrote, is recorded as made by the run. Resetting
    // was makes every item in it count as the run's.
    if (was == before.end() || written) {
      p.groups.push_back(g.name);
      was = before.end();  // every item of the group is the run's
    }
    // Items it added: those beyond the ones the group had, caption by caption.
    std::multiset<std::string> had;
    if (was != before.end())
      for (const ProgmanItem& i : was->items) had.insert(Upper(i.caption));
    for (const ProgmanItem& i : g.items) {
      auto it = had.find(Upper(i.caption));
      if (it != had.end()) had.erase(it);
      else p.items.emplace_back(g.name, i.caption);
    }
  }
  // Records one state row per path, from the first record only, with the path's state as the run
  // left it. Paths later compares this "left" state with the state found then.
  std::set<std::string> seen;
  for (const InstallLogEntry& e : entries) {
    if (e.kind != InstallLogEntry::kPath || !seen.insert(PathId(e.root, e.rel)).second) continue;
    p.states.push_back({e.root, e.rel, StateText(e.root, e.rel)});
  }
  return PackageText(p);
}

// Index 0 is A:, so DosDisplay can turn an index i into the letter 'A' + i.
std::vector<std::string> DriveDirs() {
  std::vector<std::string> dirs;
  for (char letter = 'A'; letter <= 'Z'; letter++) dirs.push_back(MachineDriveHostDir(letter));
  return dirs;
}

// Only C: is mapped, to the machine's C folder. The other 25 entries stay empty, and DosDisplay
// skips empty entries.
std::vector<std::string> DriveDirsOfMachine(const std::string& machine) {
  std::vector<std::string> dirs(26);
  dirs[2] = machine + "/C";
  return dirs;
}

// Takes the first drive whose host folder equals root exactly. For example, root "M/C" with rel
// "WINDOWS/WIN.INI" on entry 2 gives "C:\WINDOWS\WIN.INI". An unmapped root falls back to the host
// path, and Keys and Leftovers tell the two apart by checking for ':' at index 1.
std::string DosDisplay(const std::vector<std::string>& drive_dirs, const std::string& root,
                       const std::string& rel) {
  for (size_t i = 0; i < drive_dirs.size(); i++) {
    if (drive_dirs[i].empty() || drive_dirs[i] != root) continue;
    std::string dos = std::string(1, static_cast<char>('A' + i)) + ":\\" + rel;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    return dos;
  }
  return rel.empty() ? root : root + "/" + rel;
}

// Returns -2 when the lock cannot be taken. Otherwise it returns InstallLogRecover's result, and a
// negative result gets the last line as its reason. The lock stays in the caller's MachineLock
// object.
int LockAndRecover(const std::string& machine, MachineLock* lock, std::vector<std::string>* lines,
                   std::string* error) {
  if (!lock->Acquire(machine)) {
    *error = lock->error();
    return -2;
  }
  int recovered = win16::InstallLogRecover(machine, lines);
  if (recovered < 0)
    *error = "the last run on " + machine + " was cut short and could not be taken back: " +
             (lines->empty() ? "" : lines->back());
  return recovered;
}

// Prints only for results 1 (taken back) and 2 (kept as a package). A result of 0 prints nothing.
void PrintRecovery(int recovered, const std::vector<std::string>& lines, std::ostream& out) {
  if (recovered != 1 && recovered != 2) return;
  out << "Recovered: the last run on this machine was cut short; "
      << (recovered == 2 ? "it had installed and is kept" : "it was taken back first") << ":\n";
  for (const std::string& l : lines) out << "  " << l << "\n";
  out << "\n";
}

// The machine path is made absolute and normal, so the lock and the package folders are found the
// same way however the folder was named.
int ListInstalled(const std::string& machine_dir, std::ostream& out, std::ostream& err) {
  std::string machine = fs::absolute(machine_dir).lexically_normal().string();
  MachineLock lock;
  std::vector<std::string> lines;
  std::string error;
  int recovered = LockAndRecover(machine, &lock, &lines, &error);
  if (recovered < 0) {
    err << "launcher: " << error << "\n";
    return kExitUsage;
  }
  PrintRecovery(recovered, lines, out);
  std::vector<PackageInfo> packages = ListPackages(machine);
  out << "Installed packages:\n";
  if (packages.empty()) out << "  (none)\n";
  for (const PackageInfo& p : packages) {
    out << "  " << p.number << "  " << p.name << "  in " << (p.dest.empty() ? "(no directory)" : p.dest)
        << "  installed " << p.installed << " UTC";
    if (p.partial) out << "  (partial: Setup did not finish)";
    out << "\n";
  }
  return 0;
}

// -2 is a lock failure. Any other negative result falls to the default case, prints the recovery
// lines and exits with kExitNotInstalled.
int Recover(const std::string& machine_dir, std::ostream& out, std::ostream& err) {
  std::string machine = fs::absolute(machine_dir).lexically_normal().string();
  MachineLock lock;
  std::vector<std::string> lines;
  std::string error;
  int recovered = LockAndRecover(machine, &lock, &lines, &error);
  switch (recovered) {
    case -2: err << "launcher: " << error << "\n"; return kExitUsage;
    case 0: out << "Nothing to recover: no run on this machine was cut short.\n"; return 0;
    case 2: out << "Recovered: the last run had installed; it is kept as a package.\n"; break;
    case 1: out << "Recovered: the last run on this machine was cut short; it was taken back:\n"; break;
    default: out << "The last run on this machine was cut short and could not be taken back:\n";
  }
  for (const std::string& l : lines) out << "  " << l << "\n";
  return recovered < 0 ? kExitNotInstalled : 0;
}

namespace {

// The uninstaller's Program Manager commands, sent by its own task.
std::vector<std::string> g_progman_commands;
// These globals carry the data because UninstallerMain runs as a program entry point with a fixed
// signature. The results are filled with "did not answer" before connecting, so a failed
// registration or connection leaves that reason on every command.
std::vector<std::string> g_progman_results;  // per command: "" or why it failed

// A parameter as Program Manager's command language takes it, or "" when
// it cannot be sent safely.
bool Quote(const std::string& text, std::string* out) {
  // Rejects empty text, a double quote and control characters, since the text is placed between
  // quotes inside a command such as [DeleteGroup("Games")].
  if (text.empty() || text.find('"') != std::string::npos) return false;
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  *out = "\"" + text + "\"";
  return true;
}

// The DDE client globals are reset at the start, since they keep their values from any earlier
// run. On a failed registration or connection it returns 0 and leaves the default results.
int PASCAL UninstallerMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  ddeClientWindow = 0;
  conversationWindow = 0;
  serverWindow = 0;
  ddeInitiating = 0;
  lastAckStatus = 0;
  groupAccepted = 0;
  g_progman_results.assign(g_progman_commands.size(), "Program Manager did not answer");
  if (!RegisterDdeClient(instance)) return 0;
  HWND server = DdeConnect("PROGMAN", "PROGMAN");
  if (!server) return 0;
  conversationWindow = server;
  // Commands go one at a time, in order. A positive acknowledgement clears that command's result
  // to "", and anything else records a refusal.
  for (size_t i = 0; i < g_progman_commands.size(); i++) {
    UINT status = DdeExecute(server, g_progman_commands[i].c_str());
    g_progman_results[i] = status == DDE_ACK_POSITIVE ? "" : "Program Manager refused it";
  }
  ProgmanExit();
  return 1;
}

// Holds one uninstall in progress. The later packages are changed as heirs take over groups,
// formers and keyformers, and Uninstall writes them back afterwards.
struct Taker {
  std::string machine;
  PackageInfo package;
  std::vector<PackageInfo> later;  // kept after it, oldest first
  std::vector<std::string> drive_dirs;
  std::vector<std::string> lines;  // what was done
  // Counts only keys and paths kept because they changed since installation, not the other "kept"
  // messages.
  int kept = 0;                    // things kept because they were changed

  void Say(const std::string& what, const std::string& where) {
    lines.push_back(what + " " + where);
    TranscriptAdd("uninstall", "action", what.c_str(), "path", where.c_str(), (const char*)nullptr);
  }

  // A log that cannot be read adds a line to the report and returns whatever entries came back, so
  // the taking back goes on with those.
  std::vector<InstallLogEntry> Log(const PackageInfo& p) {
    std::vector<InstallLogEntry> entries;
    std::string error;
    if (!win16::InstallLogRead(p.folder, &entries, &error)) lines.push_back("the log is damaged: " + error);
    return entries;
  }

  // The first later package whose log has a record matching `match`.
  PackageInfo* LaterWith(const std::function<bool(const InstallLogEntry&)>& match) {
    for (PackageInfo& q : later)
      for (const InstallLogEntry& e : Log(q))
        if (match(e)) return &q;
    return nullptr;
  }

  // Handles every group the package made or added items to, and decides for each one whether to
  // delete the whole group, delete items, or hand it to a later package.
  void Groups() {
    std::vector<std::pair<std::string, std::string>> sends;  // command, what it is about
    auto items_of = [&](const std::string& group) {
      std::vector<std::string> captions;
      for (const auto& item : package.items)
        if (Upper(item.first) == Upper(group)) captions.push_back(item.second);
      return captions;
    };
    std::set<std::string> made;
    for (const std::string& g : package.groups) made.insert(Upper(g));
    std::set<std::string> touched = made;
    for (const auto& item : package.items) touched.insert(Upper(item.first));
    // Takes a snapshot of Program Manager's groups now. The count is capped at PROGMAN_MAXGROUPS,
    // in case the call reports more than fit in the array.
    std::vector<PROGMANGROUPINFO> now(PROGMAN_MAXGROUPS);
    int count = std::min(ProgmanListGroups(now.data(), PROGMAN_MAXGROUPS), PROGMAN_MAXGROUPS);
    // The group's current spelling is taken from Program Manager's list, and the last match wins.
    // A group no longer listed is skipped.
    for (const std::string& upper_name : touched) {
      std::string name;
      for (int i = 0; i < count; i++)
        if (Upper(now[i].name) == upper_name) name = now[i].name;
      if (name.empty()) continue;  // gone already
      std::string quoted;
      if (!Quote(name, &quoted)) {
        Say("kept (its name cannot be sent to Program Manager)", "group " + name);
        continue;
      }
      std::vector<std::string> mine = items_of(name);
      PackageInfo* heir = nullptr;
      bool remade = false;  // a later package made the group again: its items are that one's
      // The heir is the first later package that made this group or added items to it. If it made
      // the group again, the whole group and its items are left to it.
      for (PackageInfo& q : later) {
        bool has = false;
        for (const std::string& g : q.groups) remade = remade || Upper(g) == upper_name;
        for (const auto& item : q.items) has = has || Upper(item.first) == upper_name;
        if (has || remade) {
          heir = &q;
          break;
        }
      }
      if (remade) continue;
      // Starts from the captions the group holds now and takes out one copy per caption the
      // package added. Whatever remains was put there by someone else.
      std::vector<PROGMANITEMINFO> items(PROGMAN_MAXITEMS);
      int item_count = std::min(ProgmanListItems(name.c_str(), items.data(), PROGMAN_MAXITEMS), PROGMAN_MAXITEMS);
      std::multiset<std::string> others;
      for (int i = 0; i < item_count; i++) others.insert(Upper(items[i].caption));
      for (const std::string& c : mine) {
        auto it = others.find(Upper(c));
        if (it != others.end()) others.erase(it);
      }
      // The whole group goes only if the package made it, no later package uses it and nothing
      // else is in it. For example, if the package made "Games" with "Chess" and it holds just
      // "Chess" now, DeleteGroup is sent.
      bool whole = made.count(upper_name) && !heir && others.empty();
      if (whole) {
        sends.push_back({"[DeleteGroup(" + quoted + ")]", "removed group " + name});
        continue;
      }
      // Otherwise each of the package's items is deleted. CreateGroup on an existing group makes
      // it the active group that DeleteItem acts on. Captions that cannot be quoted are skipped.
      for (const std::string& c : mine) {
        std::string qc;
        if (!Quote(c, &qc)) continue;
        sends.push_back({"[CreateGroup(" + quoted + ")][DeleteItem(" + qc + ")]",
                         "removed item " + name + "/" + c});
      }
      // A group the package made that must stay passes to the heir, so taking the heir back later
      // can remove it.
      if (made.count(upper_name)) {
        if (heir) heir->groups.push_back(name);
        else Say("kept (it holds items the package did not add)", "group " + name);
      }
    }
    // The commands are sent by running UninstallerMain as the program UNINST on the desktop.
    // Results are matched to the sends by index, and a missing result reads "not sent".
    if (sends.empty()) return;
    g_progman_commands.clear();
    for (const auto& s : sends) g_progman_commands.push_back(s.first);
    DesktopRunProgram("UNINST", "C:\\WINDOWS\\UNINST.EXE", "", UninstallerMain);
    for (size_t i = 0; i < sends.size(); i++) {
      const std::string& why = i < g_progman_results.size() ? g_progman_results[i] : "not sent";
      if (why.empty()) {
        // The description is split at its first space. "removed group Games" becomes the action
        // "removed" and the path "group Games".
        size_t space = sends[i].second.find(' ');
        Say(sends[i].second.substr(0, space), sends[i].second.substr(space + 1));
      } else {
        Say("could not remove (" + why + ")", sends[i].second.substr(sends[i].second.find(' ') + 1));
      }
    }
  }

  std::string DosName(const std::string& root, const std::string& rel) {
    return DosDisplay(drive_dirs, root, rel);
  }

  void Keys(const std::vector<InstallLogEntry>& log) {
    // Per key: its value before the package (the first record) and as the
    // package left it (the last).
    std::map<std::string, std::pair<InstallLogEntry, InstallLogEntry>> keys;
    std::vector<std::string> order;
    for (const InstallLogEntry& e : log) {
      if (e.kind != InstallLogEntry::kKey) continue;
      std::string id = KeyId(e);
      auto it = keys.find(id);
      if (it == keys.end()) {
        keys.emplace(id, std::make_pair(e, e));
        order.push_back(id);
      } else {
        it->second.second = e;
      }
    }
    // Keys are taken back in the reverse of the order they were first logged.
    for (auto o = order.rbegin(); o != order.rend(); ++o) {
      InstallLogEntry first = keys[*o].first;
      const InstallLogEntry& last = keys[*o].second;
      // A keyformer handed over by an earlier package taken back since holds the state from before
      // both packages, so it replaces the first record's old value.
      for (const auto& kf : package.keyformers)
        if (PathId(kf[0], kf[1]) + '\0' + Upper(kf[2]) + '\0' + Upper(kf[3]) == *o) {
          first.had_old = kf[4] == "1";
          first.old_value = kf[5];
          first.section_had = kf[6] == "1";
        }
      std::string where = DosName(first.root, first.rel) + " [" + first.section + "] " + first.key;
      PackageInfo* heir = LaterWith([&](const InstallLogEntry& e) {
        return e.kind == InstallLogEntry::kKey && KeyId(e) == *o;
      });
      // The heir's own keyformer for this key is replaced with this package's earlier state.
      // Taking the heir back afterwards then restores the value from before both packages. The row
      // has the seven fields ReadPackage expects.
      if (heir) {
        auto& kfs = heir->keyformers;
        kfs.erase(std::remove_if(kfs.begin(), kfs.end(), [&](const std::vector<std::string>& kf) {
                    return PathId(kf[0], kf[1]) + '\0' + Upper(kf[2]) + '\0' + Upper(kf[3]) == *o;
                  }), kfs.end());
        kfs.push_back({first.root, first.rel, first.section, first.key, first.had_old ? "1" : "0",
                       first.old_value, SectionHad(first) ? "1" : "0"});
        continue;
      }
      // Program Manager's list of groups is its own, changed through its commands.
      if (IsProgmanFile(first.rel) && Upper(first.section) == "GROUPS") continue;
      std::string dos = DosName(first.root, first.rel);
      // A root with no drive mapped now gives a host path with no ':' at index 1, and the key is
      // kept.
      if (dos.size() < 3 || dos[1] != ':') {
        Say("kept (its drive is not mapped now)", where);
        continue;
      }
      bool present = false;
      std::string value;
      char buffer[1024];
      // The "\x01" default marks a missing key, so a key that is present with an empty value is
      // told apart from one that is not there.
      GetPrivateProfileString(first.section.c_str(), first.key.c_str(), "\x01", buffer, sizeof buffer, dos.c_str());
      present = std::string(buffer) != "\x01";
      value = present ? buffer : "";
      // For example, a key that did not exist before and was set to "1" by the package: if it
      // reads "1" now, the key is removed, since a null value deletes it. If it reads "2", it is
      // kept and counted. If it is absent, there is nothing to do.
      bool as_left = present == last.has_new && (!present || value == last.new_value);
      bool as_before = present == first.had_old && (!present || value == first.old_value);
      if (as_before) continue;
      if (!as_left) {
        Say("kept (changed since installation)", where);
        kept++;
        continue;
      }
      BOOL ok = WritePrivateProfileString(first.section.c_str(), first.key.c_str(),
                                          first.had_old ? first.old_value.c_str() : nullptr, dos.c_str());
      if (!ok) Say("could not restore", where);
      else Say(first.had_old ? "restored" : "removed", where);
    }
  }

  // Whether a key's section was there before the package, as the log
  // says or as an earlier package taken back since handed over.
  bool SectionHad(const InstallLogEntry& e) {
    // The first keyformer for the same file and section decides. Only without one does the log's
    // own section_had apply.
    std::string id = PathId(e.root, e.rel) + '\0' + Upper(e.section);
    for (const auto& kf : package.keyformers)
      if (PathId(kf[0], kf[1]) + '\0' + Upper(kf[2]) == id) return kf[6] == "1";
    return e.section_had;
  }

  // Sections the package added that are empty now go, and so does a
  // profile file it made that is empty now.
  void Leftovers(const std::vector<InstallLogEntry>& log) {
    // A section the package added, that no later package touches and that has no keys left, is
    // removed. With a null key the call lists key names and returns 0 when there are none, so a
    // two-byte buffer is enough.
    std::set<std::string> seen;
    for (const InstallLogEntry& e : log) {
      if (e.kind != InstallLogEntry::kKey) continue;
      std::string id = PathId(e.root, e.rel) + '\0' + Upper(e.section);
      if (!seen.insert(id).second || SectionHad(e)) continue;
      bool later = LaterWith([&](const InstallLogEntry& l) {
        return l.kind == InstallLogEntry::kKey && PathId(l.root, l.rel) + '\0' + Upper(l.section) == id;
      });
      std::string dos = DosName(e.root, e.rel);
      if (later || dos.size() < 3 || dos[1] != ':') continue;
      char buffer[2];
      if (GetPrivateProfileString(e.section.c_str(), nullptr, "", buffer, sizeof buffer, dos.c_str()) == 0)
        WritePrivateProfileString(e.section.c_str(), nullptr, nullptr, dos.c_str());
    }
    // A profile file that the package's log, or a handed-over former, shows as missing before,
    // that no later package names, and that is now an empty regular file, is deleted by restoring
    // it to the missing state.
    std::set<std::string> files;
    for (const InstallLogEntry& e : log)
      if (e.kind == InstallLogEntry::kKey) files.insert(PathId(e.root, e.rel));
    seen.clear();
    for (const InstallLogEntry& e : log) {
      if (e.kind != InstallLogEntry::kPath || !files.count(PathId(e.root, e.rel)) ||
          !seen.insert(PathId(e.root, e.rel)).second)
        continue;
      bool formerly_there = e.state != InstallLogEntry::kMissing;
      for (const auto& f : package.formers)
        if (PathId(f[0], f[1]) == PathId(e.root, e.rel)) formerly_there = f[2] != "missing";
      std::string id = PathId(e.root, e.rel);
      bool later = LaterWith([&](const InstallLogEntry& l) {
        return l.kind == InstallLogEntry::kPath && PathId(l.root, l.rel) == id;
      });
      std::error_code ec;
      if (formerly_there || later || win16::InstallLogPathState(e.root, e.rel) != InstallLogEntry::kFile ||
          fs::file_size(e.root + "/" + e.rel, ec) != 0 || ec)
        continue;
      InstallLogEntry gone = e;
      gone.state = InstallLogEntry::kMissing;
      std::string why;
      if (win16::InstallLogRestorePath(gone, &why)) Say("removed", DosName(e.root, e.rel));
    }
  }

  // Takes back paths from their first log records in reverse order. A file made inside a directory
  // the package made therefore goes before that directory.
  void Paths(const std::vector<InstallLogEntry>& log) {
    std::set<std::string> profile_files;
    for (const InstallLogEntry& e : log)
      if (e.kind == InstallLogEntry::kKey) profile_files.insert(PathId(e.root, e.rel));
    std::set<std::string> seen;
    std::vector<InstallLogEntry> firsts;
    for (const InstallLogEntry& e : log)
      if (e.kind == InstallLogEntry::kPath && seen.insert(PathId(e.root, e.rel)).second) firsts.push_back(e);
    for (auto it = firsts.rbegin(); it != firsts.rend(); ++it) {
      InstallLogEntry former = *it;
      std::string id = PathId(former.root, former.rel);
      // A handed-over former replaces the log's own earlier state. Its fourth field names the
      // saved copy inside the package folder.
      for (const auto& f : package.formers) {
        if (PathId(f[0], f[1]) != id) continue;
        former.state = f[2] == "dir" ? InstallLogEntry::kDir
                       : f[2] == "file" ? InstallLogEntry::kFile : InstallLogEntry::kMissing;
        former.saved = f.size() == 4 ? package.folder + "/" + f[3] : "";
      }
      std::string where = DosName(former.root, former.rel);
      PackageInfo* heir = LaterWith([&](const InstallLogEntry& e) {
        return e.kind == InstallLogEntry::kPath && PathId(e.root, e.rel) == id;
      });
      // A directory that holds what a later package put there is that
      // package's to take back.
      if (!heir && win16::InstallLogPathState(former.root, former.rel) == InstallLogEntry::kDir) {
        std::string beneath = former.rel + "/";
        heir = LaterWith([&](const InstallLogEntry& e) {
          return e.kind == InstallLogEntry::kPath && e.root == former.root &&
                 e.rel.compare(0, beneath.size(), beneath) == 0;
        });
      }
      if (heir) {
        HandOver(heir, former);
        continue;
      }
      // Program Manager's files change through its commands, and profile files are handled by Keys
      // and Leftovers.
      if (IsProgmanFile(former.rel) || profile_files.count(id)) continue;
      std::string left;
      for (const auto& s : package.states)
        if (PathId(s[0], s[1]) == id) left = s[2];
      std::string now = StateText(former.root, former.rel);
      std::string before = FormerText(former);
      // If the path is already as it was before, nothing is done. If it differs from the state it
      // was left in, the user changed it and it is kept, unless it is gone. Only a path that still
      // matches the state it was left in is restored.
      if (now == before) continue;
      if (now != left) {
        if (now == "missing") continue;  // removed since: nothing to take back
        Say("kept (changed since installation)", where);
        kept++;
        continue;
      }
      std::string why;
      if (!win16::InstallLogRestorePath(former, &why)) {
        // Matches part of the reason InstallLogRestorePath gives. Any other wording gets the
        // general message instead.
        if (why.find("holds other files") != std::string::npos) Say("kept (it holds files the package did not install)", where);
        else Say("could not restore (" + why + ")", where);
        continue;
      }
      Say(former.state == InstallLogEntry::kMissing ? "removed" : "restored", where);
    }
  }

  // Directories an earlier package handed over that this package's log
  // does not name: taken back after everything else, the deepest first.
  void HandedDirs(const std::vector<InstallLogEntry>& log) {
    // Formers marked missing that this log does not name came from an earlier package through
    // HandOver. They are sorted by rel length, so "A/B" is taken back before "A".
    std::set<std::string> named;
    for (const InstallLogEntry& e : log)
      if (e.kind == InstallLogEntry::kPath) named.insert(PathId(e.root, e.rel));
    std::vector<std::vector<std::string>> dirs;
    for (const auto& f : package.formers)
      if (!named.count(PathId(f[0], f[1])) && f[2] == "missing") dirs.push_back(f);
    std::sort(dirs.begin(), dirs.end(), [](const auto& a, const auto& b) { return a[1].size() > b[1].size(); });
    for (const auto& f : dirs) {
      InstallLogEntry e;
      e.root = f[0];
      e.rel = f[1];
      e.state = InstallLogEntry::kMissing;
      std::string where = DosName(e.root, e.rel);
      std::string beneath = e.rel + "/";
      PackageInfo* heir = LaterWith([&](const InstallLogEntry& l) {
        return l.kind == InstallLogEntry::kPath && l.root == e.root &&
               (l.rel == e.rel || l.rel.compare(0, beneath.size(), beneath) == 0);
      });
      if (heir) {
        HandOver(heir, e);
        continue;
      }
      // Only a directory is removed here. A file or a missing path at that place is left alone.
      if (win16::InstallLogPathState(e.root, e.rel) != InstallLogEntry::kDir) continue;
      std::string why;
      if (win16::InstallLogRestorePath(e, &why)) Say("removed", where);
      else Say("kept (it holds files the package did not install)", where);
    }
  }

  // A later package takes over a path's earlier state.
  void HandOver(PackageInfo* heir, const InstallLogEntry& former) {
    // The heir's own former for the path is dropped, along with its saved copy, because the
    // earlier state it now takes over comes from before both packages.
    std::string id = PathId(former.root, former.rel);
    auto& fs_list = heir->formers;
    for (auto it = fs_list.begin(); it != fs_list.end();) {
      if (PathId((*it)[0], (*it)[1]) == id) {
        if (it->size() == 4) ::unlink((heir->folder + "/" + (*it)[3]).c_str());
        it = fs_list.erase(it);
      } else {
        ++it;
      }
    }
    std::vector<std::string> line = {former.root, former.rel, FormerText(former)};
    if (former.state == InstallLogEntry::kFile && !former.saved.empty()) {
      std::string name;
      // Takes the first free name in the heir's folder, such as H000001. The saved copy is moved
      // there, or copied when the rename fails.
      for (int n = 1; n < 1000000; n++) {
        char text[16];
        std::snprintf(text, sizeof text, "H%06d", n);
        if (!fs::exists(heir->folder + "/" + text)) {
          name = text;
          break;
        }
      }
      std::error_code ec;
      fs::rename(former.saved, heir->folder + "/" + name, ec);
      if (ec) fs::copy_file(former.saved, heir->folder + "/" + name, ec);
      line.push_back(name);
    }
    fs_list.push_back(line);
  }
};

}  // namespace

// Locks and recovers the machine, picks one package, and takes it back against the packages kept
// after it. The later packages are updated, and the package's folder is deleted only when they are
// written.
int Uninstall(const std::string& machine_dir, const std::string& which, const std::string& transcript,
              std::ostream& out, std::ostream& err) {
  std::string machine = fs::absolute(machine_dir).lexically_normal().string();
  MachineLock lock;
  std::vector<std::string> recovery;
  std::string error;
  int recovered = LockAndRecover(machine, &lock, &recovery, &error);
  if (recovered < 0) {
    err << "launcher: " << error << "\n";
    return kExitUsage;
  }
  PrintRecovery(recovered, recovery, out);
  std::vector<PackageInfo> packages = ListPackages(machine);
  std::vector<size_t> matches;
  // Up to six digits select a package by number, so "007" means package 7. Anything else matches
  // names case-insensitively.
  bool by_number = !which.empty() && which.size() <= 6 &&
                   std::all_of(which.begin(), which.end(), [](char c) { return c >= '0' && c <= '9'; });
  int number = by_number ? std::atoi(which.c_str()) : 0;
  for (size_t i = 0; i < packages.size(); i++)
    if (by_number ? packages[i].number == number : Upper(packages[i].name) == Upper(which))
      matches.push_back(i);
  if (matches.empty()) {
    err << "launcher: no package \"" << which << "\" is installed on " << machine
        << " (--list-installed lists them)\n";
    return kExitNotInstalled;
  }
  // When more than one package has the name, nothing is changed, and every match is listed with
  // its number.
  if (matches.size() > 1) {
    err << "launcher: \"" << which << "\" is installed " << matches.size()
        << " times; name one by its number:\n";
    for (size_t i : matches)
      err << "  " << packages[i].number << "  " << packages[i].name << "  installed " << packages[i].installed << " UTC\n";
    return kExitUsage;
  }
  Taker t;
  t.machine = machine;
  t.package = packages[matches[0]];
  // Every package after the chosen one in listing order counts as later.
  t.later.assign(packages.begin() + static_cast<long>(matches[0]) + 1, packages.end());
  if (!DesktopOpen(machine.c_str())) {
    err << "launcher: cannot open the machine: " << DesktopOpenError() << "\n";
    return kExitUsage;
  }
  // Program Manager's groups are changed on this first desktop, before the keys and files.
  ShellRegisterProgman();
  t.drive_dirs = DriveDirs();
  std::vector<InstallLogEntry> log = t.Log(t.package);
  t.Groups();
  // Program Manager ends with the desktop and writes its settings as it
  // goes; the keys and files are taken back after that, on a desktop of
  // their own.
  DesktopClose();
  if (!DesktopOpen(machine.c_str())) {
    err << "launcher: cannot open the machine: " << DesktopOpenError() << "\n";
    return kExitUsage;
  }
  // Opening a desktop starts a new transcript: what was done so far goes first.
  for (const std::string& line : t.lines)
    TranscriptAdd("uninstall", "done", line.c_str(), (const char*)nullptr);
  // Keys and Leftovers run before Paths, which skips profile files. HandedDirs runs last, so
  // directories emptied by Paths can go.
  t.Keys(log);
  t.Leftovers(log);
  t.Paths(log);
  t.HandedDirs(log);
  DesktopClose();
  if (!transcript.empty()) {
    std::string why = WriteTranscriptJson(transcript);
    if (!why.empty()) err << "launcher: " << why << "\n";
  }
  bool saved = true;
  // Every later package is written even after one fails, because WritePackage is called before &&
  // saved.
  for (const PackageInfo& q : t.later) saved = WritePackage(q) && saved;
  out << "Uninstalled " << t.package.name << " (package " << t.package.number << ", installed "
      << t.package.installed << " UTC):\n";
  if (t.lines.empty()) out << "  (nothing was left to take back)\n";
  for (const std::string& l : t.lines) out << "  " << l << "\n";
  if (t.kept) out << t.kept << " changed since installation and kept.\n";
  if (!saved) {
    err << "launcher: the descriptions of later packages could not be updated\n";
    return kExitNotInstalled;
  }
  std::error_code ec;
  // The package folder goes only after the later packages are saved, and an error here is ignored.
  fs::remove_all(t.package.folder, ec);
  return 0;
}

}  // namespace launcher
