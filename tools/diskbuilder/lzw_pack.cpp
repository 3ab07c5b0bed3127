// lzw_pack.cpp - the packer. The decoder-side state (dec_next_, width_,
// first_) is advanced exactly as the installer's expander advances it after
// every code it reads, so the width of every emitted code is the width the
// expander will read it with.
#include "diskbuilder/lzw_pack.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace diskbuilder {
namespace {

constexpr uint32_t kClearCode = 256;
constexpr uint32_t kEndCode = 257;
constexpr uint32_t kFirstCode = 258;
constexpr uint32_t kLastCode = 16383;
constexpr int kMaxBits = 14;
// The hash table: 131072 slots, eight times the 16126 strings a table holds,
// probed one after another. The string matched so far is known by where it
// stands, not by its code: a string's node is its slot, and a one-byte
// string's node is kSlots + the byte. A string's slot is a multiplicative
// hash of its prefix's node and its last byte, written as
// node * (K << 8) + byte * K so that the byte's half is ready before the
// node is known. The next lookup thus waits only on that multiply and add
// after the slot just found, never on a load from the table: reading the
// key that confirms a match runs beside it, and a string's code is read
// only when it goes out.
constexpr int kHashBits = 17;
constexpr uint32_t kSlots = 1u << kHashBits;
constexpr uint32_t kHashMask = kSlots - 1;
constexpr uint32_t kHashFactor = 0x9E3779B1u;
// Keys: stamp | node << 8 | byte, the node taking 18 bits; the table's
// generation stamp takes the 6 bits above.
constexpr uint32_t kStampStep = 1u << 26;

inline uint32_t SlotOf(uint32_t node, uint32_t byte) {
  return (node * (kHashFactor << 8) + byte * kHashFactor) >> (32 - kHashBits);
}

inline uint32_t LiteralNode(uint32_t byte) { return kSlots + byte; }

}  // namespace

LzwPacker::LzwPacker(std::string* out)
    : out_(out), keys_(kSlots, 0), codes_(kSlots, 0) {}

// A new stamp empties the table at once; the slots are wiped only when the
// 6-bit stamp wraps.
void LzwPacker::ResetTable() {
  stamp_ += kStampStep;
  if (stamp_ == 0) {
    std::memset(keys_.data(), 0, keys_.size() * sizeof(uint32_t));
    stamp_ = kStampStep;
  }
}

uint32_t LzwPacker::CodeOf(uint32_t node) const {
  return node >= kSlots ? node - kSlots : codes_[node];
}

void LzwPacker::FlushPending() {
  out_->append(reinterpret_cast<const char*>(pending_), pending_len_);
  flushed_ += pending_len_;
  pending_len_ = 0;
}

// Codes gather in bit_buf_ and leave it 32 bits at a time, MSB first.
inline void LzwPacker::PutBits(uint32_t code, int width) {
  bit_buf_ = (bit_buf_ << width) | code;
  bit_count_ += width;
  if (bit_count_ >= 32) {
    bit_count_ -= 32;
    uint32_t word = static_cast<uint32_t>(bit_buf_ >> bit_count_);
    if (pending_len_ > kPendingBytes - 4) FlushPending();
    uint8_t* p = pending_ + pending_len_;
    p[0] = static_cast<uint8_t>(word >> 24);
    p[1] = static_cast<uint8_t>(word >> 16);
    p[2] = static_cast<uint8_t>(word >> 8);
    p[3] = static_cast<uint8_t>(word);
    pending_len_ += 4;
  }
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

uint64_t LzwPacker::OutCount() const {
  return flushed_ + pending_len_ + static_cast<uint64_t>(bit_count_ / 8);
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
  width_ = 9;
  max_code_ = 511;
  dec_next_ = kFirstCode;
  enc_next_ = kFirstCode;
  first_ = true;
  ResetTable();
}

// The string matched so far (its node: cur) grows by one byte while the
// table knows the longer string; otherwise its code goes out and the longer
// string gets the next code. The node and the input count stay in locals
// until the end of the call.
void LzwPacker::Add(const uint8_t* data, size_t size) {
  const uint8_t* const begin = data;
  const uint8_t* const end = data + size;
  if (data == end) return;
  if (cur_ < 0) {
    cur_ = static_cast<int32_t>(LiteralNode(*data++));
    cur_len_ = 1;
  }
  const uint64_t in_before = in_count_;
  uint32_t cur = static_cast<uint32_t>(cur_);
  int cur_len = cur_len_;
  uint32_t* keys = keys_.data();
  uint16_t* codes = codes_.data();
  uint32_t stamp = stamp_;
  while (data < end) {
    uint32_t c = *data++;
    uint32_t key = stamp | cur << 8 | c;
    uint32_t slot = SlotOf(cur, c);
    uint32_t found = keys[slot];
    while (found != key && found >= stamp) {
      slot = (slot + 1) & kHashMask;
      found = keys[slot];
    }
    if (found == key && cur_len < kMaxMatch) {
      cur = slot;
      cur_len++;
      continue;
    }
    Emit(cur >= kSlots ? cur - kSlots : codes[cur]);
    if (enc_next_ <= kLastCode) {
      if (found != key) {  // an over-long string may already be in the table
        keys[slot] = key;
        codes[slot] = static_cast<uint16_t>(enc_next_);
      }
      enc_next_++;
    } else {
      in_count_ = in_before + static_cast<uint64_t>(data - begin);
      if (in_count_ >= checkpoint_ && TableWornOut()) {
        EmitClear();
        stamp = stamp_;
      }
    }
    cur = LiteralNode(c);
    cur_len = 1;
  }
  in_count_ = in_before + static_cast<uint64_t>(data - begin);
  cur_ = static_cast<int32_t>(cur);
  cur_len_ = cur_len;
  FlushPending();
}

void LzwPacker::Finish() {
  if (finished_) return;
  finished_ = true;
  if (cur_ >= 0) Emit(CodeOf(static_cast<uint32_t>(cur_)));
  PutBits(kEndCode, width_);
  // What is left (under 32 bits) goes out a byte at a time, the last byte
  // padded with zero bits.
  if (bit_count_ % 8) {
    int pad = 8 - bit_count_ % 8;
    bit_buf_ <<= pad;
    bit_count_ += pad;
  }
  FlushPending();
  while (bit_count_ > 0) {
    bit_count_ -= 8;
    out_->push_back(static_cast<char>((bit_buf_ >> bit_count_) & 0xFF));
  }
}

std::string PackBuffer(const uint8_t* data, size_t size) {
  std::string out;
  out.reserve(size / 2 + 16);
  LzwPacker packer(&out);
  packer.Add(data, size);
  packer.Finish();
  return out;
}

std::string PackHostFile(const std::string& in_path, const std::string& out_path) {
  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(in_path.c_str(), "rb"), &std::fclose);
  if (!in) return "cannot open " + in_path;
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(out_path.c_str(), "wb"), &std::fclose);
  if (!out) return "cannot create " + out_path;
  std::string packed;
  LzwPacker packer(&packed);
  std::vector<uint8_t> buf(1 << 16);
  for (;;) {
    size_t got = std::fread(buf.data(), 1, buf.size(), in.get());
    if (got == 0) break;
    packer.Add(buf.data(), got);
    if (packed.size() >= (1u << 16)) {
      if (std::fwrite(packed.data(), 1, packed.size(), out.get()) != packed.size())
        return "cannot write " + out_path;
      packed.clear();
    }
  }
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
