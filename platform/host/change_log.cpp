// The install log: recorded ahead of every change to a drive, taken back in
// reverse, kept as a package.
//
// Folder layout, in the machine's folder:
//
//   UNDO/RUN/LOG          the run being recorded (or cut short)
//   UNDO/RUN/S000001 ...  former bytes of files the run replaced, deleted
//                         or wrote into (a hard link when the file's name
//                         goes or gets another file, a copy when its bytes
//                         change in place)
//   UNDO/RUN/PACKAGE      the host program's description, once it keeps the run
//   UNDO/PKG-0001/ ...    a kept run: the same three
//
// LOG is text, one record a line. Fields are separated by a tab; inside a
// field '\' '\t' '\n' '\r' are written as \\ \t \n \r. The last field of
// every line is '#' and eight hex digits: the FNV-1a 32 hash of the line
// before that field's tab. A line whose hash does not match ends the log
// (a record cut short as it was written).
//
//   UNDO1  machine                         first line
//   P      root  rel  missing|dir|file  [S000001]
//                                          a path's state before the run
//                                          first changed it
//   K      root  rel  section  key  had(0|1)  old  has(0|1)  new  section(0|1)
//                                          a profile key the run wrote: whether
//                                          it was there and its value, whether
//                                          it stays and its new value, whether
//                                          its section was there
//   KEEP                                   the run is kept (after PACKAGE)
//
// Each record is written before the change it describes, and synced
// (HostSync) when it keeps something: a file's former bytes (in place, and
// synced when they are a copy, before the record) or a directory. A record
// of a path that was not there, and a key's record, go to the host and are
// synced with the next synced record or the KEEP. A run cut short therefore never holds a change without
// its record; a record without its change restores a state that is already
// there. Taking a run back walks the P records from the last to the first,
// which puts a directory back before the files in it, and removes a file
// before the directory that held it.

#include "host/change_log.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "host/beneath.h"
#include "host/disk_cache.h"
#include "win16/installlog.h"

