// PNG files of the screen and of windows.
//
// A screen of the era shows a few colours (the 16 of the VGA palette, a few
// more for the system colours), so a screenshot is written with a palette:
// one to eight bits a pixel, rows unfiltered, deflated fast by an encoder
// of our own that knows only runs and rows repeated from above (below).
// That is many times quicker than 24-bit rows with adaptive filters and a
// slower deflate, and the file is as small or smaller. A picture with more
// than 256 colours is written as 8-bit RGB, each row with the Sub filter,
// deflated by zlib (level 1).
// Either way the pixels read back are exactly the ones given. Reading back
// (for the tests) goes through libpng.

#include "host/png_writer.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <wmmintrin.h>
#define PNG_CLMUL 1
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr int kLevel = 1;        // zlib's fastest level, for RGB pictures
constexpr int kMaxPalette = 256;

// The colours of a picture in order of first appearance, when there are at
// most 256 of them.
class Palette {
 public:
  void Clear() {
    std::memset(slot_used_, 0, sizeof slot_used_);
    colours_.clear();
  }
  // The index of colour c, added when new; -1 past 256 colours.
  int Find(uint32_t c) {
    unsigned h = (c * 2654435761u) >> 22;
    for (;; h = (h + 1) & (kSlots - 1)) {
      if (!slot_used_[h]) {
        if (colours_.size() == kMaxPalette) return -1;
        slot_used_[h] = true;
        slot_colour_[h] = c;
        slot_index_[h] = static_cast<uint8_t>(colours_.size());
        colours_.push_back(c);
        return slot_index_[h];
      }
      if (slot_colour_[h] == c) return slot_index_[h];
    }
  }
  const std::vector<uint32_t>& colours() const { return colours_; }

 private:
  static constexpr unsigned kSlots = 1024;  // a power of two, well above 256

  bool slot_used_[kSlots];
  uint32_t slot_colour_[kSlots];
  uint8_t slot_index_[kSlots];
  std::vector<uint32_t> colours_;
};

void Store32Big(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 24);
  at[1] = static_cast<uint8_t>(v >> 16);
  at[2] = static_cast<uint8_t>(v >> 8);
  at[3] = static_cast<uint8_t>(v);
}

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v >> 24));
  out->push_back(static_cast<uint8_t>(v >> 16));
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}

// A chunk: length, type, data, CRC of type and data.
void PutChunk(std::vector<uint8_t>* out, const char type[4], const uint8_t* data, size_t size) {
  Put32(out, static_cast<uint32_t>(size));
  size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  if (size) out->insert(out->end(), data, data + size);
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, out->data() + start, static_cast<uInt>(out->size() - start));
  Put32(out, static_cast<uint32_t>(crc));
}

// A band of palette rows deflated by hand, with the fixed Huffman codes:
// every byte is either a repeat of the byte before it, a repeat of the byte
// one row up, or a literal. A screen is mostly flat areas and rows like
// the ones above them, which this finds at a few instructions a byte,
// several times faster than zlib's fastest level; its output is as much a
// deflate stream as zlib's (one fixed-code block, then an empty stored
// block that ends the band on a byte, as zlib's sync flush does).
class FixedDeflate {
 public:
  FixedDeflate() {
    for (int sym = 0; sym < 288; ++sym) {
      uint32_t code;
      int len;
      if (sym < 144) { code = 0x30 + sym; len = 8; }
      else if (sym < 256) { code = 0x190 + (sym - 144); len = 9; }
      else if (sym < 280) { code = sym - 256; len = 7; }
      else { code = 0xC0 + (sym - 280); len = 8; }
      lit_code_[sym] = Reverse(code, len);
      lit_len_[sym] = static_cast<uint8_t>(len);
    }
    static const int kBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int kExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    for (int c = 0; c < 29; ++c) {
      int top = c == 28 ? 258 : kBase[c] + (1 << kExtra[c]) - 1;
      if (c == 27) top = 257;  // 258 has a code of its own
      for (int l = kBase[c]; l <= top; ++l) {
        length_sym_[l] = static_cast<uint16_t>(257 + c);
        length_extra_bits_[l] = static_cast<uint8_t>(kExtra[c]);
        length_extra_[l] = static_cast<uint16_t>(l - kBase[c]);
      }
    }
  }

