// options.cpp - the launcher's options, in the manner of other installers'
// (a destination, the components, a replace policy, silent runs, a log).
#include "launcher/options.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

#include <CLI/CLI.hpp>

#include <win16/live.h>

namespace launcher {
namespace {

// "640x480" -> 640, 480; false for anything else.
bool ParseScreen(const std::string& text, int* width, int* height) {
  // The trailing %c catches anything after the height: "640x480" fills three fields and passes,
  // "640x480p" fills four and "640" fills one, and both are refused.
  int w = 0, h = 0;
  char x = 0, extra = 0;
  if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3) return false;
  // Either case of the separator is taken, so "800X600" passes; each side must lie within
  // 320..4096 for the width and 200..4096 for the height.
  if ((x != 'x' && x != 'X') || w < 320 || h < 200 || w > 4096 || h > 4096) return false;
  *width = w;
  *height = h;
  return true;
}

}  // namespace

// ParseOptions prints this after a "launcher: " prefix when no host display can be opened for a
// live run.
std::string NoDisplayMessage(const std::string& why) {
  return "there is no display to show Setup on (" + why +
         "); use --unattended (or --script FILE) to install without one";
}

// The mapping is reset first, so a refused text leaves the defaults behind; the length of at least
// 4 requires one character after "D:=".
bool ParseMapping(const std::string& text, DriveMapping* mapping, std::string* why) {
  *mapping = DriveMapping{};
  if (text.size() < 4 || text[1] != ':' || text[2] != '=') {
    *why = "expected D:=FOLDER or D:=FOLDER:ro, got " + text;
    return false;
  }
  // A lower-case letter is raised by the ASCII case distance of 32, so "d:=DIR" maps to 'D';
  // digits and other characters then fail the range test.
  char letter = static_cast<char>(text[0] >= 'a' && text[0] <= 'z' ? text[0] - 32 : text[0]);
  if (letter < 'A' || letter > 'Z') {
    *why = "no drive letter in " + text;
    return false;
  }
  // A: and C: belong to the machine, so a host folder may never replace them.
  if (letter == 'A' || letter == 'C') {
    *why = std::string(1, letter) + ": is the machine's own (A: holds the disks, C: is the hard disk)";
    return false;
  }
  std::string dir = text.substr(3);
  // The suffix counts only when something precedes it (size greater than the tail), so "D:=:ro"
  // keeps ":ro" as the folder name rather than leaving an empty one.
  auto ends_with = [&](const char* tail) {
    size_t n = std::char_traits<char>::length(tail);
    return dir.size() > n && dir.compare(dir.size() - n, n, tail) == 0;
  };
  // Traced: "D:=/data:ro" gives dir "/data:ro", then read_only and "/data"; ":rw" is cut the same
  // way but leaves read_only false.
  if (ends_with(":ro")) {
    mapping->read_only = true;
    dir.resize(dir.size() - 3);
  } else if (ends_with(":rw")) {
    dir.resize(dir.size() - 3);
  }
  std::error_code ec;
  // The error_code form does not throw, so a missing or unreadable path simply reads as not a
  // directory.
  if (dir.empty() || !std::filesystem::is_directory(dir, ec)) {
    *why = "the folder " + dir + " is not there";
    return false;
  }
  mapping->letter = letter;
  // The folder is stored absolute and normalised, with trailing slashes removed except for a lone
  // "/", so equal folders compare equal as strings.
  mapping->host_dir = std::filesystem::absolute(dir, ec).lexically_normal().string();
  while (mapping->host_dir.size() > 1 && mapping->host_dir.back() == '/') mapping->host_dir.pop_back();
  return true;
}

// Traced: " Editor , ,Viewer" splits on commas into " Editor ", " " and "Viewer"; the blank piece
// is skipped, giving {"Editor", "Viewer"}.
std::vector<std::string> ComponentNames(const std::string& components) {
  std::vector<std::string> names;
  std::stringstream in(components);
  std::string name;
  while (std::getline(in, name, ',')) {
    size_t first = name.find_first_not_of(" \t");
    size_t last = name.find_last_not_of(" \t");
    if (first == std::string::npos) continue;
    names.push_back(name.substr(first, last - first + 1));
  }
  return names;
}

