// Program Manager's commands and their effect on the groups and their files.

#include "shell/progman_server.h"

#include <algorithm>

#include <windows.h>
#include <win16/shell.h>

namespace win16::shell {
namespace {

// At most four digits, so ToInt can reach only 9999 and never overflows an int; that is also the
// whole range an icon index may take. An empty string is refused, so "showgroup(A,)" fails.
bool IsDigits(std::string_view s) {
  return !s.empty() && s.size() <= 4 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Relies on IsDigits having passed: there is no sign or range check here, and "0042" gives 42.
int ToInt(std::string_view digits) {
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

// Letters, digits and the listed punctuation only; '.', ':', '\\', '/' and space all keep a name
// from being a plain group file name.
bool IsFileNameChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("_-$~!#%&'@^`{}").find(c) != std::string_view::npos;
}

// ASCII only, so the result never depends on the C locale as toupper's can.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The file name of a command line's program without directory or
// extension, the caption an item gets when additem names none
// ("C:\APP\APP.EXE /x" -> "APP").
std::string DefaultCaption(std::string_view command_line) {
  // The program is the text up to the first space: "C:\APP\EDIT.EXE /r" keeps "C:\APP\EDIT.EXE". A
  // command line that starts with a space gives an empty caption, which AddItem then refuses.
  std::string_view program = command_line.substr(0, command_line.find(' '));
  // Both '\\' and ':' end a directory part, so "C:APP.EXE" gives "APP.EXE" before the extension is
  // cut at the last dot.
  size_t slash = program.find_last_of("\\:");
  if (slash != std::string_view::npos) program.remove_prefix(slash + 1);
  size_t dot = program.rfind('.');
  if (dot != std::string_view::npos) program = program.substr(0, dot);
  return std::string(program);
}

// GetWindowsDirectory returns the length copied, or the size it needs when the buffer is too
// small, so 0 and n >= the buffer size both mean there is no usable directory; ResolveGroupFile
// then refuses every group file.
std::string WindowsDirectory() {
  char dir[PROGMAN_MAXPATH];
  UINT n = GetWindowsDirectory(dir, sizeof(dir));
  if (n == 0 || n >= sizeof(dir)) return std::string();
  return dir;
}

// Adds a backslash only when dir lacks one: "C:\WINDOWS" gives "C:\WINDOWS\TOOLS.GRP", a root
// "C:\" gives "C:\TOOLS.GRP".
std::string JoinDir(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '\\') path.push_back('\\');
  path.append(name);
  return path;
}

}  // namespace

// The first dot must be at index 1..8, so ".GRP" and "TOOLONGNAME.GRP" (dot at 11) fail.
// Everything after that dot must be GRP in any case, so "A.B.GRP" fails too, and the stem may hold
// only IsFileNameChar characters.
bool IsPlainGroupFileName(std::string_view name) {
  size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot > 8) return false;
  if (!EqualsNoCase(name.substr(dot + 1), "GRP")) return false;
  return std::all_of(name.begin(), name.begin() + static_cast<long>(dot), IsFileNameChar);
}

// Replaces groups_ whole and clears the active index and both exit flags, so a server may be
// loaded again without keeping stale state.
void ProgmanServer::Load(const std::string* ini_text) {
  groups_ = LoadGroups(ini_text);
  active_ = -1;
  exit_requested_ = false;
  save_requested_ = false;
}

// Indexing is in range because DeleteGroup shifts or clears active_ whenever it erases a group.
const ProgmanGroup* ProgmanServer::active_group() const {
  return active_ < 0 ? nullptr : &groups_[static_cast<size_t>(active_)];
}

// A block that does not parse runs no command at all.
bool ProgmanServer::ExecuteBlock(std::string_view text) {
  std::vector<DdeCommand> commands;
  if (!ParseDdeCommands(text, &commands)) return false;
  for (const DdeCommand& command : commands) {
    if (!Execute(command)) return false;
    if (exit_requested_) break;  // nothing runs after exitprogman
  }
  return true;
}

// Names match in any case; any other name, such as reload, fails and so fails the whole block.
bool ProgmanServer::Execute(const DdeCommand& command) {
  const std::string& name = command.name;
  if (EqualsNoCase(name, "creategroup")) return CreateGroup(command.params);
  if (EqualsNoCase(name, "deletegroup")) return DeleteGroup(command.params);
  if (EqualsNoCase(name, "showgroup")) return ShowGroup(command.params);
  if (EqualsNoCase(name, "additem")) return AddItem(command.params);
  if (EqualsNoCase(name, "deleteitem")) return DeleteItem(command.params);
  if (EqualsNoCase(name, "exitprogman")) return ExitProgman(command.params);
  return false;
}

// First match in number order, compared without case. CreateGroup never adds a second group with a
// name already present.
ProgmanGroup* ProgmanServer::FindGroup(std::string_view name) {
  for (ProgmanGroup& group : groups_) {
    if (EqualsNoCase(group.name, name)) return &group;
  }
  return nullptr;
}

