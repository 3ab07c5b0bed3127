// The disk cache: one file's writes gathered at a time, one file's reads
// served from a read made ahead.
//
// While bytes are gathered for a file, its host descriptor's position is
// where they start (nothing else touches the descriptor meanwhile: every
// operation on the same file flushes first), so handing them over is one
// plain write. Before writes are gathered, the host disk must show room
// for them and a megabyte more (looked at once per megabyte written); a
// disk with less room gets its writes straight, so the write that does not
// fit fails or comes up short exactly as it would have. The room is looked
// at, not reserved, and no blocks are taken ahead of the data: the host
// allocates a file's blocks in runs when it writes them back, and blocks
// taken ahead would have to be given back at close, which on a disk that
// discards freed blocks makes the close wait for the device.
//
// While a descriptor is read ahead, its host position is the end of what
// was read; the program's position is where its reads took the data to.
// Dropping the read-ahead seeks the descriptor back there.

#include "host/disk_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace win16 {
namespace {

constexpr int64_t kGatherBytes = 64 * 1024;       // handed over when full
constexpr int64_t kLargeWrite = kGatherBytes / 2; // written straight
constexpr int64_t kRoomStep = 1024 * 1024;        // room looked for ahead
constexpr int kMaxFd = 1024;                      // descriptors the cache knows
constexpr int64_t kAheadBytes = 64 * 1024;        // read at a time
constexpr int64_t kLargeRead = kAheadBytes / 2;   // read straight

struct Descriptor {
  bool known = false;     // opened through the platform, file identified
  dev_t dev = 0;
  ino_t ino = 0;
  bool regular = false;   // a regular file
  bool writable = false;  // opened for writing: its writes may be gathered
  int64_t roomy = 0;      // the disk had room for writes up to this position
  bool failed = false;    // a gathered write could not be made
};

struct Gather {
  int fd = -1;            // the descriptor gathered for; -1 none
  int64_t start = 0;      // host position of data[0]
  int64_t length = 0;     // bytes in data
  char data[kGatherBytes];
};

struct Ahead {
  int fd = -1;            // the descriptor read ahead; -1 none
  int64_t start = 0;      // host position of data[0]
  int64_t length = 0;     // bytes in data
  int64_t taken = 0;      // of them, bytes the program has read
  char data[kAheadBytes];
};

// The file being hashed as it is written: one at a time, the one created
// last (an installation writes one file at a time; a file kept open
// meanwhile, such as a log, is not hashed).
struct Hashing {
  int fd = -1;            // -1 none
  int64_t bytes = 0;      // hashed so far, from the start of the file
  XXH3_state_t* state = nullptr;
};

// A hash kept at a close, and what the file looked like then.
struct WrittenFile {
  dev_t dev;
  ino_t ino;
  int64_t size;
  struct timespec mtime, ctime;
  uint64_t hash;
};

constexpr size_t kMaxWritten = 4096;  // hashes kept; past that they are all dropped

Descriptor g_fds[kMaxFd];
Hashing g_hashing;
// By inode, one file a number. Never destroyed: a descriptor may be closed
// by another object's destructor as the process ends.
std::unordered_map<ino_t, WrittenFile>& g_written = *new std::unordered_map<ino_t, WrittenFile>;
int64_t g_written_hits = 0;
bool g_hash_wanted = false;
Gather g_gather;
int64_t g_room_override = -1;  // tests: the host's free bytes; -1 ask the host
Ahead g_ahead;
bool g_exit_hook = false;

Descriptor* Known(int fd) {
  if (fd < 0 || fd >= kMaxFd || !g_fds[fd].known) return nullptr;
  return &g_fds[fd];
}

bool SameFile(int a, int b) {
  const Descriptor* x = Known(a);
  const Descriptor* y = Known(b);
  return a == b || !x || !y || (x->dev == y->dev && x->ino == y->ino);
}

// Forgets the read-ahead, putting its descriptor's position back where the
// program's reads left it.
void DropAhead() {
  if (g_ahead.fd < 0) return;
  if (g_ahead.taken < g_ahead.length) ::lseek(g_ahead.fd, g_ahead.start + g_ahead.taken, SEEK_SET);
  g_ahead.fd = -1;
  g_ahead.length = g_ahead.taken = 0;
}

bool WriteAll(int fd, const char* p, int64_t bytes) {
  while (bytes > 0) {
    ssize_t n = ::write(fd, p, static_cast<size_t>(bytes));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    p += n;
    bytes -= n;
  }
  return true;
}

// Hands the gathered bytes over; the descriptor stays the one gathered for.
void Drain() {
  if (g_gather.length == 0) return;
  Descriptor& d = g_fds[g_gather.fd];
  if (!WriteAll(g_gather.fd, g_gather.data, g_gather.length)) d.failed = true;
  g_gather.start += g_gather.length;
  g_gather.length = 0;
}

// Free bytes of the host file system holding fd; -1 unknown.
int64_t HostRoom(int fd) {
  if (g_room_override >= 0) return g_room_override;
  struct statvfs vfs;
  if (::fstatvfs(fd, &vfs) != 0) return -1;
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

// True when gathering up to `end` leaves the disk room to spare, looking at
// the disk once per kRoomStep written.
bool Roomy(Descriptor* d, int fd, int64_t end) {
  if (end <= d->roomy) return true;
  int64_t room = HostRoom(fd);
  if (room < 2 * kRoomStep + kGatherBytes) return false;
  d->roomy = end + kRoomStep;
  return true;
}

void StopHashing() { g_hashing.fd = -1; }

// Forgets the kept hash of a file: it is opened to be written again.
void ForgetWritten(dev_t dev, ino_t ino) {
  auto it = g_written.find(ino);
  if (it != g_written.end() && it->second.dev == dev) g_written.erase(it);
}

// At the close of the file being hashed, once its gathered bytes are with
// the host: keeps its hash when the file holds exactly the bytes hashed.
void KeepWritten(int fd) {
  // A file deleted while open is no file the log can ask for; its number
  // may be given to another.
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_nlink == 0 || static_cast<int64_t>(st.st_size) != g_hashing.bytes)
    return;
  if (g_written.size() >= kMaxWritten) g_written.clear();
  g_written[st.st_ino] = {st.st_dev, st.st_ino, static_cast<int64_t>(st.st_size), st.st_mtim, st.st_ctim,
                          XXH3_64bits_digest(g_hashing.state)};
}

}  // namespace

