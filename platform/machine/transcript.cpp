// The transcript: an ordered list of entries, each a kind and ordered
// key/value text fields, rendered as text lines or JSON lines.

#include "win16/transcript.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace win16 {
namespace {

// One transcript record. Keys are not checked for uniqueness, so a kind can carry the same key
// twice; TranscriptGet then returns the first match.
struct Entry {
  std::string kind;
  std::vector<std::pair<std::string, std::string>> fields;  // in the order added
};

// Process-wide state behind every exported function. Entry indices stay fixed until
// TranscriptClear. A null listener means no one is told of new entries.
struct TranscriptState {
  std::vector<Entry> entries;
  TranscriptListener listener = nullptr;
};

TranscriptState& State() {
  static TranscriptState state;
  return state;
}

// Bounds check shared by the exported getters, so that a negative or past-end index gives them
// null, 0 or -1 instead of an out-of-range read. The pointer, and the c_str() pointers taken from
// it, may not survive a later add (vector growth) or a clear.
const Entry* At(int i) {
  auto& entries = State().entries;
  if (i < 0 || static_cast<size_t>(i) >= entries.size()) return nullptr;
  return &entries[static_cast<size_t>(i)];
}

// The listener runs only after the push, so it can already read the new entry by its index through
// the exported getters.
int Append(Entry entry) {
  auto& s = State();
  s.entries.push_back(std::move(entry));
  int index = static_cast<int>(s.entries.size()) - 1;
  if (s.listener) s.listener(index);
  return index;
}

// The escapes the text and JSON forms share: a quote, a backslash, and the
// line and tab controls. false when `c` is none of them.
bool AppendSharedEscape(std::string* out, unsigned char c) {
  switch (c) {
    case '"': *out += "\\\""; return true;
    case '\\': *out += "\\\\"; return true;
    case '\n': *out += "\\n"; return true;
    case '\r': *out += "\\r"; return true;
    case '\t': *out += "\\t"; return true;
    default: return false;
  }
}

// C-style escapes for the text form.
void AppendTextEscaped(std::string* out, const std::string& value) {
  for (unsigned char c : value) {
    if (AppendSharedEscape(out, c)) continue;
    // Other control bytes and DEL become hex escapes, e.g. 0x01 gives \x01. Bytes of 0x80 and
    // above are copied raw, so the text form keeps the Windows-1252 bytes as they are.
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      *out += buf;
    } else {
      *out += static_cast<char>(c);
    }
  }
}

// Unicode of the Windows-1252 characters 0x80..0x9F (0 = unassigned,
// written as the byte's own value); above 0x9F the code page is Latin-1.
const unsigned short kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

unsigned CodePoint(unsigned char c) {
  // Worked: 0x80 maps to 0x20AC. 0x81 has 0 in the table and stays 0x81. 0xE9 is above the table's
  // range and stays 0xE9.
  if (c >= 0x80 && c <= 0x9F && kCp1252High[c - 0x80]) return kCp1252High[c - 0x80];
  return c;
}

// JSON string escapes. Text is Windows-1252: bytes >= 0x80 are written as
// the \u escape of their Unicode character, so the output is plain ASCII.
void AppendJsonString(std::string* out, const std::string& value) {
  *out += '"';
  for (unsigned char c : value) {
    if (AppendSharedEscape(out, c)) continue;
    switch (c) {
      case '\b': *out += "\\b"; break;
      case '\f': *out += "\\f"; break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", CodePoint(c));
          *out += buf;
        } else {
          *out += static_cast<char>(c);
        }
    }
  }
  *out += '"';
}

// The text line is `kind: key="value" ...`, e.g. beep: type="0". Keys are written unescaped; only
// values are escaped.
std::string RenderText(const Entry& e) {
  std::string out = e.kind + ":";
  for (const auto& [key, value] : e.fields) {
    out += ' ';
    out += key;
    out += "=\"";
    AppendTextEscaped(&out, value);
    out += '"';
  }
  return out;
}

// The kind goes first under the key "kind", then the fields in order. A field that is itself named
// "kind" would repeat that JSON key.
std::string RenderJson(const Entry& e) {
  std::string out = "{\"kind\":";
  AppendJsonString(&out, e.kind);
  for (const auto& [key, value] : e.fields) {
    out += ',';
    AppendJsonString(&out, key);
    out += ':';
    AppendJsonString(&out, value);
  }
  out += '}';
  return out;
}

