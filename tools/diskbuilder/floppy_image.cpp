// floppy_image.cpp - FAT12 floppy formats and images through mtools.
//
// The layout of a FAT12 floppy, as DOS formats it (sectors of 512 bytes):
//
//   sector 0                  boot sector (the BIOS parameter block)
//   1 .. 2 x fat_sectors      two copies of the FAT, 12 bits per cluster
//   then root_entries x 32 bytes of root directory
//   then the data area, in clusters of sectors_per_cluster sectors
//
// A file takes whole clusters; a sub-directory takes whole clusters for its
// entries (32 bytes each, "." and ".." included); the root holds a fixed
// number of entries, the volume label among them.
#include "diskbuilder/floppy_image.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace diskbuilder {
namespace {

// Fields follow Media's order: name, kilobytes, sectors, sectors_per_cluster, root_entries,
// fat_sectors. For example, 1.44M has 2880 sectors, one sector per cluster, 224 root entries and 9
// sectors per FAT.
const Media kMedia[] = {
    {"360K", 360, 720, 2, 112, 2},     {"720K", 720, 1440, 2, 112, 3},    {"1.2M", 1200, 2400, 1, 224, 7},
    {"1.44M", 1440, 2880, 1, 224, 9}, {"2.88M", 2880, 5760, 2, 240, 9},
};

// 5760 sectors of 512 bytes, which is 2,949,120 bytes. ExtractImage refuses anything larger, and
// the child's file-size limit in RunHostProgram is built on it.
constexpr uintmax_t kLargestImage = 5760 * 512;  // a 2.88M floppy

// Rounds up to whole clusters: 1025 bytes in 1024-byte clusters gives 2, and 0 bytes gives 0, so
// an empty file takes no cluster.
long long Clusters(uintmax_t bytes, int cluster_bytes) {
  return static_cast<long long>((bytes + cluster_bytes - 1) / cluster_bytes);
}

// Clusters taken by the files and sub-directories below `dir`.
long long TreeClusters(const fs::path& dir, int cluster_bytes, int* entries_here) {
  // Errors go to `ec` and are not reported: an unreadable directory simply adds no entries and no
  // clusters.
  long long clusters = 0;
  int entries = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    entries++;
    if (entry.is_directory(ec)) {
      int sub_entries = 0;
      clusters += TreeClusters(entry.path(), cluster_bytes, &sub_entries);
      // A sub-directory stores its own entries plus "." and "..", at 32 bytes each, and takes at
      // least one cluster. For example, SUB holding one file needs 3 x 32 = 96 bytes, which is 1
      // cluster.
      clusters += std::max<long long>(1, Clusters(static_cast<uintmax_t>(sub_entries + 2) * 32, cluster_bytes));
    } else {
      clusters += Clusters(entry.file_size(ec), cluster_bytes);
    }
  }
  *entries_here = entries;
  return clusters;
}

// Commas go every three digits counted from the right, after any minus sign. For -1234567, count
// is 7 and commas go before i = 1 and i = 4, giving "-1,234,567".
std::string Thousands(long long n) {
  const std::string digits = std::to_string(n);
  const size_t sign = n < 0 ? 1 : 0;
  const size_t count = digits.size() - sign;
  std::string out(digits, 0, sign);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && (count - i) % 3 == 0) out += ',';
    out += digits[sign + i];
  }
  return out;
}

// Gives the owner write access again below `dir`, so that it can be removed.
void MakeWritable(const fs::path& dir) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) return;
  // `add` keeps the existing bits and only grants the owner read, write and execute.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  // Symbolic links are skipped so that permissions are changed on entries below `dir` and never on
  // a link's target.
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
    if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
}

}  // namespace

int Media::DataClusters() const {
  // For 360K: 720 - 1 - 2 x 2 - 112 x 32 / 512 = 708 sectors, and at 2 sectors per cluster that is
  // 354 clusters.
  int data_sectors = sectors - 1 - 2 * fat_sectors - root_entries * 32 / 512;
  return data_sectors / sectors_per_cluster;
}

const Media* FindMedia(const std::string& name) {
  // This is an exact, case-sensitive match. The returned pointer is into the static table, so it
  // stays valid for the whole program.
  for (const Media& m : kMedia)
    if (name == m.name) return &m;
  return nullptr;
}