int ParseOptions(int argc, const char* const* argv, LauncherOptions* o, std::ostream& out,
                 std::ostream& err) {
  CLI::App app{"Installs a STAGER distribution into a machine: prepares or reuses the machine,\n"
               "puts the distribution disks in drive A:, runs Setup and reports the outcome.",
               "launcher"};
  std::string screen;
  app.add_option("--machine", o->machine, "Machine folder (made when missing)");
  app.add_option("--disk", o->disks,
                 "Distribution disk: a folder or a FAT12 floppy image (DISK1.IMG, read, never written); "
                 "repeat for each disk, disk 1 first")
      ->check(CLI::ExistingPath);
  app.add_option("--dest", o->dest, "Destination directory, as C:\\PATH");
  app.add_option("--components", o->components,
                 "all | required | NAME,NAME,... (display names from the list)")
      ->capture_default_str();
  app.add_option("--replace", o->replace, "Answer to \"May setup replace the following file?\"")
      ->check(CLI::IsMember({"ask", "yes", "no"}))
      ->capture_default_str();
  // The option pointers are kept so that CLI11 refuses --script with --unattended, and --live with
  // either of them, while parsing.
  CLI::Option* unattended =
      app.add_flag("--unattended", o->unattended, "Answer every dialog from these options");
  CLI::Option* script =
      app.add_option("--script", o->script, "File of scripted user actions (\"insert-disk 2\" puts the second --disk into A:)")
          ->check(CLI::ExistingFile)
          ->excludes(unattended);
  app.add_flag("--live", o->live,
               "Show Setup in a window on the host display and let a person answer it")
      ->excludes(unattended)
      ->excludes(script);
  app.add_option("--screenshots", o->screenshots, "Folder for a PNG of each dialog and message box");
  app.add_option("--transcript", o->transcript, "File for the transcript as JSON lines");
  app.add_flag("--real-mode", o->real_mode, "Run Windows in real mode");
  // Held in a local and inverted into progman only after parsing succeeds, so the field's true
  // default stands unless the flag is given.
  bool no_progman = false;
  app.add_flag("--no-progman", no_progman,
               "A machine without Program Manager: Setup makes no groups or items");
  app.add_option("--screen", screen, "Screen size, WxH (kept by the machine)");
  app.add_flag("--demo", o->demo, "Install the sample distribution into a fresh machine");
  // Kept as raw text here and turned into DriveMapping values after parsing, where each one is
  // checked for its folder and for repeats.
  std::vector<std::string> maps;
  app.add_option("--map", maps,
                 "Give the machine a host folder as a drive for this run: D:=FOLDER, or "
                 "D:=FOLDER:ro to refuse every change on it; repeat for more drives");
  app.add_flag("--plan", o->plan,
               "Print what the installation would do (files, disks, destinations, replace rules, "
               "associations, groups and items, space) and change nothing");
  app.add_flag("--keep-partial", o->keep_partial,
               "When Setup does not install, leave the machine as Setup left it (the run is kept "
               "as a package that --uninstall takes back) instead of taking the run back");
  CLI::Option* list =
      app.add_flag("--list-installed", o->list_installed, "List the packages installed on the machine");
  CLI::Option* uninstall = app.add_option("--uninstall", o->uninstall,
                                          "Take back the installed package of this name (or number, "
                                          "as --list-installed shows it)")
                               ->excludes(list);
  app.add_flag("--recover", o->recover,
               "Only take back a run on the machine that was cut short (every run does that first)")
      ->excludes(list)
      ->excludes(uninstall);
  try {
    app.parse(argc, argv);
    // List, uninstall and recover act on the machine alone, so combining any of them with demo,
    // plan or disks is a usage error.
    bool machine_only = o->list_installed || !o->uninstall.empty() || o->recover;
    if (machine_only && (o->demo || o->plan || !o->disks.empty()))
      throw CLI::ValidationError("--list-installed, --uninstall and --recover take --machine alone");
    if (!screen.empty() && !ParseScreen(screen, &o->screen_width, &o->screen_height))
      throw CLI::ValidationError("--screen", "expected WxH, for example 800x600, got " + screen);
    // --machine may be left out only for demo or plan; --disk may be left out only for demo or the
    // machine-only actions, so --plan still needs a disk.
    if (!o->demo && !o->plan && o->machine.empty())
      throw CLI::RequiredError("--machine");
    if (!o->demo && !machine_only && o->disks.empty())
      throw CLI::RequiredError("--disk");
    o->progman = !no_progman;
    // Each mapping is compared with those already accepted; a repeated letter is refused even when
    // the folder or the :ro flag differ.
    for (const std::string& text : maps) {
      DriveMapping mapping;
      std::string why;
      if (!ParseMapping(text, &mapping, &why)) throw CLI::ValidationError("--map", why);
      for (const DriveMapping& other : o->maps)
        if (other.letter == mapping.letter)
          throw CLI::ValidationError("--map", std::string(1, mapping.letter) + ": is mapped twice");
      o->maps.push_back(mapping);
    }
  } catch (const CLI::ParseError& e) {
    // app.exit prints help to out or the error to err; any nonzero status is collapsed into 2, the
    // usage exit.
    int code = app.exit(e, out, err);
    return code == 0 ? 0 : 2;
  }
  // Someone has to answer Setup: the options, a script, or a person at the
  // host display (the default when there is one).
  bool someone_else = o->unattended || !o->script.empty() || o->demo || o->plan ||
                      o->list_installed || !o->uninstall.empty() || o->recover;
  // A live run is tried when --live is given or nobody else will answer; when a display opens,
  // live becomes true, so it is the default.
  if (o->live || !someone_else) {
    std::string why;
    if (!win16::LiveAvailable(&why)) {
      err << "launcher: " << NoDisplayMessage(why) << "\n";
      return 2;
    }
    o->live = true;
  }
  // -1 tells main to go on and run.
  return -1;
}

}  // namespace launcher