  // Appends the band's deflate bytes (not final) to *out; `up` is the
  // distance to the same byte one row up, the length of a row; same[r] is
  // set when row r of the band is row r - 1 again.
  void Band(const uint8_t* b, size_t n, size_t up, const uint8_t* same, std::vector<uint8_t>* out) {
    // At most nine bits a byte, and the ends: written into a buffer kept
    // from band to band, then copied at its length.
    const size_t most = n + n / 8 + 64;
    if (buffer_.size() < most) buffer_.resize(most);
    // The bits go out through locals, which stay in registers: the bytes
    // written through `at` could be any object's to the compiler.
    uint8_t* at = buffer_.data();
    uint64_t bits = 0;
    int count = 0;
    auto put = [&](uint32_t code, int len) __attribute__((always_inline)) {
      bits |= static_cast<uint64_t>(code) << count;
      count += len;
      if (count >= 32) {
        Store32(at, static_cast<uint32_t>(bits));
        at += 4;
        bits >>= 32;
        count -= 32;
      }
    };
    put(2, 3);  // not final, fixed codes
    int dist_code = 0, dist_extra_bits = 0, dist_extra = 0;
    DistanceCode(up, &dist_code, &dist_extra_bits, &dist_extra);
    // The distance one row up, with its extra bits, as one code.
    const uint32_t up_code = Reverse(static_cast<uint32_t>(dist_code), 5) | static_cast<uint32_t>(dist_extra) << 5;
    const int up_len = 5 + dist_extra_bits;
    // A length and its extra bits, as one code.
    auto length = [&](size_t len) __attribute__((always_inline)) {
      const int sym = length_sym_[len];
      put(lit_code_[sym] | static_cast<uint32_t>(length_extra_[len]) << lit_len_[sym],
          lit_len_[sym] + length_extra_bits_[len]);
    };
    size_t i = 0;
    size_t row = 0, row_end = up;  // the row of byte i, and where the next begins
    while (i < n) {
      while (i >= row_end) {
        ++row;
        row_end += up;
      }
      if (row > 0 && same[row] && row_end - i >= 3) {
        // The rest of a row that is the one above again, and the rows after
        // it that are too: copies from a row up, not measured.
        size_t end = row_end;
        for (size_t r = row + 1; end < n && same[r]; ++r) end += up;
        size_t left = end - i;
        i = end;
        while (left > 0) {
          size_t len = left;
          if (len > kMaxMatch) len = left - kMaxMatch < 3 ? left - 3 : kMaxMatch;
          length(len);
          put(up_code, up_len);
          left -= len;
        }
        continue;
      }
      bool may_run = i >= 1, may_above = i >= up;
#if defined(__SSE2__)
      if (i >= up && i + 18 <= n) {
        // Sixteen places at once: the literals before the first place where
        // three bytes repeat the byte before, or the three one row up, go
        // out without being looked at again (a row of text is mostly those).
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 1));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 2));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i - 1));
        const __m128i u0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i - up));
        const __m128i u1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i - up + 1));
        const __m128i u2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i - up + 2));
        const __m128i runs =
            _mm_and_si128(_mm_cmpeq_epi8(v0, before), _mm_and_si128(_mm_cmpeq_epi8(v1, v0), _mm_cmpeq_epi8(v2, v1)));
        const __m128i ups = _mm_and_si128(_mm_cmpeq_epi8(v0, u0), _mm_and_si128(_mm_cmpeq_epi8(v1, u1), _mm_cmpeq_epi8(v2, u2)));
        const unsigned run_mask = static_cast<unsigned>(_mm_movemask_epi8(runs));
        const unsigned up_mask = static_cast<unsigned>(_mm_movemask_epi8(ups));
        size_t literals = static_cast<size_t>(__builtin_ctz(run_mask | up_mask | 0x10000u));
        if (literals > row_end - i) literals = row_end - i;  // a row like the one above may follow
        if (literals > 0) {
          for (const size_t stop = i + literals; i < stop; ++i) put(lit_code_[b[i]], lit_len_[b[i]]);
          continue;
        }
        may_run = run_mask & 1;
        may_above = up_mask & 1;
      } else
#endif
      if (i >= up && i + 4 <= n) {
        // A literal unless its next three bytes repeat the byte before, or
        // the three one row up: seen at once before either match is measured.
        uint32_t x, above3;
        std::memcpy(&x, b + i, 4);
        std::memcpy(&above3, b + i - up, 4);
        may_run = ((x ^ b[i - 1] * 0x010101u) & 0xFFFFFF) == 0;
        may_above = ((x ^ above3) & 0xFFFFFF) == 0;
        if (!may_run && !may_above) {
          put(lit_code_[b[i]], lit_len_[b[i]]);
          ++i;
          continue;
        }
      }
      size_t run = may_run ? Same(b + i, b + i - 1, n - i, true) : 0;
      size_t above = may_above && run < kMaxMatch ? Same(b + i, b + i - up, n - i, false) : 0;
      if (run < 3 && above < 3) {
        put(lit_code_[b[i]], lit_len_[b[i]]);
        ++i;
        continue;
      }
      size_t len = run >= above ? run : above;
      length(len);
      if (run >= above)
        put(0, 5);  // distance code 0: one byte back
      else
        put(up_code, up_len);
      i += len;
    }
    put(lit_code_[256], lit_len_[256]);  // end of block
    put(0, 3);                           // an empty stored block, not final
    if (count % 8) put(0, 8 - count % 8);
    put(0x0000, 16);
    put(0xFFFF, 16);
    while (count > 0) {
      *at++ = static_cast<uint8_t>(bits);
      bits >>= 8;
      count -= 8;
    }
    out->assign(buffer_.data(), at);
  }

 private:
  static constexpr size_t kMaxMatch = 258;

  static uint32_t Reverse(uint32_t code, int len) {
    uint32_t r = 0;
    for (int k = 0; k < len; ++k) r |= ((code >> k) & 1u) << (len - 1 - k);
    return r;
  }

  static void DistanceCode(size_t d, int* code, int* extra_bits, int* extra) {
    static const int kBase[30] = {1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129,
                                  193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    int c = 29;
    while (c > 0 && static_cast<size_t>(kBase[c]) > d) --c;
    *code = c;
    *extra_bits = c < 4 ? 0 : (c - 2) / 2;
    *extra = static_cast<int>(d) - kBase[c];
  }

  // How many bytes from `a` on equal those from `b` on (every one the byte
  // *b when `one` is set), at most kMaxMatch and `left`.
  static size_t Same(const uint8_t* a, const uint8_t* b, size_t left, bool one) {
    size_t most = left < kMaxMatch ? left : kMaxMatch;
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i fill16 = _mm_set1_epi8(static_cast<char>(*b));
    while (k + 16 <= most) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
      const __m128i y = one ? fill16 : _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
      const unsigned eq = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
      if (eq != 0xFFFF) return k + static_cast<size_t>(__builtin_ctz(~eq));
      k += 16;
    }
#endif
    const uint64_t fill = *b * 0x0101010101010101ull;
    while (k + 8 <= most) {
      uint64_t x, y;
      std::memcpy(&x, a + k, 8);
      if (one) {
        y = fill;
      } else {
        std::memcpy(&y, b + k, 8);
      }
      uint64_t diff = x ^ y;
      if (diff) return k + static_cast<size_t>(__builtin_ctzll(diff) / 8);
      k += 8;
    }
    while (k < most && a[k] == (one ? *b : b[k])) ++k;
    return k;
  }

  static void Store32(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
    at[2] = static_cast<uint8_t>(v >> 16);
    at[3] = static_cast<uint8_t>(v >> 24);
  }

  uint32_t lit_code_[288];
  uint8_t lit_len_[288];
  uint16_t length_sym_[259] = {};
  uint8_t length_extra_bits_[259] = {};
  uint16_t length_extra_[259] = {};
  std::vector<uint8_t> buffer_;  // the band's bytes as they are made
};

