// lzw_pack.h - the packer: writes the installer's compressed file format.
//
// The format (see installer/install/lzw_expand.cpp for the byte-level
// description): a bare LZW code stream, MSB-first, 9 to 14 bit codes with
// early change, clear code 256, end code 257, first string code 258. The
// packer mirrors the installer's decoder step by step, so the widths always
// agree, and it
//   - emits a clear code once the table is full and it has worn out: the
//     last 10000 input bytes packed clearly worse (below 80 %) than the
//     data did while the table was filling;
//   - never emits a code whose string is longer than 3999 bytes, so every
//     string fits the installer's 4000-byte decode stack (even in the
//     string-plus-its-first-byte case);
//   - packs the input in pieces of kPieceBytes: every piece starts with a
//     fresh table (a clear code stands between two pieces), so pieces are
//     packed apart, on several threads when there are cores for them, and
//     their bit strings joined; the clearing rule counts within its piece;
//   - is deterministic: the same input gives the same bytes, however it is
//     fed and on however many threads.
#ifndef DISKBUILDER_LZW_PACK_H_
#define DISKBUILDER_LZW_PACK_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace diskbuilder {

// Streaming packer. Feed input with Add (any chunking gives the same
// output), then call Finish once; compressed bytes are appended to *out as
// they are produced (callers may take and clear *out between calls).
class LzwPacker {
 public:
  explicit LzwPacker(std::string* out);
  LzwPacker(const LzwPacker&) = delete;
  LzwPacker& operator=(const LzwPacker&) = delete;

  void Add(const uint8_t* data, size_t size);
  // The same as Add, but packs the whole pieces in `data` on up to
  // `threads` threads. With `last` set, `data` is the rest of the input
  // (only Finish may follow), so its last piece may be short.
  void AddPieces(const uint8_t* data, size_t size, int threads, bool last);
  // The rest of the input, taken from `read` (which fills up to `size`
  // bytes at `buf` and returns how many; fewer than asked means the end),
  // packed piece by piece on `threads` threads while more is read; the
  // pieces join in order, and `drain` runs after each 64 KB of a piece
  // joined and after each piece (it may take and clear *out; false stops
  // the packing, and AddFrom returns false). With more than one thread,
  // `read` and `drain` may run on any of them, but one call at a time and
  // in order. Only Finish may follow.
  using ReadFn = std::function<size_t(uint8_t* buf, size_t size)>;
  bool AddFrom(const ReadFn& read, int threads, const std::function<bool()>& drain);
  void Finish();

  static constexpr int kMaxMatch = 3999;   // longest string one code stands for
  static constexpr uint32_t kCheckGap = 10000;  // input bytes between checks of a full table
  static constexpr uint64_t kKeepPercent = 80;   // of the filling ratio, below which it is cleared
  static constexpr size_t kPieceBytes = size_t{4} << 20;  // input bytes of one piece

 private:
  static constexpr size_t kPendingBytes = 4096;  // packed bytes gathered before they go to *out
  static constexpr size_t kGatheredCodes = 4096;  // codes gathered before they go into bits
  static constexpr size_t kJoinChunk = size_t{64} << 10;  // bytes of a piece joined between drains

  // One piece packed apart: its codes as a bit string, whole bytes in
  // `bytes` and the rest (under 8 bits) in `tail`, and the width its last
  // code left the decoder at.
  struct Piece {
    std::string bytes;
    uint32_t tail = 0;
    int tail_bits = 0;
    int width = 9;
    int placed = -1;  // 0..7: its bits start that far into its first byte, behind as
                      // many zero bits (its worker learnt where it lands); -1: at bit 0
  };

  void AddInPiece(const uint8_t* data, size_t size);
  void ClosePiece();  // the open string's code goes out; the next byte starts a piece
  void StartPiece();  // the clear code between two pieces, and a fresh table
  void ResetPiece();  // the state a piece starts in, bits aside
  // `place`, when given, tells the worker where in a byte the piece will
  // land as soon as that is known (-1 until then).
  static void PackPiece(LzwPacker* worker, const uint8_t* data, size_t size, Piece* piece,
                        const std::atomic<int>* place);
  void TryPlace();
  bool JoinPiece(const Piece& piece, const std::function<bool()>* drain);
  void Emit(uint32_t code);
  void EmitCodes(const uint16_t* end);
  void EmitClear();
  bool TableWornOut();
  uint64_t OutCount() const;  // packed bytes so far in this piece, whole bytes only
  void StartTable();
  void ResetTable();
  void MakeTables();
  void PutBits(uint32_t code, int width);
  void FlushPending();
  uint32_t CurrentCode() const;  // the code of the string matched so far

