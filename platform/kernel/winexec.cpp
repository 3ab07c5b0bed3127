// WinExec: built-in programs start as tasks of the desktop; host programs
// and scripts found on the machine start as detached host processes.
//
// What may start is decided as DOS decided it, by the extension (.EXE,
// .COM, .BAT), and by the content: a host program (ELF) or a host script
// ("#!" line). Host permission bits are not asked, since files that the
// installer copies do not carry them: an ELF file without them is run from
// an in-memory copy, a script through the interpreter its first line names.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/hostfs.h"
#include "kernel/files_internal.h"
#include "kernel/kernel_internal.h"
#include "machine/drives.h"
#include "machine/machine_desc.h"
#include "win16/desktop.h"
#include "win16/testctl.h"
#include "win16/transcript.h"

extern char** environ;

namespace win16 {
namespace {

constexpr UINT kHostProcessStarted = 33;
constexpr UINT kErrOutOfMemory = 0;
constexpr UINT kErrFileNotFound = 2;
constexpr UINT kErrPathNotFound = 3;
constexpr UINT kErrNotExecutable = 11;

struct Programs {
  std::map<std::string, Win16ProgramMain> builtins;  // upper-case file name -> main
  bool host_exec = true;
};

Programs& State() {
  static Programs programs;
  return programs;
}

std::string BaseName(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string Extension(const std::string& base) {
  size_t dot = base.find_last_of('.');
  return dot == std::string::npos ? "" : DosUpperString(base.substr(dot));
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    size_t end = pos;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    if (end > pos) words.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

void RecordExec(const std::string& program, const std::string& path, const std::string& args,
                const char* how) {
  TranscriptAdd("exec", "program", program.c_str(), "path", path.c_str(), "args", args.c_str(),
                "how", how, static_cast<const char*>(nullptr));
}

UINT StartBuiltin(Win16ProgramMain main, const std::string& program_text, const std::string& base,
                  const std::string& args, UINT show) {
  std::string module_path;
  ResolvedName found;
  if (SearchFile(program_text.c_str(), &found, nullptr)) {
    module_path = DosNameFormat(found.name, true);
  } else if (DosNameHasPath(program_text.c_str())) {
    DosName name;
    module_path = DosNameParse(program_text.c_str(), &name, nullptr) ? DosNameFormat(name, true)
                                                                     : DosUpperString(program_text);
  } else {
    module_path = CurrentMachine().windows_dir + "\\" + DosUpperString(base);
  }
  std::string module_name = DosUpperString(base.substr(0, base.find('.')));
  HINSTANCE task = TaskCreate(module_name.c_str(), module_path.c_str());
  if (!task) return kErrOutOfMemory;
  RecordExec(DosUpperString(base), module_path, args, "task");
  HINSTANCE previous = TaskSetCurrent(task);
  std::vector<char> command_line(args.begin(), args.end());
  command_line.push_back('\0');
  main(task, TaskFindPrevInstance(task), command_line.data(), static_cast<int>(show));
  TaskSetCurrent(TaskIsAlive(previous) ? previous : 0);
  return task;
}

// What kind of host program the file holds.
enum class Content { kElf, kScript, kOther };

Content ReadContent(const HostPath& host, std::string* first_line) {
  std::string data;
  int fd = HostOpen(host, HostAccess::kRead, false, nullptr);
  if (fd < 0) return Content::kOther;
  char buffer[256];
  int64_t n = HostRead(fd, buffer, sizeof buffer);
  HostClose(fd);
  if (n >= 4 && std::memcmp(buffer, "\x7F" "ELF", 4) == 0) return Content::kElf;
  if (n >= 2 && buffer[0] == '#' && buffer[1] == '!') {
    std::string line(buffer + 2, static_cast<size_t>(n - 2));
    size_t nl = line.find_first_of("\r\n");
    if (nl == std::string::npos) return Content::kOther;  // the line does not end
    *first_line = line.substr(0, nl);
    return Content::kScript;
  }
  return Content::kOther;
}

// The host folder of the current DOS directory ("" when it cannot be had).
std::string CurrentHostDir() {
  DosName here;
  here.drive = DrivesCurrent();
  const Drive* d = DriveAt(here.drive);
  if (!d) return "";
  for (size_t start = 0; start < d->cur_dir.size();) {
    size_t end = d->cur_dir.find('\\', start);
    if (end == std::string::npos) end = d->cur_dir.size();
    if (end > start) here.parts.push_back(d->cur_dir.substr(start, end - start));
    start = end + 1;
  }
  HostPath host;
  bool exists = false;
  if (!DosNameResolve(here, &host, &exists, nullptr) || !exists) return "";
  return host.Full();
}

// A host program's start, shared by the two steps that make it: neither
// step copies the launcher's memory (both run in it, as posix_spawn's
// child does), and each holds its parent until it has gone on (the
// program started) or failed.
struct HostStart {
  const char* exec_path = nullptr;  // or, when exec_fd >= 0, the program's descriptor
  int exec_fd = -1;
  char** argv = nullptr;
  char** envp = nullptr;
  const char* cwd = nullptr;        // or null: stay where we are
  uint64_t mask = 0;                // the signal mask to start the program with
  char* program_stack = nullptr;    // the top of the second step's stack
  volatile int error = 0;           // errno of the start that failed, or 0
};

// The host's own form of a signal's action, asked and set straight through
// the system call: in a step that shares the launcher's memory nothing
// may run that keeps state of its own.
struct HostSignalAction {
  void* handler;
  unsigned long flags;
  void* restorer;
  uint64_t mask;
};
constexpr int kHostSignals = 64;

// The second step: starts the program. Every signal the launcher catches
// goes back to its default first, so that a signal that comes before the
// program runs never runs a handler of ours here.
__attribute__((no_sanitize("address", "undefined"))) int StartProgramStep(void* arg) {
  HostStart* start = static_cast<HostStart*>(arg);
  for (int sig = 1; sig <= kHostSignals; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    HostSignalAction now;
    if (::syscall(SYS_rt_sigaction, sig, nullptr, &now, sizeof(uint64_t)) != 0) continue;
    if (now.handler == reinterpret_cast<void*>(SIG_DFL) || now.handler == reinterpret_cast<void*>(SIG_IGN))
      continue;
    HostSignalAction plain = {reinterpret_cast<void*>(SIG_DFL), 0, nullptr, 0};
    ::syscall(SYS_rt_sigaction, sig, &plain, nullptr, sizeof(uint64_t));
  }
  int null_fd = ::open("/dev/null", O_RDONLY);
  if (null_fd >= 0) {
    ::dup2(null_fd, 0);
    ::close(null_fd);
  }
  if (start->cwd != nullptr && ::chdir(start->cwd) != 0) {
    // Stay where we are: the program still starts.
  }
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &start->mask, nullptr, sizeof(uint64_t));
  if (start->exec_fd >= 0)
    ::fexecve(start->exec_fd, start->argv, start->envp);
  else
    ::execve(start->exec_path, start->argv, start->envp);
  start->error = errno;
  ::_exit(127);
}

// The first step: a session of its own, the program started from it, then
// gone, so that the program is nobody's child of ours.
__attribute__((no_sanitize("address", "undefined"))) int DetachStep(void* arg) {
  HostStart* start = static_cast<HostStart*>(arg);
  ::setsid();
  if (::clone(StartProgramStep, start->program_stack, CLONE_VM | CLONE_VFORK | SIGCHLD, arg) < 0)
    start->error = ECHILD;
  ::_exit(0);
}

// Starts the host program detached (its own session, not our child once
// started). Returns 0 or the errno of the failed start.
int SpawnDetached(const std::string& exec_path, int exec_fd, const std::vector<std::string>& argv_text,
                  const std::string& cwd) {
  std::vector<char*> argv;
  for (const std::string& a : argv_text) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "WIN16_MACHINE=", 14) != 0) env_text.push_back(*e);
  env_text.push_back("WIN16_MACHINE=" + CurrentMachine().dir);
  std::vector<char*> envp;
  for (const std::string& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  // The program must find every file as written so far.
  HostFlushWrites();
  // A stack for each step, apart from ours.
  constexpr size_t kStepStack = 256 * 1024;
  void* stacks = ::mmap(nullptr, 2 * kStepStack, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stacks == MAP_FAILED) return ENOMEM;
  HostStart start;
  start.exec_path = exec_path.c_str();
  start.exec_fd = exec_fd;
  start.argv = argv.data();
  start.envp = envp.data();
  start.cwd = cwd.empty() ? nullptr : cwd.c_str();
  start.program_stack = static_cast<char*>(stacks) + 2 * kStepStack;
  char* detach_stack = static_cast<char*>(stacks) + kStepStack;
  // No signal is taken while the steps run in our memory; the program
  // starts with the mask we had.
  uint64_t all = ~uint64_t{0};
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all, &start.mask, sizeof(uint64_t));
  pid_t child = ::clone(DetachStep, detach_stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
  int clone_error = child < 0 ? errno : 0;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &start.mask, nullptr, sizeof(uint64_t));
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  ::munmap(stacks, 2 * kStepStack);
  if (child < 0) return clone_error;
  if (start.error != 0) return start.error;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return ECHILD;
  return 0;
}

UINT StartHostProgram(const ResolvedName& file, const std::string& base, const std::string& args) {
  std::string ext = Extension(base);
  if (ext != ".EXE" && ext != ".COM" && ext != ".BAT") return kErrNotExecutable;
  std::string first_line;
  Content content = ReadContent(file.host, &first_line);
  if (content == Content::kOther) return kErrNotExecutable;
  std::string dos_path = DosNameFormat(file.name, true);
  RecordExec(DosUpperString(base), dos_path, args, "host");
  if (!State().host_exec) return kHostProcessStarted;

  std::vector<std::string> argv;
  std::string exec_path;
  int exec_fd = -1;
  bool exec_fd_is_host = false;  // opened by HostOpen, closed by HostClose
  if (content == Content::kScript) {
    std::vector<std::string> words = SplitWords(first_line);
    if (words.empty()) return kErrNotExecutable;
    exec_path = words[0];
    argv.push_back(words[0]);
    // As the host kernel does: everything after the interpreter is one argument.
    size_t after = first_line.find(words[0]) + words[0].size();
    std::string rest = first_line.substr(after);
    size_t b = rest.find_first_not_of(" \t");
    if (b != std::string::npos) {
      size_t e = rest.find_last_not_of(" \t");
      argv.push_back(rest.substr(b, e - b + 1));
    }
    argv.push_back(file.host.Full());
  } else {
    // The program is started from a descriptor opened beneath its drive's
    // folder, never by a name the host would look up again.
    argv.push_back(file.host.Full());
    struct stat st;
    bool runnable = ::stat(file.host.Full().c_str(), &st) == 0 && (st.st_mode & 0111) &&
                    ::access(file.host.Full().c_str(), X_OK) == 0;
    if (runnable) {
      exec_fd = HostOpen(file.host, HostAccess::kRead, false, nullptr);
      if (exec_fd < 0) return kErrFileNotFound;
      exec_fd_is_host = true;
    } else {
      // No execute permission: run an in-memory copy.
      exec_fd = ::memfd_create(base.c_str(), MFD_CLOEXEC);
      if (exec_fd < 0) return kErrOutOfMemory;
      int in = HostOpen(file.host, HostAccess::kRead, false, nullptr);
      bool ok = in >= 0;
      char buffer[65536];
      while (ok) {
        int64_t n = HostRead(in, buffer, sizeof buffer);
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = ::write(exec_fd, buffer, static_cast<size_t>(n)) == n;
      }
      if (in >= 0) HostClose(in);
      if (!ok) {
        ::close(exec_fd);
        return kErrFileNotFound;
      }
    }
  }
  for (const std::string& word : SplitWords(args)) argv.push_back(word);
  int err = SpawnDetached(exec_path, exec_fd, argv, CurrentHostDir());
  if (exec_fd_is_host)
    HostClose(exec_fd);
  else if (exec_fd >= 0)
    ::close(exec_fd);
  if (err == 0) return kHostProcessStarted;
  if (err == ENOENT) return kErrFileNotFound;
  if (err == ENOMEM) return kErrOutOfMemory;
  return kErrNotExecutable;
}

}  // namespace

