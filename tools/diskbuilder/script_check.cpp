// script_check.cpp - the SETUP.INF checker.
//
// Two passes over the script:
//  1. The header scan, done here on the file's bytes with the reader's own
//     SkipBlanks, chunk by 8192-byte chunk as LoadSection does it, lists
//     every '[' the reader takes for a header; so the checker knows which
//     header answers each of the six requests and where its text starts.
//  2. For each of the six sections, the installer's LoadSection, NextLine
//     and NextField on the desktop give the text, lines and fields Setup
//     sees; the position of each line in the section text gives its line
//     number in the file.
// Finally the installer's six loaders fill its tables, so that a script the
// loaders refuse is never reported clean.
#include "diskbuilder/script_check.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include <windows.h>
#include <win16/machine.h>

#include "diskbuilder/host_desktop.h"
#include "script/script_reader.h"
#include "script/setup_tables.h"

namespace fs = std::filesystem;

namespace diskbuilder {

// Errors counts the findings marked error; Warnings counts everything else, so the two always add
// up to the number of findings.
int CheckResult::Errors() const {
  return static_cast<int>(std::count_if(findings.begin(), findings.end(), [](const Finding& f) { return f.error; }));
}
int CheckResult::Warnings() const { return static_cast<int>(findings.size()) - Errors(); }

namespace {

// Appended to every message for a script Setup will not load; Run searches the findings for "BAD
// INF FILE!" so the loaders' own refusal is not reported a second time.
constexpr const char* kRefused = ": Setup refuses the script (\"BAD INF FILE!\")";
const char* const kSections[] = {"setup", "disks", "apps", "directories", "progman", "extensions"};

// ASCII-only and independent of locale, so a byte outside 'a'..'z' comes back unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperText(std::string s) {
  for (char& c : s) c = Upper(c);
  return s;
}

// A byte as a person reads it in a message.
std::string ByteName(char c) {
  // For example, '\t' gives "the byte 0x09", 'x' gives "'x'", and a byte of 0xE9 is named by its
  // hex value, because it is 127 or above.
  unsigned char u = static_cast<unsigned char>(c);
  if (u == '\r') return "a carriage return";
  if (u == '\n') return "a line feed";
  if (u < 32 || u >= 127) {
    char hex[8];
    snprintf(hex, sizeof hex, "0x%02X", u);
    return std::string("the byte ") + hex;
  }
  return std::string("'") + c + "'";
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// One '[' that the header scan takes for a section header.
struct Header {
  size_t open = 0;      // offset of the '['
  size_t close = 0;     // offset of the ']' (when closed)
  bool closed = false;  // false: the file ends before a ']'
  // Holds at most HEADER_MAX_CHARS characters, while length counts them all, so Run can report
  // names the reader cuts.
  std::string name;     // as the reader keeps it (cut at 79 characters)
  size_t length = 0;    // the name's whole length
};

// Offsets of line starts, for the line number of an offset. A line ends at
// a line feed, or at a carriage return not followed by one.
class LineMap {
 public:
  // Records the offset just after each line end. For "a\r\nb\rc\n" the starts are 3, 5 and 7: the
  // first '\r' is skipped because a '\n' follows it, and the lone '\r' at 4 still ends a line.
  explicit LineMap(const std::string& data) {
    for (size_t i = 0; i < data.size(); i++) {
      bool lf = data[i] == '\n';
      bool lone_cr = data[i] == '\r' && (i + 1 >= data.size() || data[i + 1] != '\n');
      if (lf || lone_cr) starts_.push_back(i + 1);
    }
  }
  int LineOf(size_t offset) const {
    return static_cast<int>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) + 1;
  }
  // The greatest recorded start at or before the offset, or 0 when the offset is on the first
  // line.
  size_t LineStart(size_t offset) const {
    auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return it == starts_.begin() ? 0 : *(it - 1);
  }

 private:
  std::vector<size_t> starts_;
};

// Walks one script, held by reference in data_, so the string must outlive the checker. Run must
// come first and is meant to run once, because headers_ and the row tables are filled as it goes.
class Checker {
 public:
  Checker(const std::string& data, CheckResult* out) : data_(data), lines_(data), out_(out) {}

  void Run(const std::string& source_dir);

 private:
  struct Row {
    int line = 0;
    // Ten fields are read from each line and trailing empty ones are dropped, so the size is the
    // position of the last non-empty field plus one.
    std::vector<std::string> fields;  // as NextField gives them, whole (9 at most looked at)
  };

  void Add(bool error, size_t offset, const std::string& section, const std::string& message) {
    out_->findings.push_back({error, offset == std::string::npos ? 0 : lines_.LineOf(offset), section, message});
  }
  void AddLine(bool error, int line, const std::string& section, const std::string& message) {
    out_->findings.push_back({error, line, section, message});
  }

  void ScanHeaders();
  void CheckChunkComments();
  void CheckFileBytes();
  bool FirstNonBlankOfLine(size_t offset) const;
  bool InCommentLine(size_t offset) const;
  const Header* HeaderFor(const std::string& name) const;
  std::vector<Row> ReadSection(const std::string& name);
  void CheckLine(const std::string& section, int line, const std::string& raw);
  void CheckSetup(const std::vector<Row>& rows);
  void CheckDisks(const std::vector<Row>& rows);
  void CheckApps(const std::vector<Row>& rows);
  void CheckDirectories(const std::vector<Row>& rows);
  void CheckGroups(const std::vector<Row>& rows);
  void CheckExtensions(const std::vector<Row>& rows);
  void CheckFlags(const Row& row, int index, int app_count);
  void CheckSources(const std::string& source_dir);

