// lzw_pack.cpp - the packer. The decoder-side state (dec_next_, width_,
// first_) is advanced exactly as the installer's expander advances it after
// every code it reads, so the width of every emitted code is the width the
// expander will read it with.
//
// Pieces: the input is cut every kPieceBytes. A piece's last string goes out
// when the next piece's first byte comes, then a clear code at the width the
// decoder has reached, and the next piece starts as a fresh packer would
// (9 bits, a literal first, an empty table, the clearing rule counting from
// the piece's start). What a piece packs to is thus a bit string that
// depends on that piece alone: AddPieces packs whole pieces on threads, each
// from bit 0, and joins the strings in order, shifting each to the bit
// where the one before ended; AddFrom's workers write a piece at that bit
// once they learn where it is. Add gives the same bits, one piece after the
// other.
#include "diskbuilder/lzw_pack.h"

#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace diskbuilder {
namespace {

constexpr uint32_t kClearCode = 256;
constexpr uint32_t kEndCode = 257;
constexpr uint32_t kFirstCode = 258;
constexpr uint32_t kLastCode = 16383;
constexpr int kMaxBits = 14;
// The string table. A two-byte string has a slot of its own in the pair
// table, at its first byte << 8 | its second. Longer strings are in a hash
// table of 131072 slots of 8 bytes, eight times the 16126 strings a table
// holds, probed one after another from the slot the string's hash names.
// A string's hash is worked out from its prefix's hash and its last byte
// alone (a rotation and an add: two cycles), never from where the prefix
// was found, so the look-ups of a run of matched bytes go out one behind
// the other without waiting for the table, and each key compare waits only
// on its own load and the one before (which gave the prefix's code).
constexpr int kHashBits = 17;
constexpr uint32_t kSlots = 1u << kHashBits;
constexpr uint32_t kHashMask = kSlots - 1;
// Keys: stamp | prefix code << 8 | byte, the code taking 14 bits; the
// table's generation stamp takes the top 6 bits.
constexpr uint32_t kStampStep = 1u << 26;
constexpr uint32_t kCodeMask = 0x3FFF;
constexpr uint32_t kPairSlots = 1u << 16;
// The slot after the last, looked at with the last: never free and never a
// string's (no key has the bits between the code and the stamp set), so a
// string whose search goes round the end of the table is searched for
// slot by slot.
constexpr uint64_t kNeverFree = 0xFFFFFFFFu;
// Behind it, a bit for each slot: some string has its home there. These
// 16 KB stay in the first level cache, and answer most misses long before
// the slot itself could.
constexpr uint32_t kHomesAt = kSlots + 1;
// Behind those, a bit for each two-byte string: it is in the pair table
// (8 KB, for the same reason).
constexpr uint32_t kPairBitsAt = kHomesAt + kSlots / 64;
constexpr uint32_t kTableWords = kPairBitsAt + kPairSlots / 64;

// A random 32-bit number for each byte (splitmix64).
constexpr std::array<uint32_t, 256> MakeByteHashes() {
  std::array<uint32_t, 256> hashes{};
  uint64_t x = 0x243F6A8885A308D3ull;
  for (uint32_t& h : hashes) {
    x += 0x9E3779B97F4A7C15ull;
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    h = static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
  }
  return hashes;
}
constexpr std::array<uint32_t, 256> kByteHash = MakeByteHashes();

// The hash of a string one byte longer than the string of hash `hash`; a
// one-byte string's hash is NextHash(0, byte). Where a string is kept has
// no bearing on the codes, so the packed bytes do not depend on it.
inline uint32_t NextHash(uint32_t hash, uint32_t byte) {
  return std::rotl(hash, 5) + kByteHash[byte];
}

inline uint32_t SlotOf(uint32_t hash) { return hash >> (32 - kHashBits); }

// `value`, which the compiler may not relate to anything it knew of it:
// the miss path works out what it needs of a slot again, rather than the
// matched-byte loop keeping it in a register for it.
inline uint32_t Opaque(uint32_t value) {
  asm("" : "+r"(value));
  return value;
}

// 1 when `entry` is free (its stamp older than `stamp`), else 0; worked
// out, not branched on.
inline uint32_t IsFree(uint64_t entry, uint32_t stamp) {
  return static_cast<uint32_t>((static_cast<uint64_t>(static_cast<uint32_t>(entry)) - stamp) >> 63);
}

// `entry` if its key is `key`, else `after`: a conditional move, as a
// branch here would be mispredicted whenever a string has been pushed
// along (compilers turn a plain select back into one).
inline uint64_t KeyOrAfter(uint64_t entry, uint64_t after, uint32_t key) {
#if defined(__x86_64__)
  asm("cmpl %k[key], %k[entry]\n\tcmovne %[after], %[entry]"
      : [entry] "+r"(entry)
      : [key] "r"(key), [after] "r"(after)
      : "cc");
  return entry;
#else
  return static_cast<uint32_t>(entry) == key ? entry : after;
#endif
}

// Moves `len` bytes of a bit string from `src` to `dst` (the same place,
// or an earlier one), `shift` (1..7) bits further along: the bits before
// them, `*carry` (right-aligned), go first, and the last `shift` bits come
// out in `*carry`. Eight bytes a step; a source word is read before the
// destination word is written.
void ShiftBits(uint8_t* dst, const uint8_t* src, size_t len, int shift, uint64_t* carry) {
  const uint64_t mask = (uint64_t{1} << shift) - 1;
  uint64_t c = *carry;
  const size_t whole = len / 8 * 8;
  size_t i = 0;
  for (; i < whole; i += 8) {
    uint64_t w;
    std::memcpy(&w, src + i, sizeof w);
    w = __builtin_bswap64(w);
    const uint64_t o = __builtin_bswap64(c << (64 - shift) | w >> shift);
    c = w & mask;
    std::memcpy(dst + i, &o, sizeof o);
  }
  for (; i < len; i++) {
    const uint8_t b = src[i];
    dst[i] = static_cast<uint8_t>((c << (8 - shift)) | b >> shift);
    c = b & mask;
  }
  *carry = c;
}

}  // namespace