// The pictures' encoding, kept from one picture to the next.
//
// Screenshots follow one another and differ in a part of the screen: a
// dialog comes, goes or changes. Each row's changed span is known: from
// the caller, who knows what it redrew since the picture it names, or else
// by comparing each row with the last picture's (which the encoder then
// keeps). Only the changed spans are looked up in the palette and packed
// into the image data, which is kept whole from picture to picture. The
// image data is deflated in bands of rows, each band on its own (a raw
// deflate that refers to nothing before the band and ends byte-aligned with
// an empty stored block), so the compressed bytes of a band whose rows did
// not change are taken over as they are. The palette keeps its colours
// from picture to picture (new colours are added at its end) so that
// unchanged rows keep their indices; it starts again when a picture of
// another size comes, or when it would pass 256 colours.
class Encoder {
 public:
  // keeps_last: compare each picture with a copy of the last one (for
  // callers that cannot tell what changed).
  std::vector<iovec>& pieces() { return pieces_; }

  explicit Encoder(bool keeps_last) : keeps_last_(keeps_last) {
    for (int t = 0; t < 3; ++t) {
      const int bits = 1 << t, fields = 8 / bits;
      for (unsigned v = 0; v < 256; ++v) {
        unsigned wide = 0;
        for (int f = 0; f < fields; ++f) wide = wide << 2 * bits | ((v >> (8 - bits * (f + 1))) & ((1u << bits) - 1));
        spread_[t][v] = static_cast<uint16_t>(wide);
      }
    }
  }
  ~Encoder() {
    if (zlib_ready_) deflateEnd(&z_);
  }

