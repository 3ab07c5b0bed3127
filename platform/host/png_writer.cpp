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
#include <png.h>
#include <unistd.h>
#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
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
    at_ = buffer_.data();
    bits_ = 0;
    count_ = 0;
    Put(2, 3);  // not final, fixed codes
    int dist_code = 0, dist_extra_bits = 0, dist_extra = 0;
    DistanceCode(up, &dist_code, &dist_extra_bits, &dist_extra);
    const uint32_t dist_bits = Reverse(static_cast<uint32_t>(dist_code), 5);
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
          const int sym = length_sym_[len];
          Put(lit_code_[sym], lit_len_[sym]);
          if (length_extra_bits_[len]) Put(length_extra_[len], length_extra_bits_[len]);
          Put(dist_bits, 5);
          if (dist_extra_bits) Put(static_cast<uint32_t>(dist_extra), dist_extra_bits);
          left -= len;
        }
        continue;
      }
      if (i >= up && i + 4 <= n) {
        // A literal unless its next three bytes repeat the byte before, or
        // the three one row up: seen at once before either match is measured.
        uint32_t x, above3;
        std::memcpy(&x, b + i, 4);
        std::memcpy(&above3, b + i - up, 4);
        if (((x ^ b[i - 1] * 0x010101u) & 0xFFFFFF) != 0 && ((x ^ above3) & 0xFFFFFF) != 0) {
          Put(lit_code_[b[i]], lit_len_[b[i]]);
          ++i;
          continue;
        }
      }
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
        Put(dist_bits, 5);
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
      *at_++ = static_cast<uint8_t>(bits_);
      bits_ >>= 8;
      count_ -= 8;
    }
    out->assign(buffer_.data(), at_);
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

  void Put(uint32_t bits, int n) {
    bits_ |= static_cast<uint64_t>(bits) << count_;
    count_ += n;
    if (count_ >= 32) {
      at_[0] = static_cast<uint8_t>(bits_);
      at_[1] = static_cast<uint8_t>(bits_ >> 8);
      at_[2] = static_cast<uint8_t>(bits_ >> 16);
      at_[3] = static_cast<uint8_t>(bits_ >> 24);
      at_ += 4;
      bits_ >>= 32;
      count_ -= 32;
    }
  }

  uint32_t lit_code_[288];
  uint8_t lit_len_[288];
  uint16_t length_sym_[259] = {};
  uint8_t length_extra_bits_[259] = {};
  uint16_t length_extra_[259] = {};
  std::vector<uint8_t> buffer_;  // the band's bytes as they are made
  uint8_t* at_ = nullptr;        // the next one
  uint64_t bits_ = 0;
  int count_ = 0;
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
  explicit Encoder(bool keeps_last) : keeps_last_(keeps_last) {}
  ~Encoder() {
    if (zlib_ready_) deflateEnd(&z_);
  }

  // The whole PNG file, into *file. `changed` (or null): per row, the
  // pixels that may differ from the picture named `since`; they are taken
  // only when that was the last picture encoded. `now` names this one.
  bool Encode(int width, int height, const uint32_t* pixels, const PngRowSpan* changed, uint64_t since,
              uint64_t now, std::vector<uint8_t>* file) {
    if (width != width_ || height != height_) Forget(width, height);
    if (changed != nullptr && since != picture_) valid_ = false;
    Spans(pixels, changed);
    bool indexed = Index(pixels);
    bool repack = !valid_;
    if (!indexed) {
      // Too many colours even alone: 8-bit RGB, every band made afresh.
      Forget(width, height);
      bits_ = 0;
    } else {
      size_t n = palette_.colours().size();
      int bits = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
      if (bits != bits_) repack = true;  // every band's bytes change
      bits_ = bits;
      row_bytes_ = (static_cast<size_t>(width_) * bits + 7) / 8;
      const size_t stride = row_bytes_ + 1;
      bool packed_above = false;
      for (int y = 0; y < height_; ++y) {
        const bool packed = repack || spans_[y].left < spans_[y].right;
        if (repack)
          PackSpan(y, 0, width_);
        else if (packed)
          PackSpanOf(y, spans_[y].left, spans_[y].right);
        // Whether the row is the one above again (most of a screen's rows
        // are): known anew when either changed.
        const uint8_t* row = image_.get() + stride * static_cast<size_t>(y);
        if (packed || packed_above)
          same_as_above_[y] = y > 0 && std::memcmp(row, row - stride, stride) == 0;
        packed_above = packed;
        if (!packed) continue;
        // The row's sums, for its band's Adler-32; a row as the one above
        // has its sums.
        row_sums_[y] = same_as_above_[y] ? row_sums_[y - 1] : SumsOf(row, stride);
      }
    }
    if (!DeflateBands(pixels, indexed, repack)) {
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
    size_t total = 2 + 2 + 4;
    for (const Band& b : bands_) total += b.deflated.size();
    idat.reserve(total);
    uLong adler = adler32(0L, Z_NULL, 0);
    for (const Band& b : bands_) {
      idat.insert(idat.end(), b.deflated.begin(), b.deflated.end());
      adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.raw_bytes));
    }
    idat.push_back(0x03);
    idat.push_back(0x00);
    Put32(&idat, static_cast<uint32_t>(adler));
    file->reserve(file->size() + idat.size() + 64);
    PutChunk(file, "IDAT", idat.data(), idat.size());
    PutChunk(file, "IEND", nullptr, 0);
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
      indices_ = std::make_unique_for_overwrite<uint8_t[]>(pixels);
      buffered_ = pixels;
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
    span_as_above_.assign(static_cast<size_t>(height), 0);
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

  // Each changed span's palette indices into indices_ (the rest keep
  // theirs); false when the picture has more than 256 colours, even with
  // the palette started afresh.
  bool Index(const uint32_t* pixels) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (IndexWith(pixels)) return true;
      if (!valid_) return false;  // the palette was fresh already
      Forget(width_, height_);
    }
    return false;
  }

  // Each changed span's indices. Two colours are kept at hand, the one
  // last seen (a) and the one before it (b): a screen's rows are mostly
  // runs of one colour and text of one colour on another, so sixteen
  // pixels at a time are all a, or all a or b; only the rest are looked up
  // one by one. (A pixel with its top byte set goes the slow way.)
  bool IndexWith(const uint32_t* pixels) {
    const size_t w = static_cast<size_t>(width_);
    uint32_t a = pixels[0] & 0xFFFFFF;
    int a_index = palette_.Find(a);
    if (a_index < 0) return false;
    uint32_t b = a;
    int b_index = a_index;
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
    for (int y = 0; y < height_; ++y) {
      const size_t left = static_cast<size_t>(spans_[y].left), right = static_cast<size_t>(spans_[y].right);
      if (left >= right) continue;
      const uint32_t* in = pixels + w * y;
      uint8_t* out = indices_.get() + w * y;
      span_as_above_[y] = 0;
      // The row above is indexed already: this one's or the last picture's.
      if (y > 0 && std::memcmp(in + left, in + left - w, (right - left) * 4) == 0) {
        std::memcpy(out + left, out + left - w, right - left);
        span_as_above_[y] = 1;
        continue;
      }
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
    }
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
      for (int y = top; y < top + rows && !changed; ++y) changed = spans_[y].left < spans_[y].right;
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

  // Row y's image data for pixels [left, right) (with the filter byte,
  // none): indices packed bits_ to a byte, high bits first; the bytes that
  // hold those pixels are packed whole, the last one's unused low bits 0.
  void PackSpanOf(int y, int left, int right) {
    const int per_byte = 8 / bits_;
    // Indices as the row above's: the bytes wholly inside the span are the
    // row above's bytes (packed already); only the bytes at its ends,
    // which hold pixels outside it, are packed.
    const int first = (left + per_byte - 1) / per_byte, end = right / per_byte;
    if (y == 0 || !span_as_above_[y] || end - first < 16) {
      PackSpan(y, left, right);
      return;
    }
    uint8_t* row = image_.get() + (row_bytes_ + 1) * static_cast<size_t>(y);
    std::memcpy(row + 1 + first, row + 1 + first - (row_bytes_ + 1), static_cast<size_t>(end - first));
    PackSpan(y, left, first * per_byte);
    PackSpan(y, end * per_byte, right);
  }

  void PackSpan(int y, int left, int right) {
    const int bits = bits_;
    const int per_byte = 8 / bits;
    uint8_t* row = image_.get() + (row_bytes_ + 1) * static_cast<size_t>(y);
    *row++ = 0;  // filter: none
    const uint8_t* in = indices_.get() + static_cast<size_t>(y) * width_;
    if (bits == 8) {
      std::memcpy(row + left, in + left, static_cast<size_t>(right - left));
      return;
    }
    int j = left / per_byte;                       // first byte
    const int end = (right + per_byte - 1) / per_byte;  // past the last
    const int whole = width_ / per_byte;           // bytes with every pixel in the picture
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
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + j), _mm_packus_epi16(p, q));
      }