// Numbers freed by deletegroup are reused first: with groups 1 and 2, deleting 1 makes the next
// group number 1.
int ProgmanServer::FreeNumber() const {
  for (int n = 1; n <= PROGMAN_MAXGROUPS; ++n) {
    bool used = std::any_of(groups_.begin(), groups_.end(),
                            [n](const ProgmanGroup& g) { return g.number == n; });
    if (!used) return n;
  }
  return 0;
}

std::string ProgmanServer::ResolveGroupFile(std::string_view param,
                                            std::string_view group_name) const {
  // Every path returned lies in the Windows directory and names no file of a group in memory.
  // Paths compare without case, so "shared.grp" clashes with "SHARED.GRP".
  std::string windows_dir = WindowsDirectory();
  if (windows_dir.empty()) return std::string();
  auto in_use = [this](const std::string& path) {
    return std::any_of(groups_.begin(), groups_.end(),
                       [&](const ProgmanGroup& g) { return EqualsNoCase(g.file, path); });
  };
  if (param.empty()) {
    // No file named: derive one from the group's name (Main -> MAIN.GRP,
    // then MAIN1.GRP ... when taken).
    std::string stem;
    // Only ASCII letters and digits, upper-cased, at most 8: "Main Group" and "Main-Group!" both
    // give "MAINGROU".
    for (char c : group_name) {
      if (stem.size() < 8 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9'))) {
        stem.push_back(Upper(c));
      }
    }
    if (stem.empty()) stem = "GROUP";
    // A suffix shortens the stem to keep 8 characters: "MAINGROU" taken, i=1 gives "MAINGRO1",
    // i=10 "MAINGR10". When the plain name and suffixes 1 to 99 are all taken, the result is "".
    for (int i = 0; i < 100; ++i) {
      std::string base = stem;
      if (i > 0) {
        std::string suffix = std::to_string(i);
        base = stem.substr(0, 8 - suffix.size()) + suffix;
      }
      std::string path = JoinDir(windows_dir, base + ".GRP");
      if (!in_use(path)) return path;
    }
    return std::string();
  }
  // A named file must be a plain *.GRP name, alone or after the Windows
  // directory: a client may not make Program Manager write elsewhere.
  if (param.find('/') != std::string_view::npos) return std::string();
  std::string_view base = param;
  // Only the last backslash splits directory from name, and the directory must be the Windows
  // directory itself, so "C:\WINDOWS\..\X.GRP", "..\X.GRP" and "C:\WINDOWS\SYSTEM\X.GRP" are
  // refused.
  size_t slash = param.rfind('\\');
  if (slash != std::string_view::npos) {
    std::string_view dir = param.substr(0, slash);
    // The second test covers a root Windows directory: dir "C:" plus "\\" equals "C:\".
    if (!EqualsNoCase(dir, windows_dir) &&
        !(windows_dir.back() == '\\' && EqualsNoCase(std::string(dir) + "\\", windows_dir))) {
      return std::string();
    }
    base = param.substr(slash + 1);
  }
  // A parameter with no backslash arrives whole, so "C:X.GRP" fails here on its ':'.
  if (!IsPlainGroupFileName(base)) return std::string();
  std::string path = JoinDir(windows_dir, base);
  return in_use(path) ? std::string() : path;
}

bool ProgmanServer::CreateGroup(const std::vector<std::string>& params) {
  // A name and at most one file; "creategroup()" parses to an empty name and fails below.
  if (params.empty() || params.size() > 2) return false;
  const std::string& name = params[0];
  if (name.empty() || name.size() >= PROGMAN_MAXNAME) return false;
  if (ProgmanGroup* existing = FindGroup(name)) {
    // An existing group is only made the active one, as the original does.
    active_ = static_cast<int>(existing - groups_.data());
    return true;
  }
  ProgmanGroup group;
  group.number = FreeNumber();
  if (group.number == 0) return false;
  group.name = name;
  group.file = ResolveGroupFile(params.size() > 1 ? params[1] : std::string(), name);
  // Both the derived "" and a path too long for PROGMAN_MAXPATH fail before anything is written.
  if (group.file.empty() || group.file.size() >= PROGMAN_MAXPATH) return false;
  // The file comes before the list entry, so a listed group always has its file. When the entry
  // cannot be written, the new file is removed and memory stays unchanged.
  if (!WriteGroupFile(group)) return false;
  if (!WriteGroupListEntry(group.number, group.file)) {
    DeleteGroupFile(group.file);
    return false;
  }
  // Inserting before the first higher number keeps groups_ in number order. With groups 2 and 3, a
  // new group 1 goes first and becomes active at index 0.
  auto at = std::find_if(groups_.begin(), groups_.end(),
                         [&](const ProgmanGroup& g) { return g.number > group.number; });
  at = groups_.insert(at, std::move(group));
  active_ = static_cast<int>(at - groups_.begin());
  return true;
}

