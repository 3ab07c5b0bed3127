// Group files of the Program Manager stand-in.
//
// A group file is plain text, lines ending in CR LF (a bare LF is read as
// well), in the Windows directory under the name the group was created
// with (TOOLS.GRP). Example:
//
//   ; Program Manager group
//   [Group]
//   Name=Tools
//   ShowCommand=1
//   [Item]
//   Caption=My App
//   CommandLine=C:\APP\APP.EXE
//   IconFile=C:\APP\APP.EXE
//   IconIndex=0
//   WorkingDir=
//
// Line by line:
//   ";..."        a comment, ignored; so are empty lines.
//   "[Group]"     must be the first section; its keys describe the group:
//                 Name (the group's name, required), ShowCommand (SW_* of
//                 its window, 1 when absent).
//   "[Item]"      starts the next item, in the order shown; keys Caption,
//                 CommandLine, IconFile, IconIndex (decimal 0..9999),
//                 WorkingDir.
//   "Key=Value"   the value is every byte after the first '=' up to the end
//                 of the line, blanks included. Keys and section names
//                 compare without regard to case; unknown keys and sections
//                 are skipped, so later versions may add their own.
// Values never hold CR or LF: the command language refuses control
// characters, and nothing else writes these files.
//
// PROGMAN.INI [Groups] lists the groups: Group1=C:\WINDOWS\TOOLS.GRP ...
// Group40=; the number orders the groups.

#include "shell/progman_group_file.h"

#include <algorithm>
#include <cstring>

#include <windows.h>
#include <win16/shell.h>

#include "host/hostfs.h"
#include "kernel/files_internal.h"
#include "kernel/whole_file.h"
#include "machine/ini_text.h"
#include "machine/machine_desc.h"
#include "shell/progman_command.h"

namespace win16::shell {
namespace {

constexpr long kMaxGroupFileBytes = 65535;  // far more than 50 items need

std::string_view NextLine(std::string_view* text) {
  size_t eol = text->find('\n');
  std::string_view line = text->substr(0, eol);
  *text = eol == std::string_view::npos ? std::string_view() : text->substr(eol + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool ParseNumber(std::string_view text, int max, int* value) {
  if (text.empty() || text.size() > 5) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > max) return false;
  *value = v;
  return true;
}

bool FitsName(const std::string& s) { return s.size() < PROGMAN_MAXNAME; }
bool FitsPath(const std::string& s) { return s.size() < PROGMAN_MAXPATH; }

void AppendLine(std::string* out, const char* key, const std::string& value) {
  out->append(key);
  out->push_back('=');
  out->append(value);
  out->append("\r\n");
}

}  // namespace

std::string FormatGroupFile(const ProgmanGroup& group) {
  std::string out = "; Program Manager group\r\n[Group]\r\n";
  AppendLine(&out, "Name", group.name);
  AppendLine(&out, "ShowCommand", std::to_string(group.show_command));
  for (const ProgmanItem& item : group.items) {
    out.append("[Item]\r\n");
    AppendLine(&out, "Caption", item.caption);
    AppendLine(&out, "CommandLine", item.command_line);
    AppendLine(&out, "IconFile", item.icon_file);
    AppendLine(&out, "IconIndex", std::to_string(item.icon_index));
    AppendLine(&out, "WorkingDir", item.working_dir);
  }
  return out;
}

bool ParseGroupFile(std::string_view text, ProgmanGroup* group) {
  enum class Section { kNone, kGroup, kItem, kOther } section = Section::kNone;
  std::string name;
  int show_command = SW_SHOWNORMAL;
  std::vector<ProgmanItem> items;
  while (!text.empty()) {
    std::string_view line = NextLine(&text);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']') return false;
      std::string_view title = line.substr(1, line.size() - 2);
      if (EqualsNoCase(title, "Group")) {
        if (section != Section::kNone) return false;  // one group, first
        section = Section::kGroup;
      } else if (section == Section::kNone) {
        return false;
      } else if (EqualsNoCase(title, "Item")) {
        if (items.size() == PROGMAN_MAXITEMS) return false;
        items.emplace_back();
        section = Section::kItem;
      } else {
        section = Section::kOther;
      }
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || section == Section::kNone) return false;
    std::string_view key = line.substr(0, eq);
    std::string value(line.substr(eq + 1));
    if (section == Section::kGroup) {
      if (EqualsNoCase(key, "Name")) {
        if (!FitsName(value)) return false;
        name = value;
      } else if (EqualsNoCase(key, "ShowCommand")) {
        if (!ParseNumber(value, SW_RESTORE, &show_command)) return false;
      }
    } else if (section == Section::kItem) {
      ProgmanItem& item = items.back();
      if (EqualsNoCase(key, "Caption")) {
        if (!FitsName(value)) return false;
        item.caption = value;
      } else if (EqualsNoCase(key, "CommandLine")) {
        if (!FitsPath(value)) return false;
        item.command_line = value;
      } else if (EqualsNoCase(key, "IconFile")) {
        if (!FitsPath(value)) return false;
        item.icon_file = value;
      } else if (EqualsNoCase(key, "IconIndex")) {
        if (!ParseNumber(value, 9999, &item.icon_index)) return false;
      } else if (EqualsNoCase(key, "WorkingDir")) {
        if (!FitsPath(value)) return false;
        item.working_dir = value;
      }
    }
  }
  if (name.empty()) return false;
  group->name = std::move(name);
  group->show_command = show_command;
  group->items = std::move(items);
  return true;
}