  // The whole PNG file, as pieces to write in order into *pieces (they
  // stay good until the next call). `changed` (or null): per row, the
  // pixels that may differ from the picture named `since`; they are taken
  // only when that was the last picture encoded. `now` names this one.
  bool Encode(int width, int height, const uint32_t* pixels, const PngRowSpan* changed, uint64_t since,
              uint64_t now, std::vector<iovec>* pieces) {
    if (width != width_ || height != height_) Forget(width, height);
    if (changed != nullptr && since != picture_) valid_ = false;
    Spans(pixels, changed);
    bool indexed = Pack(pixels);
    if (!indexed && valid_) {
      // Past 256 colours with the colours of earlier pictures: the palette
      // starts again and the whole picture is taken.
      Forget(width_, height_);
      indexed = Pack(pixels);
    }
    if (!indexed) {
      // Too many colours even alone: 8-bit RGB, every band made afresh.
      Forget(width, height);
      bits_ = 0;
    } else {
      const size_t stride = row_bytes_ + 1;
      bool changed_above = false;
      for (int y = 0; y < height_; ++y) {
        const bool changed_row = rebuild_ || row_changed_[y];
        // Whether the row is the one above again (most of a screen's rows
        // are): known anew when either changed.
        const uint8_t* row = image_.get() + stride * static_cast<size_t>(y);
        if (changed_row || changed_above)
          same_as_above_[y] = y > 0 && std::memcmp(row, row - stride, stride) == 0;
        changed_above = changed_row;
        if (!changed_row) continue;
        // The row's sums, for its band's Adler-32; a row as the one above
        // has its sums.
        row_sums_[y] = same_as_above_[y] ? row_sums_[y - 1] : SumsOf(row, stride);
      }
    }
    if (!DeflateBands(pixels, indexed, rebuild_)) {
      Forget(width, height);
      return false;
    }
    // What the next picture is compared with.
    if (indexed && keeps_last_)
      for (int y = 0; y < height_; ++y)
        if (spans_[y].left < spans_[y].right)
          std::memcpy(&last_[static_cast<size_t>(y) * width_ + spans_[y].left],
                      pixels + static_cast<size_t>(y) * width_ + spans_[y].left,
                      static_cast<size_t>(spans_[y].right - spans_[y].left) * 4);
    valid_ = indexed;
    picture_ = indexed ? now : 0;

    // The file goes out in pieces as they stand (no copy into one buffer):
    // the head (signature, IHDR, PLTE, the IDAT's length and type, the zlib
    // header), each band's deflated bytes, and the tail (an empty final
    // block, the Adler-32 of all the image data, the IDAT's CRC, IEND).
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    head_.assign(kSignature, kSignature + 8);
    uint8_t ihdr[13];
    Store32Big(ihdr, static_cast<uint32_t>(width));
    Store32Big(ihdr + 4, static_cast<uint32_t>(height));
    ihdr[8] = static_cast<uint8_t>(indexed ? bits_ : 8);
    ihdr[9] = indexed ? 3 : 2;  // colour type: palette, or RGB
    ihdr[10] = 0;               // deflate
    ihdr[11] = 0;               // adaptive filtering (one filter byte a row)
    ihdr[12] = 0;               // not interlaced
    PutChunk(&head_, "IHDR", ihdr, sizeof ihdr);
    if (indexed) {
      uint8_t plte[3 * kMaxPalette];
      size_t n = 0;
      for (uint32_t c : palette_.colours()) {  // 0x00BBGGRR -> R, G, B
        plte[n++] = static_cast<uint8_t>(c & 0xFF);
        plte[n++] = static_cast<uint8_t>((c >> 8) & 0xFF);
        plte[n++] = static_cast<uint8_t>((c >> 16) & 0xFF);
      }
      PutChunk(&head_, "PLTE", plte, n);
    }
    // The zlib stream: header (deflate, 32 KB window, fastest), the bands,
    // an empty final block, the Adler-32 of all the image data.
    size_t idat_bytes = 2 + 2 + 4;
    for (const Band& b : bands_) idat_bytes += b.deflated.size();
    Put32(&head_, static_cast<uint32_t>(idat_bytes));
    const size_t idat_at = head_.size();
    static const uint8_t kIdat[6] = {'I', 'D', 'A', 'T', 0x78, 0x01};
    head_.insert(head_.end(), kIdat, kIdat + 6);
    uLong crc = crc32(0L, head_.data() + idat_at, 6);
    uLong adler = adler32(0L, Z_NULL, 0);
    pieces->clear();
    pieces->push_back(iovec{head_.data(), head_.size()});
    for (Band& b : bands_) {
      crc = PngCrc32(static_cast<uint32_t>(crc), b.deflated.data(), b.deflated.size());
      adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.raw_bytes));
      if (!b.deflated.empty()) pieces->push_back(iovec{b.deflated.data(), b.deflated.size()});
    }
    static const uint8_t kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    tail_[0] = 0x03;
    tail_[1] = 0x00;
    Store32Big(tail_ + 2, static_cast<uint32_t>(adler));
    crc = crc32(crc, tail_, 6);
    Store32Big(tail_ + 6, static_cast<uint32_t>(crc));
    std::memcpy(tail_ + 10, kIend, sizeof kIend);
    pieces->push_back(iovec{tail_, sizeof tail_});
    return true;
  }

 private:
  // Rows a band: deflate's set-up for each band costs more on short bands
  // than deflating a few unchanged rows again does (16-row bands took more
  // time and made larger files).
  static constexpr int kBandRows = 32;

  // A row's part in an Adler-32 over image data: its byte sum, and its
  // bytes weighted by how many bytes of the row follow them and they
  // themselves (the first stride, the last 1), both mod 65521.
  struct RowSums {
    uint32_t sum = 0;
    uint32_t weighted = 0;
  };
  static constexpr uint32_t kAdlerBase = 65521;

  static RowSums SumsOf(const uint8_t* row, size_t n) {
    // From the checksum of the row alone: a = 1 + sum, b = n + weighted.
    const uint32_t adler = PngAdler32(row, n);
    RowSums r;
    r.sum = ((adler & 0xFFFF) + kAdlerBase - 1) % kAdlerBase;
    r.weighted = static_cast<uint32_t>(((adler >> 16) + kAdlerBase - n % kAdlerBase) % kAdlerBase);
    return r;
  }

  // The Adler-32 of rows [top, top + rows), from their sums: reduced once
  // at the end (a band's rows stay far below 64 bits unreduced).
  uLong AdlerOfRows(int top, int rows, size_t stride) const {
    const uint64_t n = stride % kAdlerBase;
    uint64_t a = 1, b = 0;
    for (int y = top; y < top + rows; ++y) {
      const RowSums& r = row_sums_[static_cast<size_t>(y)];
      b += n * a + r.weighted;
      a += r.sum;
    }
    return static_cast<uLong>((b % kAdlerBase) << 16 | (a % kAdlerBase));
  }

  struct Band {
    std::vector<uint8_t> deflated;  // raw deflate, ends byte-aligned, not final
    uLong adler = 0;                // Adler-32 of the band's image data
    size_t raw_bytes = 0;           // and its length
  };

  // A picture of another size, or no usable last picture: nothing carries over.
  void Forget(int width, int height) {
    width_ = width;
    height_ = height;
    valid_ = false;
    picture_ = 0;
    bits_ = -1;
    palette_.Clear();
    // Left unfilled: with no last picture every row is indexed and packed
    // before it is read.
    const size_t pixels = static_cast<size_t>(width) * height;
    if (pixels != buffered_) {
      if (keeps_last_) last_ = std::make_unique_for_overwrite<uint32_t[]>(pixels);
      buffered_ = pixels;
    }
    if (static_cast<size_t>(width) != row_buffers_) {
      // One row's indices (0 at first: a byte packed at a span's end holds
      // indices of pixels outside it, which are then replaced), and two
      // rows of packed bytes, each with room for a widened row's padding.
      idx_ = std::make_unique<uint8_t[]>(static_cast<size_t>(width) + 32);
      packed_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(width) + 32);
      widen_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(width) + 32);
      row_buffers_ = static_cast<size_t>(width);
    }
    // Room for the image data at 8 bits a pixel, the most it takes.
    const size_t image_bytes = (static_cast<size_t>(width) + 1) * height;
    if (image_bytes != image_bytes_) {
      image_ = std::make_unique_for_overwrite<uint8_t[]>(image_bytes);
      image_bytes_ = image_bytes;
    }
    spans_.assign(static_cast<size_t>(height), PngRowSpan{0, width});
    row_sums_.assign(static_cast<size_t>(height), RowSums{});
    same_as_above_.assign(static_cast<size_t>(height), 0);
    row_changed_.assign(static_cast<size_t>(height), 0);
    bands_.assign(static_cast<size_t>((height + kBandRows - 1) / kBandRows), Band{});
  }

  // Each row's changed span into spans_: every pixel without a usable last
  // picture; else the caller's spans (cut to the picture), or the rows that
  // differ from the last picture kept.
  void Spans(const uint32_t* pixels, const PngRowSpan* changed) {
    const size_t w = static_cast<size_t>(width_);
    for (int y = 0; y < height_; ++y) {
      PngRowSpan& s = spans_[y];
      if (!valid_) {
        s = PngRowSpan{0, width_};
      } else if (changed != nullptr) {
        s.left = changed[y].left < 0 ? 0 : changed[y].left;
        s.right = changed[y].right > width_ ? width_ : changed[y].right;
        if (s.right < s.left) s.right = s.left;
      } else {
        bool same = keeps_last_ && std::memcmp(pixels + w * y, &last_[w * y], w * 4) == 0;
        s = same ? PngRowSpan{0, 0} : PngRowSpan{0, width_};
      }
    }
  }

  static int BitsFor(size_t colours) { return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8; }

  // Each changed span's palette indices, packed into its row of image_ (the
  // rest of the row keeps its bytes); row_changed_ marks the rows whose
  // bytes came out other than they were. Without a last picture every row
  // is taken whole. The bits a pixel rise as the palette grows: the rows
  // are then widened where they stand, and every band is made again
  // (rebuild_). false when the picture has more than 256 colours with the
  // palette as it is.
  bool Pack(const uint32_t* pixels) {
    const bool whole = !valid_;
    rebuild_ = whole;
    a_ = pixels[0] & 0xFFFFFF;
    a_index_ = palette_.Find(a_);
    if (a_index_ < 0) return false;
    b_ = a_;
    b_index_ = a_index_;
    int need = BitsFor(palette_.colours().size());
    // A whole picture starts at four bits a pixel at least: a screen has
    // more than four colours, which would otherwise widen the rows packed
    // before them twice; a picture of fewer is narrowed at the end.
    if (whole && need < 4) need = 4;
    if (need != bits_) {
      if (!whole) {
        Widen(need, height_);
      } else {
        bits_ = need;
        row_bytes_ = (static_cast<size_t>(width_) * bits_ + 7) / 8;
      }
    }
    const size_t w = static_cast<size_t>(width_);
    for (int y = 0; y < height_; ++y) {
      row_changed_[y] = 0;
      const int left = whole ? 0 : spans_[y].left, right = whole ? width_ : spans_[y].right;
      if (left >= right) continue;
      const uint32_t* in = pixels + w * y;
      // A span whose pixels are the row above's takes that row's bytes (the
      // row above is packed already: this picture's or the last one's).
      const bool as_above = y > 0 && std::memcmp(in + left, in + left - w, static_cast<size_t>(right - left) * 4) == 0;
      if (!as_above) {
        if (!IndexSpan(in, left, right)) return false;
        const int bits = BitsFor(palette_.colours().size());
        if (bits > bits_) Widen(bits, whole ? y : height_);
      }
      const size_t stride = row_bytes_ + 1;
      uint8_t* row = image_.get() + stride * static_cast<size_t>(y);
      row[0] = 0;  // filter: none
      ++row;
      const int per_byte = 8 / bits_;
      const int first = left / per_byte, end = (right + per_byte - 1) / per_byte;
      const size_t n = static_cast<size_t>(end - first);
      // The bytes at the span's ends keep the pixels outside it: the mask
      // of those bits in the first byte and in the last.
      const unsigned keep_first = left % per_byte != 0 ? (0xFF00u >> (left % per_byte) * bits_) & 0xFF : 0;
      const unsigned keep_last = right % per_byte != 0 && right < width_ ? 0xFFu >> (right % per_byte) * bits_ : 0;
      if (as_above) {
        const uint8_t* above = row - stride + first;
        // Bytes that are the row above's already stay as they are.
        if (!rebuild_ && std::memcmp(row + first, above, n) == 0) continue;
        // (The row's bytes are read only where a pixel outside the span is
        // kept: a new page read before it is written is faulted in twice.)
        const uint8_t was_first = keep_first ? row[first] : 0, was_last = keep_last ? row[end - 1] : 0;
        std::memcpy(row + first, above, n);
        if (keep_first) row[first] = static_cast<uint8_t>((was_first & keep_first) | (row[first] & ~keep_first));
        if (keep_last) row[end - 1] = static_cast<uint8_t>((was_last & keep_last) | (row[end - 1] & ~keep_last));
        row_changed_[y] = 1;
        continue;
      }
      uint8_t* out = packed_.get();
      PackIndices(out, first, end);
      if (keep_first) out[0] = static_cast<uint8_t>((row[first] & keep_first) | (out[0] & ~keep_first));
      if (keep_last) out[n - 1] = static_cast<uint8_t>((row[end - 1] & keep_last) | (out[n - 1] & ~keep_last));
      // A span that was marked but came out as it was changes nothing.
      if (rebuild_ || std::memcmp(row + first, out, n) != 0) {
        std::memcpy(row + first, out, n);
        row_changed_[y] = 1;
      }
    }
    if (whole && BitsFor(palette_.colours().size()) < bits_) Narrow(BitsFor(palette_.colours().size()));
    return true;
  }

  // Every row of image_ from bits_ to fewer bits a pixel (the indices all
  // fit), each row at its new place. The rows move up, so they are taken
  // from the first down.
  void Narrow(int bits) {
    const size_t old_bytes = row_bytes_;
    const size_t new_bytes = (static_cast<size_t>(width_) * bits + 7) / 8;
    const int old_bits = bits_, old_per_byte = 8 / bits_, per_byte = 8 / bits;
    for (int y = 0; y < height_; ++y) {
      uint8_t* from = widen_.get();
      std::memcpy(from, image_.get() + (old_bytes + 1) * static_cast<size_t>(y) + 1, old_bytes);
      uint8_t* row = image_.get() + (new_bytes + 1) * static_cast<size_t>(y);
      row[0] = 0;
      ++row;
      std::memset(row, 0, new_bytes);
      for (int x = 0; x < width_; ++x) {
        const unsigned index =
            from[x / old_per_byte] >> (8 - old_bits * (x % old_per_byte + 1)) & ((1u << old_bits) - 1);
        row[x / per_byte] = static_cast<uint8_t>(row[x / per_byte] | index << (8 - bits * (x % per_byte + 1)));
      }
    }
    bits_ = bits;
    row_bytes_ = new_bytes;
    rebuild_ = true;
  }

  // Rows [0, rows) of image_ from bits_ to more bits a pixel (the same
  // indices, each in a wider field), each row at its new place; every band
  // is made again. The rows move down, so they are taken from the last up.
  void Widen(int bits, int rows) {
    const size_t old_bytes = row_bytes_;
    const size_t new_bytes = (static_cast<size_t>(width_) * bits + 7) / 8;
    for (int y = rows - 1; y >= 0; --y) {
      uint8_t* from = widen_.get();
      uint8_t* to = packed_.get();
      std::memcpy(from, image_.get() + (old_bytes + 1) * static_cast<size_t>(y) + 1, old_bytes);
      size_t n = old_bytes;
      for (int b = bits_; b < bits; b *= 2) {
        const uint16_t* spread = spread_[b == 1 ? 0 : b == 2 ? 1 : 2];
        for (size_t k = 0; k < n; ++k) {
          to[2 * k] = static_cast<uint8_t>(spread[from[k]] >> 8);
          to[2 * k + 1] = static_cast<uint8_t>(spread[from[k]]);
        }
        n *= 2;
        std::swap(from, to);
      }
      uint8_t* row = image_.get() + (new_bytes + 1) * static_cast<size_t>(y);
      row[0] = 0;
      std::memcpy(row + 1, from, new_bytes);
    }
    bits_ = bits;
    row_bytes_ = new_bytes;
    rebuild_ = true;
  }

  // The indices of the pixels [first * per_byte, end * per_byte) of the
  // row (in idx_), packed into out[0 .. end - first): bits_ to a byte, high
  // bits first, the bits past the picture's last pixel 0.
  void PackIndices(uint8_t* out, int first, int end) const {
    const int bits = bits_;
    const int per_byte = 8 / bits;
    const uint8_t* in = idx_.get();
    if (bits == 8) {
      std::memcpy(out, in + first, static_cast<size_t>(end - first));
      return;
    }
    out -= first;
    int j = first;
    const int whole = width_ / per_byte;  // bytes with every pixel in the picture
    const int full_end = end < whole ? end : whole;
    if (bits == 4) {
#if defined(__SSE2__)
      // Sixteen bytes from thirty-two pixels: each pair of indices (a, b)
      // as one 16-bit lane b:a becomes a << 4 | b.
      const __m128i low = _mm_set1_epi16(0x00FF);
      for (; j + 16 <= full_end; j += 16) {
        __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * j));
        __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * j + 16));
        p = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(p, low), 4), _mm_srli_epi16(p, 8));
        q = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(q, low), 4), _mm_srli_epi16(q, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(p, q));
      }