bool ProgmanServer::DeleteGroup(const std::vector<std::string>& params) {
  if (params.size() != 1) return false;
  ProgmanGroup* group = FindGroup(params[0]);
  if (group == nullptr) return false;
  // The list entry goes first: a group whose file could not be deleted is
  // then at worst a stray file, never a listed group without its file. The
  // group is gone once its entry is, so that is the answer; a stray file is
  // replaced whole by the next group that takes its name.
  if (!RemoveGroupListEntry(group->number)) return false;
  DeleteGroupFile(group->file);
  // The index is taken before erase, which invalidates the group pointer.
  int index = static_cast<int>(group - groups_.data());
  groups_.erase(groups_.begin() + index);
  if (active_ == index) {
    active_ = -1;
  } else if (active_ > index) {
    --active_;
  }
  return true;
}

bool ProgmanServer::ShowGroup(const std::vector<std::string>& params) {
  // A third parameter is accepted but not read.
  if (params.size() < 2 || params.size() > 3) return false;
  ProgmanGroup* group = FindGroup(params[0]);
  if (group == nullptr || !IsDigits(params[1])) return false;
  int show = ToInt(params[1]);
  // SW_SHOWNORMAL (1) through SW_SHOWNA (8); 0 and 9 fail.
  if (show < SW_SHOWNORMAL || show > SW_SHOWNA) return false;
  int old_show = group->show_command;
  group->show_command = show;
  // The new value is set before writing because WriteGroupFile writes the group as it stands. On
  // failure the old one is put back so memory matches the file.
  if (!WriteGroupFile(*group)) {
    group->show_command = old_show;
    return false;
  }
  active_ = static_cast<int>(group - groups_.data());
  return true;
}

bool ProgmanServer::AddItem(const std::vector<std::string>& params) {
  // Works on the active group only; with none, additem fails.
  if (params.empty() || params.size() > 9 || active_ < 0) return false;
  ProgmanGroup& group = groups_[static_cast<size_t>(active_)];
  if (group.items.size() >= PROGMAN_MAXITEMS) return false;
  // Missing and empty parameters read alike, so "additem(X,,,)" gets the same defaults as
  // "additem(X)".
  auto param = [&](size_t i) { return i < params.size() ? params[i] : std::string(); };
  ProgmanItem item;
  item.command_line = params[0];
  item.caption = param(1).empty() ? DefaultCaption(item.command_line) : param(1);
  // The default icon file is the whole command line, arguments included.
  item.icon_file = param(2).empty() ? item.command_line : param(2);
  if (!param(3).empty()) {
    if (!IsDigits(param(3))) return false;
    item.icon_index = ToInt(param(3));
  }
  // Only positions 0 to 3 and 6 are read; the others are accepted and dropped.
  item.working_dir = param(6);
  // Checked after defaults are filled, so a derived caption must also be non-empty and fit
  // PROGMAN_MAXNAME.
  if (item.command_line.empty() || item.command_line.size() >= PROGMAN_MAXPATH ||
      item.caption.empty() || item.caption.size() >= PROGMAN_MAXNAME ||
      item.icon_file.size() >= PROGMAN_MAXPATH || item.working_dir.size() >= PROGMAN_MAXPATH) {
    return false;
  }
  group.items.push_back(std::move(item));
  if (!WriteGroupFile(group)) {
    group.items.pop_back();
    return false;
  }
  return true;
}

bool ProgmanServer::DeleteItem(const std::vector<std::string>& params) {
  if (params.size() != 1 || active_ < 0) return false;
  ProgmanGroup& group = groups_[static_cast<size_t>(active_)];
  // The first caption that matches in any case; later items of the same caption stay.
  auto it = std::find_if(group.items.begin(), group.items.end(),
                         [&](const ProgmanItem& i) { return EqualsNoCase(i.caption, params[0]); });
  if (it == group.items.end()) return false;
  // A copy is kept so a failed write can put the item back at its old index.
  ProgmanItem removed = *it;
  size_t index = static_cast<size_t>(it - group.items.begin());
  group.items.erase(it);
  if (!WriteGroupFile(group)) {
    group.items.insert(group.items.begin() + static_cast<long>(index), std::move(removed));
    return false;
  }
  return true;
}

bool ProgmanServer::ExitProgman(const std::vector<std::string>& params) {
  if (params.size() > 1) return false;
  bool save = false;
  if (!params.empty()) {
    // Only exactly "0" or "1". Anything else, such as "2", fails before either flag is set, so no
    // exit is requested.
    if (params[0] != "0" && params[0] != "1") return false;
    save = params[0] == "1";
  }
  // Exit is requested even when saving fails; ExecuteBlock stops after this command either way.
  exit_requested_ = true;
  save_requested_ = save;
  return save ? SaveGroups() : true;
}

bool ProgmanServer::SaveGroups() const {
  bool ok = true;
  // WriteGroupFile is called before the && so every group is still written after an earlier
  // failure.
  for (const ProgmanGroup& group : groups_) ok = WriteGroupFile(group) && ok;
  return ok;
}

}  // namespace win16::shell