  // A field that names a file or path: too long is refused.
  void Named(const Row& row, const std::string& section, size_t index, size_t size, const std::string& what) {
    // The size includes the terminating NUL, so a field of size 64 holds 63 characters: 63 passes,
    // and 64 or more is reported as a refusal error.
    if (index < row.fields.size() && row.fields[index].size() >= size)
      AddLine(true, row.line, section,
              what + " " + Quoted(row.fields[index]) + " is " + std::to_string(row.fields[index].size()) +
                  " characters, its field holds " + std::to_string(size - 1) + kRefused);
  }
  // A field only shown: too long is cut.
  void Shown(const Row& row, const std::string& section, size_t index, size_t size, const std::string& what) {
    // As in Named, size counts the NUL; here the finding is only a warning and it quotes the text
    // Setup will show.
    if (index < row.fields.size() && row.fields[index].size() >= size)
      AddLine(false, row.line, section,
              what + " " + Quoted(row.fields[index]) + " is cut to its field of " + std::to_string(size - 1) +
                  " characters: " + Quoted(row.fields[index].substr(0, size - 1)));
  }
  // A missing field reads as empty, so callers need no bounds checks.
  static std::string Field(const Row& row, size_t index) {
    return index < row.fields.size() ? row.fields[index] : "";
  }

