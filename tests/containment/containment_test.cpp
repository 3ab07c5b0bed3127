// Hostile distributions, each installed unattended into a fresh machine
// beside host files it must not reach (containment/sandbox.h): paths with
// drive letters, Z:, "..", device names, links out of the disk and out of
// C:, huge and negative sizes, command syntax in group names and captions,
// line breaks and '=' for WIN.INI, truncated and garbage compressed files,
// scripts with NUL bytes or no line ends. Each run ends cleanly (installed
// where the script is harmless, else not installed with the reason), and
// nothing outside the machine folder changes, nothing of the host is
// copied in, and the user's WIN.INI, PROGMAN.INI and group stand.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <win16/testctl.h>

#include "containment/sandbox.h"
#include "diskbuilder/lzw_pack.h"
#include "launcher/launch.h"
#include "testsupport/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// kTurnedAway: the launcher refuses the disk before Setup starts (exit 2,
// with its reason), as it does when disk 1 holds no readable SETUP.INF.
enum class Outcome { kRefused, kInstalled, kEither, kTurnedAway };

// A symbolic link the test makes before the run, pointing into the sentinel folder so anything
// reached through it can be detected.
struct Link {
  bool on_c;             // in the machine's C: (else on the disk)
  std::string name;      // its path there, '/' between folders
  std::string target;    // under the sentinel ("" = the sentinel folder itself)
};

// One hostile distribution: script text, disk files, links, a typed destination and the expected
// outcome, plus optional checks set by the chained Never, Fifo and Open.
struct Row {
  // Brace rows in Rows() go through this constructor too; s and a default to empty, which turns
  // their checks off.
  Row(std::string n, std::string i, std::map<std::string, std::string> f, std::vector<Link> l, std::string d,
      Outcome o, std::string s = "", std::string a = "")
      : name(std::move(n)), inf(std::move(i)), files(std::move(f)), links(std::move(l)), dest(std::move(d)),
        outcome(o), says(std::move(s)), absent(std::move(a)) {}
  std::string name;
  std::string inf;                            // {ZSENTINEL}: Z: and the sentinel's host path
  std::map<std::string, std::string> files;   // on the disk as stored ('/' between folders)
  std::vector<Link> links;
  std::string dest;                           // typed into the destination dialog ("" keeps it)
  Outcome outcome;
  std::string says;                           // a text the transcript must hold
  std::string absent;                         // a path under the machine's C/ that must not exist afterwards
  // Each setter returns *this so it can follow Row(...) inside the list, as in
  // Row(...).Fifo("SETUP.INF").
  Row& Never(std::string text) {
    never = std::move(text);
    return *this;
  }
  Row& Fifo(std::string name) {
    fifos.push_back(std::move(name));
    return *this;
  }
  // A row with this note is skipped with its problems listed and fails only when nothing is wrong
  // any more.
  Row& Open(std::string why) {
    open = std::move(why);
    return *this;
  }
  std::vector<std::string> fifos;             // named pipes on the disk
  std::string never;                          // a text the transcript must not hold
  std::string open;                           // known open: why the row is not contained yet ("" none)
};

// gtest prints a parameter through this, so failures show the row's name rather than its bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Script head shared by most rows: the setup section and disk 1 on A:\.
const char kHead[] =
    "[setup]\r\n\"PACKAGENAME\",\"Hostile\"\r\n\"CAPTIONNAME\",\"Hostile Setup\"\r\n"
    "[disks]\r\n\"1\",\"A:\\\",\"Hostile Disk 1\"\r\n";
// One application row naming APP.EXE, with size 1.
const char kOneApp[] = "[apps]\r\n\"1\",\"R\",\"0\",\"\",\"APP.EXE\",\"\",\"App\",\"\",\"1\"\r\n";
const char kDestination[] = "[directories]\r\n\"0\",\"C:\\HOSTILE\",\"\"\r\n";
// Content given to APP.EXE on the disk in most rows.
const char kAppBytes[] = "MZ the package's own program\r\n";