#endif
      for (; j < full_end; ++j) out[j] = static_cast<uint8_t>(in[2 * j] << 4 | in[2 * j + 1]);
    } else {
      for (; j < full_end; ++j) {
        unsigned byte = 0;
        for (int k = 0; k < per_byte; ++k) byte = byte << bits | in[j * per_byte + k];
        out[j] = static_cast<uint8_t>(byte);
      }
    }
    if (j < end) {  // the last byte, part beyond the picture
      unsigned byte = 0;
      for (int k = 0; k < per_byte; ++k) byte = byte << bits | (j * per_byte + k < width_ ? in[j * per_byte + k] : 0);
      out[j] = static_cast<uint8_t>(byte);
    }
  }

  // The indices of pixels [left, right) of a row into idx_. Two colours are
  // kept at hand, the one last seen (a) and the one before it (b): a
  // screen's rows are mostly runs of one colour and text of one colour on
  // another, so sixteen pixels at a time are all a, or all a or b; only the
  // rest are looked up one by one. (A pixel with its top byte set goes the
  // slow way.) false past 256 colours.
  bool IndexSpan(const uint32_t* in, int left_pixel, int right_pixel) {
    uint32_t a = a_, b = b_;
    int a_index = a_index_, b_index = b_index_;
    // One pixel: its index, a and b brought up to date.
    auto one = [&](uint32_t pixel) -> int {
      const uint32_t c = pixel & 0xFFFFFF;
      if (c == a) return a_index;
      if (c == b) {
        std::swap(a, b);
        std::swap(a_index, b_index);
        return a_index;
      }
      const int index = palette_.Find(c);
      if (index < 0) return -1;
      b = a;
      b_index = a_index;
      a = c;
      a_index = index;
      return index;
    };
    const size_t left = static_cast<size_t>(left_pixel), right = static_cast<size_t>(right_pixel);
    uint8_t* out = idx_.get();
    size_t x = left;
    while (x < right) {
#if defined(__SSE2__)
      const __m128i a4 = _mm_set1_epi32(static_cast<int>(a)), b4 = _mm_set1_epi32(static_cast<int>(b));
      const __m128i a_bytes = _mm_set1_epi8(static_cast<char>(a_index));
      const __m128i b_lanes = _mm_set1_epi32(b_index), ab_lanes = _mm_set1_epi32(a_index ^ b_index);
      while (x + 16 <= right) {
        const __m128i* p = reinterpret_cast<const __m128i*>(in + x);
        const __m128i v0 = _mm_loadu_si128(p), v1 = _mm_loadu_si128(p + 1);
        const __m128i v2 = _mm_loadu_si128(p + 2), v3 = _mm_loadu_si128(p + 3);
        const __m128i a0 = _mm_cmpeq_epi32(v0, a4), a1 = _mm_cmpeq_epi32(v1, a4);
        const __m128i a2 = _mm_cmpeq_epi32(v2, a4), a3 = _mm_cmpeq_epi32(v3, a4);
        if (_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(a0, a1), _mm_and_si128(a2, a3))) == 0xFFFF) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), a_bytes);
          x += 16;
          continue;
        }
        const __m128i e0 = _mm_or_si128(a0, _mm_cmpeq_epi32(v0, b4));
        const __m128i e1 = _mm_or_si128(a1, _mm_cmpeq_epi32(v1, b4));
        const __m128i e2 = _mm_or_si128(a2, _mm_cmpeq_epi32(v2, b4));
        const __m128i e3 = _mm_or_si128(a3, _mm_cmpeq_epi32(v3, b4));
        if (_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(e0, e1), _mm_and_si128(e2, e3))) != 0xFFFF) break;
        // Every pixel a or b: b's index, turned into a's where a is.
        const __m128i i0 = _mm_xor_si128(b_lanes, _mm_and_si128(a0, ab_lanes));
        const __m128i i1 = _mm_xor_si128(b_lanes, _mm_and_si128(a1, ab_lanes));
        const __m128i i2 = _mm_xor_si128(b_lanes, _mm_and_si128(a2, ab_lanes));
        const __m128i i3 = _mm_xor_si128(b_lanes, _mm_and_si128(a3, ab_lanes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_packus_epi16(_mm_packs_epi32(i0, i1), _mm_packs_epi32(i2, i3)));
        x += 16;
      }
      // Up to sixteen pixels four at a time, while they are all a or b.
      const size_t end = right - x < 16 ? right : x + 16;
      for (; x + 4 <= end; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        const __m128i a0 = _mm_cmpeq_epi32(v, a4);
        if (_mm_movemask_epi8(_mm_or_si128(a0, _mm_cmpeq_epi32(v, b4))) != 0xFFFF) break;
        const __m128i i0 = _mm_xor_si128(b_lanes, _mm_and_si128(a0, ab_lanes));
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(i0, i0), i0);
        const uint32_t four = static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
        std::memcpy(out + x, &four, 4);
      }
      // Then four pixels (or the rest of the span) one by one.
      const size_t stop = right - x < 4 ? right : x + 4;