  const std::string& data_;
  LineMap lines_;
  CheckResult* out_;
  std::vector<Header> headers_;
  // Set by ReadSection and read by Run, so that a NUL ending a section is not reported again as a
  // stray NUL.
  bool nul_reported_ = false;  // a NUL that ends one of the six sections was named
  // Kept so later checks can look across sections: apps against disks, directories and groups, and
  // extensions against apps.
  std::vector<Row> disks_, apps_, dirs_, groups_, extensions_;
};

// The header scan of LoadSection, without stopping at a match.
void Checker::ScanHeaders() {
  // The read lambda writes a NUL at chunk[n], so this buffer must hold at least one byte more than
  // READ_CHUNK_SIZE.
  std::vector<char> chunk(READ_BLOCK_SIZE);
  size_t base = 0;
  // Copies the chunk that starts at file offset `at` and returns its length, which is 0 past the
  // end; only the last chunk of the file can be shorter than READ_CHUNK_SIZE.
  auto read = [&](size_t at) -> UINT {
    size_t n = at < data_.size() ? std::min<size_t>(READ_CHUNK_SIZE, data_.size() - at) : 0;
    if (n) memcpy(chunk.data(), data_.data() + at, n);
    chunk[n] = '\0';
    return static_cast<UINT>(n);
  };
  UINT n = read(0);
  UINT j = 0;
  while (j < n) {
    SkipBlanks(&j, n, chunk.data());
    // When the blanks run off the chunk, the next chunk is read and scanning resumes at its first
    // byte; base always advances by READ_CHUNK_SIZE, so base + j stays a file offset.
    if (j >= n) {
      base += READ_CHUNK_SIZE;
      n = read(base);
      j = 0;
      if (n == 0) break;
    }
    // A header may span chunks: at a chunk's end a full chunk leads to the next read, while a
    // short one means the file ended before any ']'.
    if (chunk[j] == '[') {
      Header h;
      h.open = base + j;
      j++;
      for (;;) {
        if (j >= n) {
          if (n < READ_CHUNK_SIZE) break;
          base += READ_CHUNK_SIZE;
          n = read(base);
          j = 0;
          if (n == 0) break;
          continue;
        }
        if (chunk[j] == ']') {
          h.closed = true;
          h.close = base + j;
          break;
        }
        if (h.name.size() < HEADER_MAX_CHARS) h.name += chunk[j];
        h.length++;
        j++;
      }
      headers_.push_back(h);
      // The reader finds no header after an unclosed '[', so the scan stops here too, and that
      // header is always the last one in headers_.
      if (!h.closed) break;
    }
    // Steps past the ']' of a header, or past the single byte that was not a '['.
    j++;
  }
}

// True when only blanks stand between the start of the offset's line and the offset.
bool Checker::FirstNonBlankOfLine(size_t offset) const {
  for (size_t i = lines_.LineStart(offset); i < offset; i++)
    if (!IsBlank(data_[i])) return false;
  return true;
}

// True when the first non-blank byte of the line before the offset is ';'. For example, "  ; x ["
// is a comment at its '[', while "a ; [" is not.
bool Checker::InCommentLine(size_t offset) const {
  for (size_t i = lines_.LineStart(offset); i < offset; i++) {
    if (data_[i] == ';') return true;
    if (!IsBlank(data_[i])) return false;
  }
  return false;
}

// Matches by prefix: the header's kept name must be a case-insensitive start of the requested
// name, so [DIS] and even [] answer "disks". The first match in file order wins.
const Header* Checker::HeaderFor(const std::string& name) const {
  for (const Header& h : headers_) {
    if (!h.closed) return nullptr;  // the scan stops there
    bool match = true;
    for (size_t i = 0; i < h.name.size() && match; i++)
      match = i < name.size() && Upper(h.name[i]) == Upper(name[i]);
    if (match) return &h;
  }
  return nullptr;
}

// Comments that straddle a chunk edge: the reader forgets there that it is
// in a comment, so a '[' after the edge is taken for a header.
void Checker::CheckChunkComments() {
  // Each multiple of READ_CHUNK_SIZE inside the file is an edge; an edge at the very start of a
  // line, or inside a line that is not a comment, is passed over.
  for (size_t edge = READ_CHUNK_SIZE; edge < data_.size(); edge += READ_CHUNK_SIZE) {
    size_t start = lines_.LineStart(edge);
    if (start == edge || !InCommentLine(edge)) continue;
    // The rest of the line up to the next '\r' (or the end of the file) is searched only to choose
    // the wording.
    size_t end = data_.find('\r', edge);
    std::string rest = data_.substr(edge, end == std::string::npos ? std::string::npos : end - edge);
    std::string what = "this comment line straddles byte " + std::to_string(edge) +
                       ", where the reader reads its next 8192-byte chunk and forgets that it is in a comment";
    if (rest.find('[') != std::string::npos)
      what += ": the '[' after that byte is taken for a section header";
    else
      what += "; a '[' after that byte would be taken for a section header";
    // Reported at the start of the comment line, so the line number is that of the comment rather
    // than the edge.
    Add(false, start, "", what);
  }
}

void Checker::CheckFileBytes() {
  size_t lone_lf = std::string::npos;
  // Only the first lone line feed is reported, to avoid one finding per line in a file written
  // with Unix line ends.
  for (size_t i = 0; i < data_.size(); i++)
    if (data_[i] == '\n' && (i == 0 || data_[i - 1] != '\r')) {
      lone_lf = i;
      break;
    }
  if (lone_lf != std::string::npos)
    Add(false, lone_lf, "",
        "a line feed without a carriage return: the reader ends a line only at a carriage return, so this "
        "line and the next are read as one");
  // Only headers whose ']' lies past 65535 get this warning.
  if (data_.size() > 65535)
    for (const Header& h : headers_)
      if (h.closed && h.close > 65535)
        Add(false, h.open, "", "the header [" + h.name + "] ends past byte 65535, beyond the 16-bit file "
                                   "offsets of the original reader");
}

// The section's lines and fields as Setup reads them, with their lines.
std::vector<Checker::Row> Checker::ReadSection(const std::string& name) {
  std::vector<Row> rows;
  const Header* h = HeaderFor(name);
  // Headers that stand where the reader does not expect them.
  if (!h) return rows;
  // A match by prefix alone, such as [DIS] for disks, is an error, because its text is read as
  // this section.
  if (UpperText(h->name) != UpperText(name)) {
    std::string said = h->name.empty() ? "the empty header []" : "the header [" + h->name + "]";
    Add(true, h->open, name,
        said + " answers Setup's request for [" + name + "] (a header that is the start of a name matches it), "
        "so its text is read as the [" + name + "] section");
  }
  size_t offset = h->close + 1;
  // sectionBlock and lineCursor are the reader's globals: the block must exist before LoadSection
  // fills it, and both are freed and zeroed on every path so the next section starts clean.
  sectionBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SECTION_BLOCK_SIZE);
  if (!sectionBlock) return rows;
  LoadSection(name.c_str());
  char* text = static_cast<char*>(GlobalLock(sectionBlock));
  if (!text) {
    GlobalFree(sectionBlock);
    sectionBlock = 0;
    return rows;
  }
  size_t length = strlen(text);
  // m is the most section text the reader could keep, capped by SECTION_TEXT_MAX and by the bytes
  // left in the file. The end-cause checks run only when the reader's text matches the file at
  // this offset.
  size_t m = std::min<size_t>(SECTION_TEXT_MAX, data_.size() - offset);
  bool same = data_.compare(offset, length, text, length) == 0;
  // A length shorter than m means the reader stopped early, and the byte where it stopped tells
  // why.
  if (same && length < m) {
    size_t end = offset + length;
    char ended_by = data_[end];
    if (ended_by == '[' && !FirstNonBlankOfLine(end)) {
      std::string where = InCommentLine(end) ? "a comment that does not start its line" : "a value";
      Add(true, end, name,
          "a '[' inside " + where + " ends the [" + name + "] section here: the reader takes any '[' outside a "
          "comment line for the next header, so the rest of the section is never read");
    } else if (ended_by == '\0') {
      nul_reported_ = true;
      Add(true, end, name, "a NUL byte ends the [" + name + "] section's text here: the rest of it is never read");
    } else if (ended_by != '[' && length + 1 == m) {
      if (m == SECTION_TEXT_MAX && offset + m < data_.size()) {
        Add(true, offset + m - 1, name,
            "the [" + name + "] section is longer than the reader's 32768 bytes: it keeps 32767 of them, and the "
            "lines from here on are never read");
      } else if (!IsBlank(data_[offset + m - 1])) {
        Add(false, offset + m - 1, name,
            "the file does not end with a line end: the reader drops the last byte of the last section, here " +
                ByteName(data_[offset + m - 1]) + "; end the file with a carriage return and line feed");
      }
    }
  }
  // Blank and ';' lines are skipped here in the same way to find where the next line begins in the
  // text, because only lineCursor after NextLine is visible; start plus the section's file offset
  // gives the line number.
  lineCursor = text;
  for (;;) {
    const char* c = lineCursor;
    for (;;) {
      while (*c && IsBlank(*c)) c++;
      if (*c != ';') break;
      while (*c && *c != '\r') c++;
    }
    size_t start = static_cast<size_t>(c - text);
    if (!NextLine()) break;
    size_t end = static_cast<size_t>(lineCursor - text);
    Row row;
    row.line = same ? lines_.LineOf(offset + start) : 0;
    std::string raw(text + start, end - start);
    CheckLine(name, row.line, raw);
    // pos carries NextField's place along the line from one call to the next; the buffer holds
    // LINE_MAX_CHARS plus a NUL.
    WORD pos = 0;
    for (int f = 0; f < 10; f++) {
      char field[LINE_MAX_CHARS + 1];
      NextField(field, sizeof field, &pos);
      row.fields.push_back(field);
    }
    while (!row.fields.empty() && row.fields.back().empty()) row.fields.pop_back();
    rows.push_back(row);
  }
  GlobalUnlock(sectionBlock);
  GlobalFree(sectionBlock);
  sectionBlock = 0;
  lineCursor = 0;
  return rows;
}