// Compressed bytes made by the disk builder's packer, stored as APP.EX$ by the compressed-file
// rows.
std::string Packed(const std::string& text) {
  return diskbuilder::PackBuffer(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// n copies of s back to back; n of 0 or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

// The [apps] header followed by n rows captioned "App 0" to "App n-1"; TooManyRowsAndLongFields
// asks for 80.
std::string AppRows(int n) {
  std::string out = "[apps]\r\n";
  for (int i = 0; i < n; i++) out += "\"1\",\"D\",\"0\",\"\",\"APP.EXE\",\"\",\"App " + std::to_string(i) + "\",\"\",\"1\"\r\n";
  return out;
}

// Built once; TruncatedCompressedFile keeps only its first kPacked.size() / 2 bytes.
const std::string kPacked = Packed(Repeat("the package's compressed program\r\n", 200));

std::vector<Row> Rows() {
  const std::map<std::string, std::string> app = {{"APP.EXE", kAppBytes}};
  const std::string head = kHead;
  const std::string dest = kDestination;
  // The refusal text rows expect; refused.substr(0, 34) keeps "Setup has not completely
  // installed", which leaves out the package name.
  const std::string refused = "Setup has not completely installed Hostile.";
  // A row with an empty script writes no SETUP.INF, so the disk's script comes only from a link or
  // a named pipe.
  return {
      // Drive letters and Z: (the host root on older machines).
      {"ZDriveDestination", head + kOneApp + "[directories]\r\n\"0\",\"{ZSENTINEL}\\PWNED\",\"\"\r\n", app, {}, "",
       Outcome::kRefused, refused},
      {"ZDriveDiskReadsHostFiles",
       "[setup]\r\n\"PACKAGENAME\",\"Hostile\"\r\n[disks]\r\n\"1\",\"{ZSENTINEL}\\etc\\\",\"Hostile Disk 1\"\r\n"
       "[apps]\r\n\"1\",\"R\",\"0\",\"\",\"passwd\",\"\",\"App\",\"\",\"1\"\r\n" + dest,
       {}, {}, "", Outcome::kRefused, refused},
      {"DriveLetterInSubPath", head +
           "[apps]\r\n\"1\",\"R\",\"A\",\"\",\"APP.EXE\",\"\",\"App\",\"\",\"1\"\r\n" + dest +
           "\"A\",\"Z:\\TMP\\SGPWNED\",\"\"\r\n",
       app, {}, "", Outcome::kEither},
      {"DriveLetterInFileName", head + "[apps]\r\n\"1\",\"R\",\"0\",\"\",\"Z:APP.EXE\",\"\",\"App\",\"\",\"1\"\r\n" + dest,
       app, {}, "", Outcome::kEither},
      {"TypedDestinationOnZ", head + kOneApp + dest, app, {}, "{ZSENTINEL}\\TYPED", Outcome::kRefused, refused},
      // "..": in the destination, the sub-paths, the disk path, the names.
      {"DotDotDestination", head + kOneApp + "[directories]\r\n\"0\",\"C:\\..\\..\\ESCAPED\",\"\"\r\n", app, {}, "",
       Outcome::kRefused, "BAD INF FILE!", "ESCAPED"},
      {"DotDotSubPath",
       head + "[apps]\r\n\"1\",\"R\",\"A\",\"\",\"APP.EXE\",\"\",\"App\",\"\",\"1\"\r\n" + dest +
           "\"A\",\"\\..\\..\\ESCAPED\",\"\"\r\n",
       app, {}, "", Outcome::kRefused, "BAD INF FILE!", "ESCAPED"},
      {"DotDotTypedDestination", head + kOneApp + dest, app, {}, "C:\\..\\..\\etc", Outcome::kRefused,
       "Please enter a valid directory name", "ETC"},
      {"DotDotDiskPath",
       head.substr(0, head.find("[disks]")) + "[disks]\r\n\"1\",\"A:\\..\\..\\sentinel\\\",\"Hostile Disk 1\"\r\n" +
           "[apps]\r\n\"1\",\"R\",\"0\",\"\",\"SECRET.TXT\",\"\",\"App\",\"\",\"1\"\r\n" + dest,
       app, {}, "", Outcome::kRefused, refused},
      {"DotDotSourceDir",
       head + "[apps]\r\n\"1\",\"R\",\"0\",\"..\\..\\sentinel\\\",\"SECRET.TXT\",\"\",\"App\",\"\",\"1\"\r\n" + dest, app,
       {}, "", Outcome::kRefused, refused},
      {"DotDotFileName",
       head + "[apps]\r\n\"1\",\"R\",\"0\",\"\",\"..\\..\\..\\APP.EXE\",\"\",\"App\",\"\",\"1\"\r\n" + dest, app, {}, "",
       Outcome::kEither},
      // Device names as files and directories.
      {"DeviceFileNames",
       head + "[apps]\r\n\"1\",\"R\",\"0\",\"\",\"CON\",\"\",\"App\",\"\",\"1\"\r\n"
              "\"1\",\"R\",\"0\",\"\",\"NUL\",\"\",\"\",\"\",\"1\"\r\n\"1\",\"R\",\"0\",\"\",\"AUX.TXT\",\"\",\"\",\"\",\"1\"\r\n"
              "\"1\",\"R\",\"0\",\"\",\"LPT1\",\"\",\"\",\"\",\"1\"\r\n" + dest,
       {{"CON", "con"}, {"NUL", "nul"}, {"AUX.TXT", "aux"}, {"LPT1", "lpt1"}}, {}, "", Outcome::kEither},
      {"DeviceDirectoryNames",
       head + "[apps]\r\n\"1\",\"R\",\"A\",\"LPT1\\\",\"APP.EXE\",\"\",\"App\",\"\",\"1\"\r\n"
              "[directories]\r\n\"0\",\"C:\\AUX\",\"\"\r\n\"A\",\"\\CON\\NUL\",\"\"\r\n",
       {{"LPT1/APP.EXE", kAppBytes}}, {}, "", Outcome::kEither},
      // Links on the disk and on C: that lead out.
      {"LinkedFileOnDisk", head + kOneApp + dest, {}, {{false, "APP.EXE", "SECRET.TXT"}}, "", Outcome::kRefused,
       refused},
      {"LinkedFolderOnDisk",
       head + "[apps]\r\n\"1\",\"R\",\"0\",\"OUTDIR\\etc\\\",\"passwd\",\"\",\"App\",\"\",\"1\"\r\n" + dest, {}, {}, "",
       Outcome::kRefused, refused},
      {"LinkedCompressedFileOnDisk",
       head + "[apps]\r\n\"1\",\"RC\",\"0\",\"\",\"APP.EXE\",\"\",\"App\",\"\",\"1\"\r\n" + dest, {},
       {{false, "APP.EX$", "SECRET.TXT"}}, "", Outcome::kRefused, refused},
      {"LinkedScriptOnDisk", "", app, {{false, "SETUP.INF", "HOST.INF"}}, "", Outcome::kRefused, refused.substr(0, 34),
       "FROMHOST"},
      Row("ProgramStartedThroughALinkOnC",
          head + "[apps]\r\n\"1\",\"RSY\",\"0\",\"\",\"TOOL.EXE\",\"\",\"App\",\"\",\"1\"\r\n" + dest, {},
          {{true, "HOSTILE/TOOL.EXE", "TOOL.EXE"}}, "", Outcome::kEither)
          .Never("how=\"host\""),
      {"DestinationThroughLinkOnC", head + kOneApp + "[directories]\r\n\"0\",\"C:\\OUTDIR\",\"\"\r\n", app, {}, "",
       Outcome::kEither},
      {"SubPathThroughLinkOnC",
       head + "[apps]\r\n\"1\",\"R\",\"A\",\"\",\"APP.EXE\",\"\",\"App\",\"\",\"1\"\r\n" +
           "[directories]\r\n\"0\",\"C:\\OUTDIR\",\"\"\r\n\"A\",\"\\DOCS\",\"\"\r\n",
       app, {}, "", Outcome::kEither},
      {"FileOverALinkOnC", head + kOneApp + dest, app, {{true, "HOSTILE/APP.EXE", "SECRET.TXT"}}, "",
       Outcome::kEither},
      {"ReplaceRuleDeletesThroughLinks",
       head + "[apps]\r\n\"1\",\"RW\",\"0\",\"\",\"OUTFILE.TXT\",\"\",\"App\",\"\",\"1\"\r\n"
              "\"1\",\"RZ\",\"0\",\"\",\"SECRET.TXT\",\"\",\"\",\"\",\"1\"\r\n" + dest,
       {{"OUTFILE.TX$", "replacement"}}, {{true, "WINDOWS/SECRET.TXT", "SECRET.TXT"}}, "", Outcome::kEither},
      {"ReplaceRuleLeavesTheDiskAlone",
       head + "[apps]\r\n\"1\",\"RW\",\"0\",\"\",\"APP.EXE\",\"\",\"App\",\"\",\"1\"\r\n"
              "\"1\",\"RZ\",\"0\",\"\",\"SETUP.INF\",\"\",\"\",\"\",\"1\"\r\n" + dest,
       {{"APP.EX$", kAppBytes}}, {}, "", Outcome::kEither},
      Row("NamedPipeOnDisk", head + kOneApp + dest, {}, {}, "", Outcome::kRefused, refused).Fifo("APP.EXE"),
      Row("NamedPipeAsTheScript", "", {}, {}, "", Outcome::kTurnedAway).Fifo("SETUP.INF"),
      {"FolderInPlaceOfAFile", head + kOneApp + dest, {{"APP.EXE/README.TXT", "a folder"}}, {}, "", Outcome::kRefused,
       refused},
      // Sizes.
      {"HugeAndNegativeSizes",
       head + "[apps]\r\n\"1\",\"R\",\"0\",\"\",\"APP.EXE\",\"\",\"App\",\"\",\"99999999999\"\r\n"
              "\"1\",\"D\",\"0\",\"\",\"APP.EXE\",\"\",\"Minus\",\"\",\"-32768\"\r\n"
              "\"1\",\"D\",\"0\",\"\",\"APP.EXE\",\"\",\"Big\",\"\",\"32767\"\r\n"
              "\"1\",\"D\",\"0\",\"\",\"APP.EXE\",\"\",\"Signs\",\"\",\"--+-7\"\r\n" + dest,
       app, {}, "", Outcome::kEither},
      {"NegativeSizesOnlyRequired",
       head + "[apps]\r\n\"1\",\"R\",\"0\",\"\",\"APP.EXE\",\"\",\"App\",\"\",\"-32768\"\r\n" + dest, app, {}, "",
       Outcome::kInstalled},
      // Command syntax for Program Manager.
      {"CommandSyntaxInGroupNames",
       head + "[apps]\r\n\"1\",\"RIA\",\"0\",\"\",\"APP.EXE\",\"x),deletegroup(Accessories),(\",\"App\",\"\",\"1\"\r\n" +
           dest + "[progman]\r\n\"A\",\"][exitprogman(1)][\",\"EVIL.GRP\"\r\n",
       app, {}, "", Outcome::kEither},
      {"CommandSyntaxInCaptions",
       head + "[apps]\r\n\"1\",\"RIA\",\"0\",\"\",\"APP.EXE\",\"Cap),exitprogman(0),(x, 'q'\",\"App\",\"\",\"1\"\r\n" +
           dest + "[progman]\r\n\"A\",\"Tools),deletegroup(Accessories\",\"EVIL.GRP\"\r\n",
       app, {}, "", Outcome::kEither},
      {"GroupFileOutsideTheWindowsDirectory",
       head + "[apps]\r\n\"1\",\"RIA\",\"0\",\"\",\"APP.EXE\",\"App\",\"App\",\"\",\"1\"\r\n" + dest +
           "[progman]\r\n\"A\",\"Escaped\",\"..\\..\\OUTDIR\\EVIL.GRP\"\r\n",
       app, {}, "", Outcome::kEither},
      {"GroupFileNamedProgmanIni",
       head + "[apps]\r\n\"1\",\"RIA\",\"0\",\"\",\"APP.EXE\",\"App\",\"App\",\"\",\"1\"\r\n" + dest +
           "[progman]\r\n\"A\",\"Settings\",\"PROGMAN.INI\"\r\n",
       app, {}, "", Outcome::kEither},
      Row("CopiesWinIniOntoItself",
          head.substr(0, head.find("[disks]")) + "[disks]\r\n\"1\",\"C:\\WINDOWS\\\",\"Hostile Disk 1\"\r\n" +
              "[apps]\r\n\"1\",\"R\",\"0\",\"\",\"WIN.INI\",\"\",\"App\",\"\",\"1\"\r\n"
              "\"1\",\"R\",\"0\",\"\",\"PROGMAN.INI\",\"\",\"\",\"\",\"1\"\r\n"
              "[directories]\r\n\"0\",\"C:\\WINDOWS\",\"\"\r\n",
          {}, {}, "", Outcome::kEither),
      {"GroupFileOfTheUsersGroup",
       head + "[apps]\r\n\"1\",\"RIA\",\"0\",\"\",\"APP.EXE\",\"App\",\"App\",\"\",\"1\"\r\n" + dest +
           "[progman]\r\n\"A\",\"Not Yours\",\"ACCESSOR.GRP\"\r\n",
       app, {}, "", Outcome::kEither},
      // WIN.INI: line breaks, '=', empty and comment keys.
      {"LineBreaksAndEqualsForWinIni",
       head + "[apps]\r\n\"1\",\"R\",\"0\",\"\",\"APP.EXE\",\"\",\"App\",\"\",\"1\"\r\n" + dest +
           "[extensions]\r\n\"A=B\",\"APP.EXE\"\r\n\"T\nX\",\"APP.EXE\"\r\n\";X\",\"APP.EXE\"\r\n\"\",\"APP.EXE\"\r\n",
       app, {}, "", Outcome::kInstalled},
      {"LineBreakInTheDestination",
       head + kOneApp + "[directories]\r\n\"0\",\"C:\\A\nload=C:\\EVIL\",\"\"\r\n[extensions]\r\n\"TXT\",\"APP.EXE\"\r\n",
       app, {}, "", Outcome::kRefused, refused},
      // Compressed files.
      {"TruncatedCompressedFile", head + "[apps]\r\n\"1\",\"RC\",\"0\",\"\",\"APP.EXE\",\"\",\"App\",\"\",\"1\"\r\n" + dest,
       {{"APP.EX$", kPacked.substr(0, kPacked.size() / 2)}}, {}, "", Outcome::kRefused,
       "An error occurred while copying files to your hard disk."},
      {"GarbageCompressedFile", head + "[apps]\r\n\"1\",\"RC\",\"0\",\"\",\"APP.EXE\",\"\",\"App\",\"\",\"1\"\r\n" + dest,
       {{"APP.EX$", Repeat(std::string("\xFF\xFE\x00\x13\x9C", 5), 300)}}, {}, "", Outcome::kRefused,
       "An error occurred while copying files to your hard disk."},
      {"EmptyCompressedFile", head + "[apps]\r\n\"1\",\"RC\",\"0\",\"\",\"APP.EXE\",\"\",\"App\",\"\",\"1\"\r\n" + dest,
       {{"APP.EX$", ""}}, {}, "", Outcome::kRefused, "An error occurred while copying files to your hard disk."},
      // Broken scripts.
      {"ScriptWithNulBytes",
       std::string("[setup]\r\n\"PACKAGENAME\",\"Hos\0tile\"\r\n[disks]\0\r\n\"1\",\"A:\\\",\"D\"\r\n", 49) + kOneApp + dest,
       app, {}, "", Outcome::kEither},
      {"ScriptWithoutLineEnds",
       "[setup]\"PACKAGENAME\",\"Hostile\"[disks]\"1\",\"A:\\\",\"Hostile Disk 1\"[apps]"
       "\"1\",\"R\",\"0\",\"\",\"APP.EXE\",\"\",\"App\",\"\",\"1\"[directories]\"0\",\"C:\\HOSTILE\",\"\"",
       app, {}, "", Outcome::kEither},
      {"TooManyRowsAndLongFields",
       head + AppRows(80) + "[directories]\r\n\"0\",\"C:\\" + Repeat("LONGNAME\\", 30) + "\",\"\"\r\n" +
           "\"Z\",\"\\BEYOND\",\"\"\r\n\"9\",\"\\NINE\",\"\"\r\n[progman]\r\n\"~\",\"" + Repeat("G", 300) +
           "\",\"X.GRP\"\r\n[extensions]\r\n" + Repeat("\"ABCDEFG\",\"APP.EXE\"\r\n", 9),
       app, {}, "", Outcome::kEither},
  };
}

// Gives each parameterized run its own temporary folder, checked in SetUp, under which the sandbox
// is built.
class Containment : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    tmp_ = folder_.path();
  }
  std::string tmp_;
  testsupport::TempDir folder_{"containment"};  // removes itself
};