// The hash is compiled in (header only): libwin16.so gains no library.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace win16 {
namespace {

constexpr const char* kUndoFolder = "UNDO";
constexpr const char* kRunFolder = "RUN";
constexpr const char* kLogFile = "LOG";
constexpr const char* kPackageFile = "PACKAGE";

struct Recorder {
  std::string machine;             // host folder of the machine
  std::string run;                 // UNDO/RUN
  int fd = -1;                     // LOG, open for appending
  bool failed = false;             // a record could not be written
  bool busy = false;               // inside a record (its own host calls pass)
  int saves = 0;                   // S files made
  std::set<std::string> touched;   // root '\0' rel of every path recorded
};

Recorder* g_recorder = nullptr;

uint32_t Fnv32(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

std::string Escape(const std::string& s) { return InstallLogEscape(s); }
std::string Unescape(const std::string& s) { return InstallLogUnescape(s); }

std::string Line(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); i++) {
    if (i) line += '\t';
    line += Escape(fields[i]);
  }
  char tail[16];
  std::snprintf(tail, sizeof tail, "\t#%08x\n", Fnv32(line));
  return line + tail;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(Unescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

std::string UndoDir(const std::string& machine) { return HostJoin(machine, kUndoFolder); }
std::string RunDir(const std::string& machine) { return HostJoin(UndoDir(machine), kRunFolder); }

// Hands what the disk cache gathered for the log to the host, so that it
// is there before the change it describes, whatever becomes of the process.
bool HandOver(int fd) {
  WriteBehindFlushFor(fd);
  return true;
}

// Appends a record. `sync` false hands it to the host only (it survives a
// killed process) and leaves it to the next synced record.
bool Append(Recorder* r, const std::vector<std::string>& fields, bool sync = true) {
  if (r->failed) return false;
  std::string line = Line(fields);
  bool ok = HostWrite(r->fd, line.data(), static_cast<int64_t>(line.size())) ==
                static_cast<int64_t>(line.size()) &&
            (sync ? HostSync(r->fd) : HandOver(r->fd));
  if (!ok) r->failed = true;
  return ok;
}

// The directory that holds root/rel, opened O_PATH beneath root; -1 when
// it is not there.
int OpenParentBeneath(const std::string& root, const std::string& rel) {
  size_t slash = rel.find_last_of('/');
  return OpenBeneath(root, slash == std::string::npos ? "" : rel.substr(0, slash),
                     O_PATH | O_DIRECTORY, 0);
}

std::string BaseOf(const std::string& rel) { return HostBaseName(rel); }

// Copies the bytes of an open file into a new host file (a clone where the
// file system shares blocks, else copied in the kernel).
bool CopyFd(int from, const std::string& to) {
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return false;
  bool ok = ::ioctl(out, FICLONE, from) == 0;
  if (!ok) {
    ok = true;
    off_t in_off = 0;
    for (;;) {
      ssize_t n = ::copy_file_range(from, &in_off, out, nullptr, 1 << 30, 0);
      if (n == 0) break;
      if (n > 0) continue;
      if (errno == EINTR) continue;
      // No in-kernel copy between these two: plain reads and writes.
      char buffer[65536];
      ::lseek(from, in_off, SEEK_SET);
      for (;;) {
        ssize_t r = ::read(from, buffer, sizeof buffer);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
          ok = r == 0;
          break;
        }
        if (::write(out, buffer, static_cast<size_t>(r)) != r) {
          ok = false;
          break;
        }
      }
      break;
    }
  }
  ok = ok && HostSync(out);
  return ::close(out) == 0 && ok;
}

// Keeps the former bytes of the file root/rel as `save`.
bool SaveFile(const std::string& root, const std::string& rel, ChangeKind kind,
              const std::string& save) {
  if (kind == ChangeKind::kReplace) {
    int dir = OpenParentBeneath(root, rel);
    if (dir >= 0) {
      bool linked = ::linkat(dir, BaseOf(rel).c_str(), AT_FDCWD, save.c_str(), 0) == 0;
      ::close(dir);
      if (linked) return true;
    }
  }
  int from = OpenBeneath(root, rel, O_RDONLY, 0);
  if (from < 0) return false;
  bool ok = CopyFd(from, save);
  ::close(from);
  return ok;
}

InstallLogEntry::State StateOf(const std::string& root, const std::string& rel, bool* is_link) {
  *is_link = false;
  int dir = OpenParentBeneath(root, rel);
  if (dir < 0) return InstallLogEntry::kMissing;
  struct stat st;
  int r = ::fstatat(dir, BaseOf(rel).c_str(), &st, AT_SYMLINK_NOFOLLOW);
  ::close(dir);
  if (r != 0) return InstallLogEntry::kMissing;
  if (S_ISDIR(st.st_mode)) return InstallLogEntry::kDir;
  *is_link = S_ISLNK(st.st_mode);
  return InstallLogEntry::kFile;
}

const char* StateName(InstallLogEntry::State s) {
  return s == InstallLogEntry::kFile ? "file" : s == InstallLogEntry::kDir ? "dir" : "missing";
}

bool ValidRoot(const std::string& root) {
  return root.size() > 1 && root[0] == '/' && root.find("/../") == std::string::npos &&
         (root.size() < 3 || root.compare(root.size() - 3, 3, "/..") != 0);
}

bool ValidSaveName(const std::string& name) {
  if (name.size() != 7 || name[0] != 'S') return false;
  return std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Removes a folder of the log and the files in it.
void RemoveLogFolder(const std::string& folder) {
  std::vector<std::string> names;
  HostListDir(folder, &names);
  for (const std::string& name : names) ::unlink(HostJoin(folder, name).c_str());
  ::rmdir(folder.c_str());
}

std::string Display(const std::string& root, const std::string& rel) {
  return rel.empty() ? root : HostJoin(root, rel);
}

std::string RealOrSelf(const std::string& path) {
  char buffer[4096];
  if (::realpath(path.c_str(), buffer)) return buffer;
  return path;
}

bool Within(const std::string& inner, const std::string& outer) {
  if (inner == outer) return true;
  std::string prefix = outer.back() == '/' ? outer : outer + "/";
  return inner.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool ChangeLogRecording() { return g_recorder && !g_recorder->busy; }

bool ChangeAhead(const HostPath& path, ChangeKind kind) {
  Recorder* r = g_recorder;
  if (!r || r->busy || !path.bounded()) return true;
  if (r->failed) return false;
  std::string id = path.root + '\0' + path.rel;
  if (r->touched.count(id)) return true;
  r->busy = true;
  bool is_link = false;
  InstallLogEntry::State state = StateOf(path.root, path.rel, &is_link);
  std::vector<std::string> fields = {"P", path.root, path.rel, StateName(state)};
  bool ok = true;
  if (state == InstallLogEntry::kFile) {
    char name[16];
    std::snprintf(name, sizeof name, "S%06d", ++r->saves);
    ok = SaveFile(path.root, path.rel, is_link ? ChangeKind::kReplace : kind, HostJoin(r->run, name));
    fields.push_back(name);
    if (!ok) r->failed = true;
  }
  // A path that was not there loses nothing if a power cut takes its record
  // with it (the host's journal keeps the log's bytes ahead of a later
  // change, at worst the new path is left over): its record is not synced
  // on its own. Every record that keeps former bytes or a directory is.
  ok = ok && Append(r, fields, state != InstallLogEntry::kMissing);
  if (ok) r->touched.insert(id);
  r->busy = false;
  return ok;
}

bool ProfileKeyAhead(const HostPath& file, const std::string& section, const std::string& key,
                     bool section_had, bool had_old, const std::string& old_value,
                     const char* value) {
  Recorder* r = g_recorder;
  if (!r || r->busy || !file.bounded()) return true;
  r->busy = true;
  // Key records serve a later uninstall; a run cut short is taken back by
  // the file's own record, so they are synced with the next record.
  bool ok = Append(r, {"K", file.root, file.rel, section, key, had_old ? "1" : "0", old_value,
                       value ? "1" : "0", value ? value : "", section_had ? "1" : "0"},
                   false);
  r->busy = false;
  return ok;
}

bool ChangeLogCovered(const std::string& machine_dir, const std::string& dir) {
  if (machine_dir.empty() || dir.empty()) return false;
  std::string machine = RealOrSelf(machine_dir);
  std::string undo = HostJoin(machine, kUndoFolder);
  std::string folder = RealOrSelf(dir);
  return Within(folder, undo) || Within(machine, folder);
}

bool ChangeLogBegin(const std::string& machine_dir, std::string* error) {
  if (g_recorder) {
    *error = "a run is already being recorded";
    return false;
  }
  std::string run = RunDir(machine_dir);
  HostFileInfo info;
  if (HostStat(HostPath(run), &info)) {
    *error = "the machine holds the log of an unfinished run (" + run + "); recover it first";
    return false;
  }
  if (!HostMakeDirs(run)) {
    *error = "cannot make " + run;
    return false;
  }
  auto* r = new Recorder;
  r->machine = machine_dir;
  r->run = run;
  r->fd = HostOpen(HostPath(HostJoin(run, kLogFile)), HostAccess::kWrite, true, nullptr);
  if (r->fd < 0 || !Append(r, {"UNDO1", machine_dir})) {
    if (r->fd >= 0) HostClose(r->fd);
    delete r;
    RemoveLogFolder(run);
    *error = "cannot write the install log in " + run;
    return false;
  }
  g_recorder = r;
  WrittenHashWanted(true);  // what the run writes is hashed on the way
  return true;
}

void InstallLogEnd() {
  Recorder* r = g_recorder;
  if (!r) return;
  g_recorder = nullptr;
  WrittenHashWanted(false);
  HostClose(r->fd);
  delete r;
}

bool InstallLogRecording() { return g_recorder != nullptr; }
bool InstallLogFailed() { return g_recorder && g_recorder->failed; }

bool InstallLogRead(const std::string& folder, std::vector<InstallLogEntry>* entries,
                    std::string* error) {
  entries->clear();
  std::string text;
  if (!HostReadFile(HostPath(HostJoin(folder, kLogFile)), &text)) {
    *error = "cannot read " + HostJoin(folder, kLogFile);
    return false;
  }
  size_t pos = 0;
  int number = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) return true;  // cut short as it was written
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    number++;
    size_t hash_at = line.rfind("\t#");
    bool sound = hash_at != std::string::npos && line.size() - hash_at == 10;
    if (sound) {
      char expect[9];
      std::snprintf(expect, sizeof expect, "%08x", Fnv32(line.substr(0, hash_at)));
      sound = line.compare(hash_at + 2, 8, expect) == 0;
    }
    if (!sound) {
      if (pos >= text.size()) return true;  // the last record, torn
      *error = HostJoin(folder, kLogFile) + ": record " + std::to_string(number) + " is damaged";
      return false;
    }
    std::vector<std::string> f = Split(line.substr(0, hash_at));
    InstallLogEntry e;
    if (f[0] == "UNDO1" || f[0] == "KEEP") continue;
    bool ok = false;
    if (f[0] == "P" && (f.size() == 4 || f.size() == 5)) {
      e.kind = InstallLogEntry::kPath;
      e.root = f[1];
      e.rel = f[2];
      ok = true;
      if (f[3] == "missing") e.state = InstallLogEntry::kMissing;
      else if (f[3] == "dir") e.state = InstallLogEntry::kDir;
      else if (f[3] == "file" && f.size() == 5 && ValidSaveName(f[4])) {
        e.state = InstallLogEntry::kFile;
        e.saved = HostJoin(folder, f[4]);
      } else ok = false;
    } else if (f[0] == "K" && f.size() == 10) {
      e.kind = InstallLogEntry::kKey;
      e.root = f[1];
      e.rel = f[2];
      e.section = f[3];
      e.key = f[4];
      e.had_old = f[5] == "1";
      e.old_value = f[6];
      e.has_new = f[7] == "1";
      e.new_value = f[8];
      e.section_had = f[9] == "1";
      ok = true;
    }
    if (!ok || !ValidRoot(e.root) || e.rel.empty() || e.rel[0] == '/') {
      *error = HostJoin(folder, kLogFile) + ": record " + std::to_string(number) + " is damaged";
      return false;
    }
    entries->push_back(std::move(e));
  }
  return true;
}

InstallLogEntry::State InstallLogPathState(const std::string& root, const std::string& rel) {
  bool is_link = false;
  return StateOf(root, rel, &is_link);
}

std::string InstallLogEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string InstallLogUnescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

bool InstallLogHashFile(const std::string& root, const std::string& rel, std::string* hash) {
  int fd = OpenBeneath(root, rel, O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  char text[17];
  uint64_t kept = 0;
  if (WrittenHashOf(st, &kept)) {
    // Written by this process from start to end and unchanged since: hashed
    // on the way (host/disk_cache.h).
    ::close(fd);
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(kept));
    *hash = text;
    return true;
  }
  // XXH3: the host hands a package's bytes over faster than a simple
  // multiply-and-shift hash can take them, and a package's files are all
  // hashed as it is kept.
  XXH3_state_t* state = XXH3_createState();
  if (state == nullptr || XXH3_64bits_reset(state) != XXH_OK) {
    XXH3_freeState(state);
    ::close(fd);
    return false;
  }
  // One buffer for every file, never cleared: the bytes read overwrite it,
  // and a package of many files does not pay for zeroing fresh memory each.
  constexpr size_t kChunk = 256 * 1024;
  static thread_local std::unique_ptr<unsigned char[]> buffer(new unsigned char[kChunk]);
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buffer.get(), kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    XXH3_64bits_update(state, buffer.get(), static_cast<size_t>(n));
  }
  ::close(fd);
  const uint64_t h = XXH3_64bits_digest(state);
  XXH3_freeState(state);
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  *hash = text;
  return ok;
}

