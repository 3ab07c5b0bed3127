// Profiles: WIN.INI and private INI files as real INI text.
//
// Reads and writes go through the DOS name of the file, so a private file
// may lie on any drive; a name without a drive or backslash means the
// Windows directory. A write rewrites the file through a temporary file,
// keeping every byte it does not change, and counts against the drive's
// quota like any other write.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/change_log.h"
#include "kernel/files_internal.h"
#include "kernel/kernel_internal.h"
#include "machine/ini_text.h"
#include "machine/machine_desc.h"

namespace win16 {
namespace {

constexpr const char* kUserProfile = "WIN.INI";

std::string ProfileDosName(const char* file_name) {
  std::string name = file_name ? file_name : "";
  if (!DosNameHasPath(name.c_str())) {
    std::string dir = CurrentMachine().windows_dir;
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    name = dir + name;
  }
  return name;
}

// The file's text; "" when it does not exist. False when it cannot be read.
bool ReadProfile(const char* file_name, ResolvedName* file, std::string* text) {
  text->clear();
  if (!ResolveDosName(ProfileDosName(file_name).c_str(), file, nullptr, false)) return false;
  if (!file->exists) return true;
  if (file->is_dir) return false;
  return HostReadFile(file->host, text);
}

// Copies a list of NUL-terminated names, ending with a second NUL, cut to
// fit. Returns the characters copied without the final NUL.
int CopyList(const std::vector<std::string>& names, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  int pos = 0;
  for (const std::string& name : names) {
    for (char c : name) {
      if (pos >= size - 2) break;
      buffer[pos++] = c;
    }
    if (pos >= size - 2) break;
    buffer[pos++] = '\0';
  }
  buffer[pos] = '\0';
  if (pos + 1 < size) buffer[pos + 1] = '\0';
  return pos;
}

bool HasLineBreak(const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

bool HasControl(const char* s) {
  for (; s && *s; ++s)
    if (static_cast<unsigned char>(*s) < 0x20 && *s != '\t') return true;
  return false;
}

bool IsBlank(const char* s) { return std::strspn(s, " \t") == std::strlen(s); }

// The safe form: texts from a setup script must not be able to add
// sections or keys of their own, nor write a line the reader would take
// for something else. A section name holds no ']' (its header would end
// there); a key is not empty, holds no '=' and does not begin with '[' or
// ';' (a header or a comment); neither holds a control character; a value
// holds no line break.
bool IsAcceptable(LPCSTR section, LPCSTR key, LPCSTR value) {
  if (!section || IsBlank(section) || std::strchr(section, ']') || HasControl(section)) return false;
  if (HasLineBreak(value)) return false;
  if (key) {
    std::string k = key;
    size_t first = k.find_first_not_of(" \t");
    if (first == std::string::npos || HasControl(key)) return false;
    if (k.find('=') != std::string::npos) return false;
    if (k[first] == '[' || k[first] == ';') return false;
  }
  return true;
}

// An install log records each key a write changes, with its former value,
// so that taking a package back can restore its keys alone.
static bool RecordKeys(const HostPath& host, LPCSTR section, LPCSTR key, const std::string& before,
                LPCSTR value) {
  std::vector<std::string> keys;
  bool section_had = IniKeys(before, section, &keys);
  if (key) keys.assign(1, key);
  for (const std::string& k : keys) {
    std::string old_value;
    bool had = IniGet(before, section, k, &old_value);
    if (!ProfileKeyAhead(host, section, k, section_had, had, old_value, key ? value : nullptr))
      return false;
  }
  return true;
}

BOOL WriteProfile(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file_name) {
  if (!IsAcceptable(section, key, value)) return FALSE;
  ResolvedName file;
  std::string text;
  if (!ReadProfile(file_name, &file, &text)) return FALSE;
  std::string before = text;
  if (!key) {
    if (!IniDeleteSection(&text, section)) return TRUE;
  } else if (!value) {
    if (!IniDeleteKey(&text, section, key)) return TRUE;
  } else {
    IniSet(&text, section, key, value);
  }
  int64_t growth = static_cast<int64_t>(text.size()) - static_cast<int64_t>(before.size());
  if (!file.exists) growth = static_cast<int64_t>(text.size());
  if (growth > 0 && growth > DriveRoomLeft(file.name.drive)) return FALSE;  // disk full
  if (ChangeLogRecording() && !RecordKeys(file.host, section, key, before, value)) return FALSE;
  if (!HostWriteFileAtomic(file.host, text, nullptr)) return FALSE;
  DriveCharge(file.name.drive, growth);
  return TRUE;
}

int GetProfile(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer, int size,
               LPCSTR file_name) {
  if (!buffer || size <= 0) return 0;
  ResolvedName file;
  std::string text;
  bool readable = ReadProfile(file_name, &file, &text);
  if (!section) return CopyList(readable ? IniSections(text) : std::vector<std::string>{}, buffer, size);
  if (!key) {
    std::vector<std::string> keys;
    if (readable) IniKeys(text, section, &keys);
    return CopyList(keys, buffer, size);
  }
  std::string value;
  if (!readable || !IniGet(text, section, key, &value)) value = default_value ? default_value : "";
  return CopyText(buffer, size, value);
}

UINT ToProfileInt(const char* text, int default_value) {
  // Leading blanks, an optional sign, then digits; anything else ends it.
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return static_cast<UINT>(default_value);
  long value = 0;
  while (*p >= '0' && *p <= '9' && value < 0x7FFFFFFF / 10) value = value * 10 + (*p++ - '0');
  return static_cast<UINT>(negative ? -value : value);
}

}  // namespace
}  // namespace win16

extern "C" {

int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer, int size) {
  return win16::GetProfile(section, key, default_value, buffer, size, win16::kUserProfile);
}

UINT GetProfileInt(LPCSTR section, LPCSTR key, int default_value) {
  return GetPrivateProfileInt(section, key, default_value, win16::kUserProfile);
}

BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value) {
  return win16::WriteProfile(section, key, value, win16::kUserProfile);
}

int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer,
                            int size, LPCSTR file_name) {
  return win16::GetProfile(section, key, default_value, buffer, size, file_name);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int default_value, LPCSTR file_name) {
  if (!section || !key) return static_cast<UINT>(default_value);
  char buffer[64];
  if (win16::GetProfile(section, key, "", buffer, sizeof buffer, file_name) == 0)
    return static_cast<UINT>(default_value);
  return win16::ToProfileInt(buffer, default_value);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file_name) {
  if (!file_name || !*file_name) return FALSE;
  return win16::WriteProfile(section, key, value, file_name);
}

}  // extern "C"