std::string MediaNames() {
  std::string names;
  for (const Media& m : kMedia) names += (names.empty() ? "" : ", ") + std::string(m.name);
  return names;
}

std::string CheckFits(const Media& media, const std::string& disk_dir, const std::string& shown) {
  int root_entries = 0;
  long long clusters = TreeClusters(disk_dir, media.ClusterBytes(), &root_entries);
  // One root entry is counted for the label whatever the label turns out to be.
  root_entries++;  // the volume label
  std::string why;
  if (clusters > media.DataClusters()) {
    long long over = clusters - media.DataClusters();
    why = shown + " needs " + Thousands(clusters) + " clusters of " + std::to_string(media.ClusterBytes()) +
          " bytes; a " + media.name + " disk holds " + Thousands(media.DataClusters()) + ": " + Thousands(over) +
          " cluster" + (over == 1 ? "" : "s") + " (" + Thousands(over * media.ClusterBytes()) + " bytes) too many";
  }
  // A disk can fail both checks; both reasons are then returned, joined by "; ".
  if (root_entries > media.root_entries) {
    if (!why.empty()) why += "; ";
    why += shown + " has " + std::to_string(root_entries) + " entries in its root (the label counted); a " +
           media.name + " disk's root holds " + std::to_string(media.root_entries);
  }
  return why;
}

bool IsShortName(const std::string& name) {
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  // "A.B.C" splits into base "A" and ext "B.C", and is refused because ext still holds a dot. A
  // trailing dot, as in "ABC.", leaves an empty ext and is accepted.
  if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) return false;
  for (char c : base + ext) {
    unsigned char u = static_cast<unsigned char>(c);
    // Control characters, space, lower case and the listed punctuation are refused; bytes above
    // 127 pass this test.
    if (u <= ' ' || (c >= 'a' && c <= 'z') || strchr("\"*+,/:;<=>?[\\]|.", c)) return false;
  }
  return true;
}

