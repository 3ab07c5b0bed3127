// FileHold and FileRelease: a library's hold on its file between the opens
// of its operations (see host/file_holds.h).

#include "host/file_holds.h"
#include "win16/filehold.h"
#include "kernel/files_internal.h"
#include "win16/testctl.h"

namespace {

// The host name of `file_name` when its folders exist: the folders as found
// (in any case), the file's own name as spelled. False for a name without
// one, or whose folders are not there.
bool SpelledHostName(LPCSTR file_name, win16::HostPath* host) {
  win16::DosName name;
  if (!win16::DosNameParse(file_name, &name, nullptr) || name.parts.empty()) return false;
  std::string last = name.parts.back();
  name.parts.pop_back();
  bool exists = false;
  if (!win16::DosNameResolve(name, host, &exists, nullptr, nullptr) || !exists) return false;
  *host = host->Child(last);
  return true;
}

}  // namespace

extern "C" {

BOOL FileHold(LPCSTR file_name) {
  if (!file_name) return FALSE;
  // A file there under the name as spelled is the one a lookup finds first:
  // it is held straight away. A name held already, or with no file of that
  // spelling, is looked up first.
  win16::HostPath spelled;
  if (SpelledHostName(file_name, &spelled) && !win16::HostIsHeld(spelled)) {
    int error = 0;
    if (win16::HostHoldFile(spelled, &error)) return TRUE;
    if (error != DOSERR_FILE_NOT_FOUND) return FALSE;
  }
  win16::ResolvedName file;
  if (!win16::ResolveDosName(file_name, &file, nullptr, false)) return FALSE;
  if (!file.exists || file.is_dir) return FALSE;
  return win16::HostHoldFile(file.host, nullptr) ? TRUE : FALSE;
}

void FileRelease(LPCSTR file_name) {
  if (!file_name) return;
  // The name as spelled is the host name a hold of an existing file of that
  // spelling was taken under: such a hold goes without looking at the file.
  // Any other is found as the hold found it.
  win16::HostPath spelled;
  if (SpelledHostName(file_name, &spelled) && win16::HostReleaseFileIfHeld(spelled)) return;
  win16::ResolvedName file;
  if (!win16::ResolveDosName(file_name, &file, nullptr, false)) return;
  win16::HostReleaseFile(file.host);
}

int TestHeldFileCount(void) { return win16::HostHeldFileCount(); }

}  // extern "C"
