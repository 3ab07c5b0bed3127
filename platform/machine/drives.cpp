// Drive letters, current drive and directories, DOS names to host paths.

#include "machine/drives.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "host/hostfs.h"
#include "win16/kernel.h"

namespace win16 {
namespace {

// A process-wide table with one Drive per letter and the index of the current drive; every
// function in this file reads or writes the same instance.
struct DriveTable {
  Drive drives[kDriveCount];
  int current = 2;  // C:
};

DriveTable& Table() {
  static DriveTable table;
  return table;
}

// Callers may pass a null error pointer when they do not need the DOS error code.
void SetError(int* dos_error, int value) {
  if (dos_error) *dos_error = value;
}

// Characters DOS refuses in a file name component.
bool IsBadNameChar(unsigned char c) {
  // The test c < 0x20 also covers 0, for which strchr would otherwise match the string's
  // terminator.
  return c < 0x20 || std::strchr("\"*:<>?|", c) != nullptr;
}

// Finds `name` in the directory `dir` without regard to case: the exact
// spelling first, else the first match in byte order (deterministic when
// several host names differ only in case). A name that leads out of the
// drive (a link) is not there, whatever the listing says.
bool FindComponent(const HostPath& dir, const std::string& name, std::string* found,
                   HostFileInfo* info) {
  // One stat of the exact spelling settles the common case without listing the directory.
  if (HostStat(dir.Child(name), info)) {
    *found = name;
    return true;
  }
  std::vector<std::string> names;
  if (!HostListDir(dir, &names)) return false;
  std::sort(names.begin(), names.end());
  for (const std::string& candidate : names) {
    // The exact spelling is skipped because its stat has already failed; a listed entry whose stat
    // fails, such as a link leading out of the drive, is passed over.
    if (candidate != name && DosEqualNoCase(candidate, name) && HostStat(dir.Child(candidate), info)) {
      *found = candidate;
      return true;
    }
  }
  return false;
}

void Recount(Drive* d) {
  // The whole tree is walked only when a quota is set and a disk is in; otherwise used stays 0.
  d->used = (d->quota >= 0 && !d->host_root.empty()) ? HostTreeBytes(d->host_root) : 0;
}

}  // namespace

char DosUpper(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
  // Latin-1 lower-case letters of code page 1252 (not the division sign).
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 32);
  return c;
}

std::string DosUpperString(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = DosUpper(c);
  return out;
}

bool DosEqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (DosUpper(a[i]) != DosUpper(b[i])) return false;
  return true;
}

void DrivesReset() {
  // Assigning a default table unmaps every drive and sets the current drive back to index 2.
  Table() = DriveTable{};
}

Drive* DriveAt(int drive) {
  if (drive < 0 || drive >= kDriveCount) return nullptr;
  return &Table().drives[drive];
}

int DriveFromLetter(char letter) {
  char u = DosUpper(letter);
  // 'c' becomes 'C' and gives 2; a digit or any other non-letter gives -1.
  if (u < 'A' || u > 'Z') return -1;
  return u - 'A';
}

int DrivesCurrent() { return Table().current; }

void DrivesSetCurrent(int drive) {
  // An index outside 0..25 is ignored and the current drive stays unchanged.
  if (drive >= 0 && drive < kDriveCount) Table().current = drive;
}

void DriveMap(int drive, const std::string& host_root, bool removable) {
  Drive* d = DriveAt(drive);
  if (!d) return;
  d->mapped = true;
  d->host_root = host_root;
  d->removable = removable;
  d->read_only = removable;  // a distribution disk's tab is set
  // An empty host root means the drive is mapped but holds no disk, so DriveCheck reports it not
  // ready.
  d->disk_in = !host_root.empty();
  // The old current directory may not exist in the new folder, so it goes back to the root.
  d->cur_dir.clear();
  Recount(d);
}

void DriveUnmap(int drive) {
  Drive* d = DriveAt(drive);
  if (d) *d = Drive{};
}

void DriveInsertDisk(int drive, const std::string& host_root) {
  Drive* d = DriveAt(drive);
  // A swap leaves read_only untouched, so the new disk keeps the write protection the drive
  // already had.
  if (!d || !d->mapped) return;
  d->host_root = host_root;
  d->disk_in = !host_root.empty();
  d->cur_dir.clear();
  Recount(d);
}

DriveState DriveCheck(int drive) {
  Drive* d = DriveAt(drive);
  if (!d || !d->mapped) return DriveState::kInvalid;
  if (!d->disk_in || d->host_root.empty()) return DriveState::kNotReady;
  return DriveState::kReady;
}

