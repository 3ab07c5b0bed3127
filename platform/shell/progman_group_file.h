/*
 * progman_group_file.h - Program Manager's groups as they are kept on disk:
 * one text file per group in the Windows directory, and the list of groups
 * in PROGMAN.INI [Groups].
 *
 * The format itself is described at the top of progman_group_file.cpp.
 */
#ifndef WIN16_SHELL_PROGMAN_GROUP_FILE_H
#define WIN16_SHELL_PROGMAN_GROUP_FILE_H

#include <string>
#include <string_view>
#include <vector>

namespace win16::shell {

struct ProgmanItem {
  std::string caption;       // name under the icon, < PROGMAN_MAXNAME
  std::string command_line;  // what the item runs, < PROGMAN_MAXPATH
  std::string icon_file;     // file holding the icon, < PROGMAN_MAXPATH
  int icon_index = 0;        // 0..9999
  std::string working_dir;   // "" = the program's own directory
};

struct ProgmanGroup {
  int number = 0;            // N of GroupN in PROGMAN.INI, 1..PROGMAN_MAXGROUPS
  std::string name;          // < PROGMAN_MAXNAME
  std::string file;          // DOS path of the group file
  int show_command = 1;      // SW_* of the group's window
  std::vector<ProgmanItem> items;
};

// The name of Program Manager's settings file in the Windows directory.
constexpr const char* kProgmanIni = "PROGMAN.INI";

// Group file text of `group` (its number and file are not part of it).
std::string FormatGroupFile(const ProgmanGroup& group);

// Reads group file text into *group (name, show command, items; number and
// file untouched). False when the text is not a group file: no [Group]
// section first, no name, a value too long for its field, or more than
// PROGMAN_MAXITEMS items.
bool ParseGroupFile(std::string_view text, ProgmanGroup* group);

// Reads and writes the group file at group->file / group.file through the
// file API of the desktop. Writing replaces the file whole or leaves the
// old one (a temporary file beside it, then replace).
bool ReadGroupFile(ProgmanGroup* group);
bool WriteGroupFile(const ProgmanGroup& group);
// Deletes a group file; true when it is gone (also when it never existed).
bool DeleteGroupFile(const std::string& dos_path);

// PROGMAN.INI [Groups]: GroupN=path for N = 1..PROGMAN_MAXGROUPS.
struct GroupListEntry {
  int number;
  std::string file;
};
// PROGMAN.INI's text as the profile functions read it (the file in the
// Windows directory); "" when there is none or it cannot be read, which
// the profile functions answer with every default.
std::string ReadProgmanIni();
// The value of section/key in that text as GetPrivateProfileString gives
// it into a buffer of `size` bytes ("" when absent, cut to size - 1).
std::string ProgmanIniValue(const std::string& ini_text, const char* section, const char* key,
                            size_t size);
// The list from PROGMAN.INI's text, or from the file read once when none
// is given.
std::vector<GroupListEntry> ReadGroupList(const std::string* ini_text = nullptr);
bool WriteGroupListEntry(int number, const std::string& dos_path);
bool RemoveGroupListEntry(int number);

// The groups listed in PROGMAN.INI whose files read as groups, in number
// order.
std::vector<ProgmanGroup> LoadGroups(const std::string* ini_text = nullptr);

}  // namespace win16::shell

#endif  // WIN16_SHELL_PROGMAN_GROUP_FILE_H
