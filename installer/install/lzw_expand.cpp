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
 * codeTable, reserved with the string table, holds where each code's
 * string starts in the output, so that a recent string is copied from the
 * output half and an older one written in place, back to front.
 */
#include "install/lzw_expand.h"

#include "install/file_place.h"
#include "script/setup_tables.h"

WORD* prefixTable = 0;
BYTE* suffixTable = 0;
WORD* codeTable = 0;
BYTE decodeStack[DECODE_STACK_SIZE];

/* State of one expansion, reset by ExpandFile. */
static WORD width;        /* current code width, 9..14 */
static WORD maxCode;      /* 2^width - 1 */
static unsigned long long bitBuffer; /* unused bits, left-aligned: the next code is on top */
static WORD bitCount;     /* valid bits in bitBuffer, 0..64 */
static WORD padBits;      /* how many of them (the lowest) lie past the end of the file */
static WORD inPos;        /* next byte to take from the input half; 0 = read a chunk */
static WORD inValid;      /* bytes of the last chunk read */
static int inEnded;       /* the file has no more bytes */
static WORD outCount;     /* bytes waiting in the output half */
static int streamFailed;  /* a read failed, or the stream is cut short or corrupt */

#define IN_BUFFER ((BYTE*)copyBuffer + LZW_IN_CHUNK)
#define OUT_BUFFER ((BYTE*)copyBuffer)

/* The bit reader while a stream is decoded: DecodeStream keeps it in
   locals and hands it to the byte-by-byte refill by value. */
typedef struct {
  unsigned long long bits; /* unused bits, left-aligned */
  unsigned count;          /* valid bits in bits */
} BitReader;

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

/* Tops the reader up to more than 24 bits a byte at a time, reading the
   next chunk when the one in hand is used up, and checks that the code of
   `codeWidth` bits lies within the file. This is the only place a chunk is
   read, so chunks are read at the same codes whatever the fast refill did
   before. Sets streamFailed on a read failure or a stream cut short. */
static BitReader RefillByBytes(HFILE source, BitReader r, unsigned codeWidth) {
  while (r.count <= 24) {
    int failed = 0;
    BYTE b = GetByte(source, &failed);
    if (failed) {
      setupState.copyError = 1;
      streamFailed = 1;
      return r;
    }
    r.bits |= (unsigned long long)b << (56 - r.count);
    r.count += 8;
  }
  if (r.count - padBits < codeWidth) {
    // The file ends before its end code.
    setupState.copyError = 1;
    streamFailed = 1;
  }
  return r;
}

/* Takes 4 to 7 whole bytes from the chunk in hand at once, when it holds at
   least 8 more; 1 when it did. The reader must hold at most 24 bits. The
   chunk's position and size come in *pos and *valid (inPos and inValid, or
   the decoder's copies of them). */
static inline int RefillByWord(BitReader* r, unsigned* pos, unsigned valid) {
  if (*pos == 0 || valid - *pos < 8) return 0;
  const BYTE* p = IN_BUFFER + *pos;
  unsigned long long word = (unsigned long long)p[0] << 56 | (unsigned long long)p[1] << 48 |
                            (unsigned long long)p[2] << 40 | (unsigned long long)p[3] << 32 |
                            (unsigned long long)p[4] << 24 | (unsigned long long)p[5] << 16 |
                            (unsigned long long)p[6] << 8 | (unsigned long long)p[7];
  unsigned take = (63 - r->count) >> 3;  // whole bytes that fit
  r->bits |= (word >> (64 - 8 * take)) << (64 - r->count - 8 * take);
  r->count += 8 * take;
  *pos += take;  // at least one byte of the chunk is left
  return 1;
}

