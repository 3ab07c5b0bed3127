// options.h - the launcher's command line, parsed with CLI11.
#ifndef LAUNCHER_OPTIONS_H_
#define LAUNCHER_OPTIONS_H_

#include <ostream>
#include <string>
#include <vector>

namespace launcher {

// A host folder the user gives the machine as a drive for one run
// (--map D:=DIR[:ro]).
struct DriveMapping {
  char letter = 0;         // 'B', 'D' ... 'Z' (A: holds the disks, C: is the machine's)
  std::string host_dir;    // absolute host folder
  bool read_only = false;  // ":ro": every change on the drive fails
};

// What the user asked for. Defaults are those of an installation that asks
// nothing it need not ask.
struct LauncherOptions {
  std::string machine;                  // host folder of the machine (made when missing)
  std::vector<std::string> disks;       // host folders or floppy images of the disks, disk 1 first
  std::string dest;                     // destination, C:\PATH; "" keeps the script's
  std::string components = "all";      // all | required | NAME,NAME,...
  std::string replace = "ask";          // ask | yes | no: answer to "May setup replace..."
  bool unattended = false;              // answer every dialog from these options
  bool live = false;                    // a person answers in a window on the host display
  std::string script;                   // host file of scripted user actions
  std::string screenshots;              // host folder: a PNG per dialog and message box
  std::string transcript;               // host file: the transcript as JSON lines
  bool real_mode = false;               // Windows in real mode for this run
  bool progman = true;                  // the machine has Program Manager (progman.exe)
  int screen_width = 0;                 // --screen WxH; 0 keeps the machine's
  int screen_height = 0;
  bool demo = false;                    // the sample distribution into a fresh machine
  std::vector<DriveMapping> maps;       // --map: host folders as drives for this run
  bool plan = false;                    // print what would be done; change nothing
  bool keep_partial = false;            // a run that does not install is left as Setup left it
  bool list_installed = false;          // list the packages installed on the machine
  std::string uninstall;                // take back the package of this name or number
  bool recover = false;                 // only take back a run that was cut short
};

// "D:=DIR", "D:=DIR:ro" (":rw" the same as nothing) -> a mapping of an
// existing folder, made absolute. False with the reason for anything else:
// a letter that is not one, A: or C:, a folder that is not there.
bool ParseMapping(const std::string& text, DriveMapping* mapping, std::string* why);

// Parses argv. Returns -1 when the launcher should run, else the exit
// status to end with at once: 0 after --help (printed to out), 2 after a
// usage error (explained on err). Without --live, --unattended, --script
// or --demo the run is live when a host display can be opened; --live
// without one is a usage error.
int ParseOptions(int argc, const char* const* argv, LauncherOptions* options, std::ostream& out,
                 std::ostream& err);

// What a live run without a host display says; `why` is the display's own
// reason.
std::string NoDisplayMessage(const std::string& why);

// The component names of --components NAME,NAME (blanks around each name
// dropped, empty names skipped).
std::vector<std::string> ComponentNames(const std::string& components);

}  // namespace launcher

#endif  // LAUNCHER_OPTIONS_H_
