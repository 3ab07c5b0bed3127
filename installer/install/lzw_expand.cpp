/*
 * lzw_expand.cpp - the expander for files stored compressed on the disks.
 *
 * A compressed file is a bare LZW code stream: no header, no length, no
 * checksum.
 *
 *   - Codes are packed most-significant bit first: the first code takes the
 *     top bits of byte 0, and each byte is consumed from its top bit down.
 *     The last byte is padded with any bits; what follows the end code is
 *     ignored.
 *   - Codes 0..255 are the bytes of that value, 256 is the clear code, 257
 *     the end code; 258..16383 name strings built while decoding.
 *   - Codes start 9 bits wide. After an entry is added, when the next free
 *     code equals 2^width - 1 (511, 1023, 2047, 4095, 8191) and the width is
 *     below 14, the width grows by one ("early change"). At 14 bits entries
 *     are added up to 16383, then none until a clear code.
 *   - The first code of the stream and the first after each clear code is a
 *     literal byte and adds no entry. A clear code at the very start, or
 *     right after another clear code, is allowed.
 *   - A clear code resets the width to 9 and the next free code to 258.
 *   - The stream ends with the end code 257.
 *
 * This is the LZW of TIFF (MSB-first, clear 256, end 257, early change)
 * with codes up to 14 bits instead of 12. Example: the byte 0x41 alone is
 * the 9-bit codes 0x041 0x101, stored as 0x20 0xC0 0x40.
 *
 * Input is read 8192 bytes at a time into the second half of copyBuffer;
 * output gathers in its first half and is written 8191 bytes at a time.
 */
#include "install/lzw_expand.h"

#include "install/file_place.h"
#include "script/setup_tables.h"

WORD* prefixTable = 0;
BYTE* suffixTable = 0;
BYTE decodeStack[DECODE_STACK_SIZE];

/* State of one expansion, reset by ExpandFile. */
static WORD width;        /* current code width, 9..14 */
static WORD maxCode;      /* 2^width - 1 */
static DWORD bitBuffer;   /* unused bits, left-aligned: the next code is on top */
static WORD bitCount;     /* valid bits in bitBuffer */
static WORD padBits;      /* how many of them (the lowest) lie past the end of the file */
static WORD inPos;        /* next byte to take from the input half; 0 = read a chunk */
static WORD inValid;      /* bytes of the last chunk read */
static int inEnded;       /* the file has no more bytes */
static WORD outCount;     /* bytes waiting in the output half */
static int streamFailed;  /* a read failed, or the stream is cut short or corrupt */

#define IN_BUFFER ((BYTE*)copyBuffer + LZW_IN_CHUNK)
#define OUT_BUFFER ((BYTE*)copyBuffer)

BYTE GetByte(HFILE source, int* failed) {
  if (inPos == 0 && !inEnded) {
    int got = _lread(source, IN_BUFFER, LZW_IN_CHUNK);
    if (got < 0 || got > LZW_IN_CHUNK) {
      *failed = 1;
      return 0;
    }
    inValid = (WORD)got;
    if (got == 0) inEnded = 1;
  }
  if (inEnded) {
    // Past the end of the file: these bytes only pad the bit buffer; a code
    // that would need them is refused by ReadCode.
    padBits += 8;
    return 0;
  }
  BYTE b = IN_BUFFER[inPos++];
  if (inPos >= inValid) inPos = 0;
  return b;
}

WORD ReadCode(HFILE source) {
  while (bitCount <= 24) {
    BYTE b;
    if (inPos != 0 && inPos < inValid) {
      // The common case, taken straight from the chunk in hand.
      b = IN_BUFFER[inPos++];
      if (inPos >= inValid) inPos = 0;
    } else {
      int failed = 0;
      b = GetByte(source, &failed);
      if (failed) {
        setupState.copyError = 1;
        streamFailed = 1;
        return 0;
      }
    }
    bitBuffer |= (DWORD)b << (24 - bitCount);
    bitCount += 8;
  }
  if (bitCount - padBits < width) {
    // The file ends before its end code.
    setupState.copyError = 1;
    streamFailed = 1;
    return 0;
  }
  WORD code = (WORD)(bitBuffer >> (32 - width));
  bitBuffer <<= width;
  bitCount -= width;
  return code;
}

static int FlushOutput(HFILE dest) {
  // A short write is a full disk, not a success.
  if (_lwrite(dest, OUT_BUFFER, outCount) != (int)outCount) {
    setupState.copyError = 1;
    return 1;
  }
  outCount = 0;
  return 0;
}

