// The lstr* string helpers.

#include <cstring>

#include "machine/drives.h"
#include "win16/kernel.h"

namespace win16 {
namespace {

// ASCII letters, plus every byte from 0xC0 upward except 0xD7 and 0xF7.
bool IsLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

// Folds both bytes through DosUpper and returns the difference of the first folded bytes that
// differ, or 0 when both strings end together. A shorter string compares lower, because its
// terminator 0 is below any byte.
int CompareNoCase(const unsigned char* a, const unsigned char* b) {
  for (;; ++a, ++b) {
    unsigned char ua = static_cast<unsigned char>(DosUpper(static_cast<char>(*a)));
    unsigned char ub = static_cast<unsigned char>(DosUpper(static_cast<char>(*b)));
    if (ua != ub || ua == 0) return static_cast<int>(ua) - static_cast<int>(ub);
  }
}

}  // namespace
}  // namespace win16

extern "C" {

int lstrcmp(LPCSTR a, LPCSTR b) {
  auto* pa = reinterpret_cast<const unsigned char*>(a ? a : "");
  auto* pb = reinterpret_cast<const unsigned char*>(b ? b : "");
  // The case-blind order decides first, so "a" sorts before "B" even though 'B' has the lower
  // code.
  int no_case = win16::CompareNoCase(pa, pb);
  if (no_case != 0) return no_case;
  // Equal but for case: the first difference decides, lower case first.
  for (; *pa; ++pa, ++pb) {
    if (*pa == *pb) continue;
    // The strings differ only in case here. The side whose letter is lower case (a-z, or 0xE0 and
    // up) sorts first, so "abc" against "ABC" gives -1.
    if (win16::IsLetter(*pa)) return (*pa >= 'a' && *pa <= 'z') || *pa >= 0xE0 ? -1 : 1;
    return static_cast<int>(*pa) - static_cast<int>(*pb);
  }
  return 0;
}

int lstrcmpi(LPCSTR a, LPCSTR b) {
  return win16::CompareNoCase(reinterpret_cast<const unsigned char*>(a ? a : ""),
                              reinterpret_cast<const unsigned char*>(b ? b : ""));
}

LPSTR lstrcpy(LPSTR dest, LPCSTR src) {
  if (!dest) return nullptr;
  size_t n = src ? std::strlen(src) : 0;
  // A null source copies the empty string. The length plus 1 includes the terminator.
  std::memmove(dest, src ? src : "", n + 1);
  return dest;
}

// With size > 0, at most size-1 characters are copied and the result is always terminated;
// "abcdef" with size 4 gives "abc". When size <= 0, dest is left untouched.
LPSTR lstrcpyn(LPSTR dest, LPCSTR src, int size) {
  if (!dest || size <= 0) return dest;
  size_t n = src ? std::strlen(src) : 0;
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  if (n) std::memmove(dest, src, n);
  dest[n] = '\0';
  return dest;
}

LPSTR lstrcat(LPSTR dest, LPCSTR src) {
  if (!dest) return nullptr;
  size_t len = std::strlen(dest);
  size_t n = src ? std::strlen(src) : 0;
  // Appends src together with its terminator at dest's current end; dest must already have room
  // for both.
  std::memmove(dest + len, src ? src : "", n + 1);
  return dest;
}

int lstrlen(LPCSTR s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

}  // extern "C"