// Copies at most size-1 bytes plus a NUL but always returns the full length, so a return value >=
// size means the text was cut. Worked: a 14-character line into size 8 leaves "beep: t" and
// returns 14. A null buffer or size <= 0 only measures.
int CopyOut(const std::string& text, char* buffer, int size) {
  if (buffer && size > 0) {
    size_t n = text.size() < static_cast<size_t>(size - 1) ? text.size()
                                                          : static_cast<size_t>(size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int>(text.size());
}

// Truncates or creates the file and writes one line per entry, each ending in LF. A failed write
// does not stop the loop but makes the result FALSE, and so does a failed fclose.
BOOL WriteAll(const char* host_path, std::string (*render)(const Entry&)) {
  if (!host_path) return FALSE;
  FILE* f = std::fopen(host_path, "wb");
  if (!f) return FALSE;
  bool ok = true;
  for (const Entry& e : State().entries) {
    std::string line = render(e);
    line += '\n';
    if (std::fwrite(line.data(), 1, line.size(), f) != line.size()) ok = false;
  }
  if (std::fclose(f) != 0) ok = false;
  return ok ? TRUE : FALSE;
}

}  // namespace
}  // namespace win16

extern "C" {

// Arguments are key/value pairs ended by a null key, and the caller must supply that terminator. A
// null value is stored as "" and a null kind as "".
int TranscriptAdd(const char* kind, ...) {
  win16::Entry entry;
  entry.kind = kind ? kind : "";
  va_list args;
  va_start(args, kind);
  for (;;) {
    const char* key = va_arg(args, const char*);
    if (!key) break;
    const char* value = va_arg(args, const char*);
    entry.fields.emplace_back(key, value ? value : "");
  }
  va_end(args);
  return win16::Append(std::move(entry));
}

// A count of 0 or less gives no fields. Null arrays or null elements are stored as "", so count
// alone decides the number of fields.
int TranscriptAddFields(const char* kind, int count, const char* const* keys,
                        const char* const* values) {
  win16::Entry entry;
  entry.kind = kind ? kind : "";
  for (int i = 0; i < count; ++i) {
    const char* key = keys && keys[i] ? keys[i] : "";
    const char* value = values && values[i] ? values[i] : "";
    entry.fields.emplace_back(key, value);
  }
  return win16::Append(std::move(entry));
}

int TranscriptCount(void) { return static_cast<int>(win16::State().entries.size()); }

// Only the entries go; the listener stays set.
void TranscriptClear(void) { win16::State().entries.clear(); }

const char* TranscriptKind(int i) {
  const win16::Entry* e = win16::At(i);
  return e ? e->kind.c_str() : nullptr;
}

int TranscriptFieldCount(int i) {
  const win16::Entry* e = win16::At(i);
  return e ? static_cast<int>(e->fields.size()) : 0;
}

const char* TranscriptFieldKey(int i, int field) {
  const win16::Entry* e = win16::At(i);
  if (!e || field < 0 || static_cast<size_t>(field) >= e->fields.size()) return nullptr;
  return e->fields[static_cast<size_t>(field)].first.c_str();
}

const char* TranscriptFieldValue(int i, int field) {
  const win16::Entry* e = win16::At(i);
  if (!e || field < 0 || static_cast<size_t>(field) >= e->fields.size()) return nullptr;
  return e->fields[static_cast<size_t>(field)].second.c_str();
}

// Exact, case-sensitive key match; the first field with that key wins.
const char* TranscriptGet(int i, const char* key) {
  const win16::Entry* e = win16::At(i);
  if (!e || !key) return nullptr;
  for (const auto& [k, v] : e->fields)
    if (k == key) return v.c_str();
  return nullptr;
}

// Search starts at index `from`; a negative start counts as 0. Returns -1 when no later entry has
// that kind.
int TranscriptFind(const char* kind, int from) {
  const auto& entries = win16::State().entries;
  if (!kind) return -1;
  for (size_t i = from < 0 ? 0 : static_cast<size_t>(from); i < entries.size(); ++i)
    if (entries[i].kind == kind) return static_cast<int>(i);
  return -1;
}

// -1 for a bad index; otherwise the full rendered length, as CopyOut explains.
int TranscriptFormatText(int i, char* buffer, int size) {
  const win16::Entry* e = win16::At(i);
  if (!e) return -1;
  return win16::CopyOut(win16::RenderText(*e), buffer, size);
}

int TranscriptFormatJson(int i, char* buffer, int size) {
  const win16::Entry* e = win16::At(i);
  if (!e) return -1;
  return win16::CopyOut(win16::RenderJson(*e), buffer, size);
}

BOOL TranscriptWriteText(const char* host_path) {
  return win16::WriteAll(host_path, win16::RenderText);
}

BOOL TranscriptWriteJsonLines(const char* host_path) {
  return win16::WriteAll(host_path, win16::RenderJson);
}

// Pass nullptr to stop notifications. Only one listener is held at a time.
void TranscriptSetListener(TranscriptListener listener) { win16::State().listener = listener; }

}  // extern "C"
