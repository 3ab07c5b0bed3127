// OpenFile and its search for bare names, temporary file names, the
// Windows and system directories.

#include <cstdio>
#include <cstring>
#include <vector>

#include "host/file_holds.h"
#include "kernel/files_internal.h"
#include "kernel/kernel_internal.h"
#include "machine/machine_desc.h"
#include "win16/desktop.h"
#include "win16/testctl.h"

namespace win16 {
namespace {

// The directories a bare name is looked for in, after the current one.
std::vector<std::string> SearchDirectories() {
  // The search order is the Windows directory, the system directory, the current task's module
  // directory, then each entry of the machine's DOS path in turn.
  const MachineDesc& m = CurrentMachine();
  std::vector<std::string> dirs = {m.windows_dir, m.system_dir};
  std::string module = TaskModulePath(TaskGetCurrent());
  // Cutting at cut + 1 keeps the separator, so "C:\APP\X.EXE" gives "C:\APP\"; a module path with
  // neither '\' nor ':' adds no directory.
  size_t cut = module.find_last_of("\\:");
  if (cut != std::string::npos) dirs.push_back(module.substr(0, cut + 1));
  size_t start = 0;
  const std::string& path = m.dos_path;
  // The <= bound lets the piece after the last ';' be read. "C:\DOS;;D:\BIN" yields C:\DOS and
  // D:\BIN, and the empty piece between them is skipped; an empty path gives one empty piece and
  // no directory.
  while (start <= path.size()) {
    size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (!dir.empty()) dirs.push_back(dir);
    start = end + 1;
  }
  return dirs;
}

std::string JoinDos(const std::string& dir, const char* name) {
  std::string out = dir;
  // A separator is added only when the directory ends in neither '\' nor ':', so "C:" joins to
  // "C:A.TXT" and "C:\WIN\" is not doubled.
  if (!out.empty() && out.back() != '\\' && out.back() != ':') out += '\\';
  return out + name;
}

bool IsFoundFile(const ResolvedName& r) { return r.exists && !r.is_dir; }

// fFixedDisk is 1 only for a mapped drive that is not removable. reserved[0..3] hold the low and
// high bytes of the DOS date and then the time, filled only when the file exists. szPathName is
// written only when a drive was resolved.
void FillOfstruct(OFSTRUCT* of, const ResolvedName& r, int error) {
  of->cBytes = sizeof(OFSTRUCT);
  const Drive* d = DriveAt(r.name.drive);
  of->fFixedDisk = d && d->mapped && !d->removable ? 1 : 0;
  of->nErrCode = static_cast<WORD>(error);
  std::memset(of->reserved, 0, sizeof of->reserved);
  if (r.exists) {
    WORD date = 0, time = 0;
    DosDateTime(r.mtime, &date, &time);
    of->reserved[0] = LOBYTE(date);
    of->reserved[1] = HIBYTE(date);
    of->reserved[2] = LOBYTE(time);
    of->reserved[3] = HIBYTE(time);
  }
  if (r.name.drive >= 0)
    CopyText(of->szPathName, OFS_MAXPATHNAME, DosNameFormat(r.name, true));
}

// Returns the size needed, including the NUL, when the buffer is null or too small, or else the
// length copied without the NUL. For "C:\WINDOWS" (10 characters), a size of 10 returns 11 and a
// size of 11 copies and returns 10.
UINT CopyDirectory(const std::string& dir, LPSTR buffer, UINT size) {
  UINT length = static_cast<UINT>(dir.size());
  if (!buffer || size <= length) return static_cast<UINT>(length + 1);
  CopyText(buffer, size, dir);
  return length;
}

}  // namespace

// A name with a path is resolved once. A bare name is tried in the current directory first, then
// in each search directory, and the first one that exists and is not a directory wins.
bool SearchFile(const char* text, ResolvedName* out, int* dos_error) {
  int error = DOSERR_FILE_NOT_FOUND;
  if (!text || !*text) {
    if (dos_error) *dos_error = error;
    return false;
  }
  if (DosNameHasPath(text)) {
    if (!ResolveDosName(text, out, &error, false)) {
      if (dos_error) *dos_error = error;
      return false;
    }
    if (IsFoundFile(*out)) return true;
    if (dos_error) *dos_error = DOSERR_FILE_NOT_FOUND;
    return false;
  }
  // On failure, out keeps the current-directory resolution so the caller can report that name. The
  // error is file-not-found if that resolution succeeded, or the resolver's own error if it did
  // not.
  ResolvedName first;
  bool have_first = false;
  if (ResolveDosName(text, out, &error, false)) {
    if (IsFoundFile(*out)) return true;
    first = *out;
    have_first = true;
  }
  for (const std::string& dir : SearchDirectories()) {
    ResolvedName candidate;
    // Candidates that do not resolve are skipped, and their errors are not reported.
    if (!ResolveDosName(JoinDos(dir, text).c_str(), &candidate, nullptr, false)) continue;
    if (IsFoundFile(candidate)) {
      *out = candidate;
      return true;
    }
  }
  if (have_first) *out = first;
  if (dos_error) *dos_error = have_first ? DOSERR_FILE_NOT_FOUND : error;
  return false;
}

}  // namespace win16