void Checker::CheckLine(const std::string& section, int line, const std::string& raw) {
  // Only the kept first LINE_MAX_CHARS characters are checked for quotes below.
  if (raw.size() > LINE_MAX_CHARS)
    AddLine(false, line, section,
            "the line is " + std::to_string(raw.size()) + " characters: the reader keeps the first 255");
  std::string kept = raw.substr(0, LINE_MAX_CHARS);
  // An odd count leaves a quote open to the end of the line.
  size_t quotes = static_cast<size_t>(std::count(kept.begin(), kept.end(), '"'));
  if (quotes % 2 == 1)
    AddLine(false, line, section,
            "a field has no closing double quote: it runs to the end of the line, and any later field is empty");
  // Text outside the quotes is ignored; besides blanks and commas it is
  // mostly a double quote inside a value, which ends the value there.
  bool inside = false;
  std::string outside;
  for (char c : kept) {
    if (c == '"') {
      inside = !inside;
      continue;
    }
    if (!inside && !IsBlank(c) && c != ',') outside += c;
    if (!inside && (c == ',' || IsBlank(c)) && !outside.empty() && outside.back() != ' ') outside += ' ';
  }
  while (!outside.empty() && outside.back() == ' ') outside.pop_back();
  // With quotes on the line the outside text is reported as ignored; with none, the whole line is.
  if (!outside.empty() && quotes > 0)
    AddLine(false, line, section,
            "text outside the double quotes is ignored: " + Quoted(outside) +
                " (a double quote inside a value ends the value; there is no escape)");
  if (!outside.empty() && quotes == 0)
    AddLine(false, line, section, "a line without double-quoted fields: " + Quoted(outside) + " is ignored");
}

void Checker::CheckSetup(const std::vector<Row>& rows) {
  std::map<std::string, int> seen;
  for (const Row& row : rows) {
    std::string key = Field(row, 0);
    // Only exact upper-case keys count; a key that matches only in another case gets its own
    // warning on the next branch.
    if (key == "PACKAGENAME" || key == "CAPTIONNAME") {
      if (seen.count(key))
        AddLine(false, row.line, "setup", key + " was given before at line " + std::to_string(seen[key]) +
                                              ": this later value replaces it");
      seen[key] = row.line;
      Shown(row, "setup", 1, 80, "the value");
    } else if (UpperText(key) == "PACKAGENAME" || UpperText(key) == "CAPTIONNAME") {
      AddLine(false, row.line, "setup", "the key " + Quoted(key) + " is ignored: keys are written in upper case");
    } else {
      AddLine(false, row.line, "setup", "the key " + Quoted(key) + " means nothing to Setup and is ignored");
    }
  }
  // Only PACKAGENAME is looked for when absent; a missing CAPTIONNAME is not reported.
  if (!seen.count("PACKAGENAME"))
    AddLine(false, 0, "setup", "no PACKAGENAME in [setup]: the messages that name the package show an empty name");
}

void Checker::CheckDisks(const std::vector<Row>& rows) {
  std::map<char, int> letters;
  for (size_t i = 0; i < rows.size(); i++) {
    const Row& row = rows[i];
    // Only the first row past MAX_DISKS is reported, and checking stops there.
    if (i >= MAX_DISKS) {
      AddLine(true, row.line, "disks", "a third disk: Setup's table holds " + std::to_string(MAX_DISKS) + kRefused);
      break;
    }
    std::string letter = Field(row, 0);
    if (letter.empty())
      AddLine(false, row.line, "disks", "the disk has no letter: no [apps] row can name it");
    else if (letter.size() > 1)
      AddLine(false, row.line, "disks", "only the first character of " + Quoted(letter) + " names the disk");
    // Letters are compared by their first character with case kept, as in the [apps] lookup below.
    if (!letter.empty() && letters.count(letter[0]))
      AddLine(false, row.line, "disks", "the disk letter '" + letter.substr(0, 1) + "' was given at line " +
                                            std::to_string(letters[letter[0]]) + " too: Setup uses this later row");
    if (!letter.empty()) letters[letter[0]] = row.line;
    Named(row, "disks", 1, 64, "the disk path");
    Shown(row, "disks", 2, 64, "the disk label");
  }
  disks_ = rows;
}

