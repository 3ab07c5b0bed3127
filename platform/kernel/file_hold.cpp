// FileHold and FileRelease: a library's hold on its file between the opens
// of its operations (see host/file_holds.h).

#include "host/file_holds.h"
#include "win16/filehold.h"
#include "kernel/files_internal.h"
#include "win16/testctl.h"

extern "C" {

BOOL FileHold(LPCSTR file_name) {
  win16::ResolvedName file;
  if (!file_name || !win16::ResolveDosName(file_name, &file, nullptr, false)) return FALSE;
  if (!file.exists || file.is_dir) return FALSE;
  return win16::HostHoldFile(file.host, nullptr) ? TRUE : FALSE;
}

void FileRelease(LPCSTR file_name) {
  if (!file_name) return;
  // The name as spelled, in its folder as found, is the host name a hold of
  // an existing file of that spelling was taken under: such a hold goes
  // without looking at the file. Any other is found as the hold found it.
  win16::DosName name;
  if (win16::DosNameParse(file_name, &name, nullptr) && !name.parts.empty()) {
    win16::DosName dir = name;
    dir.parts.pop_back();
    win16::HostPath folder;
    bool exists = false;
    if (win16::DosNameResolve(dir, &folder, &exists, nullptr, nullptr) && exists &&
        win16::HostReleaseFileIfHeld(folder.Child(name.parts.back())))
      return;
  }
  win16::ResolvedName file;
  if (!win16::ResolveDosName(file_name, &file, nullptr, false)) return;
  win16::HostReleaseFile(file.host);
}

int TestHeldFileCount(void) { return win16::HostHeldFileCount(); }

}  // extern "C"
