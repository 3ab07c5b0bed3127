// STAGER's file installation against its peers, on the same data:
//   - ExpandFile against libtiff's LZW decoder, both decoding the same
//     12-bit stream made by libtiff's encoder (one strip of a TIFF);
//   - the disk builder's packer against `compress -b14`;
//   - CopyPlainFile against `dd bs=16384`.
// The data: 64 MB of mixed text and binary, made deterministically. Ratios
// are the peer's time over ours (above 1.0: we are faster). STAGER_BENCH_MB
// sets a smaller size, for instruction counts under callgrind, e.g.
//   STAGER_BENCH_MB=4 valgrind --tool=callgrind '--toggle-collect=ExpandFile*'
//       installer_bench --benchmark_filter=ExpandFile
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <tiffio.h>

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

struct Fixture {
  std::string dir;       // host folder for the benchmark's files
  std::string machine;   // the machine under the desktop
  std::string data_path; // the 64 MB input
  std::string tiff_path;
  std::string strip;     // the TIFF's raw LZW strip
  std::vector<WORD> prefix;
  std::vector<BYTE> suffix;
  std::vector<WORD> lengths;  // codeTable
};

Fixture& Fix() {
  static Fixture* f = [] {
    auto* fx = new Fixture;
    char tmpl[] = "/tmp/stagerbench.XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    fx->dir = tmpl;
    // The folder holds a few hundred MB after a run: gone when the run ends.
    static std::string cleanup_dir = fx->dir;
    std::atexit([] { std::filesystem::remove_all(cleanup_dir); });
    fx->machine = fx->dir + "/machine";
    fs::create_directories(fx->machine);
    if (!MachineCreate(fx->machine.c_str()) || !DesktopOpen(fx->machine.c_str())) abort();
    HINSTANCE task = TaskCreate("STAGER", "C:\\STAGER.EXE");
    TaskSetCurrent(task);
    fx->prefix.resize(LZW_TABLE_ENTRIES);
    fx->suffix.resize(LZW_TABLE_ENTRIES);
    fx->lengths.resize(LZW_TABLE_ENTRIES);
    prefixTable = fx->prefix.data();
    suffixTable = fx->suffix.data();
    codeTable = fx->lengths.data();

    std::string data = MixedData();
    fx->data_path = std::string(MachineDriveHostDir('C')) + "/DATA.BIN";
    std::ofstream(fx->data_path, std::ios::binary) << data;

    // One 8-bit grey strip, LZW-compressed by libtiff.
    fx->tiff_path = fx->dir + "/data.tif";
    TIFF* t = TIFFOpen(fx->tiff_path.c_str(), "w");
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
    t = TIFFOpen(fx->tiff_path.c_str(), "r");
    fx->strip.resize(TIFFRawStripSize(t, 0));
    TIFFReadRawStrip(t, 0, fx->strip.data(), static_cast<tmsize_t>(fx->strip.size()));
    TIFFClose(t);
    std::ofstream(std::string(MachineDriveHostDir('C')) + "/TIFF.LZ$", std::ios::binary) << fx->strip;
    return fx;
  }();
  return *f;
}

std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_ExpandFile_TiffStream(benchmark::State& state) {
  Fixture& f = Fix();
  for (auto _ : state) {
    char source[] = "C:\\TIFF.LZW";
    if (!ExpandFile(source, "C:\\EXPANDED.BIN")) state.SkipWithError("ExpandFile failed");
  }
  state.SetBytesProcessed(state.iterations() * DataSize());
  state.counters["matches"] = ReadHost(std::string(MachineDriveHostDir('C')) + "/EXPANDED.BIN") ==
                                      ReadHost(f.data_path)
                                  ? 1
                                  : 0;
}

void BM_Libtiff_DecodeStrip(benchmark::State& state) {
  Fixture& f = Fix();
  std::string out(DataSize(), '\0');
  for (auto _ : state) {
    TIFF* t = TIFFOpen(f.tiff_path.c_str(), "r");
    if (TIFFReadEncodedStrip(t, 0, out.data(), static_cast<tmsize_t>(out.size())) < 0)
      state.SkipWithError("libtiff failed");
    TIFFClose(t);
    // Written out like ExpandFile's result, so both include the output file.
    std::ofstream(f.dir + "/libtiff.out", std::ios::binary) << out;
  }
  state.SetBytesProcessed(state.iterations() * DataSize());
}

void BM_Packer(benchmark::State& state) {
  Fixture& f = Fix();
  std::string out = f.dir + "/packed.bi$";
  for (auto _ : state) {
    if (!diskbuilder::PackHostFile(f.data_path, out).empty()) state.SkipWithError("pack failed");
  }
  state.SetBytesProcessed(state.iterations() * DataSize());
  state.counters["packed_bytes"] = static_cast<double>(fs::file_size(out));
}

void BM_Compress_b14(benchmark::State& state) {
  Fixture& f = Fix();
  std::string out = f.dir + "/data.Z";
  std::string cmd = "compress -b14 -c '" + f.data_path + "' > '" + out + "'";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("compress failed");
  }
  state.SetBytesProcessed(state.iterations() * DataSize());
  state.counters["packed_bytes"] = static_cast<double>(fs::file_size(out));
}

void BM_CopyPlainFile(benchmark::State& state) {
  Fix();
  for (auto _ : state) {
    if (!CopyPlainFile("C:\\DATA.BIN", "C:\\COPY.BIN")) state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(state.iterations() * DataSize());
}

void BM_Dd_bs16384(benchmark::State& state) {
  Fixture& f = Fix();
  std::string cmd = "dd if='" + f.data_path + "' of='" + f.dir + "/dd.out' bs=16384 status=none";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("dd failed");
  }
  state.SetBytesProcessed(state.iterations() * DataSize());
}

}  // namespace

BENCHMARK(BM_ExpandFile_TiffStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Libtiff_DecodeStrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Packer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Compress_b14)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CopyPlainFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Dd_bs16384)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

BENCHMARK_MAIN();