  std::string* out_;
  // The table of strings of three bytes or more: one slot a string, at the
  // place its hash names (or the first free one after it). A slot holds
  // the string's key, stamp_ | its prefix's code << 8 | its last byte, in
  // the low half (an older stamp marks a free slot), and stamp_ | its own
  // code << 8, the key of its children less their byte, in the high half.
  // Behind the slots, a bit for each: some string has its home there; and
  // behind those, a bit for each two-byte string: it is in pairs_. Both
  // are empty until the packer first packs.
  std::vector<uint64_t> table_;
  std::vector<uint32_t> pairs_;  // two-byte strings: stamp_ | code << 8, at first byte << 8 | second
  uint32_t stamp_ = 1u << 26;    // the table's generation, in the keys' top 6 bits
  uint32_t base_ = 0;            // stamp_ | the code of the string matched so far << 8
  uint32_t hash_ = 0;            // its hash
  int cur_len_ = 0;              // its length in bytes; 0: none
  uint32_t enc_next_ = 258;      // next code the packer defines
  uint32_t dec_next_ = 258;      // next code the decoder will define
  uint32_t max_code_ = 511;      // decoder's 2^width - 1
  int width_ = 9;
  bool first_ = true;            // decoder expects a literal next
  bool piece_closed_ = false;    // a piece ended; a clear code goes out before the next byte
  uint64_t bit_buf_ = 0;         // pending bits, right-aligned (the lowest bit_count_ count)
  int bit_count_ = 0;            // 0..7 between codes
  uint64_t flushed_ = 0;         // packed bytes appended to *out so far
  uint64_t total_in_ = 0;        // bytes taken so far, all pieces
  uint64_t piece_bits_ = 0;      // packed bits before this piece began
  uint64_t in_count_ = 0;        // bytes taken so far in this piece
  uint64_t checkpoint_ = kCheckGap;
  uint64_t table_in_ = 0;    // input and output counts when the table was last cleared
  uint64_t table_out_ = 0;
  uint64_t fill_ratio_ = 0;  // ratio while the table filled; 0 until measured
  uint64_t gap_in_ = 0;      // input and output counts at the last check
  uint64_t gap_out_ = 0;
  bool finished_ = false;
  const std::atomic<int>* place_ = nullptr;  // PackPiece: where the piece will land, once known
  int placed_ = -1;                          // PackPiece: where it was placed; -1: not yet
  std::vector<uint16_t> gathered_;  // AddInPiece: codes not yet put into bits
  std::vector<Piece> pieces_;                       // AddPieces: the pieces of one call
  std::vector<std::unique_ptr<LzwPacker>> workers_;  // AddPieces: one packer a thread
  uint8_t pending_[kPendingBytes + 16];  // packed bytes not yet appended to *out; room
                                         // for one code's 8-byte store past kPendingBytes
  size_t pending_len_ = 0;
};

// The threads a packing takes when its caller names none (0): one a core,
// at most 8.
int DefaultPackThreads();

// Packs a whole buffer, on up to `threads` threads (0: DefaultPackThreads).
std::string PackBuffer(const uint8_t* data, size_t size, int threads = 0);

// Packs the host file `in_path` into `out_path`, on up to `threads` threads
// (0: DefaultPackThreads). Returns "" or an error text.
std::string PackHostFile(const std::string& in_path, const std::string& out_path,
                         int threads = 0);

// The name a compressed (or '$'-named) file has on the disk: its last
// character replaced by '$' (APP.EXE -> APP.EX$).
std::string DollarName(const std::string& name);

}  // namespace diskbuilder

#endif  // DISKBUILDER_LZW_PACK_H_
