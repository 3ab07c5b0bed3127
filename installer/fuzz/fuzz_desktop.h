// fuzz_desktop.h - one machine and desktop for the whole fuzzing process,
// with STAGER current and the expander's string table reserved (codeTable
// is left 0: a target that wants it points it at FuzzCodeTable()).
#ifndef STAGER_FUZZ_FUZZ_DESKTOP_H
#define STAGER_FUZZ_FUZZ_DESKTOP_H

#include <stdlib.h>

#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <windows.h>
#include <win16/desktop.h>
#include <win16/machine.h>

#include "install/lzw_expand.h"

inline WORD* FuzzCodeTable() {
  static WORD starts[LZW_TABLE_ENTRIES];
  return starts;
}

// The machine folder, removed when the process ends (the desktop stays open
// to the end): every fuzzing process makes one of its own.
inline std::string& FuzzMachineFolder() {
  static std::string folder;
  return folder;
}

inline void FuzzRemoveMachine() {
  std::error_code ec;
  if (!FuzzMachineFolder().empty()) std::filesystem::remove_all(FuzzMachineFolder(), ec);
}

// Opens the desktop on first use; returns the host folder of drive C:.
inline const std::string& FuzzDesktop() {
  static std::string c_root;
  if (c_root.empty()) {
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/stagerfuzz.XXXXXX";
    if (!mkdtemp(tmpl.data())) abort();
    FuzzMachineFolder() = tmpl;
    atexit(FuzzRemoveMachine);
    if (!MachineCreate(tmpl.c_str()) || !DesktopOpen(tmpl.c_str())) abort();
    HINSTANCE task = TaskCreate("STAGER", "C:\\STAGER\\STAGER.EXE");
    if (!task) abort();
    TaskSetCurrent(task);
    static WORD prefix[LZW_TABLE_ENTRIES];
    static BYTE suffix[LZW_TABLE_ENTRIES];
    prefixTable = prefix;
    suffixTable = suffix;
    codeTable = nullptr;
    c_root = MachineDriveHostDir('C');
    DosSelectDrive('C' - 'A');
    DosChangeDirectory("C:\\");
  }
  return c_root;
}

inline void FuzzPutFile(const std::string& host_path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(host_path.c_str(), "wb");
  if (!f) abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

inline std::string FuzzGetFile(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

#endif  // STAGER_FUZZ_FUZZ_DESKTOP_H
