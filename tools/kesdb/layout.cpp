// layout.cpp - fields of a record as text and back.
#include "layout.h"

#include <cstdio>
#include <cstring>

namespace kesdb {
namespace {

// Unicode of the bytes 0x80..0x9F in code page 1252; the five it leaves
// open keep their own number.
const uint16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Encodes one code point as one to three UTF-8 bytes. The callers pass only a byte value or a
// kHigh entry, all below 0x10000, so no four-byte form is needed. Example: 0xE9 gives 0xC0|3 = C3,
// then 0x80|0x29 = A9.
void AppendUtf8(uint32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back((char)c);
  } else if (c < 0x800) {
    out->push_back((char)(0xC0 | (c >> 6)));
    out->push_back((char)(0x80 | (c & 0x3F)));
  } else {
    out->push_back((char)(0xE0 | (c >> 12)));
    out->push_back((char)(0x80 | ((c >> 6) & 0x3F)));
    out->push_back((char)(0x80 | (c & 0x3F)));
  }
}

// Reads the N of text(N) or hex(N). It takes one to five decimal digits with no sign or space, and
// the value must be 1..32768. The five-digit cap keeps v far from overflow before the range check.
// Example: "00012" passes as 12.
bool ParseSize(const std::string& digits, size_t* size) {
  if (digits.empty() || digits.size() > 5) return false;
  size_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (size_t)(c - '0');
  }
  if (v == 0 || v > 32768) return false;
  *size = v;
  return true;
}

// Reads 1, 2 or 4 bytes little-endian into the low bits. Example: bytes 01 02 give 0x0201.
uint32_t Read(const uint8_t* p, size_t size) {
  uint32_t v = 0;
  for (size_t i = 0; i < size; ++i) v |= (uint32_t)p[i] << (8 * i);
  return v;
}

