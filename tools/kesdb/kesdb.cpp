// kesdb.cpp - the inspector's commands on a throw-away desktop.
#include "kesdb.h"

#include <stdlib.h>
#include <string.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kesdbms.h"
#include "win16/desktop.h"
#include "win16/machine.h"

namespace kesdb {
namespace {

constexpr int kPrefixSize = 8;          // dataVersion, recordCount, recordSize, headerWritten
constexpr int kLocatorSize = 4;         // the locator prefix of a record in memory
constexpr int kMaxPages = 63;
// The buffer holds 128 bytes including the NUL, so a DOS name may have at most 127 characters.
constexpr int kNameSize = 128;          // DBMSCREATEDB's name buffer
// Lies on the throw-away machine's C: drive, never in the inspected file's folder.
const char kCopyName[] = "C:\\INSPECT.DB";  // dump's copy, inside the throw-away machine

// The 8-byte prefix and the size of a database file.
struct FileFacts {
  // The four prefix words as ReadFacts decodes them, in file order.
  uint16_t version = 0;
  uint16_t count = 0;
  uint16_t record_size = 0;
  uint16_t header_written = 0;
  // The file's length in bytes, taken by seeking to its end.
  long size = 0;
};

// A machine in a fresh host folder with one task and its window, removed
// again at the end.
class Desktop {
 public:
  Desktop() = default;
  // Undoes in reverse order: task, then desktop, then host folder. Each step runs only if it was
  // reached, so an Open that failed partway is also cleaned up.
  ~Desktop() {
    if (task_) TaskDestroy(task_);
    if (DesktopIsOpen()) DesktopClose();
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }
  // A copy would destroy the same task and remove the same folder a second time.
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  bool Open(std::string* error) {
    // mkdtemp replaces the XXXXXX in place and creates the folder. It needs a writable,
    // NUL-terminated buffer, which the vector provides.
    std::string tmpl = (std::filesystem::temp_directory_path() / "kesdb_XXXXXX").string();
    std::vector<char> buffer(tmpl.begin(), tmpl.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) return Fail("no temporary folder for the machine", error);
    dir_ = buffer.data();
    // The machine is made in the new folder and the desktop is opened on it. Either failing leaves
    // the folder for the destructor to remove.
    if (!MachineCreate(dir_.c_str()) || !DesktopOpen(dir_.c_str()))
      return Fail("the desktop could not be opened", error);
    task_ = TaskCreate("KESDB", "C:\\KESDB.EXE");
    if (!task_) return Fail("no task", error);
    TaskSetCurrent(task_);
    WNDCLASS wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = WndProc;
    wc.hInstance = task_;
    wc.lpszClassName = "KesdbInspector";
    RegisterClass(&wc);
    // Dump hands this window to DBMSCREATEDB, so its procedure receives the library's DDE
    // commands.
    window_ = CreateWindow("KesdbInspector", "kesdb", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0,
                           task_, NULL);
    if (!window_) return Fail("no window", error);
    GlobalNotify(DBMSNOTIFYPROC);
    return true;
  }

  HWND window() const { return window_; }

 private:
  static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // WM_COMMAND messages with a wparam in the library's DDE range go to the library's own
    // procedure. All other messages go to the default procedure.
    if (msg == WM_COMMAND && wparam >= DBMS_DDE_BEGIN && wparam <= DBMS_DDE_END)
      return DBMS_DDE_PROC(wparam, lparam);
    return DefWindowProc(hwnd, msg, wparam, lparam);
  }

  // Stores the reason and returns false, so Open can write `return Fail(...)`. The destructor
  // undoes whatever had been set up.
  static bool Fail(const char* what, std::string* error) {
    *error = what;
    return false;
  }

