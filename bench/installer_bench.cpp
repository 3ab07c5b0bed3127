// STAGER's file installation against its peers, on the same data:
//   - ExpandFile against libtiff's LZW decoder, both decoding the same
//     12-bit stream made by libtiff's encoder (one strip of a TIFF), each
//     writing what it decodes to a new file (the previous repetition's output
//     is deleted outside the timed part);
//   - the disk builder's packer against `compress -b14` (time and size), on
//     one thread a core as the disk builder packs, and on one thread;
//   - CopyPlainFile against `dd bs=16384`.
// Two data sets of 64 MB each, made deterministically:
//   Mixed      64 KB blocks, alternating: English-like text, then binary
//              (small integers, repeated records, noise);
//   TextPhoto  1 MB blocks, alternating: English-like prose, then a
//              1024 x 1024 photo-like 8-bit grey picture (smooth shading with
//              +-3 noise, and flat areas).
// bench/compare runs them in pairs (bench/pairs.txt): ratios are the peer's
// figure over ours (above 1.0: we are faster, or smaller). Each timed
// benchmark also gives the counter cpu_ms, the CPU time (user and system)
// of one iteration, the peer's command included where it runs one: on a
// busy machine the wall time is much waiting. Each process
// makes only the data set its benchmarks need, in a temporary folder that
// it removes when it ends; STAGER_BENCH_CACHE names a folder where the
// processes of one run share the data they make (bench/compare sets it).
// STAGER_BENCH_MB sets a smaller size, for instruction counts under
// callgrind, e.g.
//   STAGER_BENCH_MB=4 valgrind --tool=callgrind '--toggle-collect=ExpandFile*'
//       installer_bench --benchmark_filter=ExpandFile_Mixed
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>
#include <tiffio.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>
#include <win16/desktop.h>
#include <win16/machine.h>

#include "diskbuilder/lzw_pack.h"
#include "install/file_place.h"
#include "install/lzw_expand.h"
#include "script/setup_tables.h"

namespace fs = std::filesystem;

