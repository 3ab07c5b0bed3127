// The system's critical-error box ("Cannot read from drive A:"), as the
// transcript records it. A person at a live window would have answered
// Retry until the disk was in; here it is answered Cancel at once, so a
// missing disk never hangs a run.

#include "kernel/kernel_internal.h"
#include "win16/desktop.h"
#include "win16/transcript.h"

namespace win16 {

void ReportDriveNotReady(int drive, bool writing) {
  if (drive < 0 || drive >= 26) return;
  if (TaskErrorMode(TaskGetCurrent()) & SEM_FAILCRITICALERRORS) return;
  std::string letter = std::string(1, static_cast<char>('A' + drive)) + ":";
  std::string text = (writing ? "Cannot write to drive " : "Cannot read from drive ") + letter;
  TranscriptAdd("critical", "drive", letter.c_str(), "text", text.c_str(), "answer", "Cancel",
                static_cast<const char*>(nullptr));
}

}  // namespace win16