std::string VolumeLabel(const std::string& label) {
  std::string out;
  // The name is cut to 11 characters before mapping, so "Tidewater Notes Disk 1" becomes
  // "TIDEWATER N".
  for (char c : label.substr(0, 11)) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    unsigned char u = static_cast<unsigned char>(c);
    if (u < ' ' || u >= 127 || strchr("\"*+,./:;<=>?[\\]|", c)) c = '_';
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool IsImageFile(const std::string& path) {
  std::error_code ec;
  // A missing path or an error counts as not an image.
  return fs::is_regular_file(path, ec);
}

int RunHostProgram(const std::vector<std::string>& argv, std::string* output, int timeout_seconds) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return -1;
  }
  if (pid == 0) {
    // Standard output and standard error share the one pipe, so *output holds both, interleaved.
    // Standard input comes from /dev/null.
    dup2(pipe_fds[1], 1);
    dup2(pipe_fds[1], 2);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) dup2(null_fd, 0);
    // No file a floppy tool writes can be larger than a floppy.
    struct rlimit limit = {kLargestImage + 65536, kLargestImage + 65536};
    setrlimit(RLIMIT_FSIZE, &limit);
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    setenv("MTOOLS_NO_VFAT", "1", 1);
    // With the C locale, tool messages come out in the fixed wording that callers and tests search
    // for.
    setenv("LC_ALL", "C", 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Only reached when execvp fails; the parent then returns 127 as an ordinary exit status.
    _exit(127);
  }
  // With the parent's write end closed, read returns 0 once the child has closed the pipe, which
  // ends the loop.
  close(pipe_fds[1]);
  time_t deadline = time(nullptr) + timeout_seconds;
  char buffer[4096];
  bool killed = false;
  for (;;) {
    struct pollfd p = {pipe_fds[0], POLLIN, 0};
    // The deadline is in whole seconds. A poll timeout returns ready as 0, and the next pass then
    // finds no time left and kills the child.
    int left = static_cast<int>(deadline - time(nullptr));
    if (left <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    int ready = poll(&p, 1, left * 1000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    // Output stops growing once it reaches 64 KB (one read can overshoot by up to 4095 bytes).
    // Reading goes on regardless, so the child never blocks on a full pipe.
    if (output && output->size() < 65536) output->append(buffer, static_cast<size_t>(got));
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Both a kill and any death by signal give -1.
  if (killed || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string WriteImage(const Media& media, const std::string& disk_dir, const std::string& label,
                       const std::string& image) {
  std::error_code ec;
  // Any older image is deleted first, so mformat -C creates a fresh file.
  fs::remove(image, ec);
  std::string out;
  std::vector<std::string> format = {"mformat", "-i", image, "-C", "-f", std::to_string(media.kilobytes),
                                     "-N", "19940101"};
  std::string volume = VolumeLabel(label);
  if (!volume.empty()) {
    format.push_back("-v");
    format.push_back(volume);
  }
  format.push_back("::");
  if (RunHostProgram(format, &out, 60) != 0) return "mformat could not make " + image + ": " + out;
  std::vector<std::string> copy = {"mcopy", "-s", "-m", "-o", "-i", image};
  // Each top-level entry of `disk_dir` becomes one mcopy argument; -s copies sub-directories, -m
  // keeps modification times and -o overwrites without asking.
  for (const auto& entry : fs::directory_iterator(disk_dir, ec)) copy.push_back(entry.path().string());
  // The six fixed arguments and nothing else means an empty folder; the formatted, empty disk is
  // then the result.
  if (copy.size() == 6) return "";
  copy.push_back("::/");
  out.clear();
  if (RunHostProgram(copy, &out, 120) != 0) return "mcopy could not write " + disk_dir + " to " + image + ": " + out;
  return "";
}

std::string CheckImage(const std::string& image) {
  std::string out;
  // -n checks without changing the image.
  int rc = RunHostProgram({"fsck.fat", "-n", image}, &out, 60);
  if (rc == 0) return "";
  if (rc == -1 && out.empty()) return "fsck.fat could not be run (is dosfstools installed?)";
  return "fsck.fat -n finds faults in " + image + ": " + out;
}

std::string ExtractImage(const std::string& image, const std::string& out_dir) {
  std::error_code ec;
  uintmax_t size = fs::file_size(image, ec);
  if (ec) return "cannot read the disk image " + image;
  // The size is checked before anything in `out_dir` is touched.
  if (size > kLargestImage)
    return image + " is " + Thousands(static_cast<long long>(size)) + " bytes, larger than any floppy (" +
           Thousands(kLargestImage) + " bytes for 2.88M)";
  MakeWritable(out_dir);
  fs::remove_all(out_dir, ec);
  // The working copy sits beside `out_dir` as "<out_dir>.img" and is left there afterwards; an
  // older one is removed first.
  std::string copy = out_dir + ".img";
  MakeWritable(copy);
  fs::remove(copy, ec);
  fs::create_directories(out_dir, ec);
  if (ec) return "cannot make " + out_dir;
  // The image the user gave is only read: the tools work on a copy.
  fs::copy_file(image, copy, ec);
  if (ec) return "cannot read the disk image " + image + ": " + ec.message();
  // The copy is made read-only before any tool runs on it.
  fs::permissions(copy, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, ec);
  std::string bad = CheckImage(copy);
  if (!bad.empty()) return image + " is not a sound FAT12 floppy image: " + bad;
  std::string out;
  int rc = RunHostProgram({"mdir", "-b", "-i", copy, "::/"}, &out, 60);
  if (rc != 0) return image + " cannot be read as a floppy image: " + out;
  // An empty bare listing means an empty disk: there is nothing to copy.
  if (!out.empty()) {
    out.clear();
    rc = RunHostProgram({"mcopy", "-s", "-n", "-m", "-i", copy, "::*", out_dir + "/"}, &out, 120);
    if (rc != 0) return "mcopy could not read " + image + ": " + out;
  }
  // What came out: plain files and folders, nothing that points elsewhere.
  // The disk is write-protected: files and folders read-only.
  for (auto it = fs::recursive_directory_iterator(out_dir, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // The first link or special file found ends the call with an error, and what was extracted
    // stays where it is.
    if (it->is_symlink(ec) || (!it->is_regular_file(ec) && !it->is_directory(ec)))
      return image + " holds " + it->path().string() + ", which is neither a file nor a folder";
  }
  for (auto it = fs::recursive_directory_iterator(out_dir, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Only regular files are made read-only; directories keep their permissions.
    if (it->is_regular_file(ec))
      fs::permissions(it->path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, ec);
  }
  return "";
}

}  // namespace diskbuilder