LzwPacker::LzwPacker(std::string* out) : out_(out), gathered_(kGatheredCodes) {}

// The tables (1.3 MB) are made when the packer first packs a byte: one
// that only joins the pieces its workers packed never needs them.
void LzwPacker::MakeTables() {
  table_.assign(kTableWords, 0);
  pairs_.assign(kPairSlots, 0);
  table_[kSlots] = kNeverFree;
}

// A new stamp empties the table at once; the slots are wiped only when the
// 6-bit stamp wraps. The home bits (16 KB) are wiped every time.
void LzwPacker::ResetTable() {
  if (table_.empty()) MakeTables();
  std::memset(table_.data() + kHomesAt, 0, (kTableWords - kHomesAt) * sizeof(uint64_t));
  stamp_ += kStampStep;
  if (stamp_ == 0) {
    std::memset(table_.data(), 0, kSlots * sizeof(uint64_t));
    std::memset(pairs_.data(), 0, pairs_.size() * sizeof(uint32_t));
    stamp_ = kStampStep;
  }
}

uint32_t LzwPacker::CurrentCode() const {
  return (base_ >> 8) & kCodeMask;
}

void LzwPacker::FlushPending() {
  out_->append(reinterpret_cast<const char*>(pending_), pending_len_);
  flushed_ += pending_len_;
  pending_len_ = 0;
}

// Codes gather in bit_buf_, MSB first. Every code stores the next 8 bytes
// of the stream and moves on by the whole bytes it completed, so that no
// branch depends on where the byte boundaries fall; fewer than 8 bits wait
// in bit_buf_ between codes.
inline void LzwPacker::PutBits(uint32_t code, int width) {
  bit_buf_ = (bit_buf_ << width) | code;
  bit_count_ += width;
  uint64_t word = bit_buf_ << (64 - bit_count_);
  if (pending_len_ > kPendingBytes) FlushPending();
  word = __builtin_bswap64(word);  // MSB first
  std::memcpy(pending_ + pending_len_, &word, sizeof word);
  pending_len_ += static_cast<size_t>(bit_count_ >> 3);
  bit_count_ &= 7;
}

inline void LzwPacker::Emit(uint32_t code) {
  PutBits(code, width_);
  if (first_) {
    first_ = false;
    return;
  }
  if (dec_next_ <= max_code_) {
    dec_next_++;
    if (dec_next_ == max_code_ && width_ < kMaxBits) {
      width_++;
      max_code_ = (1u << width_) - 1;
    }
  }
}

