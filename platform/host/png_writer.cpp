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

#include <png.h>
#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct File {
  FILE* f = nullptr;
  explicit File(FILE* file) : f(file) {}
  ~File() { if (f != nullptr) std::fclose(f); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
};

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
  // distance to the same byte one row up.
  void Band(const uint8_t* b, size_t n, size_t up, std::vector<uint8_t>* out) {
    out_ = out;
    bits_ = 0;
    count_ = 0;
    Put(2, 3);  // not final, fixed codes
    int dist_code = 0, dist_extra_bits = 0, dist_extra = 0;
    DistanceCode(up, &dist_code, &dist_extra_bits, &dist_extra);
    size_t i = 0;
    while (i < n) {
      size_t run = i >= 1 ? Same(b + i, b + i - 1, n - i, true) : 0;
      size_t above = i >= up && run < kMaxMatch ? Same(b + i, b + i - up, n - i, false) : 0;
      if (run < 3 && above < 3) {
        Put(lit_code_[b[i]], lit_len_[b[i]]);
        ++i;
        continue;
      }
      size_t len = run >= above ? run : above;
      int sym = length_sym_[len];
      Put(lit_code_[sym], lit_len_[sym]);
      if (length_extra_bits_[len]) Put(length_extra_[len], length_extra_bits_[len]);
      if (run >= above) {
        Put(0, 5);  // distance code 0: one byte back
      } else {
        Put(Reverse(static_cast<uint32_t>(dist_code), 5), 5);
        if (dist_extra_bits) Put(static_cast<uint32_t>(dist_extra), dist_extra_bits);
      }
      i += len;
    }
    Put(lit_code_[256], lit_len_[256]);  // end of block
    Put(0, 3);                           // an empty stored block, not final
    if (count_ % 8) Put(0, 8 - count_ % 8);
    Put(0x0000, 16);
    Put(0xFFFF, 16);
    while (count_ > 0) {
      out_->push_back(static_cast<uint8_t>(bits_));
      bits_ >>= 8;
      count_ -= 8;
    }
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

  void Put(uint32_t bits, int n) {
    bits_ |= static_cast<uint64_t>(bits) << count_;
    count_ += n;
    if (count_ >= 32) {
      uint8_t four[4] = {static_cast<uint8_t>(bits_), static_cast<uint8_t>(bits_ >> 8),
                         static_cast<uint8_t>(bits_ >> 16), static_cast<uint8_t>(bits_ >> 24)};
      out_->insert(out_->end(), four, four + 4);
      bits_ >>= 32;
      count_ -= 32;
    }
  }

  uint32_t lit_code_[288];
  uint8_t lit_len_[288];
  uint16_t length_sym_[259] = {};
  uint8_t length_extra_bits_[259] = {};
  uint16_t length_extra_[259] = {};
  std::vector<uint8_t>* out_ = nullptr;
  uint64_t bits_ = 0;
  int count_ = 0;
};

// The pictures' encoding, kept from one picture to the next.
//
// Screenshots follow one another and differ in a part of the screen: a
// dialog comes, goes or changes. The image data is deflated in bands of
// rows, each band on its own (a raw deflate that refers to nothing before
// the band and ends byte-aligned with an empty stored block), so the
// compressed bytes of a band whose pixels and palette are the same as in
// the last picture are taken over as they are. The palette keeps its
// colours from picture to picture (new colours are added at its end) so
// that unchanged rows keep their indices; it starts again when a picture
// of another size comes, or when it would pass 256 colours.
class Encoder {
 public:
  ~Encoder() {
    if (zlib_ready_) deflateEnd(&z_);
  }

