// big_package.cpp - the large benchmark distribution and its direct
// installation. See big_package.h.
#include "big_package.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "diskbuilder/disk_layout.h"

namespace fs = std::filesystem;

namespace bench {
namespace {

// Bump when the package's files or layout change: an older package is made again.
constexpr const char* kStamp = "big package 1\n";
// Used as the copy buffer size in CopyHostFile and as the point at which ExpandHostFile flushes
// its output buffer.
constexpr size_t kBlock = 65536;  // the direct side's read and write size

// Xorshift generator with shifts 13, 17 and 5; its state must start nonzero, since zero maps to
// zero forever.
struct Rng {
  uint32_t x;
  uint32_t operator()() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  }
};

// Weights repeat every 13 files and sum to 3162 over the 73 files (five full cycles of 581, plus
// 257 for the first eight weights).
std::vector<PackageFile> MakeFiles() {
  // Relative sizes: a few large files, many middling ones, some small.
  static const int weights[] = {3, 40, 8, 120, 1, 20, 60, 5, 200, 12, 30, 2, 80};
  uint64_t total_weight = 0;
  for (int i = 0; i < kPackageFiles; i++) total_weight += weights[i % 13];
  std::vector<PackageFile> files;
  uint64_t given = 0;
  for (int i = 0; i < kPackageFiles; i++) {
    PackageFile f;
    // Indices 0 to 36, 37 files, go on disk 1; the other 36 go on disk 2.
    f.disk = i < 37 ? 1 : 2;
    // Pictures come in pairs: indices 2, 3, 6, 7, 10, 11 and so on.
    f.picture = (i / 2) % 2 == 1;
    // Even indices and those with i % 5 == 1 are packed, so 1 and 11 are packed but 3 and 9 are
    // not.
    f.packed = i % 2 == 0 || i % 5 == 1;
    // The longest name, such as README72.TXT, has 12 characters plus the terminator.
    char name[16];
    // The branches are tried in order, so i % 5 == 0 wins where i % 7 == 3 also holds (i = 10 goes
    // to '0' with an empty source). A picture index such as 3 still lands in DATA as SET03.DAT,
    // carrying picture bytes.
    if (i % 5 == 0) {
      f.dir = '0';
      std::snprintf(name, sizeof name, "%s%02d.%s", f.picture ? "IMG" : "README", i, f.picture ? "RAW" : "TXT");
    } else if (i % 7 == 3) {
      f.dir = 'C';
      f.source = "DATA\\";
      std::snprintf(name, sizeof name, "SET%02d.DAT", i);
    } else if (f.picture) {
      f.dir = 'B';
      f.source = "PICS\\";
      std::snprintf(name, sizeof name, "PIC%02d.RAW", i);
    } else {
      f.dir = 'A';
      f.source = "TEXT\\";
      std::snprintf(name, sizeof name, "DOC%02d.TXT", i);
    }
    f.name = name;
    // Each file gets its share of kPackageBytes rounded down, and the last file takes the
    // remainder so the sizes add up exactly. File 0, with weight 3, gets 67108864 * 3 / 3162 =
    // 63670 bytes.
    f.size = i + 1 < kPackageFiles ? kPackageBytes * weights[i % 13] / total_weight : kPackageBytes - given;
    given += f.size;
    files.push_back(f);
  }
  return files;
}

// English-like text in lines ending in CR LF.
void TextBytes(std::string* out, size_t size, uint32_t seed) {
  static const char* const words[] = {
      "the",   "of",      "and",   "to",       "a",      "in",     "is",       "that",   "for",
      "it",    "as",      "was",   "with",     "be",     "by",     "on",       "not",    "he",
      "this",  "are",     "or",    "his",      "from",   "at",     "which",    "but",    "have",
      "an",    "had",     "they",  "you",      "were",   "their",  "one",      "all",    "we",
      "can",   "her",     "has",   "there",    "been",   "if",     "more",     "when",   "will",
      "would", "who",     "so",    "no",       "water",  "harbour", "tide",    "ships",  "evening",
      "north", "letters", "house", "question", "garden", "winter", "morning", "people", "river",
      "light"};
  constexpr unsigned kWords = sizeof words / sizeof words[0];
  Rng rng{seed * 2654435761u + 1};
  out->reserve(size);
  size_t line_start = 0;
  bool sentence_start = true;
  while (out->size() < size) {
    uint32_t r = rng();
    // Frequent words more often: the square of a uniform pick leans low.
    unsigned a = r % kWords, b = (r >> 8) % kWords;
    // Taking the smaller of two indices from 0 to 63 gives index k the chance (127 - 2k) / 4096:
    // "the" about 3.1 percent, "light" 1 in 4096.
    std::string word = words[a < b ? a : b];
    if (sentence_start) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    sentence_start = false;
    *out += word;
    // Bits 16 and up choose punctuation: about one word in 23 ends a sentence, which capitalizes
    // the next word, and about one in 23 takes a comma.
    unsigned p = (r >> 16) % 23;
    if (p == 0) {
      *out += '.';
      sentence_start = true;
    } else if (p == 1) {
      *out += ',';
    }
    // A line breaks once it passes a limit of 64 to 75 characters drawn from bits 24 and up. For
    // example, (r >> 24) % 12 == 5 breaks once the line exceeds 69 characters.
    if (out->size() - line_start > 64 + (r >> 24) % 12) {
      *out += "\r\n";
      line_start = out->size();
      // When the top four bits are zero, about one line end in 16, an empty line follows.
      if ((r >> 28) == 0) {
        *out += "\r\n";
        line_start = out->size();
      }
    } else {
      *out += ' ';
    }
  }
  out->resize(size);
}

// 8-bit grey pixels, 512 a row: smooth shading, flat areas, a little noise.
void PictureBytes(std::string* out, size_t size, uint32_t seed) {
  constexpr int kWidth = 512;
  Rng rng{seed * 40503u + 7};
  out->resize(size);
  // The horizontal slope runs from -3 to 3 and the vertical slope from -2 to 2, on a base grey of
  // 60 to 179.
  int gx = static_cast<int>(rng() % 7) - 3, gy = static_cast<int>(rng() % 5) - 2;
  int base = 60 + static_cast<int>(rng() % 120);
  int flat_x = static_cast<int>(rng() % kWidth), flat_w = 60 + static_cast<int>(rng() % 200);
  int flat_value = static_cast<int>(rng() % 256);
  for (size_t i = 0; i < size; i++) {
    int x = static_cast<int>(i % kWidth), y = static_cast<int>(i / kWidth);
    // At the start of each 64-row stripe, i = 0 included, a new band and horizontal slope are
    // drawn; the vertical slope and the base stay for the whole picture.
    if (x == 0 && y % 64 == 0) {  // every 64 rows another band
      flat_x = static_cast<int>(rng() % kWidth);
      flat_w = 40 + static_cast<int>(rng() % 200);
      flat_value = static_cast<int>(rng() % 256);
      gx = static_cast<int>(rng() % 7) - 3;
    }
    int v;
    // A band may reach past column 511; that part is never drawn, because x stops at 511.
    if (x >= flat_x && x < flat_x + flat_w) {
      v = flat_value;
    } else {
      // As an example, base 100, gx 2 and gy -1 at x = 256, y = 40 give 100 + 64 - 10 = 154. Noise
      // from -3 to 3 is added, and the result is clamped to 0..255. The vertical shading repeats
      // every 256 rows.
      v = base + (gx * x) / 8 + (gy * (y % 256)) / 4 + static_cast<int>(rng() % 7) - 3;
    }
    (*out)[i] = static_cast<char>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
}

// Puts a CR before every LF. Text that already has CR LF would get a second CR, so the input is
// written with bare LF.
std::string Crlf(const std::string& lines) {
  std::string out;
  for (char c : lines) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Each [apps] row gives the disk, flags, directory letter, source sub-directory, name, caption,
// two empty fields and the size in KB rounded up. For example, 63670 bytes give (63670 + 1023) /
// 1024 = 63.
std::string SetupInf() {
  std::ostringstream s;
  s << "; A large package: 73 files, 64 MB, packed and plain, text and pictures\n"
       "[setup]\n"
       "\"PACKAGENAME\",\"Big Package\"\n"
       "\"CAPTIONNAME\",\"Big Package Setup\"\n\n"
       "[disks]\n"
       "\"1\",\"A:\\\",\"Big Package Disk 1\"\n"
       "\"2\",\"A:\\\",\"Big Package Disk 2\"\n\n"
       "[apps]\n";
  const std::vector<PackageFile>& files = PackageFiles();
  for (size_t i = 0; i < files.size(); i++) {
    const PackageFile& f = files[i];
    std::string flags = "R";
    if (f.packed) flags += "C";
    std::string caption;
    // Only the first row carries the extra flags IA and a caption.
    if (i == 0) {
      flags += "IA";
      caption = "Big Package Notes";
    }
    s << "\"" << f.disk << "\",\"" << flags << "\",\"" << f.dir << "\",\"" << f.source << "\",\"" << f.name
      << "\",\"" << caption << "\",\"\",\"\",\"" << (f.size + 1023) / 1024 << "\"\n";
  }
  s << "\n[directories]\n"
       "\"0\",\"C:\\BIGPKG\",\"\"\n"
       "\"A\",\"\\TEXT\",\"\"\n"
       "\"B\",\"\\PICTURES\",\"\"\n"
       "\"C\",\"\\DATA\",\"\"\n\n"
       "[progman]\n"
       "\"A\",\"Big Package\",\"BIGPKG.GRP\"\n";
  return Crlf(s.str());
}

// "TEXT\" becomes "TEXT/" and "\TEXT" becomes "/TEXT", so the result joins straight onto a host
// path.
std::string HostSourceDir(const std::string& source) {
  std::string dir = source;
  for (char& c : dir)
    if (c == '\\') c = '/';
  return dir;
}

// A packed file's last name character becomes '$': DOC01.TXT gives DOC01.TX$, the name
// InstallDirect reads from the disk folder.
std::string DiskName(const PackageFile& f) {
  std::string name = f.name;
  if (f.packed) name.back() = '$';
  return name;
}

// Loops over partial writes. A write returning zero or an error, EINTR included, counts as failure
// and is not retried.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n) {
    ssize_t w = ::write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Closes its descriptor on every return path; copying is deleted so that no descriptor is closed
// twice.
struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Both descriptors close through Fd on every exit. The static buffer is shared by every call.
std::string CopyHostFile(const std::string& in, const std::string& out) {
  Fd src(::open(in.c_str(), O_RDONLY | O_CLOEXEC));
  if (src.fd < 0) return in + ": cannot open";
  Fd dst(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (dst.fd < 0) return out + ": cannot create";
  static uint8_t buffer[kBlock];
  for (;;) {
    ssize_t got = ::read(src.fd, buffer, sizeof buffer);
    if (got < 0) return in + ": read failed";
    if (got == 0) break;
    if (!WriteAll(dst.fd, buffer, static_cast<size_t>(got))) return out + ": write failed";
  }
  return "";
}

}  // namespace

// Built on the first call and kept for the process, so every caller sees the same names and sizes.
const std::vector<PackageFile>& PackageFiles() {
  static const std::vector<PackageFile> files = MakeFiles();
  return files;
}

// '0' and any unknown letter give "", which is the destination root itself.
std::string PackageDirPath(char letter) {
  switch (letter) {
    case 'A': return "\\TEXT";
    case 'B': return "\\PICTURES";
    case 'C': return "\\DATA";
    default: return "";
  }
}

// The seed is index + 1, so a given index always yields the same bytes.
std::string PackageFileBytes(int index) {
  const PackageFile& f = PackageFiles()[static_cast<size_t>(index)];
  std::string bytes;
  if (f.picture)
    PictureBytes(&bytes, f.size, static_cast<uint32_t>(index) + 1);
  else
    TextBytes(&bytes, f.size, static_cast<uint32_t>(index) + 1);
  return bytes;
}

// A missing or unreadable STAMP reads as empty text and forces a rebuild. The package is made in
// dir.making and gets its STAMP only after the disk builder succeeds; it is then renamed into
// place, so dir carries the stamp only when complete.
std::string EnsurePackage(const std::string& dir) {
  std::error_code ec;
  {
    std::ifstream stamp(dir + "/STAMP");
    std::string text((std::istreambuf_iterator<char>(stamp)), std::istreambuf_iterator<char>());
    if (text == kStamp) return "";
  }
  fs::remove_all(dir, ec);
  std::string tmp = dir + ".making";
  fs::remove_all(tmp, ec);
  fs::create_directories(tmp + "/files", ec);
  // ec holds the outcome of create_directories alone, since each error_code overload resets it on
  // success.
  if (ec) return tmp + ": " + ec.message();
  const std::vector<PackageFile>& files = PackageFiles();
  for (size_t i = 0; i < files.size(); i++) {
    std::string sub = tmp + "/files/" + HostSourceDir(files[i].source);
    fs::create_directories(sub, ec);
    std::ofstream(sub + files[i].name, std::ios::binary) << PackageFileBytes(static_cast<int>(i));
  }
  std::ofstream(tmp + "/files/SETUP.INF", std::ios::binary) << SetupInf();
  std::ostringstream log;
  // The builder reads SETUP.INF and the originals under files and lays out DISK1 and DISK2 in tmp;
  // its log is collected and dropped.
  std::string err = diskbuilder::BuildDisks(tmp + "/files/SETUP.INF", tmp + "/files", tmp, log);
  if (!err.empty()) return "the disk builder: " + err;
  std::ofstream(tmp + "/STAMP") << kStamp;
  fs::rename(tmp, dir, ec);
  if (ec) return dir + ": " + ec.message();
  return "";
}

// Reads the whole file into memory. The 8 zero bytes past the data let the 8-byte load below start
// at any byte of the stream.
std::string ExpandHostFile(const std::string& in, const std::string& out) {
  std::vector<uint8_t> data;
  {
    Fd src(::open(in.c_str(), O_RDONLY | O_CLOEXEC));
    if (src.fd < 0) return in + ": cannot open";
    off_t size = ::lseek(src.fd, 0, SEEK_END);
    if (size < 0 || ::lseek(src.fd, 0, SEEK_SET) != 0) return in + ": cannot seek";
    data.resize(static_cast<size_t>(size) + 8);  // 8 zero bytes: whole-word reads at the end
    size_t have = 0;
    while (have < static_cast<size_t>(size)) {
      ssize_t got = ::read(src.fd, data.data() + have, static_cast<size_t>(size) - have);
      if (got <= 0) return in + ": read failed";
      have += static_cast<size_t>(got);
    }
  }
  Fd dst(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (dst.fd < 0) return out + ": cannot create";

  // Codes reach 14 bits: 256 clears the table, 257 ends the stream, and string codes start at 258.
  constexpr unsigned kMaxCode = 16383;
  static uint16_t prefix[kMaxCode + 1];
  static uint8_t suffix[kMaxCode + 1];
  static uint16_t length[kMaxCode + 1];
  // A string is never longer than the table has codes: room for one past a full block.
  static uint8_t buffer[kBlock + kMaxCode + 2];
  size_t fill = 0;
  const uint64_t total_bits = static_cast<uint64_t>(data.size() - 8) * 8;
  uint64_t bit = 0;
  unsigned width = 9, next = 258, prev = 0;
  // After the start and after each clear, the first code must be a single byte, and it adds no
  // table entry.
  bool literal_due = true;
  uint8_t first = 0;
  for (unsigned c = 0; c < 256; c++) length[c] = 1;
  for (;;) {
    if (bit + width > total_bits) return in + ": the stream ends before its end code";
    const uint8_t* p = data.data() + (bit >> 3);
    uint64_t word = 0;
    for (int k = 0; k < 8; k++) word = word << 8 | p[k];
    // Bits are read most significant first. The big-endian word starts at byte bit / 8, the left
    // shift drops the bit % 8 bits already used, and the right shift keeps the top width bits.
    // With bit = 13 and width 9, the load starts at byte 1 and yields stream bits 13 to 21.
    unsigned code = static_cast<unsigned>((word << (bit & 7)) >> (64 - width));
    bit += width;
    if (code == 257) break;
    if (code == 256) {
      width = 9;
      next = 258;
      literal_due = true;
      continue;
    }
    if (literal_due) {
      if (code > 255) return in + ": a string code where a byte must stand";
      buffer[fill++] = static_cast<uint8_t>(code);
      first = static_cast<uint8_t>(code);
      prev = code;
      literal_due = false;
    } else {
      // A code equal to next names the entry being made now: prev's string followed by its own
      // first byte.
      if (code > next || (code >= 256 && code < 258)) return in + ": a code not defined yet";
      unsigned len;
      if (code < 256) {
        len = 1;
        buffer[fill] = static_cast<uint8_t>(code);
        first = static_cast<uint8_t>(code);
      } else {
        unsigned c = code;
        len = code == next ? length[prev] + 1u : length[code];
        // Strings are stored as a prefix code plus a last byte, so they are written from their end
        // back toward fill.
        uint8_t* q = buffer + fill + len - 1;
        // For code == next, the last byte is the first byte of prev's string, still held in first,
        // and the walk goes on from prev.
        if (code == next) {
          *q-- = first;
          c = prev;
        }
        while (c > 255) {
          *q-- = suffix[c];
          c = prefix[c];
        }
        *q = static_cast<uint8_t>(c);
        first = static_cast<uint8_t>(c);
      }
      fill += len;
      // Once code 16383 is taken, no entries are added until a clear code resets next.
      if (next <= kMaxCode) {
        prefix[next] = static_cast<uint16_t>(prev);
        suffix[next] = first;
        length[next] = static_cast<uint16_t>(length[prev] + 1);
        next++;
        // The width grows one code early: at width 9, next reaching 511 makes the following codes
        // 10 bits wide. It stops at 14 bits, which are enough for 16383.
        if (width < 14 && next == (1u << width) - 1) width++;
      }
      prev = code;
    }
    if (fill >= kBlock) {
      if (!WriteAll(dst.fd, buffer, fill)) return out + ": write failed";
      fill = 0;
    }
  }
  if (fill && !WriteAll(dst.fd, buffer, fill)) return out + ": write failed";
  return "";
}

// The four destination folders are made first, with '0' giving dest itself. Each file is then
// expanded or copied, and the first failure stops the run, leaving earlier files in place.
std::string InstallDirect(const std::string& package_dir, const std::string& dest) {
  std::error_code ec;
  for (char letter : {'0', 'A', 'B', 'C'}) {
    fs::create_directories(dest + HostSourceDir(PackageDirPath(letter)), ec);
    if (ec) return dest + ": " + ec.message();
  }
  for (const PackageFile& f : PackageFiles()) {
    // File 1, for example, is packed, on disk 1 and in TEXT. It is read from
    // package_dir/DISK1/TEXT/DOC01.TX$ and written to dest/TEXT/DOC01.TXT.
    std::string from = package_dir + "/DISK" + std::to_string(f.disk) + "/" + HostSourceDir(f.source) + DiskName(f);
    std::string to = dest + HostSourceDir(PackageDirPath(f.dir)) + "/" + f.name;
    std::string err = f.packed ? ExpandHostFile(from, to) : CopyHostFile(from, to);
    if (!err.empty()) return err;
  }
  return "";
}

// Compares each installed file with its original under package_dir/files, not with the disk copy,
// so a packed file is checked after expansion. A missing original reads as empty and counts as a
// difference.
std::string CheckInstalled(const std::string& package_dir, const std::string& dest) {
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  for (const PackageFile& f : PackageFiles()) {
    std::string installed = dest + HostSourceDir(PackageDirPath(f.dir)) + "/" + f.name;
    std::string original = package_dir + "/files/" + HostSourceDir(f.source) + f.name;
    std::error_code ec;
    // file_size sets ec when the file is missing, so both a missing file and a wrong size stop
    // here before the full read.
    if (fs::file_size(installed, ec) != f.size || ec) return installed + ": missing or of another size";
    if (read(installed) != read(original)) return installed + ": differs from " + original;
  }
  return "";
}

}  // namespace bench