// Codes of `Width` bits, from `code` up to `stop`, go into the bit string:
// *buf and *count as in PutBits, *pend where the next 8-byte store goes.
// Four codes are joined into one word of at most 56 bits first, which
// joins the *count (under 8) bits pending.
namespace {
template <int Width>
inline const uint16_t* PackRun(const uint16_t* code, const uint16_t* stop, uint64_t* buf,
                               uint32_t* count, uint8_t** pend) {
  uint64_t b = *buf;
  uint32_t n = *count;
  uint8_t* p = *pend;
  auto put = [&](uint64_t bits, uint32_t width) {
    b = (b << width) | bits;
    n += width;
    const uint64_t word = __builtin_bswap64(b << (64 - n));
    std::memcpy(p, &word, sizeof word);
    p += n >> 3;
    n &= 7;
  };
  for (; stop - code >= 4; code += 4) {
    put(uint64_t{code[0]} << (3 * Width) | uint64_t{code[1]} << (2 * Width) |
            uint64_t{code[2]} << Width | code[3],
        4 * Width);
  }
  for (; code < stop; code++) put(*code, Width);
  *buf = b;
  *count = n;
  *pend = p;
  return code;
}
}  // namespace

// The codes gathered, up to `end`, go into bits, each at the width the
// decoder is at (as Emit does), in runs of one width.
void LzwPacker::EmitCodes(const uint16_t* end) {
  if (place_ != nullptr) TryPlace();
  const uint16_t* code = gathered_.data();
  if (code < end && first_) Emit(*code++);
  while (code < end) {
    // Up to where the width grows; at most 2048 codes (3584 bytes), which
    // the pending bytes hold once they are under 512.
    size_t run = std::min<size_t>(static_cast<size_t>(end - code), 2048);
    if (width_ < kMaxBits) run = std::min<size_t>(run, max_code_ - dec_next_);
    if (pending_len_ > 512) FlushPending();
    uint64_t buf = bit_buf_;
    uint32_t count = static_cast<uint32_t>(bit_count_);
    uint8_t* pend = pending_ + pending_len_;
    switch (width_) {
      case 9: code = PackRun<9>(code, code + run, &buf, &count, &pend); break;
      case 10: code = PackRun<10>(code, code + run, &buf, &count, &pend); break;
      case 11: code = PackRun<11>(code, code + run, &buf, &count, &pend); break;
      case 12: code = PackRun<12>(code, code + run, &buf, &count, &pend); break;
      case 13: code = PackRun<13>(code, code + run, &buf, &count, &pend); break;
      default: code = PackRun<14>(code, code + run, &buf, &count, &pend); break;
    }
    bit_buf_ = buf;
    bit_count_ = static_cast<int>(count);
    pending_len_ = static_cast<size_t>(pend - pending_);
    dec_next_ = std::min<uint32_t>(dec_next_ + static_cast<uint32_t>(run), kLastCode + 1);
    if (dec_next_ == max_code_ && width_ < kMaxBits) {
      width_++;
      max_code_ = (1u << width_) - 1;
    }
  }
}

uint64_t LzwPacker::OutCount() const {
  return ((flushed_ + pending_len_) * 8 + static_cast<uint64_t>(bit_count_) - piece_bits_) / 8;
}

// Every kCheckGap input bytes while the table is full: the table has worn
// out when the last gap packed to less than kKeepPercent of the ratio (input
// over output) that the table reached while it was filling, as a fresh table
// would then do better. The first check after the table fills measures that
// ratio. Ratios are 16.16 fixed point.
bool LzwPacker::TableWornOut() {
  checkpoint_ = in_count_ + kCheckGap;
  uint64_t out_count = OutCount();
  auto ratio = [](uint64_t in, uint64_t out) { return out ? (in << 16) / out : ~0ull >> 8; };
  if (fill_ratio_ == 0) {
    fill_ratio_ = ratio(in_count_ - table_in_, out_count - table_out_);
    if (fill_ratio_ == 0) fill_ratio_ = 1;
  } else if (ratio(in_count_ - gap_in_, out_count - gap_out_) * 100 < fill_ratio_ * kKeepPercent) {
    return true;
  }
  gap_in_ = in_count_;
  gap_out_ = out_count;
  return false;
}

void LzwPacker::EmitClear() {
  table_in_ = in_count_;
  table_out_ = OutCount();
  fill_ratio_ = 0;
  PutBits(kClearCode, width_);
  StartTable();
}