void DiskCacheOpened(int fd, const struct stat& st, bool writable, bool truncated) {
  if (fd < 0 || fd >= kMaxFd) return;
  Descriptor& d = g_fds[fd];
  d = Descriptor{};
  d.known = true;
  d.dev = st.st_dev;
  d.ino = st.st_ino;
  d.regular = S_ISREG(st.st_mode);
  d.writable = writable;
  if (truncated) ReadAheadDropFor(fd);
  if (!writable) return;
  // Another descriptor that may write the file being hashed: its bytes are
  // no longer only the ones hashed.
  if (g_hashing.fd >= 0 && SameFile(fd, g_hashing.fd)) StopHashing();
  ForgetWritten(st.st_dev, st.st_ino);
  if (truncated && d.regular && g_hash_wanted) {
    if (!g_hashing.state) g_hashing.state = XXH3_createState();
    if (g_hashing.state && XXH3_64bits_reset(g_hashing.state) == XXH_OK) {
      g_hashing.fd = fd;
      g_hashing.bytes = 0;
    }
  }
}

bool WriteBehindTake(int fd, const void* buffer, int64_t bytes, int64_t* result) {
  Descriptor* d = Known(fd);
  if (d && d->failed) {
    WriteBehindFlush();
    *result = -1;
    return true;
  }
  if (!d || !d->regular || !d->writable || bytes <= 0 || bytes > kLargeWrite) {
    WriteBehindFlush();
    return false;
  }
  if (fd != g_gather.fd) {
    WriteBehindFlush();
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) return false;
    g_gather.fd = fd;
    g_gather.start = at;
    if (!g_exit_hook) {
      g_exit_hook = true;
      std::atexit(WriteBehindFlush);
    }
  }
  if (g_gather.length + bytes > kGatherBytes) {
    Drain();
    if (d->failed) {
      WriteBehindFlush();
      *result = -1;
      return true;
    }
  }
  if (!Roomy(d, fd, g_gather.start + g_gather.length + bytes)) {
    WriteBehindFlush();
    return false;
  }
  std::memcpy(g_gather.data + g_gather.length, buffer, static_cast<size_t>(bytes));
  g_gather.length += bytes;
  *result = bytes;
  return true;
}

void WriteBehindFlush() {
  if (g_gather.fd < 0) return;
  Drain();
  g_gather.fd = -1;
  g_gather.start = 0;
}

void WriteBehindFlushFor(int fd) {
  if (g_gather.fd < 0) return;
  if (SameFile(fd, g_gather.fd)) WriteBehindFlush();
}

bool DiskCacheRelease(int fd) {
  if (fd == g_gather.fd) WriteBehindFlush();
  if (fd == g_hashing.fd) {
    const Descriptor* h = Known(fd);
    if (h && !h->failed) KeepWritten(fd);
    StopHashing();
  }
  if (fd == g_ahead.fd) {
    g_ahead.fd = -1;
    g_ahead.length = g_ahead.taken = 0;
  }
  Descriptor* d = Known(fd);
  if (!d) return true;
  bool ok = !d->failed;
  *d = Descriptor{};
  return ok;
}