// Inverse of Read: stores the low size bytes of v, least significant first, and drops any higher
// bits.
void Write(uint8_t* p, size_t size, uint32_t v) {
  for (size_t i = 0; i < size; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

bool IsSigned(FieldType t) {
  return t == FieldType::kInt8 || t == FieldType::kInt16 || t == FieldType::kInt32;
}

// Sign-extends by casting to the field's width. Example: an i16 holding FF FF reads as 0xFFFF and
// gives -1.
int64_t SignedValue(const Field& f, const uint8_t* data) {
  uint32_t v = Read(data + f.offset, f.size);
  if (f.size == 1) return (int8_t)v;
  if (f.size == 2) return (int16_t)v;
  return (int32_t)v;
}

// Splits a DOS date word: day in bits 0-4, month in bits 5-8, years since 1980 in bits 9-15, so
// years run 1980..2107. It returns false for month 0 or above 12, day 0, a day past the month's
// length, or 29 February outside a leap year; y, m and d are filled even then. Example: 0x5A21
// gives 2025-01-01.
bool ValidDate(uint16_t w, int* y, int* m, int* d) {
  *d = w & 31;
  *m = (w >> 5) & 15;
  *y = 1980 + (w >> 9);
  if (*m < 1 || *m > 12 || *d < 1) return false;
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (*d > kDays[*m - 1]) return false;
  // Gregorian rule: 2000 is a leap year, 2100 is not.
  bool leap = (*y % 4 == 0 && *y % 100 != 0) || *y % 400 == 0;
  return !(*m == 2 && *d == 29 && !leap);
}

}  // namespace

// Linear search by exact name. The pointer points into fields, so it goes stale when the vector
// grows.
const Field* Layout::Find(const std::string& name) const {
  for (const Field& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

// The layout is reset first, so after a failure it holds the fields parsed before the error. Items
// are split on runs of spaces, commas and tabs: "a:u8,,b:u8" gives two fields.
bool ParseLayout(const std::string& text, Layout* layout, std::string* error) {
  layout->fields.clear();
  layout->size = 0;
  size_t i = 0;
  while (true) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '\t')) ++i;
    if (i == text.size()) break;
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != ',' && text[end] != '\t') ++end;
    std::string item = text.substr(i, end - i);
    i = end;
    size_t colon = item.find(':');
    if (colon == std::string::npos) {
      *error = "field \"" + item + "\": NAME:TYPE expected";
      return false;
    }
    Field f;
    f.name = item.substr(0, colon);
    std::string type = item.substr(colon + 1);
    // A name must be non-empty, must not start with a digit, and may hold only ASCII letters,
    // digits and _.
    bool name_ok = !f.name.empty() && !(f.name[0] >= '0' && f.name[0] <= '9');
    for (char c : f.name)
      name_ok = name_ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '_');
    if (!name_ok) {
      *error = "field \"" + item + "\": a name is letters, digits and _";
      return false;
    }
    // Only fields already pushed are searched, so the second of two equal names is the one
    // reported.
    if (layout->Find(f.name)) {
      *error = "field \"" + f.name + "\" named twice";
      return false;
    }
    // The fixed-size types. Their names are distinct, so at most one entry matches even without a
    // break.
    struct Fixed {
      const char* name;
      FieldType type;
      size_t size;
    } fixed[] = {{"i8", FieldType::kInt8, 1},   {"i16", FieldType::kInt16, 2},
                 {"i32", FieldType::kInt32, 4}, {"u8", FieldType::kUint8, 1},
                 {"u16", FieldType::kUint16, 2}, {"u32", FieldType::kUint32, 4},
                 {"date", FieldType::kDate, 2}};
    bool known = false;
    for (const Fixed& x : fixed) {
      if (type == x.name) {
        f.type = x.type;
        f.size = x.size;
        known = true;
      }
    }
    if (!known) {
      // For text(N) and hex(N), kind is the part before '(' and the part inside the parentheses
      // must pass ParseSize. With no '(' the open check fails first, so an empty type never
      // reaches type.back().
      size_t open = type.find('(');
      std::string kind = type.substr(0, open);
      if (open != std::string::npos && type.back() == ')' && (kind == "text" || kind == "hex") &&
          ParseSize(type.substr(open + 1, type.size() - open - 2), &f.size)) {
        f.type = kind == "text" ? FieldType::kText : FieldType::kHex;
        known = true;
      }
    }
    if (!known) {
      *error = "field \"" + item +
               "\": unknown type (text(N), i8, i16, i32, u8, u16, u32, date, hex(N))";
      return false;
    }
    // Offsets follow the order of the fields: for id:u32 name:text(8), id sits at 0, name at 4,
    // and the size becomes 12.
    f.offset = layout->size;
    layout->size += f.size;
    // The running total is capped at 32768 bytes, the same bound ParseSize puts on one field.
    if (layout->size > 32768) {
      *error = "the layout is longer than any record";
      return false;
    }
    layout->fields.push_back(f);
  }
  // A text that is empty or holds only separators yields no field and is rejected.
  if (layout->fields.empty()) {
    *error = "the layout names no field";
    return false;
  }
  return true;
}

// Bytes 0x80..0x9F are looked up in kHigh at index b - 0x80. Every other byte is its own code
// point, so this conversion cannot fail.
std::string Cp1252ToUtf8(const uint8_t* bytes, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    uint8_t b = bytes[i];
    AppendUtf8(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b, &out);
  }
  return out;
}

