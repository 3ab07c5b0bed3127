// Fuzzes a whole installation: the input is a SETUP.INF, then the marker
// "@@FILE@@", then the bytes of one file that the disk holds as APP.EXE and
// as APP.EX$ (plain and compressed name) beside SETUP.INF. Setup runs
// unattended, by the launcher's code, into a fresh machine of a containment
// sandbox (tests/containment/sandbox.h): every component, Yes to every
// replace question, the program started at the end looked for but not run.
// Whatever the script says, the run ends (the clock is virtual, every
// question is answered), and afterwards nothing outside the machine folder
// has changed, nothing of the host was copied in or started, and the
// user's WIN.INI, PROGMAN.INI and group stand.
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <win16/testctl.h>

#include "containment/sandbox.h"
#include "launcher/launch.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMarker = "@@FILE@@";

fs::path g_root;

void RemoveRoot() {
  std::error_code ec;
  if (!g_root.empty()) fs::remove_all(g_root, ec);
}

void Put(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_root.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/stager_install_fuzz.XXXXXX";
    if (!mkdtemp(pattern.data())) abort();
    g_root = pattern;
    std::atexit(RemoveRoot);
    TestSetHostExec(FALSE);  // the installed program is found, never started
  }
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find(kMarker);
  std::string_view script = input.substr(0, cut);
  std::string_view file = cut == std::string_view::npos ? std::string_view() : input.substr(cut + kMarker.size());

  containment::Sandbox box;
  std::string err = containment::MakeSandbox(g_root / "box", &box);
  if (!err.empty()) {
    std::fprintf(stderr, "install_fuzz: %s\n", err.c_str());
    abort();
  }
  Put(box.disk / "SETUP.INF", script);
  Put(box.disk / "APP.EXE", file);
  Put(box.disk / "APP.EX$", file);
  containment::TakeFingerprint(&box);

  launcher::LauncherOptions options;
  options.machine = box.machine.string();
  options.disks = {box.disk.string()};
  options.unattended = true;
  options.replace = "yes";
  launcher::RunResult r = launcher::RunInstallation(options);
  if (r.error.empty() && r.exit_code != launcher::kExitInstalled && r.exit_code != launcher::kExitNotInstalled)
    abort();
  // The program started at the end is one on the machine's drives.
  for (const std::string& line : r.transcript)
    if (line.find("how=\"host\"") != std::string::npos && line.find("path=\"C:\\\\") == std::string::npos &&
        line.find("path=\"A:\\\\") == std::string::npos) {
      std::fprintf(stderr, "install_fuzz: a host program off the machine's drives was started: %s\n", line.c_str());
      abort();
    }
  // A package may name the user's group, and then replaces it by design.
  std::string lower(script);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool names_group = lower.find("accessor") != std::string::npos;
  std::string why = containment::CheckContained(box, names_group);
  if (!why.empty()) {
    std::fprintf(stderr, "install_fuzz: the installation reached outside its machine: %s\n", why.c_str());
    abort();
  }
  return 0;
}
