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
constexpr int kHashBits = 16;
constexpr uint32_t kHashMask = (1u << kHashBits) - 1;

inline uint32_t Slot(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - kHashBits); }

}  // namespace

LzwPacker::LzwPacker(std::string* out)
    : out_(out), keys_(1u << kHashBits, 0), codes_(1u << kHashBits, 0) {}

void LzwPacker::ResetTable() { std::memset(keys_.data(), 0, keys_.size() * sizeof(uint32_t)); }

void LzwPacker::PutBits(uint32_t code, int width) {
  bit_buf_ = (bit_buf_ << width) | code;
  bit_count_ += width;
  while (bit_count_ >= 8) {
    bit_count_ -= 8;
    out_->push_back(static_cast<char>((bit_buf_ >> bit_count_) & 0xFF));
    out_count_++;
  }
}

void LzwPacker::Emit(uint32_t code) {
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

void LzwPacker::EmitClear() {
  PutBits(kClearCode, width_);
  width_ = 9;
  max_code_ = 511;
  dec_next_ = kFirstCode;
  enc_next_ = kFirstCode;
  first_ = true;
  best_ratio_ = 0;
  ResetTable();
}

void LzwPacker::Add(const uint8_t* data, size_t size) {
  const uint8_t* end = data + size;
  if (data == end) return;
  if (cur_ < 0) {
    cur_ = *data++;
    cur_len_ = 1;
    in_count_++;
  }
  uint32_t* keys = keys_.data();
  uint16_t* codes = codes_.data();
  while (data < end) {
    uint32_t c = *data++;
    in_count_++;
    uint32_t key = ((static_cast<uint32_t>(cur_) << 8) | c) + 1;
    uint32_t slot = Slot(key);
    if (cur_len_ < kMaxMatch) {
      while (keys[slot] != 0) {
        if (keys[slot] == key) break;
        slot = (slot + 1) & kHashMask;
      }
      if (keys[slot] == key) {
        cur_ = codes[slot];
        cur_len_++;
        continue;
      }
    } else {
      while (keys[slot] != 0 && keys[slot] != key) slot = (slot + 1) & kHashMask;
    }
    Emit(static_cast<uint32_t>(cur_));
    if (enc_next_ <= kLastCode) {
      if (keys[slot] == 0) {  // an over-long string is already in the table
        keys[slot] = key;
        codes[slot] = static_cast<uint16_t>(enc_next_);
      }
      enc_next_++;
    } else if (in_count_ >= checkpoint_) {
      // Table full: keep it while the ratio improves, else start afresh.
      checkpoint_ = in_count_ + kCheckGap;
      uint64_t ratio = out_count_ ? (in_count_ << 8) / out_count_ : ~0ull;
      if (ratio > best_ratio_) {
        best_ratio_ = ratio;
      } else {
        EmitClear();
      }
    }
    cur_ = static_cast<int32_t>(c);
    cur_len_ = 1;
  }
}

void LzwPacker::Finish() {
  if (finished_) return;
  finished_ = true;
  if (cur_ >= 0) Emit(static_cast<uint32_t>(cur_));
  PutBits(kEndCode, width_);
  if (bit_count_ > 0) PutBits(0, 8 - bit_count_);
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