  std::string dir_;
  HINSTANCE task_ = 0;
  HWND window_ = 0;
};

// Reads a little-endian 16-bit word: the bytes 0x0C 0x00 give 12.
uint16_t Word(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

constexpr char kFileDrive = 'D';  // the inspected file's folder, read-only

// The DOS name (D:\NAME) of a host file: its folder becomes drive D:,
// read-only, so the desktop reaches that folder and nothing else of the
// host. False when it cannot be mapped or the name would not fit the
// library's 128-byte name buffer.
bool DosNameOf(const std::string& host_path, std::string* dos, std::ostream& err) {
  std::error_code ec;
  // The file the user named, wherever a link on the command line points.
  std::filesystem::path real = std::filesystem::weakly_canonical(host_path, ec);
  // Fails when the path does not resolve, has no file name, or its folder is not a directory, and
  // also when drive D: cannot be mapped to that folder or made read-only.
  if (ec || !real.has_filename() || !real.has_parent_path() ||
      !std::filesystem::is_directory(real.parent_path(), ec) ||
      !MachineMapDrive(kFileDrive, real.parent_path().c_str(), FALSE) ||
      !MachineSetDriveReadOnly(kFileDrive, TRUE)) {
    err << "kesdb: " << host_path << ": cannot be reached from the desktop\n";
    return false;
  }
  // Only the file name is kept, because the file's folder is the root of drive D:.
  std::string name = std::string(1, kFileDrive) + ":\\" + real.filename().string();
  // A name of 128 characters or more is refused, since with its NUL it would not fit kNameSize
  // bytes.
  if (name.size() >= (size_t)kNameSize) {
    err << "kesdb: " << host_path << ": path too long for the library (127 characters as "
        << name << ")\n";
    return false;
  }
  *dos = name;
  return true;
}

// Reads the prefix and size through the Windows file API, read-only.
bool ReadFacts(const std::string& host_path, const std::string& dos, FileFacts* facts,
               std::ostream& err) {
  OFSTRUCT of;
  // OF_READ opens the file for reading only, through the desktop's drive D:.
  HFILE file = OpenFile(dos.c_str(), &of, OF_READ);
  if (file == HFILE_ERROR) {
    err << "kesdb: " << host_path << ": cannot open (no such file, or not readable)\n";
    return false;
  }
  uint8_t prefix[kPrefixSize];
  int got = _lread(file, prefix, sizeof prefix);
  // Origin 2 seeks to the end, so the returned position is the file's length. The seek does not
  // depend on the read before it.
  LONG size = _llseek(file, 0, 2);
  _lclose(file);
  // A read error (-1) is reported as 0 bytes. Anything short of 8 bytes cannot hold the prefix.
  if (got != kPrefixSize) {
    err << "kesdb: " << host_path << ": not a database file (" << (got < 0 ? 0 : got)
        << " bytes, shorter than the 8-byte prefix)\n";
    return false;
  }
  facts->version = Word(prefix + 0);
  facts->count = Word(prefix + 2);
  facts->record_size = Word(prefix + 4);
  facts->header_written = Word(prefix + 6);
  facts->size = size;
  return true;
}

// The page size the library gives records of this size in protected mode.
long PageSizeFor(long record_size) {
  // The same rule as PageBytesFor in db_shape.cpp.
  long size = (record_size + 16) / 32 * 4096;
  if (size < 4096) size = 4096;
  if (size > 32768) size = 32768;
  return size;
}

// Problems of a file read as records of record_size behind a header of
// header_size bytes; empty when it is consistent. `notes` gets remarks that
// are not faults.
std::vector<std::string> Problems(const FileFacts& f, long record_size, long header_size,
                                  std::vector<std::string>* notes) {
  std::vector<std::string> problems;
  // A record-size word of 0 in the file is not compared with the size given.
  if (f.record_size != 0 && f.record_size != record_size)
    problems.push_back("record size " + std::to_string(f.record_size) + " in the file, " +
                       std::to_string(record_size) + " given");
  if (f.header_written > 1)
    problems.push_back("header-written word is " + std::to_string(f.header_written) +
                       ", not 0 or 1");
  long per_page = PageSizeFor(record_size) / record_size;
  if (per_page == 0) {
    problems.push_back("a record of " + std::to_string(record_size) + " bytes does not fit a page");
  } else if ((long)f.count > kMaxPages * per_page) {
    problems.push_back(std::to_string(f.count) + " records, more than 63 pages of " +
                       std::to_string(per_page) + " hold");
  }
  long data = record_size - kLocatorSize;
  // The header block is always counted here. With 12-byte records, a 4-byte header and 3 records,
  // 8 + 4 + 3 * 8 = 36 bytes are needed.
  long needed = kPrefixSize + header_size + (long)f.count * data;
  if (f.size < needed) {
    // A 36-byte file cut by 3 bytes has 33 bytes, and (33 - 12) / 8 = 2 whole records, which is
    // what the test expects.
    long whole = f.size > kPrefixSize + header_size ? (f.size - kPrefixSize - header_size) / data : 0;
    problems.push_back("the prefix counts " + std::to_string(f.count) + " records, the file holds " +
                       std::to_string(whole) + " whole records");
  } else if (f.size > needed) {
    notes->push_back(std::to_string(f.size - needed) +
                     " bytes behind the last record (left from earlier contents)");
  }
  return problems;
}

// Needs no record or header size: it prints the prefix words as they are, and any nonzero
// header-written word shows as "yes".
int Info(const std::string& path, std::ostream& out, std::ostream& err) {
  std::string dos;
  FileFacts f;
  if (!DosNameOf(path, &dos, err) || !ReadFacts(path, dos, &f, err)) return kBadFile;
  out << "file: " << path << "\n"
      << "data version: " << f.version << "\n"
      << "records: " << f.count << "\n"
      << "record size: " << f.record_size << "\n"
      << "header written: " << (f.header_written ? "yes" : "no") << "\n"
      << "file size: " << f.size << "\n";
  return kOk;
}

int Check(const std::string& path, long record_size, long header_size, std::ostream& out,
          std::ostream& err) {
  std::string dos;
  FileFacts f;
  if (!DosNameOf(path, &dos, err) || !ReadFacts(path, dos, &f, err)) return kBadFile;
  std::vector<std::string> notes;
  std::vector<std::string> problems = Problems(f, record_size, header_size, &notes);
  // Notes are printed whatever the verdict. The status is kOk only when there is no problem.
  for (const std::string& n : notes) out << "note: " << n << "\n";
  if (problems.empty()) {
    out << path << ": consistent (" << f.count << " records of " << record_size << " bytes)\n";
    return kOk;
  }
  out << path << ": inconsistent\n";
  for (const std::string& p : problems) out << "  " << p << "\n";
  return kBadFile;
}

// DumpRecord is handed to the library as a plain function, so its output and the data size it
// needs live here. Dump sets both before the enumeration.
std::vector<std::string> g_lines;  // dump's output, filled by the enumeration
uint16_t g_data_size = 0;

void DumpRecord(void* record, uint16_t) {
  static const char kHex[] = "0123456789abcdef";
  // Skips the 4-byte locator and writes each data byte as two lowercase hex digits, high digit
  // first. Eight bytes of 0x11 give "1111111111111111". The second argument is not used.
  const uint8_t* p = (const uint8_t*)record + kLocatorSize;
  std::string line;
  line.reserve((size_t)g_data_size * 2);
  for (uint16_t i = 0; i < g_data_size; ++i) {
    line.push_back(kHex[p[i] >> 4]);
    line.push_back(kHex[p[i] & 15]);
  }
  g_lines.push_back(line);
}

int Dump(const std::string& path, long record_size, long header_size, const Desktop& desktop,
         std::ostream& out, std::ostream& err) {
  std::string dos;
  FileFacts f;
  if (!DosNameOf(path, &dos, err) || !ReadFacts(path, dos, &f, err)) return kBadFile;
  std::vector<std::string> notes;
  std::vector<std::string> problems = Problems(f, record_size, header_size, &notes);
  // An inconsistent file never reaches the library.
  if (!problems.empty()) {
    err << "kesdb: " << path << ": inconsistent, not dumped\n";
    for (const std::string& p : problems) err << "  " << p << "\n";
    return kBadFile;
  }
  // The library opens a copy: whatever it does to its file, the one being
  // inspected is only read.
  if (!DBMSDOSCOPY(dos.c_str(), kCopyName)) {
    err << "kesdb: " << path << ": could not be read whole\n";
    return kBadFile;
  }
  char name[kNameSize];
  // The library is given a writable buffer of kNameSize bytes holding the copy's name.
  snprintf(name, sizeof name, "%s", kCopyName);
  // Its own stored version is asked for, so nothing is converted.
  HDB hdb = DBMSCREATEDB(name, (uint16_t)record_size, (uint16_t)header_size, desktop.window(),
                         f.version, nullptr, nullptr, nullptr, nullptr);
  if (!hdb) {
    err << "kesdb: " << path << ": the library could not open it\n";
    // From here on, the copy is deleted on every path.
    DBMSDOSDELETE(kCopyName);
    return kBadFile;
  }
  g_lines.clear();
  g_data_size = (uint16_t)(record_size - kLocatorSize);
  // A file with no records is not enumerated, and 0 calls then matches its count.
  uint16_t calls = f.count ? DBMSENUMERATEALLDATA(hdb, DumpRecord, 0) : 0;
  DBMSCLOSEDB(hdb);
  DBMSDOSDELETE(kCopyName);
  // If fewer records were read than the prefix counts, the whole dump fails and no line is
  // printed.
  if (calls != f.count) {
    err << "kesdb: " << path << ": " << calls << " of " << f.count << " records could be read\n";
    return kBadFile;
  }
  for (const std::string& line : g_lines) out << line << "\n";
  g_lines.clear();
  return kOk;
}

}  // namespace

int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"kesdb: inspects KESDBMS database files without changing them"};
  // Exactly one subcommand must be given. All three subcommands share `file`, `record_size` and
  // `header_size`, and only the chosen one fills them.
  app.require_subcommand(1);
  std::string file;
  long record_size = 0;
  long header_size = 0;

  CLI::App* info = app.add_subcommand("info", "data version, record count, record size, header");
  info->add_option("FILE", file, "database file (host path)")->required();

  CLI::App* dump = app.add_subcommand("dump", "records in physical order as hex, one a line");
  dump->add_option("FILE", file, "database file (host path)")->required();
  // 5 is the smallest size that leaves a data byte after the 4-byte locator. `header_size` stays 0
  // unless given.
  dump->add_option("--record-size", record_size, "bytes of a record, locator prefix included")
      ->required()
      ->check(CLI::Range(5, 32768));
  dump->add_option("--header-size", header_size, "bytes of the application header block")
      ->check(CLI::Range(0, 65535));

  CLI::App* check = app.add_subcommand("check", "is the file consistent: prefix, size, records");
  check->add_option("FILE", file, "database file (host path)")->required();
  check->add_option("--record-size", record_size, "bytes of a record, locator prefix included")
      ->required()
      ->check(CLI::Range(5, 32768));
  check->add_option("--header-size", header_size, "bytes of the application header block")
      ->check(CLI::Range(0, 65535));

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help or the parse error. A code of 0, as for --help, gives kOk; any
    // other code gives kUsage.
    int code = app.exit(e, out, err);
    return code == 0 ? kOk : kUsage;
  }

  // The desktop is opened only after parsing succeeds, so a usage error makes no machine. The
  // destructor closes the desktop whichever command returns.
  Desktop desktop;
  std::string error;
  if (!desktop.Open(&error)) {
    err << "kesdb: " << error << "\n";
    return kUsage;
  }
  if (info->parsed()) return Info(file, out, err);
  if (check->parsed()) return Check(file, record_size, header_size, out, err);
  // Because exactly one subcommand was required, dump is the only one left.
  return Dump(file, record_size, header_size, desktop, out, err);
}

}  // namespace kesdb