#else
      const size_t stop = right - x < 16 ? right : x + 16;
#endif
      for (; x < stop; ++x) {
        const int index = one(in[x]);
        if (index < 0) return false;
        out[x] = static_cast<uint8_t>(index);
      }
    }
    a_ = a;
    b_ = b;
    a_index_ = a_index;
    b_index_ = b_index;
    return true;
  }

  // Deflates every band with a changed row (all of them after a repack).
  bool DeflateBands(const uint32_t* pixels, bool indexed, bool all) {
    if (!indexed && !zlib_ready_) {  // zlib only for RGB pictures
      z_ = {};
      // A small hash (4096 entries): a band is a few kilobytes, and the
      // table is cleared for every band.
      if (deflateInit2(&z_, kLevel, Z_DEFLATED, -15, 5, Z_DEFAULT_STRATEGY) != Z_OK) return false;
      zlib_ready_ = true;
    }
    const size_t stride = row_bytes_ + 1;
    for (size_t b = 0; b < bands_.size(); ++b) {
      int top = static_cast<int>(b) * kBandRows;
      int rows = height_ - top < kBandRows ? height_ - top : kBandRows;
      bool changed = all || !indexed;
      for (int y = top; y < top + rows && !changed; ++y) changed = row_changed_[y] != 0;
      if (!changed) continue;
      Band& band = bands_[b];
      if (indexed) {
        const uint8_t* data = image_.get() + stride * static_cast<size_t>(top);
        band.raw_bytes = stride * static_cast<size_t>(rows);
        band.adler = AdlerOfRows(top, rows, stride);
        band.deflated.clear();
        fixed_.Band(data, band.raw_bytes, stride, &same_as_above_[static_cast<size_t>(top)], &band.deflated);
        continue;
      }
      RgbRows(pixels, top, rows);
      band.raw_bytes = raw_.size();
      band.adler = PngAdler32(raw_.data(), raw_.size());
      if (deflateReset(&z_) != Z_OK) return false;
      // Deflated into one buffer kept for every band (grown, never cleared),
      // then copied at its length.
      size_t bound = deflateBound(&z_, static_cast<uLong>(raw_.size())) + 16;
      if (out_.size() < bound) out_.resize(bound);
      z_.next_in = raw_.data();
      z_.avail_in = static_cast<uInt>(raw_.size());
      z_.next_out = out_.data();
      z_.avail_out = static_cast<uInt>(bound);
      // A sync flush ends the band on a byte with an empty stored block and
      // leaves the stream open for the next band.
      if (deflate(&z_, Z_SYNC_FLUSH) != Z_OK || z_.avail_in != 0 || z_.avail_out == 0) return false;
      band.deflated.assign(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(bound - z_.avail_out));
    }
    return true;
  }

  // The band as 8-bit RGB rows, each with the Sub filter (the byte less the
  // same byte of the pixel to its left).
  void RgbRows(const uint32_t* pixels, int top, int rows) {
    size_t row_bytes = static_cast<size_t>(width_) * 3;
    raw_.resize((row_bytes + 1) * rows);
    for (int r = 0; r < rows; ++r) {
      uint8_t* row = raw_.data() + (row_bytes + 1) * r;
      *row++ = 1;  // filter: Sub
      const uint32_t* in = pixels + static_cast<size_t>(top + r) * width_;
      uint32_t left = 0;
      for (int x = 0; x < width_; ++x) {
        uint32_t p = in[x];
        row[x * 3] = static_cast<uint8_t>((p & 0xFF) - (left & 0xFF));
        row[x * 3 + 1] = static_cast<uint8_t>(((p >> 8) & 0xFF) - ((left >> 8) & 0xFF));
        row[x * 3 + 2] = static_cast<uint8_t>(((p >> 16) & 0xFF) - ((left >> 16) & 0xFF));
        left = p;
      }
    }
  }

  const bool keeps_last_;
  int width_ = 0, height_ = 0;
  bool valid_ = false;                // image_ and bands_ hold the last picture
  bool rebuild_ = false;              // this picture makes every band anew
  uint64_t picture_ = 0;              // the caller's name for it (0: none)
  int bits_ = -1;                     // its bits a pixel (0: RGB)
  size_t row_bytes_ = 0;              // a row's packed bytes, at bits_
  Palette palette_;
  std::unique_ptr<uint32_t[]> last_;  // the last picture's pixels (keeps_last_)
  size_t buffered_ = 0;               // pixels that last_ holds
  std::unique_ptr<uint8_t[]> idx_;    // one row's palette indices, a byte a pixel
  std::unique_ptr<uint8_t[]> packed_;  // one row's packed bytes before they go in
  std::unique_ptr<uint8_t[]> widen_;   // and a row being widened
  size_t row_buffers_ = 0;            // pixels a row that they are made for
  uint32_t a_ = 0, b_ = 0;            // the two colours at hand, and their indices
  int a_index_ = 0, b_index_ = 0;
  uint16_t spread_[3][256];           // a byte of 1, 2 or 4-bit fields, each field twice as wide
  std::vector<PngRowSpan> spans_;     // per row: the pixels that changed
  std::unique_ptr<uint8_t[]> image_;  // the packed image data, every row
  size_t image_bytes_ = 0;            // its size
  std::vector<Band> bands_;
  std::vector<RowSums> row_sums_;     // per row of image_, its sums
  std::vector<uint8_t> same_as_above_;  // per row of image_: 1 when it is the one above again
  std::vector<uint8_t> row_changed_;  // per row: 1 when its bytes changed in this picture
  std::vector<uint8_t> raw_;          // one RGB band's image data before deflate
  std::vector<uint8_t> out_;          // and after
  std::vector<uint8_t> head_;         // the file up to the first band's bytes
  uint8_t tail_[22];                  // and after the last
  std::vector<iovec> pieces_;         // the file's pieces
  FixedDeflate fixed_;                // palette bands
  z_stream z_ = {};
  bool zlib_ready_ = false;
};