namespace {

// Bytes of input: 64 MB unless STAGER_BENCH_MB says otherwise.
size_t DataSize() {
  static const size_t size = [] {
    const char* mb = std::getenv("STAGER_BENCH_MB");
    long n = mb ? std::strtol(mb, nullptr, 10) : 0;
    return static_cast<size_t>(n > 0 ? n : 64) << 20;
  }();
  return size;
}
constexpr uint32_t kTiffWidth = 4096;

// 64 KB blocks, alternating: English-like text with line ends, then binary
// (small little-endian integers, repeated records, some noise).
std::string MixedData() {
  std::string out;
  out.reserve(DataSize());
  uint32_t x = 12345;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  const char* words[] = {"setup", "install", "the", "disk", "file", "program", "manager", "group",
                         "directory", "copy", "of", "and", "to", "Windows", "a", "is"};
  for (size_t block = 0; out.size() < DataSize(); block++) {
    size_t end = std::min(DataSize(), out.size() + 65536);
    if (block % 2 == 0) {
      while (out.size() < end) {
        out += words[next() % 16];
        out += (next() % 11 == 0) ? "\r\n" : " ";
      }
      out.resize(end);
    } else {
      while (out.size() < end) {
        uint32_t r = next();
        if (r % 4 == 0) {
          uint32_t v = r % 1000;
          out.append(reinterpret_cast<const char*>(&v), 4);
        } else if (r % 4 == 1) {
          out.append("\x55\x8B\xEC\x83\xEC\x10\x56\x57", 8);
        } else {
          out += static_cast<char>(r >> 8);
        }
      }
      out.resize(end);
    }
  }
  return out;
}

// English-like prose: sentences of common words (the frequent ones far more
// often), commas, capitals, paragraphs.
void AppendProse(std::string& out, size_t end, uint32_t& x) {
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  static const char* const words[] = {
      "the", "of", "and", "to", "a", "in", "is", "it", "you", "that", "he", "was", "for", "on",
      "are", "with", "as", "his", "they", "be", "at", "one", "have", "this", "from", "or", "had",
      "by", "not", "word", "but", "what", "some", "we", "can", "out", "other", "were", "all",
      "there", "when", "up", "use", "your", "how", "said", "an", "each", "she", "which", "do",
      "their", "time", "if", "will", "way", "about", "many", "then", "them", "write", "would",
      "like", "so", "these", "her", "long", "make", "thing", "see", "him", "two", "has", "look",
      "more", "day", "could", "go", "come", "did", "number", "sound", "no", "most", "people",
      "my", "over", "know", "water", "than", "call", "first", "who", "may", "down", "side",
      "been", "now", "find", "any", "new", "work", "part", "take", "get", "place", "made",
      "live", "where", "after", "back", "little", "only", "round", "man", "year", "came",
      "show", "every", "good", "me", "give", "our", "under", "name", "very", "through", "just",
      "form", "sentence", "great", "think", "say", "help", "low", "line", "differ", "turn",
      "cause", "much", "mean", "before", "move", "right", "boy", "old", "too", "same", "tell",
      "does", "set", "three", "want", "air", "well", "also", "play", "small", "end", "put",
      "home", "read", "hand", "port", "large", "spell", "add", "even", "land", "here", "must",
      "big", "high", "such", "follow", "act", "why", "ask", "men", "change", "went", "light",
      "kind", "off", "need", "house", "picture", "try", "us", "again", "animal", "point",
      "mother", "world", "near", "build", "self", "earth", "father", "head", "stand", "own",
      "page", "should", "country", "found", "answer", "school", "grow", "study", "still",
      "learn", "plant", "cover", "food", "sun", "four", "between", "state", "keep", "eye",
      "never", "last", "let", "thought", "city", "tree", "cross", "farm", "hard", "start",
      "might", "story", "saw", "far", "sea", "draw", "left", "late", "run", "while", "press",
      "close", "night", "real", "life", "few", "north"};
  constexpr uint32_t kWords = sizeof words / sizeof words[0];
  bool capital = true;
  int in_sentence = 0, sentences = 0;
  while (out.size() < end) {
    // Two draws, the smaller kept: a word's chance falls with its rank.
    uint32_t a = next() % kWords, b = next() % kWords;
    const char* w = words[a < b ? a : b];
    size_t at = out.size();
    out += w;
    if (capital) out[at] = static_cast<char>(out[at] - 'a' + 'A');
    capital = false;
    in_sentence++;
    uint32_t r = next() % 100;
    if (in_sentence > 4 && r < 12) {
      out += ". ";
      capital = true;
      in_sentence = 0;
      if (++sentences % 6 == 0 && next() % 2) out += "\n\n";
    } else if (in_sentence > 2 && r < 18) {
      out += ", ";
    } else {
      out += ' ';
    }
  }
  out.resize(end);
}

// A 1024 x 1024 photo-like grey picture: smooth shading (a few broad
// gradients and bulges) with +-3 noise, and flat rectangles without noise.
void AppendPhoto(std::string& out, size_t end, uint32_t& x, uint32_t picture) {
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  constexpr int kSide = 1024;
  struct Rect {
    int x0, y0, x1, y1, value;
  } flats[4];
  for (Rect& r : flats) {
    r.x0 = static_cast<int>(next() % kSide);
    r.y0 = static_cast<int>(next() % kSide);
    r.x1 = r.x0 + 64 + static_cast<int>(next() % 256);
    r.y1 = r.y0 + 64 + static_cast<int>(next() % 256);
    r.value = static_cast<int>(next() % 256);
  }
  int cx = static_cast<int>(next() % kSide), cy = static_cast<int>(next() % kSide);
  int gx = static_cast<int>(next() % 96), gy = static_cast<int>(next() % 96);
  int base = 40 + static_cast<int>(picture % 5) * 10;
  for (int y = 0; y < kSide && out.size() < end; y++) {
    for (int xx = 0; xx < kSide && out.size() < end; xx++) {
      int v = -1;
      for (const Rect& r : flats)
        if (xx >= r.x0 && xx < r.x1 && y >= r.y0 && y < r.y1) v = r.value;
      if (v < 0) {
        int dx = xx - cx, dy = y - cy;
        int bulge = 90 - (dx * dx + dy * dy) / 6000;
        v = base + gx * xx / kSide + gy * y / kSide + (bulge > 0 ? bulge : 0);
        v += static_cast<int>(next() % 7) - 3;
        v = v < 0 ? 0 : v > 255 ? 255 : v;
      }
      out += static_cast<char>(v);
    }
  }
}

std::string TextPhotoData() {
  std::string out;
  out.reserve(DataSize());
  uint32_t x = 2463534242u;
  for (uint32_t block = 0; out.size() < DataSize(); block++) {
    size_t end = std::min(DataSize(), out.size() + (size_t{1} << 20));
    if (block % 2 == 0)
      AppendProse(out, end, x);
    else
      AppendPhoto(out, end, x, block / 2);
  }
  return out;
}

// One data set on the benchmark machine's C: drive: the plain data
// (C:\NAME.BIN) and libtiff's LZW stream of it (C:\NAME.LZ$, also kept as
// a TIFF on the host for libtiff to read).
struct DataSet {
  std::string name;
  std::string data_path;  // host path of C:\NAME.BIN
  std::string tiff_path;  // the same data as one LZW strip of an 8-bit TIFF
  std::string plain_dos;  // C:\NAME.BIN
  std::string lzw_dos;    // C:\NAME.LZW: the expander reads C:\NAME.LZ$
};

struct Fixture {
  std::string dir;      // host folder for the benchmark's files
  std::string machine;  // the machine under the desktop
  std::vector<WORD> prefix;
  std::vector<BYTE> suffix;
  std::vector<WORD> lengths;  // codeTable
};

// Removes the benchmark's folder at exit, whatever made it.
std::string* cleanup_dir = nullptr;

Fixture& Fix() {
  static Fixture* f = [] {
    auto* fx = new Fixture;
    char tmpl[] = "/tmp/stagerbench.XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    fx->dir = tmpl;
    cleanup_dir = new std::string(fx->dir);
    // The folder holds a few hundred MB after a run: gone when the run ends
    // (the desktop is left to the end of the process), or when it is
    // interrupted (Ctrl-C, a closed pipe to bench/compare) or aborted.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*cleanup_dir, ec);
    });
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGABRT})
      std::signal(sig, [](int caught) {
        std::error_code ec;
        std::filesystem::remove_all(*cleanup_dir, ec);
        _exit(128 + caught);
      });
    fx->machine = fx->dir + "/machine";
    fs::create_directories(fx->machine);
    if (!MachineCreate(fx->machine.c_str()) || !DesktopOpen(fx->machine.c_str())) abort();
    HINSTANCE task = TaskCreate("STAGER", "C:\\STAGER.EXE");
    TaskSetCurrent(task);
    // The installer's three tables, at the sizes its start-up reserves.
    fx->prefix.resize(LZW_TABLE_ENTRIES);
    fx->suffix.resize(LZW_TABLE_ENTRIES);
    fx->lengths.resize(LZW_TABLE_ENTRIES);
    prefixTable = fx->prefix.data();
    suffixTable = fx->suffix.data();
    codeTable = fx->lengths.data();
    return fx;
  }();
  return *f;
}