#endif
      for (; j < full_end; ++j) row[j] = static_cast<uint8_t>(in[2 * j] << 4 | in[2 * j + 1]);
    } else {
      for (; j < full_end; ++j) {
        unsigned byte = 0;
        for (int k = 0; k < per_byte; ++k) byte = byte << bits | in[j * per_byte + k];
        row[j] = static_cast<uint8_t>(byte);
      }
    }
    if (j < end) {  // the last byte, part beyond the picture
      unsigned byte = 0;
      for (int k = 0; k < per_byte; ++k) byte = byte << bits | (j * per_byte + k < width_ ? in[j * per_byte + k] : 0);
      row[j] = static_cast<uint8_t>(byte);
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

  const bool keeps_last_;
  int width_ = 0, height_ = 0;
  bool valid_ = false;                // indices_, image_ and bands_ hold the last picture
  uint64_t picture_ = 0;              // the caller's name for it (0: none)
  int bits_ = -1;                     // its bits a pixel (0: RGB)
  size_t row_bytes_ = 0;              // a row's packed bytes, at bits_
  Palette palette_;
  std::unique_ptr<uint32_t[]> last_;  // the last picture's pixels (keeps_last_)
  std::unique_ptr<uint8_t[]> indices_;  // a palette index per pixel
  size_t buffered_ = 0;               // pixels that last_ and indices_ hold
  std::vector<PngRowSpan> spans_;     // per row: the pixels that changed
  std::unique_ptr<uint8_t[]> image_;  // the packed image data, every row
  size_t image_bytes_ = 0;            // its size
  std::vector<Band> bands_;
  std::vector<RowSums> row_sums_;     // per row of image_, its sums
  std::vector<uint8_t> same_as_above_;  // per row of image_: 1 when it is the one above again
  std::vector<uint8_t> span_as_above_;  // per row: 1 when its changed span took the indices above it
  std::vector<uint8_t> raw_;          // one RGB band's image data before deflate
  std::vector<uint8_t> out_;          // and after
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
  std::vector<uint8_t> bytes;
  {
    std::lock_guard<std::mutex> hold(*lock);
    if (!encoder->Encode(width, height, pixels, changed, since, now, &bytes)) return false;
  }
  // One open, one write, one close: the file is small and made whole.
  const int fd = ::open(hostPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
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