// Encodes under the lock, then writes the file.
bool WriteWith(Encoder* encoder, std::mutex* lock, const char* hostPath, int width, int height,
               const uint32_t* pixels, const PngRowSpan* changed, uint64_t since, uint64_t now) {
  if (hostPath == nullptr || width <= 0 || height <= 0 || pixels == nullptr) return false;
  // Far beyond any screen; keeps the rows' bytes within zlib's 32-bit counts.
  if (static_cast<unsigned long long>(width) * height > (1ull << 26)) return false;
  // Encoded and written under the lock: the pieces are the encoder's.
  std::lock_guard<std::mutex> hold(*lock);
  std::vector<iovec>& pieces = encoder->pieces();
  if (!encoder->Encode(width, height, pixels, changed, since, now, &pieces)) return false;
  // One open, the pieces in as few writes as the system allows, one close.
  const int fd = ::open(hostPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  iovec* next = pieces.data();
  size_t left = pieces.size();
  while (ok && left > 0) {
    const int count = left < 512 ? static_cast<int>(left) : 512;
    const ssize_t n = ::writev(fd, next, count);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    // Past what was written; a piece written in part goes on from there.
    for (size_t done = ok ? static_cast<size_t>(n) : 0; done > 0;) {
      if (done >= next->iov_len) {
        done -= next->iov_len;
        ++next;
        --left;
      } else {
        next->iov_base = static_cast<uint8_t*>(next->iov_base) + done;
        next->iov_len -= done;
        done = 0;
      }
    }
  }
  if (::close(fd) != 0) ok = false;
  if (!ok) std::remove(hostPath);
  return ok;
}

}  // namespace

