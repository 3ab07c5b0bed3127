// machine_tool: makes and edits machines (host folders that stand for a
// Windows 3.x PC) for the launcher, the tests and people.
//
//   machine_tool create DIR [--real] [--screen WxH] [--path DOSPATH] [--budget BYTES]
//   machine_tool set DIR SECTION KEY VALUE
//   machine_tool map DIR LETTER HOSTDIR [--read-only] [--removable]
//   machine_tool unmap DIR LETTER
//   machine_tool resolve DIR DOSPATH
//
// create lays out DIR/MACHINE.INI and DIR/C/WINDOWS (SYSTEM, TEMP, WIN.INI);
// an existing machine is left as it is, then the options are applied. A
// fresh machine has drive C: only; map gives it a host folder as another
// drive (the folder is taken as an absolute path; --read-only refuses every
// change on the drive; a --removable drive is write-protected unless
// [drive X] ReadOnly=0 is set).
// resolve prints the host file a DOS name stands for on that machine.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "win16/desktop.h"
#include "win16/machine.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: machine_tool create DIR [--real] [--screen WxH] [--path DOSPATH] [--budget BYTES]\n"
               "       machine_tool set DIR SECTION KEY VALUE\n"
               "       machine_tool map DIR LETTER HOSTDIR [--read-only] [--removable]\n"
               "       machine_tool unmap DIR LETTER\n"
               "       machine_tool resolve DIR DOSPATH\n");
  return 2;
}

bool Set(const char* dir, const char* section, const char* key, const char* value) {
  if (MachineSetOption(dir, section, key, value)) return true;
  std::fprintf(stderr, "machine_tool: cannot set [%s] %s in %s\n", section, key, dir);
  return false;
}

int Create(int argc, char** argv) {
  if (argc < 3) return Usage();
  const char* dir = argv[2];
  if (!MachineCreate(dir)) {
    std::fprintf(stderr, "machine_tool: cannot create a machine in %s\n", dir);
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    std::string option = argv[i];
    bool has_value = i + 1 < argc;
    bool ok = true;
    if (option == "--real") {
      ok = Set(dir, "machine", "Mode", "real");
    } else if (option == "--screen" && has_value) {
      int w = 0, h = 0;
      if (std::sscanf(argv[++i], "%dx%d", &w, &h) != 2) return Usage();
      ok = Set(dir, "machine", "Screen", argv[i]);
    } else if (option == "--path" && has_value) {
      ok = Set(dir, "machine", "Path", argv[++i]);
    } else if (option == "--budget" && has_value) {
      ok = Set(dir, "machine", "MemoryBudget", argv[++i]);
    } else {
      return Usage();
    }
    if (!ok) return 1;
  }
  std::printf("%s\n", dir);
  return 0;
}

bool IsLetter(const char* text) {
  return std::strlen(text) == 1 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

int Map(int argc, char** argv) {
  if (argc < 5 || !IsLetter(argv[3])) return Usage();
  bool removable = false, read_only = false;
  for (int i = 5; i < argc; ++i) {
    if (std::strcmp(argv[i], "--removable") == 0) removable = true;
    else if (std::strcmp(argv[i], "--read-only") == 0) read_only = true;
    else return Usage();
  }
  std::error_code ec;
  std::string folder = std::filesystem::absolute(argv[4], ec).lexically_normal().string();
  if (ec || !std::filesystem::is_directory(folder, ec)) {
    std::fprintf(stderr, "machine_tool: %s is not a folder\n", argv[4]);
    return 1;
  }
  std::string section = std::string("drive ") + static_cast<char>(argv[3][0] & ~0x20);
  bool ok = Set(argv[2], section.c_str(), "Path", folder.c_str()) &&
            Set(argv[2], section.c_str(), "Removable", removable ? "1" : "0") &&
            Set(argv[2], section.c_str(), "ReadOnly", read_only || removable ? "1" : "0");
  return ok ? 0 : 1;
}

int Unmap(int argc, char** argv) {
  if (argc != 4 || !IsLetter(argv[3])) return Usage();
  std::string section = std::string("drive ") + static_cast<char>(argv[3][0] & ~0x20);
  bool ok = Set(argv[2], section.c_str(), "Path", "") && Set(argv[2], section.c_str(), "Removable", "0");
  return ok ? 0 : 1;
}

int Resolve(int argc, char** argv) {
  if (argc != 4) return Usage();
  if (!DesktopOpen(argv[2])) {
    std::fprintf(stderr, "machine_tool: %s is not a machine\n", argv[2]);
    return 1;
  }
  char host[4096];
  bool ok = MachineResolvePath(argv[3], host, sizeof host);
  DesktopClose();
  if (!ok) {
    std::fprintf(stderr, "machine_tool: %s names no place on this machine\n", argv[3]);
    return 1;
  }
  std::printf("%s\n", host);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  if (command == "create") return Create(argc, argv);
  if (command == "set") {
    if (argc != 6) return Usage();
    return Set(argv[2], argv[3], argv[4], argv[5]) ? 0 : 1;
  }
  if (command == "map") return Map(argc, argv);
  if (command == "unmap") return Unmap(argc, argv);
  if (command == "resolve") return Resolve(argc, argv);
  return Usage();
}