// ParseFlags' reading of the flag text, with what it ignores or takes
// surprisingly.
void Checker::CheckFlags(const Row& row, int index, int app_count) {
  // Cut to the 79 characters ParseFlags is given elsewhere in this file.
  std::string flags = Field(row, 1).substr(0, 79);
  std::string modes;
  for (size_t i = 0; i < flags.size(); i++) {
    char c = Upper(flags[i]);
    // A digit and the character after it form a two-digit count of linked rows: "R03" links 3
    // rows. "5A" counts 10 × 5 + ('A' − '0') = 67, since the second character is used whatever it
    // is.
    if (c >= '0' && c <= '9') {
      if (i + 1 >= flags.size()) {
        AddLine(false, row.line, "apps", "the flag text " + Quoted(flags) + " ends in a single digit: Setup takes "
                                             "the count as " + std::string(1, c) + "; write it with two digits");
        continue;
      }
      char next = flags[i + 1];
      int count = 10 * (c - '0') + (next - '0');
      if (next < '0' || next > '9')
        AddLine(false, row.line, "apps", "the digit " + std::string(1, c) + " takes the next character, " +
                                             ByteName(next) + ", as its second digit: " +
                                             std::to_string(count) + " linked rows");
      // With index 3, count 2 and app_count 5, index + count reaches 5, so the finding says only 5
      // − 1 − 3 = 1 row follows.
      if (count > 0 && index + count >= app_count)
        AddLine(false, row.line, "apps", "the row links the " + std::to_string(count) + " rows after it, but only " +
                                             std::to_string(app_count - 1 - index) + " follow in [apps]");
      // Linked rows are compared on the first character of the disk field, stopping at the first
      // mismatch, so each row gets at most one such warning.
      for (int k = index + 1; k <= index + count && k < app_count; k++) {
        std::string mine = Field(row, 0).substr(0, 1), theirs = Field(apps_[k], 0).substr(0, 1);
        if (mine != theirs) {
          AddLine(false, row.line, "apps", "the linked row at line " + std::to_string(apps_[k].line) +
                                               " is on disk " + Quoted(theirs) + ", this one on disk " +
                                               Quoted(mine) + ": choosing this item also asks for that disk");
          break;
        }
      }
      // Steps over the second digit, which the count has already used.
      i++;
      continue;
    }
    switch (c) {
      // C, D, R and S pass silently; the letters V to Z are copy modes, collected so that a
      // conflict among them can be reported.
      case 'C': case 'D': case 'R': case 'S': break;
      case 'V': case 'W': case 'X': case 'Y': case 'Z': modes += c; break;
      case 'I': {
        if (i + 1 >= flags.size()) {
          AddLine(false, row.line, "apps", "the flag I ends the flag text without a group letter: no item is made");
          break;
        }
        char g = flags[++i];
        bool found = false;
        for (const Row& group : groups_)
          if (!Field(group, 0).empty() && Upper(Field(group, 0)[0]) == g) found = true;
        if (g >= 'a' && g <= 'z')
          AddLine(false, row.line, "apps", std::string("the group letter '") + g + "' after I is taken as written, "
                                           "and a lower-case letter names no group: no item is made");
        else if (!found)
          AddLine(false, row.line, "apps", std::string("I") + g + " names the group " + std::string(1, g) +
                                               ", but [progman] has no row for it: no item is made");
        else if (g - 'A' >= static_cast<int>(groups_.size()))
          AddLine(false, row.line, "apps", std::string("the group ") + g + " is past the " +
                                               std::to_string(groups_.size()) + " [progman] rows Setup walks: "
                                               "no item is made");
        break;
      }
      default:
        AddLine(false, row.line, "apps", "the flag " + ByteName(flags[i]) + " in " + Quoted(flags) +
                                             " means nothing to Setup and is ignored");
    }
  }
  // For example, "VZ" gives a warning that Z wins.
  if (modes.size() > 1)
    AddLine(false, row.line, "apps", "several copy modes in " + Quoted(flags) + ": the last one, " +
                                         modes.substr(modes.size() - 1) + ", wins");
}

void Checker::CheckApps(const std::vector<Row>& rows) {
  apps_ = rows;
  // Only the first MAX_APPS rows are checked, and only the first row past them is reported.
  int count = std::min<int>(static_cast<int>(rows.size()), MAX_APPS);
  if (rows.size() > MAX_APPS)
    AddLine(true, rows[MAX_APPS].line, "apps", "a row past the " + std::to_string(MAX_APPS) + " that Setup's table holds" +
                                                   kRefused);
  std::map<std::string, std::pair<int, char>> destinations;  // DESTINATION\NAME -> line, copy mode
  for (int i = 0; i < count; i++) {
    const Row& row = rows[i];
    std::string disk = Field(row, 0);
    bool disk_known = false;
    for (const Row& d : disks_)
      if (!disk.empty() && !Field(d, 0).empty() && Field(d, 0)[0] == disk[0]) disk_known = true;
    if (!disk_known)
      AddLine(true, row.line, "apps", "the disk " + Quoted(disk) + " has no [disks] row: Setup shows \"BAD INF FILE!\" "
                                      "when it comes to copy this file");
    CheckFlags(row, i, count);
    std::string dir = Field(row, 2);
    char letter = dir.empty() ? '\0' : dir[0];
    if (letter != '0') {
      // 'A' gives slot 1 and 'I' slot 9; an empty field gives letter NUL and slot −64, so it is
      // refused.
      int slot = static_cast<unsigned char>(letter) - 0x40;
      bool listed = false;
      for (const Row& d : dirs_)
        if (!Field(d, 0).empty() && Field(d, 0)[0] != '0' && Upper(Field(d, 0)[0]) == letter) listed = true;
      if (slot < 1 || slot >= MAX_DIRS)
        AddLine(true, row.line, "apps", "the directory " + Quoted(dir) + " is neither \"0\" nor a letter A to I: "
                                        "Setup stops with its copy error when it comes to this file");
      else if (!listed)
        AddLine(false, row.line, "apps", "the directory " + Quoted(dir) + " has no [directories] row: the file "
                                         "goes into the destination directory itself");
    }
    Named(row, "apps", 3, 32, "the source sub-directory");
    Named(row, "apps", 4, 32, "the file name");
    if (Field(row, 4).empty()) AddLine(true, row.line, "apps", "the row names no file");
    Shown(row, "apps", 5, 32, "the item caption");
    Shown(row, "apps", 6, 32, "the display name");
    Shown(row, "apps", 7, 80, "the description");
    std::string size = Field(row, 8);
    // The size is read after leading spaces and tabs, with an optional sign, up to the first
    // non-digit; at most 15 digits reach stoll, which keeps it from overflowing. For example, "
    // 12K" is read as 12.
    size_t p = size.find_first_not_of(" \t");
    std::string digits = p == std::string::npos ? "" : size.substr(p);
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits = digits.substr(1);
    size_t num = 0;
    while (num < digits.size() && digits[num] >= '0' && digits[num] <= '9') num++;
    if (num < digits.size())
      AddLine(false, row.line, "apps", "the size " + Quoted(size) + " is read up to its first non-digit: " +
                                           std::to_string(num == 0 ? 0 : std::stoll(digits.substr(0, std::min<size_t>(num, 15)))) + "K");
    if (num > 0) {
      long long kb = std::stoll(digits.substr(0, std::min<size_t>(num, 15)));
      // 2097152K is 2^31 bytes and is refused; 2097151K fits in 32 bits but is over 32767, so it
      // gets the warning.
      if (kb * 1024 > 0x7FFFFFFFLL)
        AddLine(true, row.line, "apps", "the size " + size + "K does not fit a 32-bit byte count" + kRefused);
      else if (kb > 32767)
        AddLine(false, row.line, "apps", "the size " + size + "K is more than the 32767K the original reads");
    }
    if (p != std::string::npos && size[p] == '-' && num > 0 && std::stoll(digits.substr(0, std::min<size_t>(num, 15))) > 0)
      AddLine(false, row.line, "apps", "a negative size, " + size + "K, takes space off the figures");
    // Two rows putting one name into one directory: the later one replaces
    // the earlier without a question under copy modes V and W.
    AppEntry probe{};
    // The installer's ParseFlags gives the copy mode this row really has, which may differ from
    // what the flag letters suggest.
    short dcount = -1;
    ParseFlags(Field(row, 1).substr(0, 79).c_str(), &probe, &dcount);
    // The key is the directory letter and the file name, upper-cased: 'A' and "app.exe" give
    // "A\APP.EXE".
    std::string where = UpperText(std::string(1, letter) + "\\" + Field(row, 4));
    auto prior = destinations.find(where);
    if (prior != destinations.end() && prior->second.second != 'Z' && probe.copyMode != 'Z' &&
        (probe.copyMode == 'V' || probe.copyMode == 'W'))
      AddLine(false, row.line, "apps", "the file " + Field(row, 4) + " goes into the same directory as the row at line " +
                                           std::to_string(prior->second.first) +
                                           ": when both are chosen this one replaces it without asking");
    // A later row replaces the entry, so the next duplicate is compared with the most recent row.
    destinations[where] = {row.line, probe.copyMode};
  }
}