uint32_t PngAdler32(const uint8_t* p, size_t n) {
  constexpr uint32_t kBase = 65521;
  constexpr size_t kMost = 5552;  // bytes summed before the sums are reduced, as in zlib
  uint32_t a = 1, b = 0;
  while (n > 0) {
    size_t block = n < kMost ? n : kMost;
    n -= block;
#if defined(__SSE2__)
    // Per 32 bytes: the byte sum, the running sums before it, and the bytes
    // weighted 32 down to 1; b gains 32 * a for every step before.
    const size_t steps = block / 32;
    if (steps > 0) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i w1 = _mm_setr_epi16(32, 31, 30, 29, 28, 27, 26, 25);
      const __m128i w2 = _mm_setr_epi16(24, 23, 22, 21, 20, 19, 18, 17);
      const __m128i w3 = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
      const __m128i w4 = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
      __m128i sum = zero, before = zero, weighted = zero;
      for (size_t k = 0; k < steps; ++k, p += 32) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        before = _mm_add_epi32(before, sum);
        sum = _mm_add_epi32(sum, _mm_add_epi32(_mm_sad_epu8(v, zero), _mm_sad_epu8(u, zero)));
        weighted = _mm_add_epi32(weighted, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), w1),
                                                         _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), w2)));
        weighted = _mm_add_epi32(weighted, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(u, zero), w3),
                                                         _mm_madd_epi16(_mm_unpackhi_epi8(u, zero), w4)));
      }
      uint32_t s[4], bf[4], w[4];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(s), sum);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bf), before);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w), weighted);
      uint64_t sum1 = uint64_t{s[0]} + s[1] + s[2] + s[3];
      uint64_t sum_before = uint64_t{bf[0]} + bf[1] + bf[2] + bf[3];
      uint64_t sum_w = uint64_t{w[0]} + w[1] + w[2] + w[3];
      b = static_cast<uint32_t>((b + uint64_t{a} * 32 * steps + 32 * sum_before + sum_w) % kBase);
      a = static_cast<uint32_t>((a + sum1) % kBase);
      block -= steps * 32;
    }
#endif
    for (; block > 0; --block) {
      a += *p++;
      b += a;
    }
    a %= kBase;
    b %= kBase;
  }
  return b << 16 | a;
}

#if defined(PNG_CLMUL)
namespace {

// The CRC register after n bytes (n a multiple of 16, at least 16), with
// carry-less multiplies: sixteen bytes at a step are folded into a 128-bit
// remainder by two powers of x mod the polynomial (bit-reflected), which is
// then brought to 64 bits, to 32, and reduced (Barrett). The register here
// is zlib's CRC inverted.
__attribute__((target("pclmul"))) uint32_t FoldCrc(uint32_t reg, const uint8_t* p, size_t n) {
  const __m128i fold = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
  __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                            _mm_cvtsi32_si128(static_cast<int>(reg)));
  for (p += 16, n -= 16; n >= 16; p += 16, n -= 16) {
    const __m128i low = _mm_clmulepi64_si128(x, fold, 0x00);
    x = _mm_clmulepi64_si128(x, fold, 0x11);
    x = _mm_xor_si128(_mm_xor_si128(x, low), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  x = _mm_xor_si128(_mm_clmulepi64_si128(x, fold, 0x10), _mm_srli_si128(x, 8));  // to 64 bits
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), _mm_set_epi64x(0, 0x163cd6124LL), 0x00),
                    _mm_srli_si128(x, 4));  // to 32
  const __m128i poly = _mm_set_epi64x(0x1F7011641LL, 0x1DB710641LL);  // the quotient's factor, and the polynomial
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(x, t), 4)));
}

bool HasClmul() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") != 0;
  }();
  return has;
}

}  // namespace
#endif

uint32_t PngCrc32(uint32_t crc, const uint8_t* bytes, size_t n) {
#if defined(PNG_CLMUL)
  if (n >= 16 && HasClmul()) {
    const size_t whole = n & ~size_t{15};
    crc = ~FoldCrc(~crc, bytes, whole);
    bytes += whole;
    n -= whole;
  }
#endif
  return static_cast<uint32_t>(crc32_z(crc, bytes, n));
}

bool PngWrite(const char* hostPath, int width, int height, const uint32_t* pixels) {
  // One encoder for the process, used by one caller at a time; it lives as
  // long as the process (never destroyed, so no caller finds it gone).
  static std::mutex lock;
  static Encoder* encoder = new Encoder(true);
  return WriteWith(encoder, &lock, hostPath, width, height, pixels, nullptr, 0, 0);
}

bool PngWriteChanged(const char* hostPath, int width, int height, const uint32_t* pixels,
                     const PngRowSpan* changed, uint64_t since, uint64_t now) {
  if (changed == nullptr) return false;
  static std::mutex lock;
  static Encoder* encoder = new Encoder(false);
  return WriteWith(encoder, &lock, hostPath, width, height, pixels, changed, since, now);
}

bool PngRead(const char* hostPath, int* width, int* height, std::vector<uint32_t>* pixels) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, hostPath)) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> buf(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  pixels->resize(static_cast<size_t>(*width) * *height);
  for (size_t i = 0; i < pixels->size(); ++i)
    (*pixels)[i] = buf[i * 3] | (buf[i * 3 + 1] << 8) | (static_cast<uint32_t>(buf[i * 3 + 2]) << 16);
  return true;
}