// A fresh table: 9-bit codes, the first string code next, a literal due.
void LzwPacker::StartTable() {
  width_ = 9;
  max_code_ = 511;
  dec_next_ = kFirstCode;
  enc_next_ = kFirstCode;
  first_ = true;
  ResetTable();
}

// The string matched so far grows by one byte while the table knows the
// longer string; otherwise its code goes out and the longer string gets the
// next code. A one-byte string's children are looked up in pairs_, straight
// from the two bytes; longer strings' in the hash table. A string grows to
// kMaxMatch bytes at most: the loop over the hash table runs up to `limit`,
// the nearer of the input's end and the point where the string would grow
// past that, so one compare a byte serves both. The string's key base, hash
// and the next code stay in locals until the end of the call. `data` lies
// within one piece.
void LzwPacker::AddInPiece(const uint8_t* data, size_t size) {
  const uint8_t* const begin = data;
  const uint8_t* const end = data + size;
  if (data == end) return;
  if (table_.empty()) MakeTables();
  uint32_t stamp = stamp_;
  uint32_t base = base_;
  uint32_t hash = hash_;
  uintptr_t cap = 0;  // where the string matched so far reaches kMaxMatch bytes
  const uint8_t* limit = end;
  auto limit_of = [end](uintptr_t at) {
    return at < reinterpret_cast<uintptr_t>(end) ? reinterpret_cast<const uint8_t*>(at) : end;
  };
  const uint64_t in_before = in_count_;
  // Bytes of this call taken when a full table's next check is due (0: at
  // once).
  auto check_due = [&] { return checkpoint_ > in_before ? checkpoint_ - in_before : 0; };
  uint64_t check_at = check_due();
  uint64_t* const table = table_.data();
  uint32_t* const pairs = pairs_.data();
  uint32_t enc_next = enc_next_;
  // Codes gather here and go into bits together (EmitCodes): before a full
  // table's check, which counts the packed bytes, and when the buffer is
  // full.
  uint16_t* out = gathered_.data();
  uint16_t* const out_end = out + kGatheredCodes;
  // A string's code goes out. True when the string one byte longer takes
  // the next code (enc_next before the call); false when the table is
  // full, or was just cleared.
  auto string_ends = [&](uint32_t code) {
    *out++ = static_cast<uint16_t>(code);
    if (enc_next <= kLastCode) {
      enc_next++;
      if (out == out_end) {
        EmitCodes(out);
        out = gathered_.data();
      }
      return true;
    }
    const uint64_t taken = static_cast<uint64_t>(data - begin);
    if (out == out_end || taken >= check_at) {
      in_count_ = in_before + taken;
      EmitCodes(out);
      out = gathered_.data();
      if (in_count_ >= checkpoint_ && TableWornOut()) {
        EmitClear();
        stamp = stamp_;
        enc_next = enc_next_;
      }
      check_at = check_due();
    }
    return false;
  };
  uint32_t c;
  if (cur_len_ == 0) {
    c = *data++;
    base = stamp | c << 8;
  } else if (cur_len_ > 1) {
    cap = reinterpret_cast<uintptr_t>(data) + static_cast<uintptr_t>(kMaxMatch - cur_len_);
    limit = limit_of(cap);
    goto longer;
  }
  for (;;) {
    // A string of one byte (base = stamp | byte << 8): the pair it starts
    // has a slot of its own.
    {
      if (data == end) {
        cur_len_ = 1;
        goto done;
      }
      const uint32_t first = (base >> 8) & 0xFF;
      c = *data++;
      const uint32_t pair = first << 8 | c;
      if (((table[kPairBitsAt + size_t{pair >> 6}] >> (pair & 63)) & 1) == 0) {
        const uint32_t next = enc_next;
        if (string_ends(first)) {
          const uint32_t at = Opaque(pair);
          pairs[at] = stamp | next << 8;
          table[kPairBitsAt + (at >> 6)] |= uint64_t{1} << (at & 63);
        }
        base = stamp | c << 8;
        continue;
      }
      base = pairs[pair];
      hash = NextHash(NextHash(0, first), c);
      cap = reinterpret_cast<uintptr_t>(data) + (kMaxMatch - 2);
      limit = limit_of(cap);
    }
  longer:
    // A string of two bytes or more.
    for (;;) {
      uint32_t slot;
      uint64_t entry;
      for (;;) {
        if (data == limit) {
          if (data == end) {
            cur_len_ = static_cast<int>(kMaxMatch - (cap - reinterpret_cast<uintptr_t>(data)));
            goto done;
          }
          // The string is kMaxMatch bytes long: it ends here, whatever the
          // table knows. The string one longer takes a code all the same,
          // as the decoder defines one, but no slot: it could never be
          // matched.
          c = *data++;
          string_ends((base >> 8) & kCodeMask);
          base = stamp | c << 8;
          goto one_byte;
        }
        c = *data++;
        hash = NextHash(hash, c);
        slot = SlotOf(hash);
        const uint32_t key = base | c;
        // No string has its home here: the string is not in the table, as
        // the home bits (in the first level cache) tell long before the
        // slot itself could.
        if (((table[kHomesAt + size_t{slot >> 6}] >> (slot & 63)) & 1) == 0) break;
        // The slot the hash names and the one after it are compared
        // without a branch between them: a string pushed one slot along
        // costs no mispredicted branch.
        const uint64_t* const at = table + slot;
        entry = KeyOrAfter(at[0], at[1], key);
        if (static_cast<uint32_t>(entry) != key) break;
        base = static_cast<uint32_t>(entry >> 32);
      }
      // Not in the two slots. When one of them is free, the string is not
      // in the table; otherwise it may be further along (a free slot ends
      // the search).
      const uint32_t key = base | c;
      const uint32_t home = Opaque(slot);
      slot = home;
      const uint32_t here_free = IsFree(table[home], stamp);
      if ((here_free | IsFree(table[size_t{home} + 1], stamp)) != 0) {
        slot += here_free ^ 1;
      } else {
        do {
          slot = (slot + 1) & kHashMask;
          entry = table[slot];
        } while (static_cast<uint32_t>(entry) != key && static_cast<uint32_t>(entry) >= stamp);
        if (static_cast<uint32_t>(entry) == key) {
          base = static_cast<uint32_t>(entry >> 32);
          continue;
        }
      }
      // The string ends before byte c: its code goes out, and the string
      // plus c takes the next code, in the free slot found.
      const uint32_t next = enc_next;
      if (string_ends((base >> 8) & kCodeMask)) {
        table[slot] = key | static_cast<uint64_t>(stamp | next << 8) << 32;
        table[kHomesAt + (home >> 6)] |= uint64_t{1} << (home & 63);
      }
      base = stamp | c << 8;
      break;
    }
  one_byte:;
  }
done:
  in_count_ = in_before + static_cast<uint64_t>(data - begin);
  enc_next_ = enc_next;
  base_ = base;
  hash_ = hash;
  EmitCodes(out);
}