WORD ReadCode(HFILE source) {
  BitReader r = {bitBuffer, bitCount};
  unsigned pos = inPos;
  int refilled = r.count <= 24 && RefillByWord(&r, &pos, inValid);
  inPos = (WORD)pos;
  if (r.count <= 24 && !refilled) {
    r = RefillByBytes(source, r, width);
    if (streamFailed) {
      bitBuffer = r.bits;
      bitCount = (WORD)r.count;
      return 0;
    }
  }
  WORD code = (WORD)(r.bits >> (64 - width));
  bitBuffer = r.bits << width;
  bitCount = (WORD)(r.count - width);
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

/* While a stream is decoded, the reader mostly stands in the chunk itself:
   `bitPos` counts the bits of the input half used so far, and a code is
   taken from the 4 bytes at bitPos / 8 as long as they lie within the
   chunk (bitPos at most `safeBits`). Within the last bytes of a chunk, and
   before the first, the reader holds its bits as ReadCode does (bitBuffer,
   bitCount, inPos) and RefillByBytes reads the next chunk when the bytes
   run out, at the same code as ReadCode would; it goes back to the chunk
   once every bit it holds comes from the new one. */
#define BITS_HELD 0xFFFFFFFFu /* bitPos while the reader holds its bits */

static inline unsigned LoadBigEndian32(const BYTE* p) {
  unsigned word;
  __builtin_memcpy(&word, p, 4);
  return __builtin_bswap32(word);
}

/* The last bit position at which 4 bytes of a chunk of `valid` bytes lie
   ahead of the reader; 0 (with no reading from the chunk) below 8 bytes. */
static inline unsigned SafeBits(unsigned valid) { return valid >= 8 ? (valid - 4) * 8 + 7 : 0; }

/* Hands the reader's place in the chunk (bitPos) to the held bits: the
   rest of the byte it stands in is taken. */
static inline BitReader HoldFromChunk(unsigned bitPos) {
  BitReader r = {0, 0};
  inPos = (WORD)(bitPos >> 3);
  unsigned skip = bitPos & 7;
  if (skip) {
    r.bits = (unsigned long long)(BYTE)(IN_BUFFER[inPos] << skip) << 56;
    r.count = 8 - skip;
    if (++inPos >= inValid) inPos = 0;
  }
  return r;
}

/* The output half doubles as a window on the last 8191 bytes written:
   after a full block goes to the file, the bytes of the block not yet
   overwritten are still there. A string that starts at most WINDOW_REACH
   bytes back lies in it and is copied from there, 16 bytes at a time. Such
   a copy may write up to 15 bytes past the string's end, over bytes more
   than WINDOW_REACH back, which no later copy reads. */
#define WINDOW_REACH (LZW_OUT_BLOCK - 16)
#define COPY_CHUNK 16

/* Copies `len` bytes (and up to 15 more) from `src` to `dst`, forward in
   16-byte chunks: `src` lies at least 16 bytes before `dst`, or after it,
   or the string ends at or before `dst` (it is then shorter than 16 bytes
   and one chunk, read whole before it is written, takes it). Each chunk
   is a move, not a copy, as its source and destination may overlap; the
   compiler makes it one 16-byte load and one store all the same. */
static inline void CopyChunks(BYTE* dst, const BYTE* src, unsigned len) {
  BYTE* const end = dst + len;
  do {
    __builtin_memmove(dst, src, COPY_CHUNK);
    dst += COPY_CHUNK;
    src += COPY_CHUNK;
  } while (dst < end);
}

/* Decodes the whole stream; 1 when the end code was reached.
 *
 *   literal due --(0..255: written, no entry)--> strings --(256)--> literal due
 *        \--(256: again)   \--(257: end)         |  \--(257: end)
 *                                                 \--(anything else: corrupt)
 *
 * In the strings state each code is, in this order of likelihood:
 *   byte (0..255)        written as it is
 *   string (258..next-1) its string
 *   next                 the previous string and its own first byte
 * and each adds one entry (the previous string and this one's first byte)
 * until the table is full.
 *
 * With codeTable, each entry's string is known by where it was written: an
 * entry made while code c is handled is the previous code's string and c's
 * first byte, which stand together in the output, starting where the
 * previous code's string starts. codeTable[k] holds that start (the output
 * count, modulo 65536) for entry k; codeTable[next] holds the start of the
 * string handled last and codeTable[next + 1] the output count now, so
 * that for every code from 258 to next the string's length is
 * codeTable[k + 1] - codeTable[k] + 1. Entries are made in output order, so
 * those from `recent` on start within the window (see above), and a string
 * among them is copied from there when the copy stays inside the output
 * half; otherwise it is walked back from its last byte through the table,
 * straight into the output half when it fits the room left there, else
 * gathered in decodeStack and copied out, writing the full half on the
 * way. Without codeTable every string takes decodeStack. Every full half
 * (8191 bytes) is written at once. The reader, the output position and the
 * table state live in locals; inPos, inValid and outCount are brought up
 * to date around every call that uses them. */
static inline __attribute__((always_inline)) int DecodeStreamWith(HFILE source, HFILE dest,
                                                                   WORD* const starts) {
  WORD* const prefix = prefixTable;
  BYTE* const suffix = suffixTable;
  BYTE* const outEnd = OUT_BUFFER + LZW_OUT_BLOCK;
  // How far a copy from the window, with its 15 bytes beyond, may reach.
  const uintptr_t copyLimit = (uintptr_t)(OUT_BUFFER + LZW_OUT_BLOCK - (COPY_CHUNK - 1));
  BYTE* out = OUT_BUFFER + outCount;
  // The output count (modulo 65536) is out - outOrigin: the place where
  // byte 0 of the file would stand, moved back a block at every full half.
  uintptr_t outOrigin = (uintptr_t)OUT_BUFFER;
  BitReader held = {bitBuffer, bitCount};  // the reader's bits, while it holds them
  unsigned bitPos = BITS_HELD;             // else its place in the chunk
  unsigned safeBits = 0;
  unsigned codeWidth = width;
  // The next free code at which the width grows (2^width - 1); past every
  // code at 14 bits.
  unsigned widthLimit = codeWidth < LZW_MAX_BITS ? maxCode : LZW_MAX_CODE + 2;
  unsigned nextCode = LZW_FIRST_CODE;
  unsigned recent = LZW_FIRST_CODE;  // first entry whose string starts within the window
  unsigned code;
  unsigned prevCode;  // the code handled last
  int ok = 0;

#define OUT_COUNT() ((WORD)((uintptr_t)out - outOrigin))
/* Entries whose strings start too far back leave the window. Done once a
   block, so that an entry at or past `recent` is never 65536 bytes or more
   back, and its start, modulo 65536, tells how far back it is. */
#define LEAVE_WINDOW()                                                                  \
  do {                                                                                  \
    if (starts) {                                                                       \
      WORD at_ = OUT_COUNT();                                                           \
      while (recent < nextCode && (WORD)(at_ - starts[recent]) > WINDOW_REACH) recent++; \
    }                                                                                   \
  } while (0)
#define BLOCK_FULL()                  \
  do {                                \
    outCount = LZW_OUT_BLOCK;         \
    if (FlushOutput(dest)) goto done; \
    out = OUT_BUFFER;                 \
    outOrigin -= LZW_OUT_BLOCK;       \
    LEAVE_WINDOW();                   \
  } while (0)
/* The entry for the code handled last (prevCode) and the first byte of
   the string after it, `ch`; the width grows with it. Below 14 bits the
   width grows before the next free code passes 2^width - 1, so only the
   14-bit table can be full. A full table takes each would-be entry in slot
   16384, which no code names, and its next free code stays 16384. */
#define ADD_ENTRY(ch)                                                                      \
  do {                                                                                     \
    prefix[nextCode] = (WORD)prevCode;                                                     \
    suffix[nextCode] = (ch);                                                               \
    if (++nextCode == widthLimit) {                                                        \
      if (codeWidth < LZW_MAX_BITS) {                                                      \
        codeWidth++;                                                                       \
        widthLimit = codeWidth < LZW_MAX_BITS ? (1u << codeWidth) - 1 : LZW_MAX_CODE + 2; \
      } else {                                                                             \
        nextCode = LZW_MAX_CODE + 1;                                                       \
      }                                                                                    \
    }                                                                                      \
  } while (0)
/* The next code, into `code`; to done when the stream failed (a read
   failure, or the file ends before the code). */
#define TAKE_CODE()                                                              \
  do {                                                                           \
    if (__builtin_expect(bitPos <= safeBits, 1)) {                               \
      unsigned word_ = LoadBigEndian32(IN_BUFFER + (size_t)(bitPos >> 3));       \
      code = (word_ << (bitPos & 7)) >> (32 - codeWidth);                        \
      bitPos += codeWidth;                                                       \
    } else {                                                                     \
      if (bitPos != BITS_HELD) {                                                 \
        held = HoldFromChunk(bitPos);                                            \
        bitPos = BITS_HELD;                                                      \
      }                                                                          \
      if (held.count <= 24) {                                                    \
        held = RefillByBytes(source, held, codeWidth);                           \
        if (streamFailed) goto done;                                             \
      }                                                                          \
      code = (unsigned)(held.bits >> (64 - codeWidth));                          \
      held.bits <<= codeWidth;                                                   \
      held.count -= codeWidth;                                                   \
      /* Back to the chunk once every bit held comes from it. */                 \
      safeBits = SafeBits(inValid);                                              \
      if (inPos && held.count <= 8u * inPos && 8u * inPos - held.count <= safeBits) \
        bitPos = 8u * inPos - held.count;                                        \
    }                                                                            \
  } while (0)

literalDue:
  TAKE_CODE();
  if (code == LZW_END_CODE) {
    ok = 1;
    goto done;
  }
  if (code == LZW_CLEAR_CODE) goto literalDue;
  if (code > 255) goto corrupt;  // a string code where a literal must stand
  if (starts) starts[LZW_FIRST_CODE] = OUT_COUNT();
  recent = LZW_FIRST_CODE;
  *out++ = (BYTE)code;
  if (__builtin_expect(out == outEnd, 0)) BLOCK_FULL();
  if (starts) starts[LZW_FIRST_CODE + 1] = OUT_COUNT();
  prevCode = code;

  for (;;) {
    BYTE first;  // the first byte of the string of the code in hand
    TAKE_CODE();
    if (code < 256) {
      *out++ = (BYTE)code;
      if (__builtin_expect(out == outEnd, 0)) BLOCK_FULL();
      first = (BYTE)code;
    } else {
      unsigned len;  // the string's length, when codeTable tells it (else 0)
      if (starts && code - recent <= nextCode - recent) {
        // A string that started within reach of the window.
        unsigned start = starts[code];
        len = (starts[(size_t)code + 1] - start + 1) & 0xFFFF;
        unsigned back = (OUT_COUNT() - start) & 0xFFFF;  // how far back it starts
        // Where it stands: before `out` in this block, or in what is left
        // of the previous one behind it (then at least 16 bytes ahead);
        // `last` is the later of its place and `out`, which the copy, 15
        // bytes beyond the string included, must not take past the half.
        uintptr_t at = (uintptr_t)out - back;
        if (at < (uintptr_t)OUT_BUFFER) at += LZW_OUT_BLOCK;
        uintptr_t last = at > (uintptr_t)out ? at : (uintptr_t)out;
        // From less than 16 bytes back, only a string that ends before
        // `out` is copied so (see CopyChunks).
        if (back <= WINDOW_REACH && (back >= COPY_CHUNK || len <= back) &&
            last + len <= copyLimit && len <= DECODE_STACK_SIZE) {
          const BYTE* from = (const BYTE*)at;
          first = *from;
          CopyChunks(out, from, len);
          out += len;
          if (__builtin_expect(out == outEnd, 0)) BLOCK_FULL();
          goto added;
        }
        if (back < COPY_CHUNK && (size_t)(out - OUT_BUFFER) >= back &&
            len <= (size_t)(outEnd - out) && len <= DECODE_STACK_SIZE) {
          // Less than 16 bytes back and running on into `out`: byte by
          // byte, as it repeats.
          const BYTE* from = out - back;
          first = *from;
          for (unsigned i = 0; i < len; i++) out[i] = from[i];
          out += len;
          if (__builtin_expect(out == outEnd, 0)) BLOCK_FULL();
          goto added;
        }
      } else if (code - LZW_FIRST_CODE <= nextCode - LZW_FIRST_CODE) {
        // A string from before the window, or no codeTable.
        len = starts ? (WORD)(starts[code + 1] - starts[code] + 1) : 0;
      } else if (code == LZW_END_CODE) {
        ok = 1;
        goto done;
      } else if (code == LZW_CLEAR_CODE) {
        codeWidth = LZW_MIN_BITS;
        widthLimit = (1 << LZW_MIN_BITS) - 1;
        nextCode = LZW_FIRST_CODE;
        goto literalDue;
      } else {
        goto corrupt;  // a code not defined yet
      }
      unsigned room = (unsigned)(outEnd - out);
      if (len && len <= DECODE_STACK_SIZE && len <= room) {
        // Walked back into the output half, last byte first; exactly len
        // bytes. The code not in the table yet is the previous string and
        // its own first byte, which is copied once the string is there.
        BYTE* p = out + len - 1;
        unsigned c = code;
        if (c == nextCode) {
          p--;
          c = prevCode;
        } else if (starts && bitPos <= safeBits) {
          // Each step of a walk waits for the table entry of the last one:
          // the next code's string, when it is one already in the table
          // (not the entry this code makes) and fits the room as well, is
          // walked alongside, its steps in the shadow of these. The next
          // code is read with the width it will have once this code's
          // entry is made.
          unsigned nextWidth = codeWidth + (nextCode + 1 == widthLimit && codeWidth < LZW_MAX_BITS);
          unsigned word = LoadBigEndian32(IN_BUFFER + (bitPos >> 3));
          unsigned code2 = (word << (bitPos & 7)) >> (32 - nextWidth);
          if (code2 - LZW_FIRST_CODE < nextCode - LZW_FIRST_CODE) {
            unsigned len2 = (WORD)(starts[code2 + 1] - starts[code2] + 1);
            if (len2 <= DECODE_STACK_SIZE && len2 <= room - len) {
              BYTE* second = out + len;  // where the next string goes
              BYTE* q = second + len2 - 1;
              unsigned c2 = code2;
              while (p > out && q > second) {
                *p-- = suffix[c];
                c = prefix[c];
                *q-- = suffix[c2];
                c2 = prefix[c2];
              }
              while (p > out) {
                *p-- = suffix[c];
                c = prefix[c];
              }
              while (q > second) {
                *q-- = suffix[c2];
                c2 = prefix[c2];
              }
              *p = (BYTE)c;
              *q = (BYTE)c2;
              // This code's entry, as at `added` below; then the next
              // code is handled there.
              ADD_ENTRY((BYTE)c);
              starts[nextCode + 1] = (WORD)(OUT_COUNT() + len);
              prevCode = code;
              bitPos += codeWidth;
              code = code2;
              first = (BYTE)c2;
              out = second + len2;
              if (__builtin_expect(out == outEnd, 0)) BLOCK_FULL();
              goto added;
            }
          }
        }
        while (p > out) {
          *p-- = suffix[c];
          c = prefix[c];
        }
        *p = (BYTE)c;
        first = (BYTE)c;
        if (code == nextCode) out[len - 1] = first;
        out += len;
        if (__builtin_expect(out == outEnd, 0)) BLOCK_FULL();
      } else {
        // Through decodeStack: a string that straddles the two blocks, a
        // string too long for the stack, or no table of starts.
        BYTE* top;
        if (code == nextCode) {
          top = ExpandCode(decodeStack + 1, (WORD)prevCode);
          if (top) decodeStack[0] = *top;
        } else {
          top = ExpandCode(decodeStack, (WORD)code);
        }
        if (!top) goto corrupt;
        first = *top;
        unsigned n = (unsigned)(top - decodeStack) + 1;
        outCount = (WORD)(out - OUT_BUFFER);
        // The string is shorter than a block: it fills the half at most once.
        int flushes = outCount + n >= LZW_OUT_BLOCK;
        if (flushes) outOrigin -= LZW_OUT_BLOCK;
        int failed = PutString(dest, top);
        out = OUT_BUFFER + outCount;
        if (failed) goto done;
        if (flushes) LEAVE_WINDOW();
      }
    }
  added:
    ADD_ENTRY(first);
    // The string just handled starts at starts[nextCode] (stored as the
    // output count before it, one code ago); the output count now follows.
    if (starts) starts[nextCode + 1] = OUT_COUNT();
    prevCode = code;
  }
#undef OUT_COUNT
#undef BLOCK_FULL
#undef LEAVE_WINDOW
#undef TAKE_CODE
#undef ADD_ENTRY
corrupt:
  setupState.copyError = 1;
done:
  if (bitPos != BITS_HELD) held = HoldFromChunk(bitPos);
  outCount = (WORD)(out - OUT_BUFFER);
  bitBuffer = held.bits;
  bitCount = (WORD)held.count;
  width = (WORD)codeWidth;
  maxCode = (WORD)((1u << codeWidth) - 1);
  return ok;
}

/* The decoder twice over: with codeTable (0 where it is tested for is then
   known never to be so) and without. */
static int DecodeStream(HFILE source, HFILE dest) {
  if (codeTable) return DecodeStreamWith(source, dest, codeTable);
  return DecodeStreamWith(source, dest, 0);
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