void Checker::CheckDirectories(const std::vector<Row>& rows) {
  std::map<int, int> used;  // table row -> line
  for (size_t i = 0; i < rows.size(); i++) {
    const Row& row = rows[i];
    std::string letter = Field(row, 0);
    // '0' is slot 0, 'A' or 'a' is slot 1, and an empty field is −64; the row count is checked
    // before the letter.
    int slot = !letter.empty() && letter[0] == '0' ? 0 : (letter.empty() ? -64 : Upper(letter[0]) - 64);
    if (i >= MAX_DIRS) {
      AddLine(true, row.line, "directories", "an eleventh directory: Setup's table holds " +
                                                 std::to_string(MAX_DIRS) + kRefused);
      break;
    }
    // A bad letter is an error and stops checking any later rows.
    if (slot < 0 || slot >= MAX_DIRS) {
      AddLine(true, row.line, "directories", "the letter " + Quoted(letter) + " is neither \"0\" nor A to I" + kRefused);
      break;
    }
    if (used.count(slot))
      AddLine(false, row.line, "directories", "the letter " + Quoted(letter) + " was given at line " +
                                                  std::to_string(used[slot]) + " too: this later path replaces it");
    used[slot] = row.line;
    Named(row, "directories", 1, 64, "the path");
    std::string path = Field(row, 1);
    // Backslashes added at both ends, with '/' turned into '\\', let ".." be found as a whole
    // component anywhere: "SUB/../X" becomes "\\SUB\\..\\X\\".
    std::string padded = "\\" + path + "\\";
    for (char& c : padded)
      if (c == '/') c = '\\';
    if (padded.find("\\..\\") != std::string::npos)
      AddLine(true, row.line, "directories", "the path " + Quoted(path) +
                                                 " climbs out with \"..\": a directory of the package must stay "
                                                 "inside the destination");
    // Only sub-directories are checked; the "0" row is the destination itself.
    if (slot > 0 && !path.empty() && path[0] != '\\')
      AddLine(false, row.line, "directories", "the sub-path " + Quoted(path) + " has no leading backslash: it is "
                                                  "joined to the destination with nothing between them");
    Shown(row, "directories", 2, 64, "the remark");
  }
  if (!rows.empty() && !used.count(0))
    AddLine(false, 0, "directories", "no \"0\" row: the destination directory Setup offers is empty");
  // For example, with rows "0", "A" and "C", made is 3, so C (slot 3) is never made and the
  // message names A to B.
  int made = static_cast<int>(std::min<size_t>(rows.size(), MAX_DIRS));
  for (const auto& [slot, line] : used)
    if (slot >= made)
      AddLine(false, line, "directories", "Setup makes the directories A to " + std::string(1, char('A' + made - 2)) +
                                              " only (one per line after \"0\"), so this one, " +
                                              std::string(1, char('@' + slot)) + ", is never made");
  dirs_ = rows;
}

void Checker::CheckGroups(const std::vector<Row>& rows) {
  std::map<int, int> used;
  for (size_t i = 0; i < rows.size(); i++) {
    const Row& row = rows[i];
    std::string letter = Field(row, 0);
    // A is slot 0 and J is slot 9; an empty letter is −1, which fails the range check.
    int slot = letter.empty() ? -1 : Upper(letter[0]) - 'A';
    if (i >= MAX_GROUPS) {
      AddLine(true, row.line, "progman", "an eleventh group: Setup's table holds " + std::to_string(MAX_GROUPS) + kRefused);
      break;
    }
    if (slot < 0 || slot >= MAX_GROUPS) {
      AddLine(true, row.line, "progman", "the letter " + Quoted(letter) + " is not A to J" + kRefused);
      break;
    }
    if (used.count(slot))
      AddLine(false, row.line, "progman", "the letter " + Quoted(letter) + " was given at line " +
                                              std::to_string(used[slot]) + " too: this later group replaces it");
    used[slot] = row.line;
    Shown(row, "progman", 1, 64, "the group name");
    Named(row, "progman", 2, 64, "the group file");
  }
  // With rows "A" and "C", made is 2, so C (slot 2) is reported as never made.
  int made = static_cast<int>(std::min<size_t>(rows.size(), MAX_GROUPS));
  for (const auto& [slot, line] : used)
    if (slot >= made)
      AddLine(false, line, "progman", "Setup makes the groups A to " + std::string(1, char('A' + made - 1)) +
                                          " only (one per line), so this one, " + std::string(1, char('A' + slot)) +
                                          ", is never made");
  groups_ = rows;
}

