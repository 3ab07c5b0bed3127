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
  win16::ResolvedName file;
  if (!file_name || !win16::ResolveDosName(file_name, &file, nullptr, false)) return;
  win16::HostReleaseFile(file.host);
}

int TestHeldFileCount(void) { return win16::HostHeldFileCount(); }

}  // extern "C"
