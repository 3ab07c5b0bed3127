// main.cpp - the launcher a user runs: our stand-in for the bootstrap SETUP
// program. Exit status 0 when the package was installed, 1 when not, 2 for
// a usage or machine error.
#include <iostream>

#include "launcher/launch.h"
#include "launcher/options.h"
#include "launcher/plan.h"
#include "launcher/undo.h"

#ifndef LAUNCHER_BUILD_DIR
#define LAUNCHER_BUILD_DIR "."
#endif

int main(int argc, char** argv) {
  launcher::LauncherOptions options;
  int code = launcher::ParseOptions(argc, argv, &options, std::cout, std::cerr);
  if (code >= 0) return code;
  if (options.list_installed) return launcher::ListInstalled(options.machine, std::cout, std::cerr);
  if (!options.uninstall.empty())
    return launcher::Uninstall(options.machine, options.uninstall, options.transcript, std::cout,
                               std::cerr);
  if (options.recover) return launcher::Recover(options.machine, std::cout, std::cerr);
  if (options.plan && !options.demo) return launcher::PrintPlan(options, std::cout, std::cerr);
  if (options.demo) return launcher::RunDemo(LAUNCHER_BUILD_DIR, options, std::cout, std::cerr);
  launcher::RunResult result = launcher::RunInstallation(options);
  launcher::PrintReport(result, result.error.empty() ? std::cout : std::cerr);
  return result.error.empty() ? result.exit_code : launcher::kExitUsage;
}