bool InstallLogRestorePath(const InstallLogEntry& e, std::string* error) {
  std::string where = Display(e.root, e.rel);
  int dir = OpenParentBeneath(e.root, e.rel);
  if (dir < 0) {
    if (e.state == InstallLogEntry::kMissing) return true;  // its folder is gone already
    *error = "the folder of " + where + " is missing";
    return false;
  }
  std::string base = BaseOf(e.rel);
  struct stat st;
  bool present = ::fstatat(dir, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  bool ok = true;
  if (e.state == InstallLogEntry::kMissing) {
    if (present && S_ISDIR(st.st_mode)) {
      ok = ::unlinkat(dir, base.c_str(), AT_REMOVEDIR) == 0;
      if (!ok) *error = errno == ENOTEMPTY || errno == EEXIST ? where + " holds other files"
                                                              : where + ": " + std::strerror(errno);
    } else if (present) {
      ok = ::unlinkat(dir, base.c_str(), 0) == 0;
      if (!ok) *error = where + ": " + std::strerror(errno);
    }
  } else if (e.state == InstallLogEntry::kDir) {
    if (present && !S_ISDIR(st.st_mode)) ::unlinkat(dir, base.c_str(), 0);
    if (!present || !S_ISDIR(st.st_mode)) {
      ok = ::mkdirat(dir, base.c_str(), 0777) == 0;
      if (!ok) *error = where + ": " + std::strerror(errno);
    }
  } else {
    struct stat saved;
    if (::lstat(e.saved.c_str(), &saved) != 0) {
      // Put in place by an earlier try that was cut short.
      ::close(dir);
      if (present) return true;
      *error = "the former bytes of " + where + " are missing";
      return false;
    }
    if (present && S_ISDIR(st.st_mode) && ::unlinkat(dir, base.c_str(), AT_REMOVEDIR) != 0) {
      *error = where + " is a directory now and holds files";
      ::close(dir);
      return false;
    }
    ok = ::renameat(AT_FDCWD, e.saved.c_str(), dir, base.c_str()) == 0;
    if (!ok && errno == EXDEV) {
      // The drive is on another host file system: the bytes are copied.
      int from = ::open(e.saved.c_str(), O_RDONLY | O_CLOEXEC);
      int to = OpenBeneath(e.root, e.rel, O_WRONLY | O_CREAT | O_TRUNC, 0666);
      ok = from >= 0 && to >= 0;
      char buffer[65536];
      while (ok) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          ok = n == 0;
          break;
        }
        ok = ::write(to, buffer, static_cast<size_t>(n)) == n;
      }
      if (from >= 0) ::close(from);
      if (to >= 0) ok = ::close(to) == 0 && ok;
      if (ok) ::unlink(e.saved.c_str());
    }
    if (!ok) *error = where + ": " + std::strerror(errno);
  }
  ::close(dir);
  return ok;
}

