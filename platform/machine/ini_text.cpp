// INI text: reading and line-wise editing that keeps every other byte.

#include "machine/ini_text.h"

#include "machine/drives.h"

namespace win16 {
namespace {

// One line of the text: [begin, end) is its content, [end, next) its line
// end (CR LF, LF, or nothing on the last line).
struct Line {
  size_t begin;
  size_t end;
  size_t next;
};

std::vector<Line> SplitLines(const std::string& text) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t next = nl == std::string::npos ? text.size() : nl + 1;
    size_t end = nl == std::string::npos ? text.size() : nl;
    if (end > pos && text[end - 1] == '\r') --end;
    lines.push_back({pos, end, next});
    pos = next;
  }
  return lines;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

std::string Content(const std::string& text, const Line& line) {
  return text.substr(line.begin, line.end - line.begin);
}

// Section name of a header line, or false.
bool HeaderName(const std::string& content, std::string* name) {
  std::string t = Trim(content);
  if (t.empty() || t[0] != '[') return false;
  size_t close = t.find(']');
  *name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  return true;
}

// Key and value of an entry line, or false (comments, lines without '=').
bool EntryParts(const std::string& content, std::string* key, std::string* value) {
  std::string t = Trim(content);
  if (t.empty() || t[0] == ';' || t[0] == '[') return false;
  size_t eq = content.find('=');
  if (eq == std::string::npos) return false;
  *key = Trim(content.substr(0, eq));
  if (value) *value = Trim(content.substr(eq + 1));
  return true;
}

// Where a section lies: its header line and the index after its last line.
struct SectionSpan {
  size_t header;
  size_t end;
};

bool FindSection(const std::string& text, const std::vector<Line>& lines,
                 const std::string& section, SectionSpan* span) {
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name;
    if (!HeaderName(Content(text, lines[i]), &name) || !DosEqualNoCase(name, section)) continue;
    size_t j = i + 1;
    std::string other;
    while (j < lines.size() && !HeaderName(Content(text, lines[j]), &other)) ++j;
    *span = {i, j};
    return true;
  }
  return false;
}

bool FindKey(const std::string& text, const std::vector<Line>& lines, const SectionSpan& span,
             const std::string& key, size_t* index) {
  for (size_t i = span.header + 1; i < span.end; ++i) {
    std::string k;
    if (EntryParts(Content(text, lines[i]), &k, nullptr) && DosEqualNoCase(k, key)) {
      *index = i;
      return true;
    }
  }
  return false;
}

// Inserts whole lines at byte offset `at`; when the text before `at` ends
// without a line end, one is added first.
void InsertLines(std::string* text, size_t at, const std::string& lines) {
  std::string insert = lines;
  if (at > 0 && (*text)[at - 1] != '\n') insert = "\r\n" + insert;
  text->insert(at, insert);
}

}  // namespace

bool IniGet(const std::string& text, const std::string& section, const std::string& key,
            std::string* value) {
  std::vector<Line> lines = SplitLines(text);
  SectionSpan span;
  if (!FindSection(text, lines, section, &span)) return false;
  size_t index;
  if (!FindKey(text, lines, span, key, &index)) return false;
  std::string k;
  return EntryParts(Content(text, lines[index]), &k, value);
}

bool IniKeys(const std::string& text, const std::string& section,
             std::vector<std::string>* keys) {
  keys->clear();
  std::vector<Line> lines = SplitLines(text);
  SectionSpan span;
  if (!FindSection(text, lines, section, &span)) return false;
  for (size_t i = span.header + 1; i < span.end; ++i) {
    std::string k;
    if (EntryParts(Content(text, lines[i]), &k, nullptr)) keys->push_back(k);
  }
  return true;
}

std::vector<std::string> IniSections(const std::string& text) {
  std::vector<std::string> names;
  for (const Line& line : SplitLines(text)) {
    std::string name;
    if (HeaderName(Content(text, line), &name)) names.push_back(name);
  }
  return names;
}

void IniSet(std::string* text, const std::string& section, const std::string& key,
            const std::string& value) {
  std::vector<Line> lines = SplitLines(*text);
  SectionSpan span;
  if (!FindSection(*text, lines, section, &span)) {
    std::string add;
    if (!text->empty()) {
      if (text->back() != '\n') add += "\r\n";
      // A blank line between the last section and the new one.
      if (!lines.empty() && !Trim(Content(*text, lines.back())).empty()) add += "\r\n";
    }
    add += "[" + section + "]\r\n" + key + "=" + value + "\r\n";
    *text += add;
    return;
  }
  size_t index;
  if (FindKey(*text, lines, span, key, &index)) {
    std::string existing_key;
    EntryParts(Content(*text, lines[index]), &existing_key, nullptr);
    const Line& line = lines[index];
    text->replace(line.begin, line.end - line.begin, existing_key + "=" + value);
    return;
  }
  // After the section's last non-blank line (the header when it is empty).
  size_t last = span.header;
  for (size_t i = span.header + 1; i < span.end; ++i)
    if (!Trim(Content(*text, lines[i])).empty()) last = i;
  InsertLines(text, lines[last].next, key + "=" + value + "\r\n");
}

bool IniDeleteKey(std::string* text, const std::string& section, const std::string& key) {
  std::vector<Line> lines = SplitLines(*text);
  SectionSpan span;
  size_t index;
  if (!FindSection(*text, lines, section, &span) || !FindKey(*text, lines, span, key, &index))
    return false;
  text->erase(lines[index].begin, lines[index].next - lines[index].begin);
  return true;
}

bool IniDeleteSection(std::string* text, const std::string& section) {
  std::vector<Line> lines = SplitLines(*text);
  SectionSpan span;
  if (!FindSection(*text, lines, section, &span)) return false;
  size_t begin = lines[span.header].begin;
  size_t end = span.end < lines.size() ? lines[span.end].begin : text->size();
  text->erase(begin, end - begin);
  return true;
}

}  // namespace win16
