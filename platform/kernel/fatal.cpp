// FatalAppExit and FatalExit: the application ends here.
//
// The process ends with _Exit: a fatal exit can come from deep inside a
// window procedure, where running the host's exit handlers and static
// destructors would only add noise to the one message that matters. What
// the disk cache holds is written first, as DOS wrote its buffers when a
// program ended.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/hostfs.h"
#include "kernel/kernel_internal.h"
#include "win16/desktop.h"
#include "win16/transcript.h"

namespace {

constexpr int kFatalAppExitStatus = 3;

std::string CurrentModule() {
  std::string name = win16::TaskModuleName(TaskGetCurrent());
  return name.empty() ? "(no task)" : name;
}

}  // namespace

extern "C" {

void FatalAppExit(UINT, LPCSTR message) {
  std::string text = message ? message : "";
  std::string module = CurrentModule();
  TranscriptAdd("fatal", "task", module.c_str(), "text", text.c_str(),
                static_cast<const char*>(nullptr));
  std::fflush(stdout);
  std::fprintf(stderr, "FatalAppExit (%s): %s\n", module.c_str(), text.c_str());
  std::fflush(stderr);
  win16::HostFlushWrites();
  std::_Exit(kFatalAppExitStatus);
}

void FatalExit(int code) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(code) & 0xFFFFu);
  std::string module = CurrentModule();
  TranscriptAdd("fatal", "task", module.c_str(), "code", text, static_cast<const char*>(nullptr));
  std::fflush(stdout);
  std::fprintf(stderr, "FatalExit (%s): code %s\n", module.c_str(), text);
  std::fflush(stderr);
  int status = code & 0xFF;
  win16::HostFlushWrites();
  std::_Exit(status ? status : 1);
}

}  // extern "C"