  // The whole PNG file, into *file.
  bool Encode(int width, int height, const uint32_t* pixels, std::vector<uint8_t>* file) {
    if (width != width_ || height != height_) Forget(width, height);
    bool indexed = Index(pixels);
    if (!indexed) {
      // Too many colours even alone: 8-bit RGB, every band made afresh.
      Forget(width, height);
      bits_ = 0;
    } else {
      size_t n = palette_.colours().size();
      int bits = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
      if (bits != bits_) valid_ = false;  // every band's bytes change
      bits_ = bits;
    }
    if (!DeflateBands(pixels, indexed)) {
      Forget(width, height);
      return false;
    }
    // What the next picture is compared with.
    if (indexed)
      for (int y = 0; y < height_; ++y)
        if (!valid_ || row_changed_[y])
          std::memcpy(&last_[static_cast<size_t>(y) * width_], pixels + static_cast<size_t>(y) * width_,
                      static_cast<size_t>(width_) * 4);
    valid_ = indexed;

    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    file->assign(kSignature, kSignature + 8);
    std::vector<uint8_t> ihdr;
    Put32(&ihdr, static_cast<uint32_t>(width));
    Put32(&ihdr, static_cast<uint32_t>(height));
    ihdr.push_back(static_cast<uint8_t>(indexed ? bits_ : 8));
    ihdr.push_back(indexed ? 3 : 2);  // colour type: palette, or RGB
    ihdr.push_back(0);                // deflate
    ihdr.push_back(0);                // adaptive filtering (one filter byte a row)
    ihdr.push_back(0);                // not interlaced
    PutChunk(file, "IHDR", ihdr.data(), ihdr.size());
    if (indexed) {
      std::vector<uint8_t> plte;
      for (uint32_t c : palette_.colours()) {  // 0x00BBGGRR -> R, G, B
        plte.push_back(static_cast<uint8_t>(c & 0xFF));
        plte.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
        plte.push_back(static_cast<uint8_t>((c >> 16) & 0xFF));
      }
      PutChunk(file, "PLTE", plte.data(), plte.size());
    }
    // The zlib stream: header (deflate, 32 KB window, fastest), the bands,
    // an empty final block, the Adler-32 of all the image data.
    std::vector<uint8_t> idat = {0x78, 0x01};
    uLong adler = adler32(0L, Z_NULL, 0);
    for (const Band& b : bands_) {
      idat.insert(idat.end(), b.deflated.begin(), b.deflated.end());
      adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.raw_bytes));
    }
    idat.push_back(0x03);
    idat.push_back(0x00);
    Put32(&idat, static_cast<uint32_t>(adler));
    PutChunk(file, "IDAT", idat.data(), idat.size());
    PutChunk(file, "IEND", nullptr, 0);
    return true;
  }

 private:
  // Rows a band: deflate's set-up for each band costs more on short bands
  // than deflating a few unchanged rows again does (16-row bands took more
  // time and made larger files).
  static constexpr int kBandRows = 32;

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
    bits_ = -1;
    palette_.Clear();
    // Left unfilled: with no last picture every row is indexed and kept
    // before it is read.
    const size_t pixels = static_cast<size_t>(width) * height;
    if (pixels != buffered_) {
      last_ = std::make_unique_for_overwrite<uint32_t[]>(pixels);
      indices_ = std::make_unique_for_overwrite<uint8_t[]>(pixels);
      buffered_ = pixels;
    }
    row_changed_.assign(static_cast<size_t>(height), 1);
    bands_.assign(static_cast<size_t>((height + kBandRows - 1) / kBandRows), Band{});
  }

  // Each changed row's palette indices into indices_ (a row the same as
  // in the last picture keeps them); false when the picture has more than
  // 256 colours, even with the palette started afresh.
  bool Index(const uint32_t* pixels) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (IndexWith(pixels)) return true;
      if (!valid_) return false;  // the palette was fresh already
      Forget(width_, height_);
    }
    return false;
  }

  bool IndexWith(const uint32_t* pixels) {
    const size_t w = static_cast<size_t>(width_);
    uint32_t last = pixels[0] & 0xFFFFFF;
    int last_index = palette_.Find(last);
    if (last_index < 0) return false;
    for (int y = 0; y < height_; ++y) {
      const uint32_t* in = pixels + w * y;
      uint8_t* out = indices_.get() + w * y;
      if (valid_ && std::memcmp(in, &last_[w * y], w * 4) == 0) {
        row_changed_[y] = 0;
        continue;
      }
      row_changed_[y] = 1;
      if (y > 0 && std::memcmp(in, in - w, w * 4) == 0) {
        std::memcpy(out, out - w, w);
        continue;
      }
      size_t x = 0;
      while (x < w) {
#if defined(__SSE2__)
        // Four pixels of the colour in hand at once: screens are mostly runs.
        if (x + 4 <= w) {
          __m128i four = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)),
                                       _mm_set1_epi32(0xFFFFFF));
          if (_mm_movemask_epi8(_mm_cmpeq_epi32(four, _mm_set1_epi32(static_cast<int>(last)))) == 0xFFFF) {
            std::memset(out + x, last_index, 4);
            x += 4;
            continue;
          }
        }