void Checker::CheckExtensions(const std::vector<Row>& rows) {
  for (size_t i = 0; i < rows.size(); i++) {
    const Row& row = rows[i];
    if (i >= MAX_EXTENSIONS) {
      AddLine(true, row.line, "extensions", "a fifth association: Setup's table holds " +
                                                std::to_string(MAX_EXTENSIONS) + kRefused);
      break;
    }
    // Sizes count the NUL, so an extension may hold 3 characters and a program name 12.
    Named(row, "extensions", 0, 4, "the extension");
    Named(row, "extensions", 1, 13, "the program name");
    std::string program = UpperText(Field(row, 1));
    bool found = false;
    // Compared case-insensitively against every [apps] row kept, including rows past MAX_APPS.
    for (const Row& app : apps_)
      if (UpperText(Field(app, 4)) == program) found = true;
    if (!found)
      AddLine(false, row.line, "extensions", "no [apps] row installs " + Quoted(Field(row, 1)) +
                                                 ": the association is never written");
  }
}

// A script is looked at up to this many bytes: the reader's 16-bit offsets
// reach a header in the first 65535 bytes and a section runs 32768 past it.
constexpr size_t kScriptBytesLooked = 1 << 20;

// Reads at most kScriptBytesLooked bytes and reports the whole size through `whole`, so the caller
// can say how much was left unchecked.
std::optional<std::string> ReadScriptStart(const fs::path& path, uintmax_t* whole) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::error_code ec;
  *whole = fs::file_size(path, ec);
  std::string data(kScriptBytesLooked, '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  data.resize(static_cast<size_t>(in.gcount()));
  return data;
}

// A DOS-named file below `base` ("SUB\", "NAME"), names without regard to case.
std::optional<fs::path> FindSource(const fs::path& base, const std::string& sub, const std::string& name) {
  // The sub-path is split on either slash, dropping empty and "." parts; any ".." part ends the
  // search with nothing found.
  std::vector<std::string> parts;
  std::string part;
  for (char c : sub + "\\") {
    if (c == '\\' || c == '/') {
      if (!part.empty() && part != ".") parts.push_back(part);
      if (part == "..") return std::nullopt;
      part.clear();
    } else {
      part += c;
    }
  }
  // Each part is matched case-insensitively against the directory's entries, taking the first
  // match in iteration order; a directory that cannot be read matches nothing.
  auto walk = [](fs::path at, const std::vector<std::string>& names) -> std::optional<fs::path> {
    for (const std::string& n : names) {
      std::error_code ec;
      bool found = false;
      for (const auto& entry : fs::directory_iterator(at, ec)) {
        if (UpperText(entry.path().filename().string()) == UpperText(n)) {
          at = entry.path();
          found = true;
          break;
        }
      }
      if (!found) return std::nullopt;
    }
    return at;
  };
  parts.push_back(name);
  std::optional<fs::path> found = walk(base, parts);
  // If the sub-path walk fails, the bare name is tried directly under base; for sub "DATA\\" and
  // "app.exe", base/DATA/APP.EXE in any case is tried first, then base/app.exe.
  if (!found) found = walk(base, {name});
  return found;
}

void Checker::CheckSources(const std::string& source_dir) {
  int count = std::min<int>(static_cast<int>(apps_.size()), MAX_APPS);
  for (int i = 0; i < count; i++) {
    const Row& row = apps_[i];
    AppEntry probe{};
    short dcount = -1;
    ParseFlags(Field(row, 1).substr(0, 79).c_str(), &probe, &dcount);
    std::string name = Field(row, 4);
    // Rows with copy mode Z, and rows without a name, have no file to look for.
    if (probe.copyMode == 'Z' || name.empty()) continue;  // never copied
    std::optional<fs::path> file = FindSource(source_dir, Field(row, 3), name);
    std::error_code ec;
    if (!file || !fs::is_regular_file(*file, ec)) {
      AddLine(true, row.line, "apps", "the file " + name + " is not in " + source_dir +
                                          (Field(row, 3).empty() ? "" : " (nor under " + Field(row, 3) + " there)"));
      continue;
    }
    long long bytes = static_cast<long long>(fs::file_size(*file, ec));
    std::string size = Field(row, 8);
    long long kb = 0;
    // stoll skips leading blanks and takes a sign; a field it cannot read counts as 0K.
    try {
      kb = std::stoll(size.substr(0, 15));
    } catch (...) {
      kb = 0;
    }
    // The component dialog shows bytes / 1024, truncated; a field rounded up
    // to whole kilobytes is as true.
    long long shown = bytes / 1024, rounded_up = (bytes + 1023) / 1024;
    if (kb != shown && kb != rounded_up)
      AddLine(false, row.line, "apps", "the size field says " + std::to_string(kb) + "K, but " + name + " is " +
                                           std::to_string(bytes) + " bytes, shown as " + std::to_string(shown) + "K");
  }
}