void LzwPacker::ClosePiece() {
  Emit(CurrentCode());
  cur_len_ = 0;
  piece_closed_ = true;
}

void LzwPacker::StartPiece() {
  PutBits(kClearCode, width_);
  ResetPiece();
  piece_bits_ = (flushed_ + pending_len_) * 8 + static_cast<uint64_t>(bit_count_);
}

void LzwPacker::ResetPiece() {
  StartTable();
  in_count_ = 0;
  checkpoint_ = kCheckGap;
  table_in_ = 0;
  table_out_ = 0;
  fill_ratio_ = 0;
  gap_in_ = 0;
  gap_out_ = 0;
  piece_closed_ = false;
}

void LzwPacker::Add(const uint8_t* data, size_t size) {
  const uint8_t* const end = data + size;
  while (data < end) {
    if (total_in_ % kPieceBytes == 0 && cur_len_ > 0) ClosePiece();
    if (piece_closed_) StartPiece();
    size_t n = std::min(kPieceBytes - total_in_ % kPieceBytes, static_cast<size_t>(end - data));
    AddInPiece(data, n);
    data += n;
    total_in_ += n;
  }
  FlushPending();
}

// `worker` packs the piece from bit 0 into piece->bytes, as a fresh packer
// would, and closes it, as Add does when the next piece begins. A worker
// packs one piece after another: only its tables are kept.
void LzwPacker::PackPiece(LzwPacker* worker, const uint8_t* data, size_t size, Piece* piece,
                          const std::atomic<int>* place) {
  piece->bytes.clear();
  piece->bytes.reserve(size);
  worker->out_ = &piece->bytes;
  worker->flushed_ = 0;
  worker->pending_len_ = 0;
  worker->bit_buf_ = 0;
  worker->bit_count_ = 0;
  worker->piece_bits_ = 0;
  worker->cur_len_ = 0;
  worker->place_ = place;
  worker->placed_ = -1;
  worker->ResetPiece();
  worker->AddInPiece(data, size);
  worker->ClosePiece();
  worker->TryPlace();  // the piece may have been packed before the one ahead of it
  worker->FlushPending();
  worker->place_ = nullptr;
  piece->placed = worker->placed_;
  piece->tail_bits = worker->bit_count_;
  piece->tail = static_cast<uint32_t>(worker->bit_buf_ & ((1u << worker->bit_count_) - 1));
  piece->width = worker->width_;
}