#endif
        uint32_t c = in[x] & 0xFFFFFF;
        if (c != last) {
          last_index = palette_.Find(c);
          if (last_index < 0) return false;
          last = c;
        }
        out[x++] = static_cast<uint8_t>(last_index);
      }
    }
    return true;
  }

  // Deflates every band that changed (all of them without a last picture).
  bool DeflateBands(const uint32_t* pixels, bool indexed) {
    if (!indexed && !zlib_ready_) {  // zlib only for RGB pictures
      z_ = {};
      // A small hash (4096 entries): a band is a few kilobytes, and the
      // table is cleared for every band.
      if (deflateInit2(&z_, kLevel, Z_DEFLATED, -15, 5, Z_DEFAULT_STRATEGY) != Z_OK) return false;
      zlib_ready_ = true;
    }
    for (size_t b = 0; b < bands_.size(); ++b) {
      int top = static_cast<int>(b) * kBandRows;
      int rows = height_ - top < kBandRows ? height_ - top : kBandRows;
      bool changed = !valid_;
      for (int y = top; y < top + rows && !changed; ++y) changed = row_changed_[y] != 0;
      if (!changed) continue;
      if (indexed)
        PackedRows(top, rows);
      else
        RgbRows(pixels, top, rows);
      Band& band = bands_[b];
      band.raw_bytes = raw_.size();
      band.adler = PngAdler32(raw_.data(), raw_.size());
      if (indexed) {
        band.deflated.clear();
        fixed_.Band(raw_.data(), raw_.size(), raw_.size() / static_cast<size_t>(rows), &band.deflated);
        continue;
      }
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

  // The band's image data (each row led by its filter byte, none): indices
  // packed bits_ to a byte, high bits first.
  void PackedRows(int top, int rows) {
    const int bits = bits_;
    size_t row_bytes = (static_cast<size_t>(width_) * bits + 7) / 8;
    raw_.resize((row_bytes + 1) * rows);
    const int per_byte = 8 / bits;
    for (int r = 0; r < rows; ++r) {
      uint8_t* row = raw_.data() + (row_bytes + 1) * r;
      *row++ = 0;  // filter: none
      const uint8_t* in = indices_.get() + static_cast<size_t>(top + r) * width_;
      if (bits == 8) {
        std::memcpy(row, in, static_cast<size_t>(width_));
        continue;
      }
      int whole = width_ / per_byte * per_byte;
      if (bits == 4) {
        for (int x = 0; x < whole; x += 2) *row++ = static_cast<uint8_t>(in[x] << 4 | in[x + 1]);
      } else {
        for (int x = 0; x < whole; x += per_byte) {
          unsigned byte = 0;
          for (int k = 0; k < per_byte; ++k) byte = byte << bits | in[x + k];
          *row++ = static_cast<uint8_t>(byte);
        }
      }
      if (whole < width_) {  // the last byte's unused low bits are 0
        unsigned byte = 0;
        for (int k = 0; k < per_byte; ++k) byte = byte << bits | (whole + k < width_ ? in[whole + k] : 0);
        *row = static_cast<uint8_t>(byte);
      }
    }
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

  int width_ = 0, height_ = 0;
  bool valid_ = false;                // last_, indices_ and bands_ hold the last picture
  int bits_ = -1;                     // its bits a pixel (0: RGB)
  Palette palette_;
  std::unique_ptr<uint32_t[]> last_;  // the last picture's pixels
  std::unique_ptr<uint8_t[]> indices_;  // a palette index per pixel
  size_t buffered_ = 0;               // pixels that last_ and indices_ hold
  std::vector<uint8_t> row_changed_;  // per row: 1 when it differs from the last picture
  std::vector<Band> bands_;
  std::vector<uint8_t> raw_;          // one band's image data before deflate
  std::vector<uint8_t> out_;          // and after
  FixedDeflate fixed_;                // palette bands
  z_stream z_ = {};
  bool zlib_ready_ = false;
};

}  // namespace

uint32_t PngAdler32(const uint8_t* p, size_t n) {
  constexpr uint32_t kBase = 65521;
  constexpr size_t kMost = 5552;  // bytes summed before the sums are reduced, as in zlib
  uint32_t a = 1, b = 0;
  while (n > 0) {
    size_t block = n < kMost ? n : kMost;
    n -= block;
#if defined(__SSE2__)
    // Per 16 bytes: the byte sum, the running sums before it, and the bytes
    // weighted 16 down to 1; b gains 16 * a for every step before.
    const size_t steps = block / 16;
    if (steps > 0) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i w_lo = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
      const __m128i w_hi = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
      __m128i sum = zero, before = zero, weighted = zero;
      for (size_t k = 0; k < steps; ++k, p += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        before = _mm_add_epi32(before, sum);
        sum = _mm_add_epi32(sum, _mm_sad_epu8(v, zero));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), w_lo));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), w_hi));
      }
      uint32_t s[4], bf[4], w[4];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(s), sum);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bf), before);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w), weighted);
      uint64_t sum1 = uint64_t{s[0]} + s[1] + s[2] + s[3];
      uint64_t sum_before = uint64_t{bf[0]} + bf[1] + bf[2] + bf[3];
      uint64_t sum_w = uint64_t{w[0]} + w[1] + w[2] + w[3];
      b = static_cast<uint32_t>((b + uint64_t{a} * 16 * steps + 16 * sum_before + sum_w) % kBase);
      a = static_cast<uint32_t>((a + sum1) % kBase);
      block -= steps * 16;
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

bool PngWrite(const char* hostPath, int width, int height, const uint32_t* pixels) {
  if (hostPath == nullptr || width <= 0 || height <= 0 || pixels == nullptr) return false;
  // Far beyond any screen; keeps the rows' bytes within zlib's 32-bit counts.
  if (static_cast<unsigned long long>(width) * height > (1ull << 26)) return false;
  // One encoder for the process, used by one caller at a time; it lives as
  // long as the process (never destroyed, so no caller finds it gone).
  static std::mutex encoder_lock;
  static Encoder* encoder = new Encoder;
  std::vector<uint8_t> bytes;
  {
    std::lock_guard<std::mutex> hold(encoder_lock);
    if (!encoder->Encode(width, height, pixels, &bytes)) return false;
  }
  bool ok = false;
  {
    File file(std::fopen(hostPath, "wb"));
    if (file.f == nullptr) return false;
    ok = std::fwrite(bytes.data(), 1, bytes.size(), file.f) == bytes.size();
    if (std::fflush(file.f) != 0) ok = false;
    if (std::fclose(file.f) != 0) ok = false;
    file.f = nullptr;
  }
  if (!ok) std::remove(hostPath);
  return ok;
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