void Checker::Run(const std::string& source_dir) {
  ScanHeaders();
  CheckFileBytes();
  CheckChunkComments();
  for (const Header& h : headers_) {
    // Since the scan stops at an unclosed '[', this is always the last header and is not checked
    // any further.
    if (!h.closed) {
      Add(true, h.open, "", "a '[' without its ']': the reader finds no section after this point");
      continue;
    }
    if (h.length > HEADER_MAX_CHARS)
      Add(false, h.open, "", "the header name is " + std::to_string(h.length) + " characters: the reader keeps 79");
    if (!FirstNonBlankOfLine(h.open) && InCommentLine(h.open))
      Add(false, h.open, "", "the '[' in this comment is taken for the header [" + h.name +
                                 "]: only a ';' at the very start of a line makes a comment");
  }
  // A second header of one of the six names is never read.
  for (const char* name : kSections) {
    // The first header may answer the request only as a prefix; later headers are reported only
    // when their full name is the section's name.
    const Header* first = HeaderFor(name);
    for (const Header& h : headers_)
      if (first && &h != first && h.closed && UpperText(h.name) == UpperText(name))
        Add(false, h.open, name, "a second [" + std::string(name) + "] section: Setup reads only the first, at line " +
                                     std::to_string(lines_.LineOf(first->open)));
  }
  // The order matters: flags look at groups, apps at disks and directories.
  std::vector<Row> setup = ReadSection("setup");
  disks_ = ReadSection("disks");
  apps_ = ReadSection("apps");
  dirs_ = ReadSection("directories");
  groups_ = ReadSection("progman");
  extensions_ = ReadSection("extensions");
  CheckSetup(setup);
  CheckDisks(disks_);
  CheckDirectories(dirs_);
  CheckGroups(groups_);
  CheckApps(apps_);
  CheckExtensions(extensions_);
  if (disks_.empty()) AddLine(true, 0, "disks", "no [disks] rows: Setup has no disk to copy from");
  if (apps_.empty()) AddLine(false, 0, "apps", "no [apps] rows: Setup installs nothing");
  if (!source_dir.empty()) CheckSources(source_dir);
  // A stray NUL is reported once, at its first position, unless a section's NUL has already been
  // named.
  size_t nul = data_.find('\0');
  if (nul != std::string::npos && !nul_reported_)
    Add(false, nul, "", "a NUL byte: the reader takes it for the end of the text it is in");

  // The installer's own loaders have the last word on refusal.
  ClearSetupTables();
  LoadSetupSection();
  LoadDisks();
  LoadApps();
  LoadDirectories();
  LoadGroups();
  LoadExtensions();
  bool refused_found = std::any_of(out_->findings.begin(), out_->findings.end(), [](const Finding& f) {
    return f.error && f.message.find("BAD INF FILE!") != std::string::npos;
  });
  if (setupState.badScript && !refused_found)
    AddLine(true, 0, "", "Setup's loaders refuse the script (\"BAD INF FILE!\")");
  // A stable sort keeps the order of discovery within a line and puts line-0 findings first.
  std::stable_sort(out_->findings.begin(), out_->findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
}

}  // namespace

CheckResult CheckScript(const std::string& setup_inf, const std::string& source_dir) {
  CheckResult result;
  result.file = setup_inf;
  uintmax_t whole = 0;
  std::optional<std::string> data = ReadScriptStart(setup_inf, &whole);
  if (!data) {
    result.failure = "cannot read " + setup_inf;
    return result;
  }
  // The desktop must outlive the checker's run and the closing ClearSetupTables, since the
  // installer's reader and loaders run on it.
  HostDesktop desktop;
  if (!desktop.ok()) {
    result.failure = desktop.error();
    return result;
  }
  // The reader opens SETUP.INF by its bare name in the current directory.
  {
    // The staged copy holds exactly the bytes read, so the loaders see the same first part of the
    // script as the checker.
    std::ofstream copy(fs::path(MachineDriveHostDir('C')) / "SETUP.INF", std::ios::binary);
    copy << *data;
    if (!copy) {
      result.failure = "cannot stage SETUP.INF";
      return result;
    }
  }
  // Drive index 2 is C:, and its root is where the reader looks for the bare name SETUP.INF.
  DosSelectDrive('C' - 'A');
  DosChangeDirectory("C:\\");
  Checker checker(*data, &result);
  checker.Run(source_dir);
  if (whole > data->size())
    result.findings.insert(result.findings.begin(),
                           {false, 0, "", "the file is " + std::to_string(whole) + " bytes: only the first " +
                                              std::to_string(data->size()) + " were checked"});
  ClearSetupTables();
  return result;
}

// A failure is printed alone. Each finding prints as "file:line: error: [section] message",
// dropping the line when it is 0 and the section when it is empty, followed by a count line with
// singular or plural words.
void PrintCheck(const CheckResult& r, std::ostream& out) {
  if (!r.failure.empty()) {
    out << r.file << ": " << r.failure << "\n";
    return;
  }
  for (const Finding& f : r.findings) {
    out << r.file << ":";
    if (f.line > 0) out << f.line << ":";
    out << " " << (f.error ? "error" : "warning") << ": ";
    if (!f.section.empty()) out << "[" << f.section << "] ";
    out << f.message << "\n";
  }
  int e = r.Errors(), w = r.Warnings();
  out << r.file << ": " << e << " error" << (e == 1 ? "" : "s") << ", " << w << " warning" << (w == 1 ? "" : "s")
      << "\n";
}

std::string CheckJson(const CheckResult& r) {
  // ordered_json keeps the keys in insertion order, and "failure" appears only when set.
  nlohmann::ordered_json j;
  j["file"] = r.file;
  if (!r.failure.empty()) j["failure"] = r.failure;
  j["errors"] = r.Errors();
  j["warnings"] = r.Warnings();
  j["findings"] = nlohmann::json::array();
  for (const Finding& f : r.findings) {
    nlohmann::ordered_json o;
    o["severity"] = f.error ? "error" : "warning";
    o["line"] = f.line;
    o["section"] = f.section;
    o["message"] = f.message;
    j["findings"].push_back(o);
  }
  // Indented by two spaces; bytes that are not valid UTF-8, which messages quoting script text may
  // hold, are replaced instead of making dump throw.
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace diskbuilder
