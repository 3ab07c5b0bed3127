// disk_layout.h - lays out distribution disks from SETUP.INF, and checks a
// packed file against its original with the installer's own expander.
#ifndef DISKBUILDER_DISK_LAYOUT_H_
#define DISKBUILDER_DISK_LAYOUT_H_

#include <ostream>
#include <string>

namespace diskbuilder {

// Reads `setup_inf` with the installer's own reader and tables and writes
// one folder per [disks] row into out_dir: DISK1, DISK2. Each [apps] file,
// taken from source_dir (under its source sub-directory there, or directly
// in source_dir; names found without regard to case), goes into its disk's
// folder under its source sub-directory with the name the installer will
// look for: the '$' name, packed, for a compressed file; the '$' name for
// copy modes W, X and Y; its own name for V. Copy mode Z files are never
// copied and are not written. SETUP.INF goes to the first disk. Prints a
// progress line per file to `log`. Returns "" or the error that stopped it.
// The output depends only on the inputs.
std::string BuildDisks(const std::string& setup_inf, const std::string& source_dir,
                       const std::string& out_dir, std::ostream& log);

struct Media;

// What the disks are put on besides their folders.
struct DiskMedia {
  const Media* media = nullptr;  // every disk must fit this floppy format (nullptr: no check)
  bool images = false;           // also write DISKn.IMG, FAT12 images (of `media`, 1.44M by default)
};

// BuildDisks, then each disk checked against the media (by how much one
// does not fit) and written as a floppy image, labelled with its [disks]
// label, when asked.
std::string BuildDisks(const std::string& setup_inf, const std::string& source_dir,
                       const std::string& out_dir, std::ostream& log, const DiskMedia& media);

// On an open desktop: copies `setup_inf` to C:\SETUP.INF, makes C:\ current
// and runs the installer's six section loaders. Returns "" or what is wrong
// with the script.
std::string LoadScriptTables(const std::string& setup_inf);

// Expands `packed` with the installer's ExpandFile and compares the result
// with `original`. Returns "" when they are the same bytes, else what
// differs.
std::string CheckPacked(const std::string& packed, const std::string& original);

}  // namespace diskbuilder

#endif  // DISKBUILDER_DISK_LAYOUT_H_
