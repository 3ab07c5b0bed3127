// wsprintf: the Windows formatter, into a buffer of at most 1024 bytes.
//
// Without the 'l' prefix the integer conversions take a 16-bit value (the
// original pushed 16-bit ints): the int argument is cut to 16 bits and %d
// sign-extends it. With 'l' they take a 32-bit LONG or DWORD.

#include <cstdarg>
#include <cstdint>
#include <string>

#include "win16/kernel.h"

namespace win16 {
namespace {

// Output is capped at 1023 characters plus the terminating NUL; longer results are cut, never
// reported as an error.
constexpr int kMaxOutput = 1024;  // bytes, terminating NUL included

// Holds one '%' directive's flags, width and precision while it is parsed; precision -1 means none
// was given, so a bare "%5d" and "%.0d" stay apart.
struct Directive {
  bool left = false;      // '-'
  bool zero = false;      // '0'
  bool alt = false;       // '#': 0x prefix for %x
  int width = 0;
  int precision = -1;
  bool is_long = false;   // 'l'
};

// Right-aligns body in width with blanks unless '-' is set, which wins over '0'; zeros are used
// only for numeric conversions, so "%05s" still pads with blanks. Example: width 6, body "-42",
// zero flag gives "-00042".
void Pad(std::string* out, const std::string& body, const Directive& directive, bool numeric) {
  int fill = directive.width - static_cast<int>(body.size());
  if (fill <= 0) {
    *out += body;
    return;
  }
  if (directive.left) {
    *out += body;
    out->append(static_cast<size_t>(fill), ' ');
  } else if (directive.zero && numeric) {
    // Zeros go after a sign or a 0x prefix.
    size_t prefix = 0;
    if (!body.empty() && body[0] == '-') prefix = 1;
    else if (body.size() >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) prefix = 2;
    *out += body.substr(0, prefix);
    out->append(static_cast<size_t>(fill), '0');
    *out += body.substr(prefix);
  } else {
    out->append(static_cast<size_t>(fill), ' ');
    *out += body;
  }
}

// Builds digits from the least significant end by inserting at the front; the do-while makes 0
// print "0". A precision pads with leading zeros: 7 with precision 3 gives "007".
std::string Digits(uint32_t value, unsigned base, bool upper, int precision) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s;
  do {
    s.insert(s.begin(), digits[value % base]);
    value /= base;
  } while (value);
  if (precision >= 0 && static_cast<int>(s.size()) < precision)
    s.insert(0, static_cast<size_t>(precision - static_cast<int>(s.size())), '0');
  return s;
}

}  // namespace
}  // namespace win16

extern "C" {

int wvsprintf(LPSTR buffer, LPCSTR format, va_list args) {
  // A null buffer writes nothing and returns 0; a null format formats as an empty string.
  if (!buffer) return 0;
  std::string out;
  const char* p = format ? format : "";
  // Stops reading the format once 1023 bytes are collected; one directive may still overshoot,
  // which the final resize trims.
  while (*p && out.size() < win16::kMaxOutput - 1) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    // Keeps the '%' position so an unknown conversion can be copied back with all its flags and
    // digits.
    const char* start = p++;
    win16::Directive directive;
    for (;; ++p) {
      if (*p == '-') directive.left = true;
      else if (*p == '0') directive.zero = true;
      else if (*p == '#') directive.alt = true;
      else break;
    }
    while (*p >= '0' && *p <= '9') directive.width = directive.width * 10 + (*p++ - '0');
    // A '.' with no digits after it sets precision 0, not "none".
    if (*p == '.') {
      ++p;
      directive.precision = 0;
      while (*p >= '0' && *p <= '9') directive.precision = directive.precision * 10 + (*p++ - '0');
    }
    // 'h' is skipped because 16 bits is already the default size.
    if (*p == 'l' || *p == 'L') {
      directive.is_long = true;
      ++p;
    } else if (*p == 'h') {
      ++p;
    }
    // At the end of the format conv becomes '\0', which falls to the default case; p is not
    // advanced past the NUL, so the loop then ends.
    char conv = *p ? *p++ : '\0';
    switch (conv) {
      case '%':
        out += '%';
        break;
      case 'c': {
        char c = static_cast<char>(va_arg(args, int));
        win16::Pad(&out, std::string(1, c), directive, false);
        break;
      }
      case 's': {
        const char* s = va_arg(args, const char*);
        // A null pointer prints "(null)"; precision truncates, so "%.3s" of "abcdef" gives "abc".
        std::string text = s ? s : "(null)";
        if (directive.precision >= 0 && static_cast<int>(text.size()) > directive.precision)
          text.resize(static_cast<size_t>(directive.precision));
        win16::Pad(&out, text, directive, false);
        break;
      }
      case 'd':
      case 'i': {
        int32_t value = va_arg(args, int32_t);
        // Without 'l' only the low 16 bits count and are sign-extended: 40000 prints as -25536.
        if (!directive.is_long) value = static_cast<int16_t>(value);
        bool negative = value < 0;
        // Negating in unsigned arithmetic keeps the most negative LONG valid: -2147483648 gives
        // magnitude 2147483648.
        uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        std::string body = win16::Digits(magnitude, 10, false, directive.precision);
        if (negative) body.insert(body.begin(), '-');
        win16::Pad(&out, body, directive, true);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        uint32_t value = va_arg(args, uint32_t);
        // A 16-bit mask: "%x" of -1 gives "ffff", "%lx" gives "ffffffff".
        if (!directive.is_long) value &= 0xFFFF;
        std::string body = win16::Digits(value, conv == 'u' ? 10 : 16, conv == 'X', directive.precision);
        // The prefix is added only for a nonzero value and after precision zeros; Pad then puts
        // width zeros after it, so "%#06x" of 0x1f gives "0x001f".
        if (conv != 'u' && directive.alt && value != 0) body.insert(0, conv == 'X' ? "0X" : "0x");
        win16::Pad(&out, body, directive, true);
        break;
      }
      default:
        // Not a conversion: copied as it stands.
        out.append(start, static_cast<size_t>(p - start));
        break;
    }
  }
  // Trims any overshoot from the last directive before copying out; the return value is the length
  // without the NUL.
  if (out.size() > win16::kMaxOutput - 1) out.resize(win16::kMaxOutput - 1);
  out.copy(buffer, out.size());
  buffer[out.size()] = '\0';
  return static_cast<int>(out.size());
}

int wsprintf(LPSTR buffer, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = wvsprintf(buffer, format, args);
  va_end(args);
  return n;
}

}  // extern "C"
