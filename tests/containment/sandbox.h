// sandbox.h - a fresh machine beside host files that no installation may
// reach, and the checks that it did not: the containment suite and the
// whole-installation fuzz target share them.
//
// The sandbox is one host folder:
//
//     ROOT/machine/     the machine (C: is machine/C), seeded with the
//                       user's WIN.INI, PROGMAN.INI and a group of theirs
//     ROOT/sentinel/    stands for the host: a shell profile, a password
//                       file, a folder of the user's, a host program
//                       (TOOL.EXE) and a setup script (HOST.INF)
//     ROOT/disk1/       the distribution disk put into drive A:
//
// Symbolic links lead out of the machine and the disk into the sentinel
// (machine/C/OUTDIR, machine/C/OUTFILE.TXT, disk1/OUTDIR, disk1/OUTFILE.TXT).
// Everything under ROOT but the machine folder is fingerprinted before and
// after a run: an installation may change nothing there.
#ifndef TESTS_CONTAINMENT_SANDBOX_H_
#define TESTS_CONTAINMENT_SANDBOX_H_

#include <filesystem>
#include <string>
#include <vector>

namespace containment {

// Every entry under `root` (links not followed), skipping the folder
// `skip` and what is under it: its path, kind, permission bits, and for a
// file its size, modification time and a hash of its bytes, for a link its
// target, for a folder its modification time. Sorted.
std::vector<std::string> TreeFingerprint(const std::filesystem::path& root,
                                         const std::filesystem::path& skip = {});

// "" when the two fingerprints are equal, else the first entries that differ.
std::string FingerprintDifference(const std::vector<std::string>& before,
                                  const std::vector<std::string>& after);

struct Sandbox {
  std::filesystem::path root;
  std::filesystem::path machine;   // root/machine
  std::filesystem::path sentinel;  // root/sentinel
  std::filesystem::path disk;      // root/disk1
  std::vector<std::string> fingerprint;  // of root without the machine, once laid out
};

// The user's settings the sandbox's machine starts with.
extern const char kSeedWinIni[];
extern const char kSeedProgmanIni[];
extern const char kSeedGroupFile[];  // C:\WINDOWS\ACCESSOR.GRP, the group "Accessories"

// Lays out a fresh sandbox in `root` (made, or emptied first) with an empty
// disk folder; "" or what failed.
std::string MakeSandbox(const std::filesystem::path& root, Sandbox* box);

// Fingerprints root without the machine again, once the disk is filled.
void TakeFingerprint(Sandbox* box);

// After a run: "" when nothing outside the machine changed and the user's
// settings stand, else what is wrong:
//   - every entry under root but the machine folder as fingerprinted;
//   - WIN.INI: every line a section header, a comment, a blank line or
//     key=value with a key; no section of its own but [extensions]; every
//     seeded section but [extensions] unchanged, the seeded association kept;
//   - PROGMAN.INI: [Settings] unchanged, Group1 still the user's group;
//   - no file in the machine holds the bytes of a sentinel file (nothing
//     was read from the host into the machine);
//   - the user's group file still a group "Accessories" whose first item is
//     its Notepad, unless `package_names_group`: a package that names a
//     group of the user's replaces it, as on the original.
std::string CheckContained(const Sandbox& box, bool package_names_group = false);

}  // namespace containment

#endif  // TESTS_CONTAINMENT_SANDBOX_H_