bool InstallLogRollback(const std::string& machine_dir, std::vector<std::string>* lines) {
  std::string run = RunDir(machine_dir);
  std::vector<InstallLogEntry> entries;
  std::string error;
  if (!InstallLogRead(run, &entries, &error)) {
    // What comes before the damage is still undone; the log stays.
    lines->push_back("the install log is damaged: " + error);
  }
  bool complete = error.empty();
  std::set<std::string> done;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->kind != InstallLogEntry::kPath) continue;
    std::string why;
    std::string where = Display(it->root, it->rel);
    if (it->state != InstallLogEntry::kFile && InstallLogPathState(it->root, it->rel) == it->state)
      continue;  // as it was
    if (!InstallLogRestorePath(*it, &why)) {
      if (why.find("holds other files") != std::string::npos) {
        lines->push_back("kept " + where + " (it holds files the run did not make)");
      } else {
        lines->push_back("could not restore " + where + ": " + why);
        complete = false;
      }
      continue;
    }
    lines->push_back((it->state == InstallLogEntry::kMissing ? "removed " : "restored ") + where);
  }
  if (complete) RemoveLogFolder(run);
  return complete;
}

std::vector<int> InstallLogPackages(const std::string& machine_dir) {
  std::vector<std::string> names;
  std::vector<int> numbers;
  HostListDir(HostPath(UndoDir(machine_dir)), &names);
  for (const std::string& name : names) {
    int n = 0;
    char tail = 0;
    if (name.size() == 8 && std::sscanf(name.c_str(), "PKG-%4d%c", &n, &tail) == 1 && n > 0)
      numbers.push_back(n);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

std::string InstallLogPackageFolder(const std::string& machine_dir, int number) {
  char name[16];
  std::snprintf(name, sizeof name, "PKG-%04d", number);
  return HostJoin(UndoDir(machine_dir), name);
}

namespace {

// Renames a kept run to the next package's folder.
bool FinishKeep(const std::string& machine_dir, int* number, std::string* error) {
  std::vector<int> numbers = InstallLogPackages(machine_dir);
  int next = numbers.empty() ? 1 : numbers.back() + 1;
  std::string folder = InstallLogPackageFolder(machine_dir, next);
  if (::rename(RunDir(machine_dir).c_str(), folder.c_str()) != 0) {
    *error = "cannot keep the run as " + folder + ": " + std::strerror(errno);
    return false;
  }
  if (number) *number = next;
  return true;
}

bool HasKeep(const std::string& run) {
  std::string text;
  if (!HostReadFile(HostPath(HostJoin(run, kLogFile)), &text)) return false;
  return text.find(Line({"KEEP"})) != std::string::npos;
}

}  // namespace

bool InstallLogCommit(const std::string& machine_dir, const std::string& description,
                      int* number, std::string* error) {
  InstallLogEnd();
  std::string run = RunDir(machine_dir);
  Recorder r;
  r.run = run;
  if (!HostWriteFileAtomic(HostPath(HostJoin(run, kPackageFile)), description, nullptr)) {
    *error = "cannot write the package's description in " + run;
    return false;
  }
  r.fd = HostOpen(HostPath(HostJoin(run, kLogFile)), HostAccess::kWrite, false, nullptr);
  bool ok = r.fd >= 0 && HostSeek(r.fd, 0, 2) >= 0 && Append(&r, {"KEEP"});
  if (r.fd >= 0) ok = HostClose(r.fd) && ok;
  if (!ok) {
    *error = "cannot write the install log in " + run;
    return false;
  }
  return FinishKeep(machine_dir, number, error);
}

int InstallLogRecover(const std::string& machine_dir, std::vector<std::string>* lines) {
  std::string run = RunDir(machine_dir);
  HostFileInfo info;
  if (!HostStat(HostPath(run), &info)) return 0;
  HostFileInfo package;
  if (HasKeep(run) && HostStat(HostPath(HostJoin(run, kPackageFile)), &package)) {
    std::string error;
    int number = 0;
    if (!FinishKeep(machine_dir, &number, &error)) {
      lines->push_back(error);
      return -1;
    }
    lines->push_back("kept the installation as package " + std::to_string(number));
    return 2;
  }
  return InstallLogRollback(machine_dir, lines) ? 1 : -1;
}

}  // namespace win16