int PutByte(HFILE dest, BYTE b) {
  OUT_BUFFER[outCount++] = b;
  if (outCount == LZW_OUT_BLOCK) return FlushOutput(dest);
  return 0;
}

BYTE* ExpandCode(BYTE* place, WORD code) {
  BYTE* end = decodeStack + DECODE_STACK_SIZE;
  while (code > 255) {
    if (place >= end) goto overflow;
    *place++ = suffixTable[code];
    code = prefixTable[code];
  }
  if (place >= end) goto overflow;
  *place = (BYTE)code;
  return place;
overflow:
  MessageBox(GetFocus(), "Error during code expansion", "Setup", MB_OK);
  return 0;
}

/* Writes the string gathered in reverse from `top` down to decodeStack[0]. */
static int PutString(HFILE dest, BYTE* top) {
  UINT left = (UINT)(top - decodeStack) + 1;
  BYTE* p = top;
  while (left) {
    UINT room = LZW_OUT_BLOCK - outCount;
    UINT n = left < room ? left : room;
    BYTE* out = OUT_BUFFER + outCount;
    for (UINT i = 0; i < n; i++) out[i] = *p--;
    outCount += (WORD)n;
    left -= n;
    if (outCount == LZW_OUT_BLOCK && FlushOutput(dest)) return 1;
  }
  return 0;
}

/* Decodes the whole stream; 1 when the end code was reached. */
static int DecodeStream(HFILE source, HFILE dest) {
  WORD nextCode = LZW_FIRST_CODE;
  int first = 1;
  WORD prevCode = 0;
  BYTE firstByte = 0;
  for (;;) {
    WORD code = ReadCode(source);
    if (streamFailed) return 0;
    if (code == LZW_END_CODE) return 1;
    if (code == LZW_CLEAR_CODE) {
      width = LZW_MIN_BITS;
      maxCode = (1 << LZW_MIN_BITS) - 1;
      nextCode = LZW_FIRST_CODE;
      first = 1;
      continue;
    }
    if (first) {
      if (code > 255) break;  // a string code where a literal must stand
      first = 0;
      prevCode = code;
      firstByte = (BYTE)code;
      if (PutByte(dest, firstByte)) return 0;
      continue;
    }
    BYTE* top;
    if (code == nextCode) {
      // A string followed by its own first byte: the code being defined.
      decodeStack[0] = firstByte;
      top = ExpandCode(decodeStack + 1, prevCode);
    } else if (code < nextCode) {
      top = ExpandCode(decodeStack, code);
    } else {
      break;  // a code that does not exist yet
    }
    if (!top) break;
    firstByte = *top;
    if (PutString(dest, top)) return 0;
    if (nextCode <= maxCode) {
      prefixTable[nextCode] = prevCode;
      suffixTable[nextCode] = firstByte;
      nextCode++;
      if (nextCode == maxCode && width < LZW_MAX_BITS) {
        width++;
        maxCode = (WORD)((1 << width) - 1);
      }
    }
    prevCode = code;
  }
  setupState.copyError = 1;  // corrupt stream
  return 0;
}

int ExpandFile(char* sourcePath, LPCSTR destPath) {
  width = LZW_MIN_BITS;
  bitBuffer = 0;
  bitCount = 0;
  padBits = 0;
  inPos = 0;
  inValid = 0;
  inEnded = 0;
  outCount = 0;
  streamFailed = 0;
  setupState.copyError = 0;

  if (sourcePath[0]) {
    int len = 0;
    while (sourcePath[len]) len++;
    sourcePath[len - 1] = '$';
  }
  if (!prefixTable || !suffixTable) {
    setupState.copyError = 1;
    return 0;
  }
  OFSTRUCT sourceOf, destOf;
  HFILE source = OpenFile(sourcePath, &sourceOf, OF_READ);
  if (source == HFILE_ERROR) return 0;
  HFILE dest = OpenFile(destPath, &destOf, OF_CREATE);
  if (dest == HFILE_ERROR) {
    _lclose(source);
    setupState.copyError = 1;
    return 0;
  }
  maxCode = (1 << LZW_MIN_BITS) - 1;
  int ok = DecodeStream(source, dest);
  if (outCount && FlushOutput(dest)) ok = 0;
  if (_lclose(source) == HFILE_ERROR) ok = 0;
  if (_lclose(dest) == HFILE_ERROR) ok = 0;
  return ok;
}
