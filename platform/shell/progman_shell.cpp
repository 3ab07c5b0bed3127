// The public face of the Program Manager stand-in: registration with the
// desktop and the listing of the groups for host programs.

#include <win16/desktop.h>
#include <win16/shell.h>

#include <cstring>

#include "shell/progman_command.h"
#include "shell/progman_group_file.h"

namespace {

// Copies src into a buffer of `size` bytes, cut and always terminated.
void CopyBounded(char* dst, size_t size, const std::string& src) {
  // Copies all of src when it is shorter than the buffer, else size - 1 bytes so the zero still
  // fits; a 10-character name into an 8-byte field keeps 7 characters and the terminator.
  size_t n = src.size() < size ? src.size() : size - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

}  // namespace

// Registers ProgmanWinMain under "progman.exe" with the desktop, so a WinExec of that name starts
// it; the desktop's result is mapped to TRUE or FALSE.
BOOL ShellRegisterProgman(void) {
  return DesktopRegisterProgram("progman.exe", ProgmanWinMain) ? TRUE : FALSE;
}

// Loads the groups afresh on each call and fills at most maxGroups entries, but returns the full
// count so a caller can see the cut: 5 groups with maxGroups 3 fill 3 and return 5. Returns 0
// while no desktop is open.
int ProgmanListGroups(PROGMANGROUPINFO* groups, int maxGroups) {
  if (!DesktopIsOpen()) return 0;
  std::vector<win16::shell::ProgmanGroup> found = win16::shell::LoadGroups();
  for (int i = 0; i < maxGroups && i < static_cast<int>(found.size()); ++i) {
    const win16::shell::ProgmanGroup& g = found[static_cast<size_t>(i)];
    PROGMANGROUPINFO& info = groups[i];
    CopyBounded(info.name, sizeof(info.name), g.name);
    CopyBounded(info.groupFile, sizeof(info.groupFile), g.file);
    info.number = g.number;
    info.showCommand = g.show_command;
    info.itemCount = static_cast<int>(g.items.size());
  }
  return static_cast<int>(found.size());
}

// Takes the first group whose name matches without regard to case, fills up to maxItems entries
// and returns that group's whole item count. -1 (closed desktop, null name, no such group) is kept
// apart from 0, an empty group.
int ProgmanListItems(LPCSTR groupName, PROGMANITEMINFO* items, int maxItems) {
  if (!DesktopIsOpen() || groupName == nullptr) return -1;
  for (const win16::shell::ProgmanGroup& g : win16::shell::LoadGroups()) {
    if (!win16::shell::EqualsNoCase(g.name, groupName)) continue;
    for (int i = 0; i < maxItems && i < static_cast<int>(g.items.size()); ++i) {
      const win16::shell::ProgmanItem& item = g.items[static_cast<size_t>(i)];
      PROGMANITEMINFO& info = items[i];
      CopyBounded(info.caption, sizeof(info.caption), item.caption);
      CopyBounded(info.commandLine, sizeof(info.commandLine), item.command_line);
      CopyBounded(info.iconFile, sizeof(info.iconFile), item.icon_file);
      info.iconIndex = item.icon_index;
      CopyBounded(info.workingDir, sizeof(info.workingDir), item.working_dir);
    }
    return static_cast<int>(g.items.size());
  }
  return -1;
}
