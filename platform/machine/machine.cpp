// The machine: MACHINE.INI, a fresh machine's layout, the machine controls.

#include "win16/machine.h"

#include <cstdlib>
#include <cstring>

#include "host/change_log.h"
#include "host/hostfs.h"
#include "machine/drives.h"
#include "machine/ini_text.h"
#include "machine/machine_desc.h"
#include "win16/desktop.h"
#include "win16/transcript.h"

namespace win16 {
namespace {

// MachineLoad, MachineCreate and MachineSetOption all join this name to the machine folder, so all
// three read or write the same file.
constexpr const char* kDescriptionFile = "MACHINE.INI";

// CurrentMachine hands out a reference to this object, the screen and mode functions below read
// and write it, and MachineForget puts the defaults back.
MachineDesc g_machine;

// The fallback is used only when the section or key is missing. A key with an empty value, such as
// "Path=", gives "" and not the fallback.
std::string Get(const std::string& text, const std::string& section, const std::string& key,
                const std::string& fallback) {
  std::string value;
  return IniGet(text, section, key, &value) ? value : fallback;
}

// The whole string must be a decimal number: for "12k", strtoll stops at 'k', so end is not at the
// terminator and the call fails. The empty string is refused first, because strtoll would return 0
// with end already at the terminator.
bool ParseInt64(const std::string& s, int64_t* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (!end || *end != '\0') return false;
  *out = v;
  return true;
}

// A DOS directory as the description gives it: upper case, no trailing '\'.
std::string CleanDir(const std::string& s) {
  // Trailing backslashes are removed only while the text is longer than three characters. So
  // "c:\windows\" becomes "C:\WINDOWS", but a root such as "C:\" keeps its backslash.
  std::string out = DosUpperString(s);
  while (out.size() > 3 && out.back() == '\\') out.pop_back();
  return out;
}

// A path starting with '/' is a host path and is used as given. Any other path is relative to the
// machine folder, so "C" becomes machine_dir joined with C. An empty path stays empty and means no
// folder.
std::string HostFolder(const std::string& machine_dir, const std::string& path) {
  if (path.empty()) return "";
  if (path[0] == '/') return path;
  return HostJoin(machine_dir, path);
}

void LoadDrive(const std::string& text, const std::string& machine_dir, int drive) {
  std::string section = std::string("drive ") + static_cast<char>('A' + drive);
  std::string path;
  bool described = IniGet(text, section, "Path", &path);
  bool removable = Get(text, section, "Removable", "0") == "1";
  // A drive with no Path key that is not removable stays unmapped, except C: (index 2), which
  // falls back to the machine's folder C. Because IniGet counts "Path=" as present, an empty Path
  // unmaps even C:.
  if (!described && !removable) {
    if (drive != 2) return;
    path.assign(1, 'C');                    // C: is the machine's own folder
  }
  std::string host = HostFolder(machine_dir, path);
  // A removable drive with no folder still gets mapped, as a drive with no disk in it.
  if (host.empty() && !removable) return;   // "Path=" unmaps the drive
  // A drive whose folder reaches the install log's folder is skipped without a word;
  // InstallLogBegin refuses such a drive in the same way.
  if (ChangeLogCovered(machine_dir, host)) return;  // never over the install log
  // Folders of fixed drives are created so that a new Path works at once. Folders of removable
  // drives are left as they are.
  if (!host.empty() && !removable) HostMakeDirs(host);
  // A disk counts as in unless the key is exactly "0". When it is out, the drive is mapped with no
  // host folder.
  bool disk_in = Get(text, section, "Disk", "1") != "0";
  DriveMap(drive, disk_in ? host : "", removable);
  Drive* d = DriveAt(drive);
  if (removable && !disk_in) d->disk_in = false;
  // The default depends on the kind of drive: removable drives are write-protected and fixed ones
  // are writable. Any value other than "0" means read-only.
  d->read_only = Get(text, section, "ReadOnly", removable ? "1" : "0") != "0";
  int64_t value;
  if (ParseInt64(Get(text, section, "FreeSpace", ""), &value)) d->free_override = value;
  // Setting a quota also measures the bytes already in the drive's host tree. A drive with no
  // folder counts as 0 bytes used.
  if (ParseInt64(Get(text, section, "Quota", ""), &value)) {
    d->quota = value;
    d->used = d->host_root.empty() ? 0 : HostTreeBytes(d->host_root);
  }
}

}  // namespace

bool MachineLoad(const std::string& dir, MachineDesc* desc) {
  std::string text;
  // An unreadable MACHINE.INI returns false before desc is touched. After that, desc is reset, so
  // every missing key takes the MachineDesc default.
  if (!HostReadFile(HostJoin(dir, kDescriptionFile), &text)) return false;
  *desc = MachineDesc{};
  desc->dir = dir;
  const std::string m = "machine";
  // Only "real", in any case, selects real mode; every other value means protected mode.
  desc->real_mode = DosEqualNoCase(Get(text, m, "Mode", "protected"), "real");
  std::string screen = Get(text, m, "Screen", "640x480");
  int w = 0, h = 0;
  // The size is taken only when both numbers parse and fall within 320..4096 by 200..4096. For
  // example, "800x600" is used, while "200x100" keeps 640x480.
  if (std::sscanf(screen.c_str(), "%dx%d", &w, &h) == 2 && w >= 320 && h >= 200 && w <= 4096 &&
      h <= 4096) {
    desc->screen_width = w;
    desc->screen_height = h;
  }
  desc->windows_dir = CleanDir(Get(text, m, "WindowsDir", "C:\\WINDOWS"));
  // SystemDir and TempDir take their defaults from the already-cleaned WindowsDir, so WindowsDir
  // must be read first. For example, "D:\WIN\" gives D:\WIN\SYSTEM.
  desc->system_dir = CleanDir(Get(text, m, "SystemDir", desc->windows_dir + "\\SYSTEM"));
  desc->temp_dir = CleanDir(Get(text, m, "TempDir", desc->windows_dir + "\\TEMP"));
  desc->dos_path = DosUpperString(Get(text, m, "Path", desc->windows_dir));
  std::string current = Get(text, m, "CurrentDrive", "C");
  // Only the first character counts, so "D:" selects D:. An empty value or a letter
  // DriveFromLetter rejects falls back to C:.
  int cd = current.empty() ? -1 : DriveFromLetter(current[0]);
  desc->current_drive = cd >= 0 ? cd : 2;
  int64_t budget;
  // The budget is kept only between 1 and UINT32_MAX. Any other value leaves 0, which selects the
  // mode's default.
  if (ParseInt64(Get(text, m, "MemoryBudget", ""), &budget) && budget > 0 && budget <= UINT32_MAX)
    desc->memory_budget = static_cast<uint32_t>(budget);
  desc->virtual_clock = !DosEqualNoCase(Get(text, m, "Clock", "virtual"), "real");
  int y = 0, mo = 0, d = 0;
  // The date is used only when all three numbers parse, and they are not range-checked. For
  // example, "1991-03-05" gives 1991, 3, 5.
  if (std::sscanf(Get(text, m, "Date", "").c_str(), "%d-%d-%d", &y, &mo, &d) == 3) {
    desc->date_year = y;
    desc->date_month = mo;
    desc->date_day = d;
  }
  // The drive table is reset so that no drive of an earlier machine survives. The current drive is
  // set only after every drive is mapped.
  DrivesReset();
  for (int drive = 0; drive < kDriveCount; ++drive) LoadDrive(text, dir, drive);
  DrivesSetCurrent(desc->current_drive);
  return true;
}

MachineDesc& CurrentMachine() { return g_machine; }

void MachineForget() { g_machine = MachineDesc{}; }

}  // namespace win16

