// Whole files through a DOS name: a temporary file, then replace.

#include "kernel/whole_file.h"

#include "kernel/files_internal.h"

namespace win16 {

bool WriteDosFileWhole(const char* dos_name, const std::string& data) {
  ResolvedName file;
  if (!ResolveDosName(dos_name, &file, nullptr, true)) return false;
  if (file.exists && (file.is_dir || file.read_only)) return false;
  int64_t growth = static_cast<int64_t>(data.size()) - (file.exists ? file.size : 0);
  if (growth > 0 && growth > DriveRoomLeft(file.name.drive)) return false;  // disk full
  if (!HostWriteFileAtomic(file.host, data, nullptr)) return false;
  DriveCharge(file.name.drive, growth);
  return true;
}

}  // namespace win16
