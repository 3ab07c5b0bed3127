// big_package.h - a large distribution for the installation benchmarks:
// 73 files, 64 MB in all, on two disks, made deterministically and laid
// out with the disk builder; and the direct way of putting its files in
// place (expand or copy host file to host file, no machine, no platform).
#ifndef BENCH_BIG_PACKAGE_H_
#define BENCH_BIG_PACKAGE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

constexpr int kPackageFiles = 73;                  // every row of the [apps] table
constexpr uint64_t kPackageBytes = 64ull << 20;    // the files' bytes together

// One file of the package as SETUP.INF lists it.
struct PackageFile {
  int disk = 1;           // 1 or 2
  bool packed = false;    // stored LZW-compressed ('$' name on the disk)
  bool picture = false;   // 8-bit grey picture data; otherwise English-like text
  char dir = '0';         // [directories] letter of its destination
  std::string source;     // source sub-directory on the disk ("" or "TEXT\")
  std::string name;       // its 8.3 name
  uint64_t size = 0;      // bytes
};

// The 73 files, in SETUP.INF's order. Sizes add up to kPackageBytes.
const std::vector<PackageFile>& PackageFiles();

// The destination sub-path of a [directories] letter ("" for '0', else
// "\TEXT" ...), below the destination C:\BIGPKG.
std::string PackageDirPath(char letter);

// The bytes of file `index`: deterministic.
std::string PackageFileBytes(int index);

// The package under `dir` (made when missing or from an older generator):
// dir/files (the originals, in their source sub-directories, with
// SETUP.INF), dir/DISK1 and dir/DISK2. Returns "" or what failed.
std::string EnsurePackage(const std::string& dir);

// The direct installation: every file of the package from the disk folders
// under `package_dir` into the host folder `dest` (made, with the
// destination's sub-directories): a packed file expanded, a plain one
// copied, 64 KB at a time. Returns "" or what failed.
std::string InstallDirect(const std::string& package_dir, const std::string& dest);

// Expands the installer's compressed format from host file `in` to host
// file `out` (created or truncated). Returns "" or what failed.
std::string ExpandHostFile(const std::string& in, const std::string& out);

// Checks that `dest` (a host folder laid out as C:\BIGPKG) holds every file
// of the package with its original bytes, read from package_dir/files.
// Returns "" or the first difference.
std::string CheckInstalled(const std::string& package_dir, const std::string& dest);

}  // namespace bench

#endif  // BENCH_BIG_PACKAGE_H_
