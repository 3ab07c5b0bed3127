// script_disks.cpp - "insert-disk N" in a script becomes the N-th --disk
// folder.
#include "launcher/script_disks.h"

#include <strings.h>

#include <cctype>
#include <sstream>

namespace launcher {
namespace {

// Drops blanks, tabs and the CR of a CRLF line at both ends; a line made only of these gives "".
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

bool AllDigits(const std::string& s) {
  // At most three digits, so stoi cannot overflow; "2nd" or "" fails, and the line then passes
  // unchanged.
  if (s.empty() || s.size() > 3) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// "2" -> A:, 2; "B: 1" -> B:, 1. False when the argument is not a number
// (a host folder, left to the device).
bool ParseDiskNumber(const std::string& arg, std::string* drive, int* number) {
  std::string rest = arg;
  *drive = "A:";
  // A drive is read only when the letter and colon stand alone or before a blank: "A:2" names no
  // drive and then fails the digit test.
  if (rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':' &&
      (rest.size() == 2 || rest[2] == ' ' || rest[2] == '\t')) {
    *drive = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])))) + ":";
    rest = Trim(rest.substr(2));
  }
  if (!AllDigits(rest)) return false;
  *number = std::stoi(rest);
  return true;
}

}  // namespace

bool ResolveScriptDisks(const std::string& text, const std::vector<std::string>& disk_dirs,
                        std::string* out, std::string* error) {
  static const std::string kVerb = "insert-disk";
  std::string result;
  std::istringstream in(text);
  std::string line;
  int line_number = 0;
  bool first = true;
  while (std::getline(in, line)) {
    ++line_number;
    // Lines are joined with '\n' before each one, never after the last.
    if (!first) result += '\n';
    first = false;
    std::string trimmed = Trim(line);
    std::string drive;
    int number = 0;
    // Verbs are read without regard to case, as the script device reads them.
    if (trimmed.size() > kVerb.size() && !strncasecmp(trimmed.c_str(), kVerb.c_str(), kVerb.size()) &&
        (trimmed[kVerb.size()] == ' ' || trimmed[kVerb.size()] == '\t') &&
        ParseDiskNumber(Trim(trimmed.substr(kVerb.size())), &drive, &number)) {
      // Disks count from 1: with two folders, 0 and 3 both fail.
      if (number < 1 || number > static_cast<int>(disk_dirs.size())) {
        *error = "script line " + std::to_string(line_number) + ": there is no disk " +
                 std::to_string(number) + " (" + std::to_string(disk_dirs.size()) +
                 " --disk folder" + (disk_dirs.size() == 1 ? "" : "s") + " given)";
        return false;
      }
      // Rebuilt from the trimmed text, so leading blanks, the verb's case and any CR of the
      // original line are dropped.
      result += kVerb + " " + drive + " " + disk_dirs[number - 1];
      continue;
    }
    result += line;
  }
  // getline drops the last newline; it is put back so that "a\n" stays "a\n".
  if (!text.empty() && text.back() == '\n') result += '\n';
  *out = result;
  return true;
}

}  // namespace launcher
