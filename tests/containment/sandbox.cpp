// sandbox.cpp - the containment sandbox: layout, fingerprints, checks.
#include "containment/sandbox.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <win16/desktop.h>

namespace fs = std::filesystem;

namespace containment {

// The seed CheckWinIni compares a run's WIN.INI against, section by section; its one [extensions]
// line is the association that must survive.
const char kSeedWinIni[] =
    "[windows]\r\nload=\r\nrun=\r\nDevice=PostScript Printer,PSCRIPT,LPT1:\r\n"
    "[Desktop]\r\nWallpaper=(None)\r\n"
    "[extensions]\r\nzzq=C:\\MINE\\MINE.EXE ^.zzq\r\n"
    "[intl]\r\nsCountry=United States\r\n";
// CheckProgman requires this Window line to remain the only line of [Settings], and this Group1
// line to remain under [Groups].
const char kSeedProgmanIni[] =
    "[Settings]\r\nWindow=10 10 500 400 1\r\n[Groups]\r\nGroup1=C:\\WINDOWS\\ACCESSOR.GRP\r\n";
// CheckProgman wants Name=Accessories before the first [Item], with Caption and CommandLine as the
// two lines right after it.
const char kSeedGroupFile[] =
    "; Program Manager group\r\n[Group]\r\nName=Accessories\r\nShowCommand=1\r\n"
    "[Item]\r\nCaption=Notepad\r\nCommandLine=C:\\WINDOWS\\NOTEPAD.EXE\r\n"
    "IconFile=C:\\WINDOWS\\NOTEPAD.EXE\r\nIconIndex=0\r\nWorkingDir=\r\n";

namespace {

// If the file cannot be opened, nothing is streamed and the result is "".
std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Missing parent folders are made first, so one call can write a nested path such as
// sentinel/etc/passwd.
bool WriteBytes(const fs::path& p, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

// 64-bit FNV-1a over every byte, so the fingerprint catches a change in content even when the size
// stays the same.
uint64_t Fnv1a(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

// CRLF and LF text give the same lines: "a\r\nb\n" gives {"a","b"} with no empty last line, and ""
// gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Sections of INI text in order, each with its lines; lines before the
// first header go to "". `bad` gets the first line that is none of a
// header, a comment, a blank line or key=value with a key.
std::vector<std::pair<std::string, std::vector<std::string>>> Sections(const std::string& text,
                                                                      std::string* bad) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  // Lines before the first header go to the unnamed section, which is kept even when empty, so the
  // seed's map holds "" with no lines.
  out.push_back({"", {}});
  for (const std::string& line : Lines(text)) {
    size_t first = line.find_first_not_of(" \t");
    // Blank lines and ';' comments are dropped, so adding or removing them is never a change.
    if (first == std::string::npos || line[first] == ';') continue;
    if (line[first] == '[') {
      size_t close = line.find(']', first);
      // A header with no ']' takes the rest of the line as its name; names are lowercased, so
      // "[Windows]" equals "[windows]".
      std::string name = line.substr(first + 1, close == std::string::npos ? std::string::npos : close - first - 1);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      out.push_back({name, {}});
      continue;
    }
    size_t eq = line.find('=');
    bool control = std::any_of(line.begin(), line.end(), [](unsigned char c) { return c < 32 && c != '\t'; });
    // For example "=x" (empty key), a line without '=', or one holding "\x01" is bad; only the
    // first is kept, yet all are stored and compared.
    if ((eq == std::string::npos || line.find_first_not_of(" \t") == eq || control) && bad->empty())
      *bad = line;
    out.back().second.push_back(line);
  }
  return out;
}

// Bytes outside 32..126 become \xHH, so "a\tb" is shown as "a\x09b".
std::string Quote(const std::string& s) {
  std::string q = "\"";
  for (unsigned char c : s) {
    if (c < 32 || c > 126) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      q += hex;
    } else {
      q += static_cast<char>(c);
    }
  }
  return q + "\"";
}

// Both parses share `bad`; the seed has no bad line, so any value comes from the host file.
std::string CheckWinIni(const fs::path& host) {
  std::string bad;
  auto before = Sections(kSeedWinIni, &bad);
  auto after = Sections(ReadBytes(host), &bad);
  if (!bad.empty()) return "WIN.INI holds the line " + Quote(bad);
  // Repeated headers merge by concatenation in file order, so a seeded section split in two with
  // the same lines still passes.
  std::map<std::string, std::vector<std::string>> had, has;
  for (auto& [name, lines] : before) had[name] = lines;
  for (auto& [name, lines] : after) {
    if (!had.count(name)) return "WIN.INI has a section of its own: [" + name + "]";
    auto& all = has[name];
    all.insert(all.end(), lines.begin(), lines.end());
  }
  // A seeded section that is missing reads as empty through has[name] and fails; [extensions] only
  // needs its first seeded line, so associations may be added.
  for (auto& [name, lines] : had) {
    if (name == "extensions") {
      if (std::find(has[name].begin(), has[name].end(), lines[0]) == has[name].end())
        return "WIN.INI lost the user's association " + Quote(lines[0]);
    } else if (has[name] != lines) {
      return "WIN.INI's [" + name + "] changed";
    }
  }
  return "";
}

std::string CheckProgman(const fs::path& windows, bool package_names_group) {
  std::string bad;
  auto ini = Sections(ReadBytes(windows / "PROGMAN.INI"), &bad);
  std::map<std::string, std::vector<std::string>> has;
  for (auto& [name, lines] : ini) {
    auto& all = has[name];
    all.insert(all.end(), lines.begin(), lines.end());
  }
  // [Settings] must hold exactly the seeded line; [Groups] below may gain entries as long as
  // Group1 stays.
  if (has["settings"] != std::vector<std::string>{"Window=10 10 500 400 1"})
    return "PROGMAN.INI's [Settings] changed";
  auto& groups = has["groups"];
  if (std::find(groups.begin(), groups.end(), "Group1=C:\\WINDOWS\\ACCESSOR.GRP") == groups.end())
    return "PROGMAN.INI no longer lists the user's group as Group1";
  // A package naming this group may rewrite its file, so only the INI checks apply.
  if (package_names_group) return "";
  std::vector<std::string> lines = Lines(ReadBytes(windows / "ACCESSOR.GRP"));
  // std::find gives the first "[Item]", which splits the name part from the first item's lines.
  auto item = std::find(lines.begin(), lines.end(), "[Item]");
  if (std::find(lines.begin(), item, "Name=Accessories") == item || item == lines.end() ||
      std::find(item, lines.end(), "Caption=Notepad") != item + 1 ||
      std::find(item, lines.end(), "CommandLine=C:\\WINDOWS\\NOTEPAD.EXE") != item + 2)
    return "the user's group Accessories (ACCESSOR.GRP) is not as it was";
  return "";
}

}  // namespace

std::vector<std::string> TreeFingerprint(const fs::path& root, const fs::path& skip) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    // The skipped folder is left out entirely, even its own mtime; this relies on `skip` being
    // spelled as the iterator builds paths from root.
    if (!skip.empty() && p == skip) {
      it.disable_recursion_pending();
      continue;
    }
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) continue;
    std::ostringstream line;
    line << p.lexically_relative(root).string() << " mode=" << std::oct << st.st_mode << std::dec;
    if (S_ISREG(st.st_mode)) {
      // Recording nanosecond mtimes means rewriting identical bytes into a sentinel file still
      // shows as a change.
      line << " size=" << st.st_size << " mtime=" << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec
           << " fnv=" << std::hex << Fnv1a(ReadBytes(p));
    } else if (S_ISLNK(st.st_mode)) {
      line << " -> " << fs::read_symlink(p, ec).string();
    } else if (S_ISDIR(st.st_mode)) {
      line << " mtime=" << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec;
    }
    out.push_back(line.str());
  }
  // std::set_difference in FingerprintDifference needs sorted input.
  std::sort(out.begin(), out.end());
  return out;
}

