// stager_main.cpp - the `stager` program: opens the desktop on a machine and
// runs STAGER's WinMain as a task of it, as the bootstrap would start it.
//
//   stager MACHINE-DIR [COMMAND-LINE...]
//
// The command line goes to WinMain as it is (the launch token first, then
// the directory the bootstrap ran from). The current drive and directory are
// those the machine starts with. Program Manager is available as
// "progman.exe". The exit status is WinMain's result: 1 installed, 0 not;
// 2 when the machine cannot be opened. Whoever wants the options, the
// unattended answers and the report runs the launcher instead.
#include <cstdio>
#include <string>

#include <windows.h>
#include <win16/desktop.h>
#include <win16/shell.h>

#include "resources/stager_resources.h"
#include "ui/setup_main.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: stager MACHINE-DIR [COMMAND-LINE...]\n");
    return 2;
  }
  if (!DesktopOpen(argv[1])) {
    std::fprintf(stderr, "stager: %s is not a machine (or a desktop is already open)\n", argv[1]);
    return 2;
  }
  ShellRegisterProgman();
  RegisterStagerResources();
  std::string cmd_line;
  for (int i = 2; i < argc; i++) {
    if (!cmd_line.empty()) cmd_line += ' ';
    cmd_line += argv[i];
  }
  int result = DesktopRunProgram(STAGER_MODULE_NAME, "C:\\STAGER.EXE", cmd_line.c_str(), WinMain);
  DesktopClose();
  return result;
}