// Decodes UTF-8 by hand, one to three bytes per character, and maps each code point back to one
// byte. bytes is cleared first and holds a partial result after a false return.
bool Utf8ToCp1252(const std::string& text, std::string* bytes) {
  bytes->clear();
  for (size_t i = 0; i < text.size();) {
    uint8_t b = (uint8_t)text[i];
    uint32_t c;
    size_t n;
    if (b < 0x80) {
      c = b;
      n = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      n = 3;
    } else {
      return false;  // 4-byte characters are far outside the code page
    }
    // A sequence cut short by the end of the text is rejected.
    if (i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      uint8_t cont = (uint8_t)text[i + k];
      if ((cont & 0xC0) != 0x80) return false;
      c = (c << 6) | (cont & 0x3F);
    }
    // Rejects encodings longer than needed, such as C0 80 for NUL.
    if ((n == 2 && c < 0x80) || (n == 3 && c < 0x800)) return false;  // overlong
    i += n;
    // Code points below 0x80 and from 0xA0 to 0xFF are the byte of the same number.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      bytes->push_back((char)c);
      continue;
    }
    // Any other code point must appear in kHigh, and its index plus 0x80 gives the byte. The open
    // bytes, whose entries hold their own number, map back to themselves this way.
    int found = -1;
    for (int k = 0; k < 32; ++k)
      if (kHigh[k] == c) found = k;
    if (found < 0) return false;
    bytes->push_back((char)(0x80 + found));
  }
  return true;
}

// Writes two lowercase digits per byte, high nibble first.
std::string ToHex(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}

// An odd length fails before bytes is cleared. Either letter case is accepted, and on a bad digit
// bytes keeps the pairs decoded so far.
bool FromHex(const std::string& text, std::vector<uint8_t>* bytes) {
  if (text.size() % 2) return false;
  bytes->clear();
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes->push_back((uint8_t)(hi * 16 + lo));
  }
  return true;
}

// Shows one field of the record data: text up to the first NUL (all size bytes when there is
// none), hex as 2*size digits, a date as YYYY-MM-DD, "" for 0 or 0xHHHH when the word is no valid
// date, and integers in decimal.
std::string FieldToText(const Field& f, const uint8_t* data) {
  const uint8_t* p = data + f.offset;
  switch (f.type) {
    case FieldType::kText: {
      const void* nul = memchr(p, 0, f.size);
      size_t n = nul ? (size_t)((const uint8_t*)nul - p) : f.size;
      return Cp1252ToUtf8(p, n);
    }
    case FieldType::kHex: return ToHex(p, f.size);
    case FieldType::kDate: {
      uint16_t w = (uint16_t)Read(p, 2);
      if (w == 0) return "";
      int y, m, d;
      char buffer[16];
      // 16 bytes are enough for "YYYY-MM-DD" or "0xHHHH" plus the NUL.
      if (ValidDate(w, &y, &m, &d)) snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
      else snprintf(buffer, sizeof buffer, "0x%04x", w);
      return buffer;
    }
    default:
      if (IsSigned(f.type)) return std::to_string(SignedValue(f, data));
      return std::to_string(Read(p, f.size));
  }
}