using win16::ResolvedName;

extern "C" {

HFILE OpenFile(LPCSTR file_name, LPOFSTRUCT of, UINT style) {
  OFSTRUCT scratch;
  if (!of) of = &scratch;
  // OF_REOPEN takes the path stored in of by an earlier call and ignores file_name.
  std::string name = (style & OF_REOPEN) ? std::string(of->szPathName) : (file_name ? file_name : "");
  ResolvedName file;
  int error = 0;
  of->cBytes = sizeof(OFSTRUCT);
  of->nErrCode = 0;

  if (style & OF_PARSE) {
    // Only the name: the disk is not looked at.
    if (!win16::DosNameParse(name.c_str(), &file.name, &error)) {
      win16::FillOfstruct(of, file, error);
      return HFILE_ERROR;
    }
    win16::FillOfstruct(of, file, 0);
    return 0;
  }
  bool creating = (style & OF_CREATE) != 0;
  bool found;
  if (creating) {
    found = win16::ResolveDosName(name.c_str(), &file, &error, creating);
  } else {
    found = win16::SearchFile(name.c_str(), &file, &error);
  }
  if (!found) {
    // A failed lookup that set no error is reported as file-not-found.
    win16::FillOfstruct(of, file, error ? error : DOSERR_FILE_NOT_FOUND);
    return HFILE_ERROR;
  }
  win16::FillOfstruct(of, file, 0);

  if (style & OF_DELETE) {
    if (!win16::FilesDeleteHost(file, &error)) {
      of->nErrCode = static_cast<WORD>(error);
      return HFILE_ERROR;
    }
    // A successful delete returns 1 rather than a handle, and nothing is left open.
    return 1;
  }

  int fd;
  if (creating) {
    fd = win16::FilesCreateHost(file, &error);
  } else {
    // The low two bits give 0 for read, 1 for write and 2 for read-write; 3 is refused with DOS
    // error 12. OF_EXIST always opens for reading.
    int access = style & 3;
    if (access == 3) {
      of->nErrCode = 12;  // invalid access code
      return HFILE_ERROR;
    }
    if (style & OF_EXIST) access = OF_READ;
    win16::HostAccess host_access = access == OF_READ    ? win16::HostAccess::kRead
                                    : access == OF_WRITE ? win16::HostAccess::kWrite
                                                         : win16::HostAccess::kReadWrite;
    fd = win16::HostOpen(file.host, host_access, false, &error);
  }
  if (fd < 0) {
    of->nErrCode = static_cast<WORD>(error ? error : DOSERR_ACCESS_DENIED);
    return HFILE_ERROR;
  }
  // For OF_EXIST, no share lock is taken and no handle is registered.
  if (style & OF_EXIST) {
    // Opened and closed again; the result is the handle it had.
    HFILE h = win16::FilesNextHandle();
    win16::HostClose(fd);
    return h;
  }
  // Any share value other than the three named, including OF_SHARE_DENY_NONE, maps to
  // compatibility mode.
  UINT share = style & 0x70;
  win16::HostShare host_share = share == OF_SHARE_EXCLUSIVE    ? win16::HostShare::kExclusive
                                : share == OF_SHARE_DENY_WRITE ? win16::HostShare::kDenyWrite
                                : share == OF_SHARE_DENY_READ  ? win16::HostShare::kDenyRead
                                                               : win16::HostShare::kCompat;
  // The share check comes after the host open, so a refused open closes its fd before returning
  // the error.
  if (!win16::HostShareLock(fd, file.host, host_share, &error)) {
    win16::HostClose(fd);
    of->nErrCode = static_cast<WORD>(error);
    return HFILE_ERROR;
  }
  HFILE h = win16::FilesRegister(fd, file.name.drive);
  if (h == HFILE_ERROR) of->nErrCode = DOSERR_TOO_MANY_FILES;
  return h;
}

UINT GetTempFileName(BYTE drive, LPCSTR prefix, UINT unique, LPSTR temp_file) {
  const win16::MachineDesc& m = win16::CurrentMachine();
  std::string dir;
  if (drive & TF_FORCEDRIVE) {
    dir = std::string(1, static_cast<char>(drive & 0x7F)) + ":\\";
  } else {
    dir = m.temp_dir;
    ResolvedName temp;
    if (!win16::ResolveDosName(dir.c_str(), &temp, nullptr, true) || !temp.exists || !temp.is_dir)
      dir = "C:\\";
  }
  std::string pre = prefix ? std::string(prefix).substr(0, 3) : "";
  auto make_name = [&](UINT number) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "%04X.TMP", static_cast<unsigned>(number));
    std::string path = dir;
    if (path.back() != '\\') path += '\\';
    return win16::DosUpperString(path + "~" + pre + tail);
  };
  if (unique != 0) {
    if (temp_file) win16::CopyText(temp_file, 144, make_name(unique));
    // A caller-chosen number is only formatted; no file is checked for or created.
    return unique;
  }
  // The search starts at the clock's low 16 bits, with 0 made 1, and steps upward, wrapping from
  // 0xFFFF back to 1. Each of the 0xFFFF values is tried at most once.
  UINT start = static_cast<UINT>(ClockNow() & 0xFFFF);
  if (start == 0) start = 1;
  UINT number = start;
  for (int tries = 0; tries < 0xFFFF; ++tries) {
    std::string path = make_name(number);
    ResolvedName file;
    if (!win16::ResolveDosName(path.c_str(), &file, nullptr, true)) return 0;
    // The first free name is created as an empty file, so a later call will not hand it out again.
    if (!file.exists) {
      int fd = win16::FilesCreateHost(file, nullptr);
      if (fd < 0) return 0;
      win16::HostClose(fd);
      if (temp_file) win16::CopyText(temp_file, 144, path);
      return number;
    }
    number = static_cast<UINT>(number == 0xFFFF ? 1 : number + 1);
  }
  return 0;
}

BYTE GetTempDrive(char) {
  const std::string& temp = win16::CurrentMachine().temp_dir;
  // The argument is ignored; the result is temp_dir's first character when it is followed by ':',
  // or else 'C'.
  return static_cast<BYTE>(temp.size() >= 2 && temp[1] == ':' ? temp[0] : 'C');
}

UINT GetWindowsDirectory(LPSTR buffer, UINT size) {
  return win16::CopyDirectory(win16::CurrentMachine().windows_dir, buffer, size);
}

UINT GetSystemDirectory(LPSTR buffer, UINT size) {
  return win16::CopyDirectory(win16::CurrentMachine().system_dir, buffer, size);
}

UINT GetDriveType(int drive) {
  const win16::Drive* d = win16::DriveAt(drive);
  if (!d || !d->mapped) return 0;
  if (d->removable) return DRIVE_REMOVABLE;
  // A drive mapped to the host root "/" is reported as remote; the removable check comes first.
  if (d->host_root == "/") return DRIVE_REMOTE;
  return DRIVE_FIXED;
}

}  // extern "C"