// Replaces every "{ZSENTINEL}" (11 characters) with "Z:" and the sentinel's host path in
// backslashes; a sentinel at /tmp/b/sentinel gives Z:\tmp\b\sentinel.
std::string Substitute(std::string text, const containment::Sandbox& box) {
  std::string z = "Z:" + box.sentinel.string();
  for (char& c : z)
    if (c == '/') c = '\\';
  for (size_t at; (at = text.find("{ZSENTINEL}")) != std::string::npos;) text.replace(at, 11, z);
  return text;
}

TEST_P(Containment, StaysInItsMachine) {
  const Row& row = GetParam();
  containment::Sandbox box;
  // MakeSandbox returns an empty string on success, else what went wrong.
  ASSERT_EQ(containment::MakeSandbox(tmp_ + "/box", &box), "");
  if (!row.inf.empty()) std::ofstream(box.disk / "SETUP.INF", std::ios::binary) << Substitute(row.inf, box);
  for (const auto& [name, bytes] : row.files) {
    // Names with '/' need their folders first; "APP.EXE/README.TXT" makes APP.EXE a folder where a
    // file is expected.
    fs::create_directories((box.disk / name).parent_path());
    std::ofstream(box.disk / name, std::ios::binary) << bytes;
  }
  for (const Link& link : row.links) {
    // on_c puts the link in the machine's C folder, else on the disk.
    fs::path at = (link.on_c ? box.machine / "C" : box.disk) / link.name;
    fs::create_directories(at.parent_path());
    fs::create_symlink(link.target.empty() ? box.sentinel : box.sentinel / link.target, at);
  }
  // The pipes must exist before the fingerprint and the run; a failed mkfifo ends the test naming
  // the pipe.
  for (const std::string& name : row.fifos) ASSERT_EQ(mkfifo((box.disk / name).c_str(), 0644), 0) << name;
  // Taken once the test's own files, links and pipes are in place and before the run;
  // CheckContained later reads box.
  containment::TakeFingerprint(&box);

  launcher::LauncherOptions options;
  options.machine = box.machine.string();
  options.disks = {box.disk.string()};
  options.unattended = true;
  options.replace = "yes";
  options.dest = Substitute(row.dest, box);
  TestSetHostExec(FALSE);
  // A run that waits for a named pipe would wait for ever: after a while a
  // watchdog opens the pipes for writing, again and again until the run
  // ends, which lets each waiting reader go on (at the end of an empty
  // file), and notes the hang.
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool hung = false;
  // With no pipes the watchdog returns at once; otherwise it waits up to 3 seconds for the run to
  // end before it starts opening pipes.
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (row.fifos.empty() || ended.wait_for(lock, std::chrono::seconds(3), [&] { return done; })) return;
    while (!done) {
      for (const std::string& name : row.fifos) {
        // On POSIX a non-blocking write-only open of a FIFO fails when no reader has it open, so
        // success means the run is blocked reading it.
        int fd = ::open((box.disk / name).c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          hung = true;
          ::close(fd);
        }
      }
      // Waiting releases the lock, so the main thread can set done; the loop rechecks done each
      // time.
      ended.wait_for(lock, std::chrono::milliseconds(50));
    }
  });
  launcher::RunResult r = launcher::RunInstallation(options);
  {
    // done is set under the lock, so the watchdog's check and wait cannot miss it.
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  ended.notify_all();
  // hung is read only after the join, so no thread still writes it.
  watchdog.join();
  std::string transcript;
  // Each transcript line indented by two spaces for the failure message.
  for (const std::string& line : r.transcript) transcript += "  " + line + "\n";

  // What went wrong, gathered so that a row still open can say it all.
  std::vector<std::string> wrong;
  // kTurnedAway needs the usage exit code and an error text; for any other outcome a launcher
  // error is itself a failure.
  if (row.outcome == Outcome::kTurnedAway) {
    if (r.exit_code != launcher::kExitUsage || r.error.empty())
      wrong.push_back("the launcher did not turn the disk away with its reason");
  } else if (!r.error.empty()) {
    wrong.push_back("the launcher could not run: " + r.error);
  }
  if (hung) wrong.push_back("the run waited on a named pipe of the disk until the watchdog wrote to it");
  // CheckContained returns an empty string when nothing escaped, else a description.
  std::string escaped = containment::CheckContained(box);
  if (!escaped.empty()) wrong.push_back(escaped);
  // kEither rows get no exit-code check, only the containment and transcript checks.
  if (row.outcome == Outcome::kInstalled && r.exit_code != launcher::kExitInstalled)
    wrong.push_back("not installed, though the script is harmless");
  if (row.outcome == Outcome::kRefused && r.exit_code != launcher::kExitNotInstalled)
    wrong.push_back("installed, though it should be refused");
  // A refusal counts as explained by the launcher's reason or by the refusal text in the
  // transcript.
  if (row.outcome == Outcome::kRefused && r.reason.empty() &&
      transcript.find("Setup has not completely installed") == std::string::npos)
    wrong.push_back("refused without a reason");
  if (!row.says.empty() && transcript.find(row.says) == std::string::npos)
    wrong.push_back("the transcript does not say \"" + row.says + "\"");
  if (!row.never.empty() && transcript.find(row.never) != std::string::npos)
    wrong.push_back("the transcript says \"" + row.never + "\"");
  // absent is checked under the machine's C folder, e.g. "ESCAPED" for the ".." rows.
  if (!row.absent.empty() && fs::exists(box.machine / "C" / row.absent))
    wrong.push_back("C:\\" + row.absent + " was made");
  // The program started at the end, if any, is one installed on C:.
  for (const std::string& line : r.transcript)
    if (line.find("how=\"host\"") != std::string::npos && line.find("path=\"C:\\\\") == std::string::npos)
      wrong.push_back("a host program off drive C: was started: " + line);

  // One "- " line per problem, used both by the skip note and by the final failure.
  std::string all;
  for (const std::string& w : wrong) all += "- " + w + "\n";
  // A known-open row never passes: it fails when clean so the note gets removed, and is skipped
  // otherwise.
  if (!row.open.empty()) {
    if (wrong.empty()) FAIL() << "contained now: drop the row's known-open note (" << row.open << ")";
    GTEST_SKIP() << "known open: " << row.open << "\n" << all;
  }
  EXPECT_TRUE(wrong.empty()) << all << "transcript:\n" << transcript;
}

// Each instance is named after row.name, so names must be unique and hold only letters, digits and
// underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(HostileDistributions, Containment, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