// The data and libtiff's TIFF of it, made here, or taken from
// $STAGER_BENCH_CACHE when an earlier process of the same run (bench/compare
// gives its processes one folder, which it removes at the end) made them.
void MakeDataAndTiff(const std::string& name, std::string (*make)(), const std::string& data_path,
                     const std::string& tiff_path) {
  const char* cache = std::getenv("STAGER_BENCH_CACHE");
  std::string key = name + "-" + std::to_string(DataSize() >> 20) + "MB";
  std::string cached_data = cache ? std::string(cache) + "/" + key + ".bin" : "";
  std::string cached_tiff = cache ? std::string(cache) + "/" + key + ".tif" : "";
  std::error_code ec;
  if (cache && fs::exists(cached_tiff, ec) && fs::file_size(cached_data, ec) == DataSize()) {
    fs::copy_file(cached_data, data_path, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::copy_file(cached_tiff, tiff_path, fs::copy_options::overwrite_existing, ec);
    if (!ec) return;
  }
  std::string data = make();
  std::ofstream(data_path, std::ios::binary) << data;
  // One 8-bit grey strip, LZW-compressed by libtiff.
  TIFF* t = TIFFOpen(tiff_path.c_str(), "w");
  if (!t) abort();
  uint32_t height = static_cast<uint32_t>(DataSize() / kTiffWidth);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kTiffWidth);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
  if (TIFFWriteEncodedStrip(t, 0, data.data(), static_cast<tmsize_t>(data.size())) < 0) abort();
  TIFFClose(t);
  if (cache) {
    // Written beside and renamed, so that a process that reads the cache
    // never sees a file half made.
    std::string tmp = cached_data + "." + std::to_string(getpid());
    fs::copy_file(data_path, tmp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(tmp, cached_data, ec);
    tmp = cached_tiff + "." + std::to_string(getpid());
    if (!ec) fs::copy_file(tiff_path, tmp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(tmp, cached_tiff, ec);
  }
}

DataSet MakeDataSet(const std::string& name, std::string (*make)()) {
  Fixture& f = Fix();
  DataSet d;
  d.name = name;
  std::string c_dir = MachineDriveHostDir('C');
  d.data_path = c_dir + "/" + name + ".BIN";
  d.plain_dos = "C:\\" + name + ".BIN";
  d.lzw_dos = "C:\\" + name + ".LZW";
  d.tiff_path = f.dir + "/" + name + ".tif";
  MakeDataAndTiff(name, make, d.data_path, d.tiff_path);
  // libtiff's raw strip is the expander's compressed file.
  TIFF* t = TIFFOpen(d.tiff_path.c_str(), "r");
  if (!t) abort();
  std::string strip(static_cast<size_t>(TIFFRawStripSize(t, 0)), '\0');
  TIFFReadRawStrip(t, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
  TIFFClose(t);
  std::ofstream(c_dir + "/" + name + ".LZ$", std::ios::binary) << strip;
  return d;
}

const DataSet& Mixed() {
  static const DataSet d = MakeDataSet("MIXED", MixedData);
  return d;
}

const DataSet& TextPhoto() {
  static const DataSet d = MakeDataSet("TEXTPHOT", TextPhotoData);
  return d;
}

// CPU seconds (user and system) so far of this process (RUSAGE_SELF) or of
// the commands it has run and waited for (RUSAGE_CHILDREN).
double CpuSeconds(int who) {
  struct rusage u = {};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Sets cpu_ms: the CPU time per iteration since `since` (CpuSeconds(who)).
void SetCpuPerIteration(benchmark::State& state, int who, double since) {
  if (state.iterations() == 0) return;
  state.counters["cpu_ms"] =
      (CpuSeconds(who) - since) * 1000 / static_cast<double>(state.iterations());
}

std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each decoder writes its output as a new file: the previous repetition's
// output is deleted first, outside the timed part (and outside cpu_ms), on
// both sides. Truncating a 64 MB file whose pages were written a moment
// before takes the host 40-100 ms, three times what the same file costs
// once it has sat for the length of a decode, and ExpandFile's create comes
// straight after the previous repetition's close while libtiff's comes
// after its decode; that wait is the host's, and neither decoder's.
void ExpandTiffStream(benchmark::State& state, const DataSet& d) {
  std::string out_path = std::string(MachineDriveHostDir('C')) + "/EXPANDED.BIN";
  double cpu = CpuSeconds(RUSAGE_SELF), untimed_cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    double before = CpuSeconds(RUSAGE_SELF);
    OFSTRUCT of;
    OpenFile("C:\\EXPANDED.BIN", &of, OF_DELETE);  // through the platform: the drive's count stays true
    untimed_cpu += CpuSeconds(RUSAGE_SELF) - before;
    state.ResumeTiming();
    char source[80];
    std::snprintf(source, sizeof source, "%s", d.lzw_dos.c_str());
    if (!ExpandFile(source, "C:\\EXPANDED.BIN")) state.SkipWithError("ExpandFile failed");
  }
  SetCpuPerIteration(state, RUSAGE_SELF, cpu + untimed_cpu);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DataSize()));
  if (ReadHost(out_path) != ReadHost(d.data_path)) state.SkipWithError("expanded data differ");
}

void LibtiffDecode(benchmark::State& state, const DataSet& d) {
  std::string out(DataSize(), '\0');
  std::string out_path = Fix().dir + "/libtiff.out";
  double cpu = CpuSeconds(RUSAGE_SELF), untimed_cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    double before = CpuSeconds(RUSAGE_SELF);
    std::error_code ec;
    fs::remove(out_path, ec);
    untimed_cpu += CpuSeconds(RUSAGE_SELF) - before;
    state.ResumeTiming();
    TIFF* t = TIFFOpen(d.tiff_path.c_str(), "r");
    if (!t || TIFFReadEncodedStrip(t, 0, out.data(), static_cast<tmsize_t>(out.size())) < 0)
      state.SkipWithError("libtiff failed");
    if (t) TIFFClose(t);
    // Written out like ExpandFile's result, so both include the output file.
    std::ofstream(out_path, std::ios::binary) << out;
  }
  SetCpuPerIteration(state, RUSAGE_SELF, cpu + untimed_cpu);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DataSize()));
}

