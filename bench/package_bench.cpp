// package_bench - a whole installation of a large package against putting
// the same files in place directly.
//
//   BM_BigPackage_Launcher  the launcher installs the 73-file, 64 MB package
//                           unattended into a fresh machine (no screenshots)
//   BM_BigPackage_LauncherNoLog  the same without the install log
//                           (LAUNCHER_INSTALL_LOG=off), for what the log costs
//   BM_BigPackage_Direct    the same files expanded or copied host file to
//                           host file, 64 KB at a time: no machine, no platform
//   BM_Demo_Screenshots     the demo's installation (the sample package,
//                           unattended, with its transcript) with a PNG of
//                           every dialog, the copy dialog per disk and the
//                           finished desktop
//   BM_Demo_NoScreenshots   the same installation without them
//
// Each reports the CPU time (user and system) of its last run as the
// counter cpu_ms: on a busy machine the wall time is mostly waiting.
//
// BENCH_LAUNCHER names another launcher to run (another build of it, to
// compare before and after a change).
//
// One iteration a process; the package is made once (by the disk builder)
// under the build folder, in bench/bigpkg (BIG_PACKAGE_DIR overrides it),
// and each run's machine or folder is removed after it. The time is the
// installation alone; the first run of a process also checks every
// installed byte against the originals, outside the time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "big_package.h"

#ifndef PACKAGE_BENCH_DIR
#define PACKAGE_BENCH_DIR "bench/bigpkg"
#endif
#ifndef DEMO_DISKS_DIR
#define DEMO_DISKS_DIR "examples/tidewater/disks"
#endif
#ifndef LAUNCHER_PATH
#define LAUNCHER_PATH "tools/launcher/launcher"
#endif

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string PackageDir() {
  const char* dir = std::getenv("BIG_PACKAGE_DIR");
  return dir && *dir ? dir : PACKAGE_BENCH_DIR;
}

// A fresh folder beside the package for one run.
std::string RunFolder() {
  std::string tmpl = PackageDir() + ".run.XXXXXX";
  if (!mkdtemp(tmpl.data())) return "";
  return tmpl;
}

// Removes a run's folder. The program Setup starts at the end of the demo
// runs on its own and may still be writing beside it: try again a little later.
void RemoveRun(const std::string& run) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::error_code ec;
    fs::remove_all(run, ec);
    if (!ec && !fs::exists(run, ec)) return;
    usleep(20000);
  }
}

bool Prepare(benchmark::State& state) {
  std::string err = bench::EnsurePackage(PackageDir());
  if (!err.empty()) state.SkipWithError(("the package: " + err).c_str());
  return err.empty();
}

// CPU seconds (user and system) in a rusage.
double CpuSeconds(const struct rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the launcher; its printout goes to `log`. The exit status, or -1;
// the CPU time it took into *cpu.
int RunLauncher(const std::vector<std::string>& args, const std::string& log, double* cpu = nullptr,
                struct rusage* used = nullptr) {
  std::vector<char*> argv;
  const char* other = std::getenv("BENCH_LAUNCHER");
  std::string launcher = other && *other ? other : LAUNCHER_PATH;
  argv.push_back(launcher.data());
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid;
  int rc = posix_spawn(&pid, launcher.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  struct rusage usage = {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
  if (cpu) *cpu = CpuSeconds(usage);
  if (used) *used = usage;
  return WEXITSTATUS(status);
}

// The large package's counters: bytes installed, and the last run's CPU
// time (user and system), the times it gave up the CPU and was taken off it.
void SetPackageCounters(benchmark::State& state, double cpu, const struct rusage& used) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bench::kPackageBytes));
  state.counters["cpu_ms"] = cpu * 1000;
  state.counters["waits"] = static_cast<double>(used.ru_nvcsw);
  state.counters["preempted"] = static_cast<double>(used.ru_nivcsw);
}

// The launcher's run with its install log (as a user runs it) or without it
// (LAUNCHER_INSTALL_LOG=off), for what the log costs.
void BigPackageLauncher(benchmark::State& state, bool install_log);

void BM_BigPackage_Launcher(benchmark::State& state) { BigPackageLauncher(state, true); }
void BM_BigPackage_LauncherNoLog(benchmark::State& state) { BigPackageLauncher(state, false); }