void ProgramsReset() { State().builtins.clear(); }

}  // namespace win16

extern "C" {

BOOL DesktopRegisterProgram(const char* file_name, Win16ProgramMain main) {
  if (!file_name || !*file_name) return FALSE;
  std::string key = win16::DosUpperString(win16::BaseName(file_name));
  if (main)
    win16::State().builtins[key] = main;
  else
    win16::State().builtins.erase(key);
  return TRUE;
}

UINT WinExec(LPCSTR cmd_line, UINT show) {
  if (!cmd_line) return win16::kErrFileNotFound;
  std::string text = cmd_line;
  size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return win16::kErrFileNotFound;
  size_t e = text.find_first_of(" \t", b);
  std::string program = text.substr(b, e == std::string::npos ? std::string::npos : e - b);
  std::string args;
  if (e != std::string::npos) {
    size_t a = text.find_first_not_of(" \t", e);
    if (a != std::string::npos) args = text.substr(a);
  }
  std::string base = win16::BaseName(program);
  if (base.find('.') == std::string::npos) {
    base += ".EXE";
    program += ".EXE";
  }
  auto& builtins = win16::State().builtins;
  auto it = builtins.find(win16::DosUpperString(base));
  if (it != builtins.end()) return win16::StartBuiltin(it->second, program, base, args, show);

  win16::ResolvedName file;
  int error = 0;
  if (!win16::SearchFile(program.c_str(), &file, &error))
    return error == DOSERR_PATH_NOT_FOUND || error == DOSERR_INVALID_DRIVE ? win16::kErrPathNotFound
                                                                           : win16::kErrFileNotFound;
  return win16::StartHostProgram(file, base, args);
}

void TestSetHostExec(BOOL on) { win16::State().host_exec = on != 0; }

}  // extern "C"