bool DosNameHasPath(const char* text) {
  return text && std::strpbrk(text, ":\\/") != nullptr;
}

bool DosNameParse(const char* text, DosName* out, int* dos_error) {
  *out = DosName{};
  if (!text || !*text) {
    SetError(dos_error, DOSERR_FILE_NOT_FOUND);
    return false;
  }
  const char* p = text;
  int drive = DrivesCurrent();
  // p[0] is tested first, so p[1] is read only when it lies within the string.
  if (p[0] && p[1] == ':') {
    drive = DriveFromLetter(p[0]);
    if (drive < 0) {
      SetError(dos_error, DOSERR_INVALID_DRIVE);
      return false;
    }
    // After "C:" with no backslash the rest stays relative, so "C:FILE.TXT" starts from C:'s
    // current directory.
    p += 2;
  }
  out->drive = drive;
  std::vector<std::string>& parts = out->parts;
  if (*p != '\\' && *p != '/') {
    // Relative: start at the drive's current directory.
    const Drive* d = DriveAt(drive);
    std::string cur = d ? d->cur_dir : "";
    size_t start = 0;
    // Empty pieces of cur_dir are skipped, so doubled backslashes in it add no components.
    while (start < cur.size()) {
      size_t end = cur.find('\\', start);
      if (end == std::string::npos) end = cur.size();
      if (end > start) parts.push_back(cur.substr(start, end - start));
      start = end + 1;
    }
  }
  std::string component;
  // flush drops the empty components left by a leading separator or a doubled one, e.g.
  // "\\dir\\\\double".
  auto flush = [&]() -> bool {
    if (component.empty() || component == ".") {
      component.clear();
      return true;
    }
    if (component == "..") {
      if (!parts.empty()) parts.pop_back();  // ".." at the root stays there
      component.clear();
      return true;
    }
    // Bad characters are checked before trimming, so a wildcard is refused even at the end of a
    // name.
    for (unsigned char c : component)
      if (IsBadNameChar(c)) return false;
    // DOS ignores trailing blanks and dots of a name.
    while (!component.empty() && (component.back() == ' ' || component.back() == '.'))
      component.pop_back();
    // A component made only of dots or blanks, such as "...", trims down to nothing and the name
    // is refused.
    if (component.empty()) return false;
    parts.push_back(component);
    component.clear();
    return true;
  };
  for (; *p; ++p) {
    if (*p == '\\' || *p == '/') {
      if (!flush()) {
        SetError(dos_error, DOSERR_PATH_NOT_FOUND);
        return false;
      }
    } else {
      component += *p;
    }
  }
  // The final component has no separator after it, so it is flushed here.
  if (!flush()) {
    SetError(dos_error, DOSERR_PATH_NOT_FOUND);
    return false;
  }
  return true;
}

std::string DosNameFormat(const DosName& name, bool upper) {
  std::string out;
  // A DosName with no drive prints as A: instead of a character before 'A'.
  out += static_cast<char>('A' + (name.drive < 0 ? 0 : name.drive));
  out += ':';
  out += DosNameDirText(name);
  if (name.parts.empty()) out += '\\';
  // Only the returned text is upper-cased; the parts keep their spelling for host lookup.
  return upper ? DosUpperString(out) : out;
}

std::string DosNameDirText(const DosName& name) {
  std::string out;
  for (const std::string& part : name.parts) {
    out += '\\';
    out += part;
  }
  return out;
}

bool DosNameResolve(const DosName& name, HostPath* host_path, bool* exists,
                    int* dos_error, HostFileInfo* last_info) {
  switch (DriveCheck(name.drive)) {
    case DriveState::kInvalid:
      SetError(dos_error, DOSERR_INVALID_DRIVE);
      return false;
    case DriveState::kNotReady:
      SetError(dos_error, DOSERR_NOT_READY);
      return false;
    case DriveState::kReady:
      break;
  }
  const Drive* d = DriveAt(name.drive);
  // The path starts at the drive's root, which bounds it, and carries the drive's write error for
  // any change made through it.
  HostPath path(d->host_root, "", DriveWriteError(name.drive));
  bool last_exists = true;
  HostFileInfo info;
  if (last_info && name.parts.empty()) HostStat(path, last_info);  // the drive's root
  for (size_t i = 0; i < name.parts.size(); ++i) {
    bool last = i + 1 == name.parts.size();
    std::string found;
    if (FindComponent(path, name.parts[i], &found, &info)) {
      path = path.Child(found);
      // Only the last component may be a file; a file in the middle of a name fails as path not
      // found.
      if (!last && !info.is_dir) {
        SetError(dos_error, DOSERR_PATH_NOT_FOUND);
        return false;
      }
    } else if (last) {
      path = path.Child(name.parts[i]);
      last_exists = false;
      info = HostFileInfo{};
    } else {
      SetError(dos_error, DOSERR_PATH_NOT_FOUND);
      return false;
    }
  }
  *host_path = path;
  if (exists) *exists = last_exists;
  if (last_info && !name.parts.empty()) *last_info = info;
  return true;
}

