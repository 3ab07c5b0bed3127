// disk_layout.cpp - build-disks and pack --check.
#include "diskbuilder/disk_layout.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include <windows.h>
#include <win16/machine.h>

#include "diskbuilder/floppy_image.h"
#include "diskbuilder/host_desktop.h"
#include "diskbuilder/lzw_pack.h"
#include "install/lzw_expand.h"
#include "script/setup_tables.h"

namespace fs = std::filesystem;

namespace diskbuilder {
namespace {

// Returns nullopt when the file cannot be opened, so a missing file can be told from an empty one.
std::optional<std::string> ReadHostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Folds only ASCII 'a'..'z' to upper case by subtracting 32; every other byte must be equal as it
// is. "readme.txt" and "README.TXT" match.
bool SameNameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Follows the DOS components of `rel` below `base`, each found without
// regard to case. nullopt when one is missing.
std::optional<fs::path> FindNoCase(const fs::path& base, const std::vector<std::string>& parts) {
  fs::path at = base;
  for (const std::string& part : parts) {
    // Tries the exact name first, which spares a directory scan and lets an exact match win over
    // names that differ only in case.
    if (fs::exists(at / part)) {
      at /= part;
      continue;
    }
    std::error_code ec;
    bool found = false;
    // If the folder cannot be listed, ec is set, the loop does not run and the part counts as
    // missing. When several entries match, the first in listing order is taken.
    for (const auto& entry : fs::directory_iterator(at, ec)) {
      if (SameNameNoCase(entry.path().filename().string(), part)) {
        at = entry.path();
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  return at;
}

// Splits a DOS sub-directory ("BIN\" or "\BIN\X") into its components.
// False for a ".." or "." component or a drive.
bool SplitDosDir(const std::string& dir, std::vector<std::string>* parts) {
  std::string part;
  // Runs one place past the end with a '\\' put in its place, so that the last part is added too.
  // "\BIN\X" gives BIN and X, "BIN\" gives BIN, and "" gives no parts and true.
  for (size_t i = 0; i <= dir.size(); i++) {
    char c = i < dir.size() ? dir[i] : '\\';
    // A ':' anywhere counts as a drive and refuses the whole string.
    if (c == ':') return false;
    if (c == '\\' || c == '/') {
      if (part == ".." || part == ".") return false;
      if (!part.empty()) parts->push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  return true;
}

bool IsPlainName(const std::string& name) {
  // Refuses any name that could step out of its folder or name another one: "." and "..", the
  // separators, and ':'.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("\\/:") == std::string::npos;
}

}  // namespace

std::string LoadScriptTables(const std::string& setup_inf) {
  std::optional<std::string> script = ReadHostFile(setup_inf);
  if (!script) return "cannot read " + setup_inf;
  // The reader opens SETUP.INF by its bare name from the current directory.
  fs::path c_root = MachineDriveHostDir('C');
  {
    // The stream is scoped so that it is closed before the section loaders open the file.
    std::ofstream copy(c_root / "SETUP.INF", std::ios::binary);
    copy << *script;
    if (!copy) return "cannot stage SETUP.INF";
  }
  // Drives are counted from 0 here, so 'C' - 'A' gives 2.
  DosSelectDrive('C' - 'A');
  DosChangeDirectory("C:\\");
  // The tables are cleared first, so a second load starts empty and does not add to the rows of
  // the first.
  ClearSetupTables();
  LoadSetupSection();
  LoadDisks();
  LoadApps();
  LoadDirectories();
  LoadGroups();
  LoadExtensions();
  // Checked only after every loader has run, so the problem may come from any section.
  if (setupState.badScript) return setup_inf + ": the script does not fit the installer's tables";
  if (setupState.diskCount == 0) return setup_inf + ": no [disks] rows";
  return "";
}

std::string BuildDisks(const std::string& setup_inf, const std::string& source_dir,
                       const std::string& out_dir, std::ostream& log) {
  // A DiskMedia left at its defaults has no media and no images, so PutOnMedia checks nothing and
  // returns "" after only the folders are built.
  return BuildDisks(setup_inf, source_dir, out_dir, log, DiskMedia{});
}

namespace {

// A name on the disk that a FAT12 floppy cannot hold as it is ("" none).
std::string LongNameIn(const fs::path& dir) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
    if (!IsShortName(it->path().filename().string())) return fs::relative(it->path(), dir, ec).string();
  return "";
}

std::string PutOnMedia(const std::vector<fs::path>& disk_dirs, const std::string& out_dir, const DiskMedia& m,
                       std::ostream& log) {
  std::string too_big;
  // Every disk is checked before anything is returned, so a single message names each disk that
  // does not fit, joined by "; ".
  for (size_t d = 0; d < disk_dirs.size() && m.media; d++) {
    std::string why = CheckFits(*m.media, disk_dirs[d].string(), "DISK" + std::to_string(d + 1));
    if (!why.empty()) too_big += (too_big.empty() ? "" : "; ") + why;
  }
  if (!too_big.empty()) return too_big;
  if (m.media) log << "every disk fits a " << m.media->name << " floppy\n";
  if (!m.images) return "";
  // Images without --media use 1.44M, and each disk is then checked against it at 594, because the
  // loop above did not run.
  const Media& media = m.media ? *m.media : *FindMedia("1.44M");
  for (size_t d = 0; d < disk_dirs.size(); d++) {
    std::string shown = "DISK" + std::to_string(d + 1);
    std::string long_name = LongNameIn(disk_dirs[d]);
    // Images are written disk by disk, so when a later disk fails here the images of the earlier
    // disks have already been written.
    if (!long_name.empty()) return shown + ": " + long_name + " is not a DOS 8.3 name in upper case, which a floppy holds";
    if (!m.media) {
      std::string why = CheckFits(media, disk_dirs[d].string(), shown);
      if (!why.empty()) return why + " (choose a larger --media)";
    }
    fs::path image = fs::path(out_dir) / (shown + ".IMG");
    // diskTable[d] is the row that disk_dirs[d] was made for, since the folders were made in row
    // order.
    std::string err = WriteImage(media, disk_dirs[d].string(), diskTable[d].label, image.string());
    if (!err.empty()) return err;
    log << image.string() << ": " << media.name << " FAT12 image, label \"" << VolumeLabel(diskTable[d].label)
        << "\"\n";
  }
  return "";
}

}  // namespace

std::string BuildDisks(const std::string& setup_inf, const std::string& source_dir,
                       const std::string& out_dir, std::ostream& log, const DiskMedia& media) {
  // The desktop stays open for the whole build, because LoadScriptTables needs it.
  HostDesktop desktop;
  if (!desktop.ok()) return desktop.error();
  std::string bad = LoadScriptTables(setup_inf);
  if (!bad.empty()) return bad;

  std::error_code ec;
  std::vector<fs::path> disk_dirs;
  // Folders are named by row position, DISK1 and DISK2, not by the letter of the row.
  for (int d = 0; d < setupState.diskCount; d++) {
    fs::path dir = fs::path(out_dir) / ("DISK" + std::to_string(d + 1));
    fs::create_directories(dir, ec);
    if (ec) return "cannot create " + dir.string();
    disk_dirs.push_back(dir);
  }
  // disk_dirs[0] exists, because LoadScriptTables has already refused a script that has no [disks]
  // rows.
  fs::copy_file(setup_inf, disk_dirs[0] / "SETUP.INF", fs::copy_options::overwrite_existing, ec);
  if (ec) return "cannot write " + (disk_dirs[0] / "SETUP.INF").string();

  int written = 0;
  int count = setupState.appCount;
  for (int i = 0; i < count; i++) {
    const AppEntry& app = appTable[i];
    std::string name = app.fileName;
    // Appended piece by piece: "[" + std::to_string(...) trips a false
    // -Wrestrict of GCC 12 at -O3.
    std::string step = "[";
    step += std::to_string(i + 1);
    step += '/';
    step += std::to_string(count);
    step += "] ";
    if (!IsPlainName(name)) return step + "not a plain file name: " + name;
    int disk = -1;  // the last row with the letter, as the installer takes it
    // There is no break, so the last matching row wins: with two rows of letter '1', the second
    // one's folder is used.
    for (int d = 0; d < setupState.diskCount; d++)
      if (diskTable[d].letter == app.diskLetter) disk = d;
    if (disk < 0) return step + name + ": no [disks] row for letter '" + std::string(1, app.diskLetter) + "'";
    // Checked after the disk lookup, so a Z row with an unknown letter still fails, but before the
    // source lookup, so a Z file need not be in source_dir.
    if (app.copyMode == 'Z') {
      log << step << name << ": copy mode Z, never copied, not written\n";
      continue;
    }
    std::vector<std::string> sub;
    if (!SplitDosDir(app.sourceDir, &sub)) return step + name + ": bad source sub-directory " + app.sourceDir;
    std::vector<std::string> with_sub = sub;
    with_sub.push_back(name);
    std::optional<fs::path> source = FindNoCase(source_dir, with_sub);
    // Falls back to the bare name in source_dir itself; the test's BIG.DAT, under DATA in the
    // script, is found this way.
    if (!source) source = FindNoCase(source_dir, {name});
    // A folder with the file's name counts as not found.
    if (!source || !fs::is_regular_file(*source)) return step + name + ": not found in " + source_dir;

    // As the test's layout shows, APP.EXE, which is compressed, goes on the disk as APP.EX$.
    bool dollar = app.compressed || app.copyMode == 'W' || app.copyMode == 'X' || app.copyMode == 'Y';
    std::string disk_name = dollar ? DollarName(name) : name;
    fs::path target_dir = disk_dirs[disk];
    std::string shown = "DISK" + std::to_string(disk + 1);
    // Keeps the sub-directory's parts as the script spells them, so "BIN\" puts the file under
    // DISK1/BIN; `shown` uses backslashes for the log.
    for (const std::string& part : sub) {
      target_dir /= part;
      shown += "\\" + part;
    }
    fs::create_directories(target_dir, ec);
    if (ec) return "cannot create " + target_dir.string();
    fs::path target = target_dir / disk_name;
    shown += "\\" + disk_name;
    uintmax_t size = fs::file_size(*source, ec);
    if (app.compressed) {
      std::string err = PackHostFile(source->string(), target.string());
      if (!err.empty()) return step + err;
      log << step << shown << " <- " << source->filename().string() << ": packed " << size << " -> "
          << fs::file_size(target, ec) << " bytes\n";
    } else {
      fs::copy_file(*source, target, fs::copy_options::overwrite_existing, ec);
      if (ec) return step + "cannot write " + target.string();
      log << step << shown << " <- " << source->filename().string() << ": copied " << size << " bytes\n";
    }
    written++;
  }
  log << "wrote " << written << " file" << (written == 1 ? "" : "s") << " on " << disk_dirs.size()
      << " disk" << (disk_dirs.size() == 1 ? "" : "s") << " to " << out_dir << "\n";
  // The folders are complete before the media step, so a disk that does not fit still leaves its
  // folder written.
  return PutOnMedia(disk_dirs, out_dir, media, log);
}

std::string CheckPacked(const std::string& packed, const std::string& original) {
  std::optional<std::string> want = ReadHostFile(original);
  if (!want) return "cannot read " + original;
  // ExpandFile works on machine paths, so the packed file is copied to C: on a desktop opened for
  // this check.
  HostDesktop desktop;
  if (!desktop.ok()) return desktop.error();
  fs::path c_root = MachineDriveHostDir('C');
  std::error_code ec;
  // The expander names its source by turning the last character into '$'.
  fs::copy_file(packed, c_root / "PACKED.$", fs::copy_options::overwrite_existing, ec);
  if (ec) return "cannot read " + packed;
  char source[] = "C:\\PACKED.$";
  if (!ExpandFile(source, "C:\\EXPANDED")) return packed + ": the installer's expander refused the stream";
  std::optional<std::string> got = ReadHostFile(c_root / "EXPANDED");
  if (!got) return "cannot read the expanded file";
  if (*got == *want) return "";
  size_t at = 0;
  while (at < got->size() && at < want->size() && (*got)[at] == (*want)[at]) at++;
  return packed + " expands to " + std::to_string(got->size()) + " bytes that differ from " + original +
         " (" + std::to_string(want->size()) + " bytes) at offset " + std::to_string(at);
}

}  // namespace diskbuilder
