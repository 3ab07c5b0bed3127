// script_check.h - the SETUP.INF checker: what Setup would refuse, and what
// it would install differently from what the text seems to say.
//
// The script is read with the installer's own reader and loaders (on a
// throw-away desktop), so the sections, lines and fields found are the ones
// Setup finds. Each finding names the line of the file (1 = the first; 0 =
// the file as a whole) and says in plain words what happens.
//
// Errors: Setup refuses the script ("BAD INF FILE!"), stops with an error,
// or leaves out rows the text holds. Warnings: the installation differs from
// what the text seems to say (a value cut to its field, a flag ignored, a
// byte dropped), or the script depends on a quirk of the reader.
#ifndef DISKBUILDER_SCRIPT_CHECK_H_
#define DISKBUILDER_SCRIPT_CHECK_H_

#include <ostream>
#include <string>
#include <vector>

namespace diskbuilder {

struct Finding {
  bool error = false;    // false: a warning
  int line = 0;          // 1-based line of the file; 0 = the whole file
  std::string section;   // "apps", ... ("" outside the six sections)
  std::string message;   // plain words
};

struct CheckResult {
  std::string file;                // the script as named by the caller
  std::string failure;             // the check could not run at all ("" = it ran)
  std::vector<Finding> findings;   // in line order
  int Errors() const;
  int Warnings() const;
};

// Checks `setup_inf`; with a non-empty `source_dir` also that every file the
// script copies is there (under its source sub-directory or directly in
// source_dir, names without regard to case) and that the size fields match
// the files. Opens and closes a desktop of its own, so no other desktop may
// be open in the process.
CheckResult CheckScript(const std::string& setup_inf, const std::string& source_dir);

// "SETUP.INF:12: error: ..." per finding, then the counts.
void PrintCheck(const CheckResult& result, std::ostream& out);

// The same as one JSON object: file, errors, warnings, findings[] with
// severity, line, section, message.
std::string CheckJson(const CheckResult& result);

}  // namespace diskbuilder

#endif  // DISKBUILDER_SCRIPT_CHECK_H_