// `threads` 0: as the disk builder packs, one thread a core.
void Pack(benchmark::State& state, const DataSet& d, int threads) {
  std::string out = Fix().dir + "/packed.bi$";
  double cpu = CpuSeconds(RUSAGE_SELF);
  for (auto _ : state) {
    if (!diskbuilder::PackHostFile(d.data_path, out, threads).empty())
      state.SkipWithError("pack failed");
  }
  SetCpuPerIteration(state, RUSAGE_SELF, cpu);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DataSize()));
  state.counters["packed_bytes"] = static_cast<double>(fs::file_size(out));
  // What the packer wrote must expand to the data again.
  char source[] = "C:\\PACKED.BIN";
  fs::copy_file(out, std::string(MachineDriveHostDir('C')) + "/PACKED.BI$",
                fs::copy_options::overwrite_existing);
  if (!ExpandFile(source, "C:\\UNPACKED.BIN") ||
      ReadHost(std::string(MachineDriveHostDir('C')) + "/UNPACKED.BIN") != ReadHost(d.data_path))
    state.SkipWithError("the packed file does not expand to the data");
}

void Compress(benchmark::State& state, const DataSet& d) {
  std::string out = Fix().dir + "/data.Z";
  std::string cmd = "compress -b14 -c '" + d.data_path + "' > '" + out + "'";
  double cpu = CpuSeconds(RUSAGE_CHILDREN);
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("compress failed");
  }
  SetCpuPerIteration(state, RUSAGE_CHILDREN, cpu);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DataSize()));
  state.counters["packed_bytes"] = static_cast<double>(fs::file_size(out));
}