bool ReadGroupFile(ProgmanGroup* group) {
  OFSTRUCT of;
  HFILE file = OpenFile(group->file.c_str(), &of, OF_READ);
  if (file == HFILE_ERROR) return false;
  LONG size = _llseek(file, 0, 2);
  bool ok = size >= 0 && size <= kMaxGroupFileBytes && _llseek(file, 0, 0) == 0;
  std::string text;
  if (ok) {
    text.resize(static_cast<size_t>(size));
    int got = size == 0 ? 0 : _lread(file, text.data(), static_cast<UINT>(size));
    ok = got == size;
  }
  _lclose(file);
  return ok && ParseGroupFile(text, group);
}

bool WriteGroupFile(const ProgmanGroup& group) {
  // Whole or not at all: a failed write leaves the old file, never an
  // emptied or half-written one.
  return WriteDosFileWhole(group.file.c_str(), FormatGroupFile(group));
}

bool DeleteGroupFile(const std::string& dos_path) {
  OFSTRUCT of;
  if (OpenFile(dos_path.c_str(), &of, OF_EXIST) == HFILE_ERROR) return true;
  return OpenFile(dos_path.c_str(), &of, OF_DELETE) != HFILE_ERROR;
}

// The group number a [Groups] key names: "Group1".."Group40" in any case,
// as a lookup of that key would find it; 0 for any other key.
static int GroupKeyNumber(const char* key) {
  static const char kPrefix[] = "group";
  for (int i = 0; kPrefix[i]; ++i)
    if (key[i] == '\0' || (key[i] | 0x20) != kPrefix[i]) return 0;
  const char* digits = key + sizeof(kPrefix) - 1;
  if (digits[0] < '1' || digits[0] > '9') return 0;
  int n = 0;
  for (const char* d = digits; *d; ++d) {
    if (*d < '0' || *d > '9' || d - digits >= 2) return 0;
    n = n * 10 + (*d - '0');
  }
  return n <= PROGMAN_MAXGROUPS ? n : 0;
}

std::string ReadProgmanIni() {
  std::string name = CurrentMachine().windows_dir;
  if (!name.empty() && name.back() != '\\') name += '\\';
  name += kProgmanIni;
  ResolvedName file;
  std::string text;
  if (!ResolveDosName(name.c_str(), &file, nullptr, false) || !file.exists || file.is_dir ||
      !HostReadFile(file.host, &text))
    text.clear();
  return text;
}

std::string ProgmanIniValue(const std::string& ini_text, const char* section, const char* key,
                            size_t size) {
  std::string value;
  if (size == 0 || !IniGet(ini_text, section, key, &value)) value.clear();
  else if (value.size() >= size) value.erase(size - 1);
  return value;
}

std::vector<GroupListEntry> ReadGroupList(const std::string* ini_text) {
  // One read of the file for the whole list; then the section's keys, so
  // that only the groups listed are looked up, not all forty numbers, each
  // as a lookup of its GroupN finds it.
  std::string read;
  if (ini_text == nullptr) {
    read = ReadProgmanIni();
    ini_text = &read;
  }
  bool listed[PROGMAN_MAXGROUPS + 1] = {};
  std::vector<std::string> keys;
  IniKeys(*ini_text, "Groups", &keys);
  for (const std::string& k : keys) listed[GroupKeyNumber(k.c_str())] = true;
  std::vector<GroupListEntry> list;
  for (int n = 1; n <= PROGMAN_MAXGROUPS; ++n) {
    if (!listed[n]) continue;
    char key[16];
    wsprintf(key, "Group%d", n);
    std::string path = ProgmanIniValue(*ini_text, "Groups", key, PROGMAN_MAXPATH);
    if (!path.empty()) list.push_back({n, path});
  }
  return list;
}

bool WriteGroupListEntry(int number, const std::string& dos_path) {
  char key[16];
  wsprintf(key, "Group%d", number);
  return WritePrivateProfileString("Groups", key, dos_path.c_str(), kProgmanIni) != 0;
}

bool RemoveGroupListEntry(int number) {
  char key[16];
  wsprintf(key, "Group%d", number);
  return WritePrivateProfileString("Groups", key, NULL, kProgmanIni) != 0;
}

std::vector<ProgmanGroup> LoadGroups(const std::string* ini_text) {
  std::vector<ProgmanGroup> groups;
  for (const GroupListEntry& entry : ReadGroupList(ini_text)) {
    ProgmanGroup group;
    group.number = entry.number;
    group.file = entry.file;
    if (ReadGroupFile(&group)) groups.push_back(std::move(group));
  }
  return groups;
}

}  // namespace win16::shell
