// floppy_image.h - distribution disks as the floppies of the era: the
// standard FAT12 formats, whether a disk folder fits one, and FAT12 images
// written and read with mtools (mformat, mcopy), checked with dosfstools'
// fsck.fat. The host programs are run directly, never through a shell.
#ifndef DISKBUILDER_FLOPPY_IMAGE_H_
#define DISKBUILDER_FLOPPY_IMAGE_H_

#include <string>
#include <vector>

namespace diskbuilder {

// One standard floppy format, as DOS formats it.
struct Media {
  const char* name;       // "1.44M"
  int kilobytes;          // 1440: mformat -f
  int sectors;            // 2880 sectors of 512 bytes
  int sectors_per_cluster;
  int root_entries;       // directory entries of the root
  int fat_sectors;        // sectors of one FAT (there are two)
  int DataClusters() const;
  int ClusterBytes() const { return 512 * sectors_per_cluster; }
};

// The formats by name: 360K, 720K, 1.2M, 1.44M, 2.88M. nullptr for another.
const Media* FindMedia(const std::string& name);
std::string MediaNames();  // "360K, 720K, 1.2M, 1.44M, 2.88M"

// "" when the folder `disk_dir` fits `media` (files and sub-directories
// rounded up to whole clusters, the root's entries counted); else by how
// much it does not, naming `shown`.
std::string CheckFits(const Media& media, const std::string& disk_dir, const std::string& shown);

// A DOS 8.3 name in upper case? (What a FAT12 disk of the era holds.)
bool IsShortName(const std::string& name);

// The disk label as a FAT volume label: upper case, at most 11 characters,
// characters a label may not hold replaced by '_'.
std::string VolumeLabel(const std::string& label);

// Writes the folder `disk_dir` as the FAT12 image `image` of `media`, with
// the volume label `label`. "" or the error.
std::string WriteImage(const Media& media, const std::string& disk_dir, const std::string& label,
                       const std::string& image);

// Runs `fsck.fat -n` on `image`. "" when it is sound, else what fsck said.
std::string CheckImage(const std::string& image);

// Reads the FAT12 image `image` into the empty folder `out_dir`, which
// then holds the disk's files, read-only: the image itself is never
// opened for writing (a copy is checked with fsck.fat and read with mcopy).
// A broken or hostile image gets an error and nothing outside out_dir.
std::string ExtractImage(const std::string& image, const std::string& out_dir);

// Is `path` a floppy image rather than a folder (a regular file)?
bool IsImageFile(const std::string& path);

// Runs `argv` (argv[0] found on PATH), output collected into *output;
// killed after `timeout_seconds`. The exit status, or -1 when it could not
// run or was killed.
int RunHostProgram(const std::vector<std::string>& argv, std::string* output, int timeout_seconds);

}  // namespace diskbuilder

#endif  // DISKBUILDER_FLOPPY_IMAGE_H_