int DriveWriteError(int drive) {
  const Drive* d = DriveAt(drive);
  if (!d || !d->read_only) return 0;
  // A removable drive reports write protection; a fixed drive mapped read-only reports access
  // denied.
  return d->removable ? DOSERR_WRITE_PROTECT : DOSERR_ACCESS_DENIED;
}

int64_t DriveRoomLeft(int drive) {
  const Drive* d = DriveAt(drive);
  if (!d || d->quota < 0) return INT64_MAX;
  // used may exceed quota after DriveCharge, e.g. quota 100 and used 110, and room is then clamped
  // to 0.
  return d->quota > d->used ? d->quota - d->used : 0;
}

bool DriveHasQuota(int drive) {
  const Drive* d = DriveAt(drive);
  return d && d->quota >= 0;
}

void DriveCharge(int drive, int64_t delta) {
  Drive* d = DriveAt(drive);
  if (!d || d->quota < 0) return;
  // The count has no upper bound; removals below zero stop at 0.
  d->used += delta;
  if (d->used < 0) d->used = 0;
}

bool DriveSpace(int drive, uint64_t* free_bytes, uint64_t* total_bytes) {
  if (DriveCheck(drive) != DriveState::kReady) return false;
  const Drive* d = DriveAt(drive);
  uint64_t host_free = 0, host_total = 0;
  bool have_host = HostDiskSpace(d->host_root, &host_free, &host_total);
  // The override sets free space; total is the quota, else the host total, raised to at least free
  // so total never reports less than free.
  if (d->free_override >= 0) {
    *free_bytes = static_cast<uint64_t>(d->free_override);
    uint64_t total = d->quota >= 0 ? static_cast<uint64_t>(d->quota) : host_total;
    *total_bytes = std::max(total, *free_bytes);
    return true;
  }
  if (d->quota >= 0) {
    *free_bytes = static_cast<uint64_t>(DriveRoomLeft(drive));
    *total_bytes = static_cast<uint64_t>(d->quota);
    return true;
  }
  // The host figures are needed only when neither an override nor a quota applies.
  if (!have_host) return false;
  *free_bytes = host_free;
  *total_bytes = host_total;
  return true;
}

bool DriveHostToDos(const std::string& host_path, std::string* dos_path) {
  int best = -1;
  size_t best_len = 0;
  for (int i = 0; i < kDriveCount; ++i) {
    const Drive& d = Table().drives[i];
    if (!d.mapped || d.host_root.empty()) continue;
    std::string root = d.host_root;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // The prefix must end at a separator, so /a/bc does not count as inside a root of /a/b.
    bool inside = host_path == root ||
                  (host_path.compare(0, root.size(), root) == 0 &&
                   (root == "/" || host_path[root.size()] == '/'));
    if (!inside) continue;
    // The most specific mapping wins; the host root only as a last resort.
    size_t len = root == "/" ? 0 : root.size();
    // On equal lengths the lower letter is kept, because the comparison is strict.
    if (best < 0 || len > best_len) {
      best = i;
      best_len = len;
    }
  }
  if (best < 0) return false;
  // E.g. root /m/c on drive 2 with path /m/c/Windows/win.ini leaves /Windows/win.ini, giving
  // C:\Windows\win.ini.
  std::string rest = host_path.substr(best_len);
  std::string out;
  out += static_cast<char>('A' + best);
  out += ':';
  for (char c : rest) out += c == '/' ? '\\' : c;
  // A path equal to the root gives just "C:", which becomes "C:\".
  if (out.size() == 2) out += '\\';
  // Collapse doubled separators a trailing '/' may leave.
  std::string clean;
  for (char c : out)
    if (!(c == '\\' && !clean.empty() && clean.back() == '\\')) clean += c;
  *dos_path = clean;
  return true;
}

}  // namespace win16