// A worker learns where its piece lands (the bit within a byte) once the
// pieces before it are packed; from then on it writes its bits there.
void LzwPacker::TryPlace() {
  if (place_ == nullptr) return;
  const int at = place_->load(std::memory_order_acquire);
  if (at < 0) return;
  place_ = nullptr;
  placed_ = at;
  if (at == 0) return;
  // The bytes so far (lately written, so still in the cache) move `at`
  // bits along behind as many zero bits, which the joiner fills; the bits
  // they push out go in front of the ones pending. Counts within the piece
  // start after the zero bits.
  FlushPending();
  uint64_t carry = 0;
  uint8_t* const p = reinterpret_cast<uint8_t*>(out_->data());
  ShiftBits(p, p, out_->size(), at, &carry);
  bit_buf_ = carry << bit_count_ | (bit_buf_ & ((uint64_t{1} << bit_count_) - 1));
  bit_count_ += at;
  if (bit_count_ >= 8) {
    bit_count_ -= 8;
    pending_[pending_len_++] = static_cast<uint8_t>(bit_buf_ >> bit_count_);
  }
  piece_bits_ = static_cast<uint64_t>(at);
}

// Appends a piece's bits after the bits so far: a clear code first unless
// it is the stream's first piece. The piece's bytes go into *out a chunk at
// a time; `drain`, when given, runs after each chunk, so that the chunk it
// takes is still in the cache (the piece itself was packed a while ago)
// and *out stays small. A piece its worker placed already lies at the bit
// where it lands: its first byte only takes the bits pending here in front
// of its own. Any other piece is shifted by those bits (0..7) on the way.
// False: `drain` stopped the packing.
bool LzwPacker::JoinPiece(const Piece& piece, const std::function<bool()>* drain) {
  if (piece_closed_) PutBits(kClearCode, width_);
  FlushPending();
  int shift = bit_count_;
  uint64_t carry = bit_buf_ & ((uint64_t{1} << shift) - 1);  // the pending bits, right-aligned
  uint32_t tail = piece.tail;
  uint8_t lead = 0;  // placed: the pending bits, in the top of the piece's first byte
  if (piece.placed >= 0) {
    if (shift > 0) {
      lead = static_cast<uint8_t>(carry << (8 - shift));
      if (piece.bytes.empty()) tail |= static_cast<uint32_t>(carry) << (piece.tail_bits - shift);
    }
    shift = 0;
    carry = 0;
  }
  const uint8_t* const src = reinterpret_cast<const uint8_t*>(piece.bytes.data());
  const size_t n = piece.bytes.size();
  size_t at = 0;
  do {
    const size_t len = std::min(kJoinChunk, n - at);
    const size_t was = out_->size();
    if (shift == 0) {
      out_->append(piece.bytes, at, len);
      if (at == 0 && len > 0) (*out_)[was] = static_cast<char>((*out_)[was] | lead);
    } else {
      out_->resize(was + len);
      ShiftBits(reinterpret_cast<uint8_t*>(out_->data()) + was, src + at, len, shift, &carry);
    }
    at += len;
    flushed_ += len;
    if (drain && !(*drain)()) return false;
  } while (at < n);
  bit_buf_ = carry;
  bit_count_ = shift;
  if (piece.tail_bits > 0) PutBits(tail, piece.tail_bits);
  width_ = piece.width;
  cur_len_ = 0;
  piece_closed_ = true;
  return true;
}