using win16::CurrentMachine;
using win16::DriveAt;
using win16::DriveFromLetter;

extern "C" {

BOOL MachineCreate(const char* host_dir) {
  if (!host_dir || !*host_dir) return FALSE;
  std::string dir = host_dir;
  if (!win16::HostMakeDirs(dir)) return FALSE;
  std::string ini = win16::HostJoin(dir, win16::kDescriptionFile);
  win16::HostFileInfo info;
  // Existing files are checked for and left as they are.
  if (win16::HostStat(ini, &info)) return TRUE;  // an existing machine stays as it is
  std::string windows = win16::HostJoin(win16::HostJoin(dir, "C"), "WINDOWS");
  if (!win16::HostMakeDirs(win16::HostJoin(windows, "SYSTEM")) ||
      !win16::HostMakeDirs(win16::HostJoin(windows, "TEMP")))
    return FALSE;
  std::string win_ini = win16::HostJoin(windows, "WIN.INI");
  // An existing WIN.INI is kept; a new one is written empty.
  if (!win16::HostStat(win_ini, &info) && !win16::HostWriteFileAtomic(win_ini, "", nullptr))
    return FALSE;
  // This text maps only C:, through a path relative to the machine folder, so no other drive
  // reaches the host.
  const std::string description =
      "; A Windows 3.x machine for the stand-in: settings and drives.\r\n"
      "[machine]\r\n"
      "Mode=protected\r\n"
      "Screen=640x480\r\n"
      "WindowsDir=C:\\WINDOWS\r\n"
      "Path=C:\\WINDOWS;C:\\WINDOWS\\SYSTEM\r\n"
      "CurrentDrive=C\r\n"
      "Clock=virtual\r\n"
      "\r\n"
      "[drive C]\r\n"
      "Path=C\r\n";
  // MACHINE.INI is written last, so after any earlier failure there is no MACHINE.INI and a later
  // call builds the whole layout again.
  return win16::HostWriteFileAtomic(ini, description, nullptr) ? TRUE : FALSE;
}

BOOL MachineSetOption(const char* machine_dir, const char* section, const char* key,
                      const char* value) {
  if (!machine_dir || !section || !key || !value) return FALSE;
  // IniSet writes section, key and value into single lines, so a line break could add lines of its
  // own. An '=' inside the key would split the entry elsewhere when the file is read back.
  if (std::strpbrk(section, "\r\n") || std::strpbrk(key, "\r\n=") || std::strpbrk(value, "\r\n"))
    return FALSE;
  std::string ini = win16::HostJoin(machine_dir, win16::kDescriptionFile);
  std::string text;
  if (!win16::HostReadFile(ini, &text)) return FALSE;
  // Only the file changes; the loaded description and the drives stay as they are until
  // MACHINE.INI is loaded again.
  win16::IniSet(&text, section, key, value);
  return win16::HostWriteFileAtomic(ini, text, nullptr) ? TRUE : FALSE;
}

BOOL MachineMapDrive(char letter, const char* host_dir, BOOL removable) {
  int drive = DriveFromLetter(letter);
  if (drive < 0 || !host_dir || !*host_dir) return FALSE;
  // This is the same check LoadDrive makes, here against the folder of the current machine.
  if (win16::ChangeLogCovered(win16::CurrentMachine().dir, host_dir)) return FALSE;
  if (!win16::HostMakeDirs(host_dir)) return FALSE;
  win16::DriveMap(drive, host_dir, removable != 0);
  return TRUE;
}

BOOL MachineUnmapDrive(char letter) {
  int drive = DriveFromLetter(letter);
  if (drive < 0 || !DriveAt(drive)->mapped) return FALSE;
  win16::DriveUnmap(drive);
  return TRUE;
}

BOOL MachineInsertDisk(char letter, const char* host_dir) {
  int drive = DriveFromLetter(letter);
  if (drive < 0) return FALSE;
  win16::Drive* d = DriveAt(drive);
  if (!d->mapped || !d->removable) return FALSE;
  std::string dir = host_dir ? host_dir : "";
  win16::HostFileInfo info;
  // A null or empty host_dir takes the disk out. A non-empty one must be an existing folder.
  if (!dir.empty() && (!win16::HostStat(dir, &info) || !info.is_dir)) return FALSE;
  win16::DriveInsertDisk(drive, dir);
  char drive_text[3] = {static_cast<char>('A' + drive), ':', '\0'};
  // The null pointer ends the list of name/value pairs; the cast gives it a pointer type as a
  // variadic argument.
  TranscriptAdd("disk", "drive", drive_text, "dir", dir.empty() ? "(none)" : dir.c_str(),
                static_cast<const char*>(nullptr));
  return TRUE;
}

const char* MachineDriveHostDir(char letter) {
  int drive = DriveFromLetter(letter);
  if (drive < 0) return "";
  const win16::Drive* d = DriveAt(drive);
  // An unknown letter, an unmapped drive or a drive with no disk all give "". InstallLogBegin
  // treats "" as no folder.
  return d->mapped && d->disk_in ? d->host_root.c_str() : "";
}

BOOL MachineDriveIsRemovable(char letter) {
  int drive = DriveFromLetter(letter);
  return drive >= 0 && DriveAt(drive)->mapped && DriveAt(drive)->removable;
}

BOOL MachineSetDriveReadOnly(char letter, BOOL read_only) {
  int drive = DriveFromLetter(letter);
  if (drive < 0 || !DriveAt(drive)->mapped) return FALSE;
  DriveAt(drive)->read_only = read_only != 0;
  return TRUE;
}

BOOL MachineDriveIsReadOnly(char letter) {
  int drive = DriveFromLetter(letter);
  return drive >= 0 && DriveAt(drive)->mapped && DriveAt(drive)->read_only;
}

BOOL MachineSetFreeSpace(char letter, long long bytes) {
  int drive = DriveFromLetter(letter);
  if (drive < 0 || !DriveAt(drive)->mapped) return FALSE;
  // Every negative number is stored as -1.
  DriveAt(drive)->free_override = bytes < 0 ? -1 : bytes;
  return TRUE;
}

BOOL MachineSetQuota(char letter, long long bytes) {
  int drive = DriveFromLetter(letter);
  if (drive < 0 || !DriveAt(drive)->mapped) return FALSE;
  win16::Drive* d = DriveAt(drive);
  d->quota = bytes < 0 ? -1 : bytes;
  // Used bytes are measured only when a quota is set and the drive has a folder; otherwise they
  // are 0.
  d->used = (d->quota >= 0 && !d->host_root.empty()) ? win16::HostTreeBytes(d->host_root) : 0;
  return TRUE;
}

BOOL MachineResolvePath(const char* dos_path, char* host_path, int size) {
  win16::DosName name;
  win16::HostPath bounded;
  if (!host_path || size <= 0) return FALSE;
  if (!win16::DosNameParse(dos_path, &name, nullptr) ||
      !win16::DosNameResolve(name, &bounded, nullptr, nullptr))
    return FALSE;
  std::string host = bounded.Full();
  // The buffer must also hold the terminator: a 9-character path needs a size of at least 10. When
  // it does not fit, nothing is written.
  if (host.size() + 1 > static_cast<size_t>(size)) return FALSE;
  std::memcpy(host_path, host.c_str(), host.size() + 1);
  return TRUE;
}

BOOL MachineHostToDos(const char* host_path, char* dos_path, int size) {
  std::string dos;
  if (!host_path || !dos_path || size <= 0) return FALSE;
  if (!win16::DriveHostToDos(host_path, &dos)) return FALSE;
  if (dos.size() + 1 > static_cast<size_t>(size)) return FALSE;
  std::memcpy(dos_path, dos.c_str(), dos.size() + 1);
  return TRUE;
}

void MachineGetScreenSize(int* width, int* height) {
  // A null pointer skips that value.
  if (width) *width = CurrentMachine().screen_width;
  if (height) *height = CurrentMachine().screen_height;
}

BOOL MachineIsRealMode(void) { return CurrentMachine().real_mode ? TRUE : FALSE; }

// This changes only the loaded description, not MACHINE.INI.
void MachineSetRealMode(BOOL real_mode) { CurrentMachine().real_mode = real_mode != 0; }

}  // extern "C"