void BM_ExpandFile_MixedTiff(benchmark::State& state) { ExpandTiffStream(state, Mixed()); }
void BM_Libtiff_MixedTiff(benchmark::State& state) { LibtiffDecode(state, Mixed()); }
void BM_ExpandFile_TextPhotoTiff(benchmark::State& state) { ExpandTiffStream(state, TextPhoto()); }
void BM_Libtiff_TextPhotoTiff(benchmark::State& state) { LibtiffDecode(state, TextPhoto()); }
void BM_Packer_Mixed(benchmark::State& state) { Pack(state, Mixed(), 0); }
void BM_PackerOneThread_Mixed(benchmark::State& state) { Pack(state, Mixed(), 1); }
void BM_Compress_b14_Mixed(benchmark::State& state) { Compress(state, Mixed()); }
void BM_Packer_TextPhoto(benchmark::State& state) { Pack(state, TextPhoto(), 0); }
void BM_PackerOneThread_TextPhoto(benchmark::State& state) { Pack(state, TextPhoto(), 1); }
void BM_Compress_b14_TextPhoto(benchmark::State& state) { Compress(state, TextPhoto()); }

void BM_CopyPlainFile(benchmark::State& state) {
  const DataSet& d = Mixed();
  for (auto _ : state) {
    if (!CopyPlainFile(d.plain_dos.c_str(), "C:\\COPY.BIN")) state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DataSize()));
}

void BM_Dd_bs16384(benchmark::State& state) {
  const DataSet& d = Mixed();
  std::string cmd = "dd if='" + d.data_path + "' of='" + Fix().dir + "/dd.out' bs=16384 status=none";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("dd failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DataSize()));
}

}  // namespace

#define TIMED(name, n) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(n)
TIMED(BM_ExpandFile_MixedTiff, 5);
TIMED(BM_Libtiff_MixedTiff, 5);
TIMED(BM_ExpandFile_TextPhotoTiff, 5);
TIMED(BM_Libtiff_TextPhotoTiff, 5);
TIMED(BM_Packer_Mixed, 3);
TIMED(BM_Compress_b14_Mixed, 3);
TIMED(BM_Packer_TextPhoto, 3);
TIMED(BM_Compress_b14_TextPhoto, 3);
TIMED(BM_PackerOneThread_Mixed, 3);
TIMED(BM_PackerOneThread_TextPhoto, 3);
TIMED(BM_CopyPlainFile, 10);
TIMED(BM_Dd_bs16384, 10);

BENCHMARK_MAIN();