int64_t WriteBehindPending() { return g_gather.length; }

void DiskCacheSetHostRoom(int64_t bytes) { g_room_override = bytes; }

bool ReadAheadTake(int fd, void* buffer, int64_t bytes, int64_t* result) {
  const Descriptor* d = Known(fd);
  *result = 0;
  if (d && d->regular && bytes > kLargeRead && fd == g_ahead.fd) {
    // A large read where reads left off takes what was read ahead from
    // there: those bytes are not read from the host a second time. When
    // they are all taken, the descriptor stands at their end, where the
    // caller reads the rest.
    int64_t n = g_ahead.length - g_ahead.taken;
    if (n > bytes) n = bytes;
    std::memcpy(buffer, g_ahead.data + g_ahead.taken, static_cast<size_t>(n));
    g_ahead.taken += n;
    *result = n;
    if (n == bytes) return true;
    g_ahead.fd = -1;
    g_ahead.start += g_ahead.length;
    g_ahead.length = g_ahead.taken = 0;
    return false;
  }
  if (!d || !d->regular || bytes <= 0 || bytes > kLargeRead) {
    if (fd == g_ahead.fd) DropAhead();
    return false;
  }
  if (fd != g_ahead.fd) {
    DropAhead();
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) return false;
    g_ahead.fd = fd;
    g_ahead.start = at;
  }
  char* out = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < bytes) {
    if (g_ahead.taken == g_ahead.length) {
      // The descriptor stands at the end of what was read: read on.
      g_ahead.start += g_ahead.length;
      g_ahead.length = g_ahead.taken = 0;
      ssize_t n;
      do {
        n = ::read(fd, g_ahead.data, static_cast<size_t>(kAheadBytes));
      } while (n < 0 && errno == EINTR);
      if (n < 0) {
        // The descriptor stands where the program's reads took it.
        g_ahead.fd = -1;
        *result = -1;
        return true;
      }
      if (n == 0) break;  // the end of the file
      g_ahead.length = n;
    }
    int64_t n = g_ahead.length - g_ahead.taken;
    if (n > bytes - done) n = bytes - done;
    std::memcpy(out + done, g_ahead.data + g_ahead.taken, static_cast<size_t>(n));
    g_ahead.taken += n;
    done += n;
  }
  *result = done;
  return true;
}

bool ReadAheadSeek(int fd, int64_t offset, int whence, int64_t* result) {
  if (fd != g_ahead.fd || (whence != 0 && whence != 1)) return false;
  int64_t target = whence == 0 ? offset : g_ahead.start + g_ahead.taken + offset;
  if (target < g_ahead.start || target > g_ahead.start + g_ahead.length) return false;
  g_ahead.taken = target - g_ahead.start;
  *result = target;
  return true;
}

void ReadAheadDropFor(int fd) {
  if (g_ahead.fd >= 0 && SameFile(fd, g_ahead.fd)) DropAhead();
}

int64_t ReadAheadHeld() { return g_ahead.length - g_ahead.taken; }

void WrittenHashWanted(bool on) {
  g_hash_wanted = on;
  if (!on) StopHashing();
}

void WrittenHashAdd(int fd, const void* buffer, int64_t bytes, int64_t written) {
  if (fd != g_hashing.fd) return;
  if (written != bytes || bytes < 0) {
    StopHashing();
    return;
  }
  XXH3_64bits_update(g_hashing.state, buffer, static_cast<size_t>(bytes));
  g_hashing.bytes += bytes;
}

void WrittenHashMoved(int fd, int64_t position) {
  if (fd == g_hashing.fd && position != g_hashing.bytes) StopHashing();
}

bool WrittenHashOf(const struct stat& st, uint64_t* hash) {
  auto it = g_written.find(st.st_ino);
  if (it == g_written.end()) return false;
  const WrittenFile& w = it->second;
  if (w.dev != st.st_dev || w.size != static_cast<int64_t>(st.st_size) ||
      w.mtime.tv_sec != st.st_mtim.tv_sec || w.mtime.tv_nsec != st.st_mtim.tv_nsec ||
      w.ctime.tv_sec != st.st_ctim.tv_sec || w.ctime.tv_nsec != st.st_ctim.tv_nsec)
    return false;
  *hash = w.hash;
  g_written_hits++;
  return true;
}

int64_t WrittenHashHits() { return g_written_hits; }

}  // namespace win16