void LzwPacker::AddPieces(const uint8_t* data, size_t size, int threads, bool last) {
  const uint8_t* const end = data + size;
  // Up to the next piece boundary as Add goes.
  if (total_in_ % kPieceBytes != 0) {
    size_t n = std::min(kPieceBytes - total_in_ % kPieceBytes, size);
    Add(data, n);
    data += n;
  }
  const size_t left = static_cast<size_t>(end - data);
  const size_t count = last ? (left + kPieceBytes - 1) / kPieceBytes : left / kPieceBytes;
  if (threads <= 1 || count < 2) {
    Add(data, left);
    return;
  }
  if (cur_len_ > 0) ClosePiece();
  // Pieces and workers (their tables) are kept for the next call.
  if (pieces_.size() < count) pieces_.resize(count);
  const size_t team = std::min(static_cast<size_t>(threads), count);
  while (workers_.size() < team) workers_.push_back(std::make_unique<LzwPacker>(nullptr));
  std::atomic<size_t> next{0};
  auto work = [&](LzwPacker* worker) {
    for (size_t i; (i = next++) < count;) {
      const uint8_t* from = data + i * kPieceBytes;
      PackPiece(worker, from, std::min(kPieceBytes, static_cast<size_t>(end - from)), &pieces_[i],
                nullptr);
    }
  };
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < team; t++) {
    try {
      helpers.emplace_back(work, workers_[t].get());
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones running, and this one, do the rest
    }
  }
  work(workers_[0].get());
  for (std::thread& helper : helpers) helper.join();
  for (size_t i = 0; i < count; i++) JoinPiece(pieces_[i], nullptr);
  const size_t packed = std::min(count * kPieceBytes, left);
  total_in_ += packed;
  Add(data + packed, left - packed);
}

// Every packing thread (this one among them) reads a piece into its own
// buffer, packs it, and joins it to the stream as soon as the pieces before
// it are joined; a piece packed early waits in the ring of 2 x threads
// slots, to be joined by the thread that joins the one before it. So a
// piece is mostly read, packed, joined and drained on one core, and its
// bytes seldom cross to the other. Reads go one at a time, in order; so do
// joins; a thread waits (without spinning) only for a free slot.
bool LzwPacker::AddFrom(const ReadFn& read, int threads, const std::function<bool()>& drain) {
  std::unique_ptr<uint8_t[]> first(new uint8_t[kPieceBytes]);
  // Up to the next piece boundary as Add goes; the rest of a file of one
  // piece, or all of it on one thread, too.
  const size_t room = kPieceBytes - total_in_ % kPieceBytes;
  size_t got = read(first.get(), room);
  if (got < room || threads <= 1 || room != kPieceBytes) {
    Add(first.get(), got);
    if (!drain()) return false;
    if (got < room) return true;
    while (threads <= 1) {
      got = read(first.get(), kPieceBytes);
      Add(first.get(), got);
      if (!drain()) return false;
      if (got < kPieceBytes) return true;
    }
    got = 0;  // nothing read ahead
  }
  if (cur_len_ > 0) ClosePiece();
  struct Slot {
    Piece piece;
    size_t size = 0;
    bool packed = false;
    bool told = false;             // `place` is set
    std::atomic<int> place{-1};    // the bit within a byte where the piece lands; -1: not known yet
  };
  const size_t ring = 2 * static_cast<size_t>(threads);
  std::vector<Slot> slots(ring);
  std::mutex mu;
  std::condition_variable changed;  // a slot was freed, or a read ended
  size_t read_count = got > 0 ? 1 : 0;  // pieces taken to be read (the first one read ahead)
  size_t joined = 0;                // pieces joined
  bool reading = false;             // a thread is reading
  bool joining = false;             // a thread is joining
  bool at_end = got > 0 && got < kPieceBytes;  // nothing more to read
  bool ok = true;
  // Where each piece lands is known once the pieces before it are packed:
  // the bit after the last one's, and after the clear code behind it. The
  // first lands after the bits pending here (and a clear code, when a piece
  // went before).
  size_t placed = 0;  // pieces whose place is known, from the first
  int start = (bit_count_ + (piece_closed_ ? width_ : 0)) & 7;  // that of piece `placed`
  auto place = [&] {
    for (; placed < read_count; placed++) {
      Slot& slot = slots[placed % ring];
      if (!slot.told) {
        slot.place.store(start, std::memory_order_release);
        slot.told = true;
      }
      if (!slot.packed) return;
      const Piece& piece = slot.piece;
      const int end = piece.placed >= 0 ? piece.tail_bits : (start + piece.tail_bits) & 7;
      start = (end + piece.width) & 7;
    }
  };
  while (workers_.size() < static_cast<size_t>(threads))
    workers_.push_back(std::make_unique<LzwPacker>(nullptr));
  // `buf` holds the first piece, read ahead, when `have` is not 0.
  auto work = [&](LzwPacker* worker, uint8_t* buf, size_t have) {
    std::unique_ptr<uint8_t[]> own;
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      changed.wait(lock, [&] {
        return !ok || at_end || have > 0 || (!reading && read_count - joined < ring);
      });
      if (have == 0 && (!ok || at_end)) return;
      const size_t index = have > 0 ? 0 : read_count++;
      Slot& slot = slots[index % ring];
      slot.told = false;
      slot.place.store(-1, std::memory_order_relaxed);
      place();
      size_t size = have;
      have = 0;
      if (size == 0) {
        reading = true;
        lock.unlock();
        if (!buf) {
          own.reset(new uint8_t[kPieceBytes]);
          buf = own.get();
        }
        size = read(buf, kPieceBytes);
        lock.lock();
        reading = false;
        if (size < kPieceBytes) at_end = true;
        changed.notify_all();
        if (size == 0) {
          read_count--;  // no piece after all (no other read was taken meanwhile)
          return;
        }
      }
      slot.size = size;
      lock.unlock();
      PackPiece(worker, buf, size, &slot.piece, &slot.place);
      lock.lock();
      slot.packed = true;
      place();
      if (joining) continue;  // the thread joining takes it in its turn
      joining = true;
      while (ok && joined < read_count && slots[joined % ring].packed) {
        Slot& next = slots[joined % ring];
        lock.unlock();
        const bool drained = JoinPiece(next.piece, &drain);
        total_in_ += next.size;
        lock.lock();
        ok = drained;
        next.packed = false;
        joined++;
        changed.notify_all();
      }
      joining = false;
    }
  };
  std::vector<std::thread> helpers;
  for (int t = 1; t < threads; t++) {
    try {
      helpers.emplace_back(work, workers_[static_cast<size_t>(t)].get(), nullptr, size_t{0});
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones running, and this one, do the rest
    }
  }
  work(workers_[0].get(), first.get(), got);
  for (std::thread& helper : helpers) helper.join();
  return ok;
}