// Writes only the field's bytes at data + offset, and only after every check has passed, so a
// false return leaves the record unchanged.
bool FieldFromText(const Field& f, const std::string& text, uint8_t* data, std::string* error) {
  uint8_t* p = data + f.offset;
  switch (f.type) {
    case FieldType::kText: {
      std::string bytes;
      if (!Utf8ToCp1252(text, &bytes)) {
        *error = "\"" + text + "\" holds a character that code page 1252 lacks";
        return false;
      }
      // The limit counts code-page bytes, one per character, so "é" counts 1 though it takes 2
      // UTF-8 bytes.
      if (bytes.size() > f.size) {
        *error = std::to_string(bytes.size()) + " characters, the field holds " +
                 std::to_string(f.size);
        return false;
      }
      // A NUL would end the text early when FieldToText reads it back.
      if (bytes.find('\0') != std::string::npos) {
        *error = "a NUL character in a text";
        return false;
      }
      // Pads the rest of the field with NUL bytes.
      memset(p, 0, f.size);
      memcpy(p, bytes.data(), bytes.size());
      return true;
    }
    case FieldType::kHex: {
      std::vector<uint8_t> bytes;
      // Exactly 2*size digits are required; shorter input is not padded.
      if (!FromHex(text, &bytes) || bytes.size() != f.size) {
        *error = "\"" + text + "\": " + std::to_string(f.size * 2) + " hex digits expected";
        return false;
      }
      memcpy(p, bytes.data(), f.size);
      return true;
    }
    case FieldType::kDate: {
      // Empty text stores the word 0, which FieldToText shows as "".
      if (text.empty()) {
        Write(p, 2, 0);
        return true;
      }
      std::vector<uint8_t> raw;
      // "0xHHHH" is read high byte first, matching the "0x%04x" output, then stored little-endian;
      // the x must be lowercase. Example: 0x1234 is stored as 34 12.
      if (text.size() == 6 && text[0] == '0' && text[1] == 'x' && FromHex(text.substr(2), &raw)) {
        Write(p, 2, (uint32_t)(raw[0] << 8 | raw[1]));
        return true;
      }
      int y = 0, m = 0, d = 0;
      char tail = 0;
      // %c must stay unfilled, so a count of 3 means nothing follows the day. The dashes are
      // checked at fixed places, and the year range matches the 7 year bits.
      if (text.size() == 10 && sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3 &&
          text[4] == '-' && text[7] == '-' && y >= 1980 && y <= 2107) {
        uint16_t w = (uint16_t)(((y - 1980) << 9) | (m << 5) | d);
        int y2, m2, d2;
        // Encoding and decoding again catches values too large for their bits: a day of 32 spills
        // into the month bits, so the decoded values differ. 2023-02-29 fails ValidDate.
        if (ValidDate(w, &y2, &m2, &d2) && y2 == y && m2 == m && d2 == d) {
          Write(p, 2, w);
          return true;
        }
      }
      *error = "\"" + text + "\" is no DOS date (YYYY-MM-DD from 1980 to 2107, or 0xHHHH)";
      return false;
    }
    default: {
      // Integers take an optional '-' and then 1 to 10 decimal digits. Ten digits stay far inside
      // int64_t, so v cannot overflow before the range check. "-0" gives 0, while "+5", " 5" and
      // "" fail.
      bool negative = !text.empty() && text[0] == '-';
      size_t start = negative ? 1 : 0;
      bool digits = text.size() > start && text.size() - start <= 10;
      int64_t v = 0;
      for (size_t i = start; digits && i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') digits = false;
        else v = v * 10 + (text[i] - '0');
      }
      if (negative) v = -v;
      int64_t lo = 0, hi = 0;
      switch (f.type) {
        case FieldType::kInt8: lo = -128; hi = 127; break;
        case FieldType::kInt16: lo = -32768; hi = 32767; break;
        case FieldType::kInt32: lo = INT32_MIN; hi = INT32_MAX; break;
        case FieldType::kUint8: hi = 255; break;
        case FieldType::kUint16: hi = 65535; break;
        default: hi = UINT32_MAX; break;
      }
      if (!digits || v < lo || v > hi) {
        *error = "\"" + text + "\" is not a whole number from " + std::to_string(lo) + " to " +
                 std::to_string(hi);
        return false;
      }
      // Negative values are stored as two's complement in the field's width: -1 in an i16 becomes
      // FF FF.
      Write(p, f.size, (uint32_t)v);
      return true;
    }
  }
}

// Signed fields compare by value. Text and hex compare by raw bytes, NUL padding included, and
// only the sign of memcmp's result is meaningful. Unsigned fields and dates compare as unsigned
// words; a date word orders by date because the year sits in its top bits.
int CompareField(const Field& f, const uint8_t* a, const uint8_t* b) {
  if (IsSigned(f.type)) {
    int64_t x = SignedValue(f, a), y = SignedValue(f, b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (f.type == FieldType::kText || f.type == FieldType::kHex) {
    return memcmp(a + f.offset, b + f.offset, f.size);
  }
  uint32_t x = Read(a + f.offset, f.size), y = Read(b + f.offset, f.size);
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace kesdb
