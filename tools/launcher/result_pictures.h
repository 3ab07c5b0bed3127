// result_pictures.h - screenshots of what happened, besides each dialog as
// it opens: the copy dialog once per disk with its gauge part-way, and the
// finished desktop with Program Manager showing the groups Setup made.
#ifndef LAUNCHER_RESULT_PICTURES_H_
#define LAUNCHER_RESULT_PICTURES_H_

#include <string>
#include <vector>

#include <windows.h>

namespace launcher {

// Watches the gauge of the FILECOPY dialog `dialog`: when half the
// selected files of a disk are placed, the screen goes to folder as
// NN-FILECOPY-disk-L.png (L the disk's letter) and is noted in *saved
// (which must outlive the dialog). One dialog at a time.
void WatchCopyGauge(HWND dialog, const std::string& folder, std::vector<std::string>* saved);

// After Setup has ended: Program Manager (started again when Setup closed
// it) shows its groups, and the screen goes to folder as NN-finished.png.
// "" or why no picture was taken.
std::string SaveFinishedDesktop(const std::string& folder, std::vector<std::string>* saved);

}  // namespace launcher

#endif  // LAUNCHER_RESULT_PICTURES_H_