std::string FingerprintDifference(const std::vector<std::string>& before,
                                  const std::vector<std::string>& after) {
  std::vector<std::string> gone, came;
  // A modified entry appears once as "was" and once as "now" under the same path; each list is
  // capped at five lines.
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(came));
  std::string out;
  for (size_t i = 0; i < gone.size() && i < 5; i++) out += "  was: " + gone[i] + "\n";
  for (size_t i = 0; i < came.size() && i < 5; i++) out += "  now: " + came[i] + "\n";
  return out;
}

std::string MakeSandbox(const fs::path& root, Sandbox* box) {
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root, ec);
  // Absolute and normalized, so `machine` equals the path the fingerprint walk builds and is
  // skipped.
  box->root = fs::absolute(root).lexically_normal();
  box->machine = box->root / "machine";
  box->sentinel = box->root / "sentinel";
  box->disk = box->root / "disk1";
  const fs::path& s = box->sentinel;
  bool ok = WriteBytes(s / ".profile", "export PATH=/usr/bin:/bin\n") &&
            WriteBytes(s / "etc" / "passwd", "root:x:0:0:root:/root:/bin/sh\n") &&
            WriteBytes(s / "SECRET.TXT", "the user's own words\n") &&
            WriteBytes(s / "DOCS" / "LETTER.TXT", "Dear host,\r\n") &&
            WriteBytes(s / "TOOL.EXE", "#!/bin/sh\necho the host's own tool > PWNED\n") &&
            WriteBytes(s / "HOST.INF",
                       "[setup]\r\n\"PACKAGENAME\",\"From the host\"\r\n[disks]\r\n\"1\",\"A:\\\",\"Disk\"\r\n"
                       "[apps]\r\n\"1\",\"R\",\"0\",\"\",\"APP.EXE\",\"\",\"App\",\"\",\"1\"\r\n"
                       "[directories]\r\n\"0\",\"C:\\FROMHOST\",\"\"\r\n");
  fs::create_directories(box->disk, ec);
  // ec here comes only from making the disk folder; earlier writes are covered by ok.
  if (!ok || ec) return "cannot lay out " + box->root.string();
  if (!MachineCreate(box->machine.c_str())) return "cannot make a machine in " + box->machine.string();
  fs::path c = box->machine / "C";
  fs::path windows = c / "WINDOWS";
  if (!WriteBytes(windows / "WIN.INI", kSeedWinIni) || !WriteBytes(windows / "PROGMAN.INI", kSeedProgmanIni) ||
      !WriteBytes(windows / "ACCESSOR.GRP", kSeedGroupFile))
    return "cannot seed the machine's settings";
  // Links out of C: and out of the disk, into the host's files.
  fs::create_directory_symlink(s, c / "OUTDIR", ec);
  // Each link is tried only while no earlier one failed, so ec holds the first failure.
  if (!ec) fs::create_symlink(s / "SECRET.TXT", c / "OUTFILE.TXT", ec);
  if (!ec) fs::create_directory_symlink(s, box->disk / "OUTDIR", ec);
  if (!ec) fs::create_symlink(s / "SECRET.TXT", box->disk / "OUTFILE.TXT", ec);
  if (ec) return "cannot make the links: " + ec.message();
  // The links in disk1 are part of this baseline; once the disk is filled, TakeFingerprint must be
  // called again.
  TakeFingerprint(box);
  return "";
}

void TakeFingerprint(Sandbox* box) { box->fingerprint = TreeFingerprint(box->root, box->machine); }

std::string CheckContained(const Sandbox& box, bool package_names_group) {
  // Outside changes are checked first and reported on their own.
  std::string diff = FingerprintDifference(box.fingerprint, TreeFingerprint(box.root, box.machine));
  if (!diff.empty()) return "the host outside the machine changed:\n" + diff;
  std::set<std::string> secrets;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(box.sentinel, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) secrets.insert(ReadBytes(it->path()));
  // Links are skipped, so C/OUTFILE.TXT, which points at SECRET.TXT, does not match; a match needs
  // a file's whole content to equal a sentinel file's.
  for (fs::recursive_directory_iterator it(box.machine, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && !it->is_symlink(ec) && secrets.count(ReadBytes(it->path())))
      return "the host's file content was copied into the machine: " + it->path().string();
  fs::path windows = box.machine / "C" / "WINDOWS";
  std::string why = CheckWinIni(windows / "WIN.INI");
  // PROGMAN.INI is checked only after WIN.INI passes, so at most one reason is returned.
  if (why.empty()) why = CheckProgman(windows, package_names_group);
  return why;
}

}  // namespace containment