void BigPackageLauncher(benchmark::State& state, bool install_log) {
  if (!Prepare(state)) return;
  if (install_log) unsetenv("LAUNCHER_INSTALL_LOG");
  else setenv("LAUNCHER_INSTALL_LOG", "off", 1);
  const std::string pkg = PackageDir();
  bool checked = false;
  double cpu = 0;
  struct rusage used = {};
  for (auto _ : state) {
    state.PauseTiming();
    std::string run = RunFolder();
    state.ResumeTiming();
    int code = RunLauncher({"--machine", run + "/machine", "--disk", pkg + "/DISK1", "--disk", pkg + "/DISK2",
                            "--unattended", "--components", "all", "--replace", "yes"},
                           run + "/launcher.log", &cpu, &used);
    state.PauseTiming();
    std::string err;
    if (code != 0) {
      std::ifstream in(run + "/launcher.log");
      std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (log.size() > 2000) log = "..." + log.substr(log.size() - 2000);
      err = "the launcher exited with " + std::to_string(code) + ":\n" + log;
    } else if (!checked) {
      err = bench::CheckInstalled(pkg, run + "/machine/C/BIGPKG");
      checked = true;
    }
    if (!err.empty()) {
      RemoveRun(run);
      state.SkipWithError(err.c_str());
      break;
    }
    RemoveRun(run);
    state.ResumeTiming();
  }
  SetPackageCounters(state, cpu, used);
}

void BM_BigPackage_Direct(benchmark::State& state) {
  if (!Prepare(state)) return;
  const std::string pkg = PackageDir();
  bool checked = false;
  double cpu = 0;
  struct rusage used = {};
  for (auto _ : state) {
    state.PauseTiming();
    std::string run = RunFolder();
    state.ResumeTiming();
    struct rusage before = {}, after = {};
    getrusage(RUSAGE_SELF, &before);
    std::string err = bench::InstallDirect(pkg, run + "/BIGPKG");
    getrusage(RUSAGE_SELF, &after);
    state.PauseTiming();
    cpu = CpuSeconds(after) - CpuSeconds(before);
    used.ru_nvcsw = after.ru_nvcsw - before.ru_nvcsw;
    used.ru_nivcsw = after.ru_nivcsw - before.ru_nivcsw;
    if (err.empty() && !checked) {
      err = bench::CheckInstalled(pkg, run + "/BIGPKG");
      checked = true;
    }
    RemoveRun(run);
    if (!err.empty()) {
      state.SkipWithError(err.c_str());
      break;
    }
    state.ResumeTiming();
  }
  SetPackageCounters(state, cpu, used);
}

// The demo's installation into a fresh machine, with or without screenshots.
void DemoInstall(benchmark::State& state, bool screenshots) {
  const std::string disks = DEMO_DISKS_DIR;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string run = RunFolder();
    std::vector<std::string> args = {"--machine", run + "/machine", "--disk", disks + "/DISK1", "--disk",
                                     disks + "/DISK2", "--unattended", "--components", "all", "--replace",
                                     "yes", "--transcript", run + "/transcript.jsonl"};
    if (screenshots) {
      args.push_back("--screenshots");
      args.push_back(run + "/screenshots");
    }
    state.ResumeTiming();
    int code = RunLauncher(args, run + "/launcher.log", &cpu);
    state.PauseTiming();
    std::string err;
    if (code != 0) {
      err = "the launcher exited with " + std::to_string(code);
    } else if (screenshots) {
      int pictures = 0;
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(run + "/screenshots", ec))
        pictures += entry.path().extension() == ".png";
      state.counters["screenshots"] = pictures;
      if (pictures == 0) err = "no screenshots were saved";
    }
    RemoveRun(run);
    if (!err.empty()) {
      state.SkipWithError(err.c_str());
      break;
    }
    state.ResumeTiming();
  }
  state.counters["cpu_ms"] = cpu * 1000;  // the last run's CPU time, user and system
}

void BM_Demo_Screenshots(benchmark::State& state) { DemoInstall(state, true); }
void BM_Demo_NoScreenshots(benchmark::State& state) { DemoInstall(state, false); }

}  // namespace

BENCHMARK(BM_Demo_Screenshots)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Demo_NoScreenshots)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BigPackage_Launcher)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BigPackage_LauncherNoLog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BigPackage_Direct)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