void LzwPacker::Finish() {
  if (finished_) return;
  finished_ = true;
  if (cur_len_ > 0) Emit(CurrentCode());
  PutBits(kEndCode, width_);
  // What is left (under 8 bits) goes out in a last byte padded with zero
  // bits.
  FlushPending();
  if (bit_count_ > 0) out_->push_back(static_cast<char>((bit_buf_ << (8 - bit_count_)) & 0xFF));
}

int DefaultPackThreads() {
  unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, 8u));
}

std::string PackBuffer(const uint8_t* data, size_t size, int threads) {
  std::string out;
  out.reserve(size / 2 + 16);
  LzwPacker packer(&out);
  packer.AddPieces(data, size, threads > 0 ? threads : DefaultPackThreads(), true);
  packer.Finish();
  return out;
}

std::string PackHostFile(const std::string& in_path, const std::string& out_path, int threads) {
  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(in_path.c_str(), "rb"), &std::fclose);
  if (!in) return "cannot open " + in_path;
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(out_path.c_str(), "wb"), &std::fclose);
  if (!out) return "cannot create " + out_path;
  if (threads <= 0) threads = DefaultPackThreads();
  std::string packed;
  LzwPacker packer(&packed);
  bool wrote = true;
  auto drain = [&] {
    if (packed.size() >= (1u << 16)) {
      wrote = std::fwrite(packed.data(), 1, packed.size(), out.get()) == packed.size();
      packed.clear();
    }
    return wrote;
  };
  FILE* from = in.get();
  packer.AddFrom([from](uint8_t* buf, size_t size) { return std::fread(buf, 1, size, from); },
                 threads, drain);
  if (!wrote) return "cannot write " + out_path;
  if (std::ferror(in.get())) return "cannot read " + in_path;
  packer.Finish();
  if (std::fwrite(packed.data(), 1, packed.size(), out.get()) != packed.size())
    return "cannot write " + out_path;
  if (std::fclose(out.release()) != 0) return "cannot write " + out_path;
  return "";
}

std::string DollarName(const std::string& name) {
  if (name.empty()) return name;
  std::string dollar = name;
  dollar.back() = '$';
  return dollar;
}

}  // namespace diskbuilder
