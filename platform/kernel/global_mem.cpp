// Global memory: movable, discardable, notify-on-discard blocks under the
// desktop's memory budget.
//
// A block is a slot in a fixed table; its handle names the slot. Its memory
// is host heap memory, or none once discarded. Making room for an
// allocation discards unlocked discardable blocks, least recently used
// first; a GMEM_NOTIFY block is discarded only after its owner task's
// notify procedure (run with that task current, the block's memory intact)
// returned non-zero. Locks touch a block's LRU stamp. With move-on-lock
// (a test control, on by default in the test build) an unlocked movable
// block moves to new memory on its first lock and the old memory is
// poisoned and given up, so a pointer kept across an unlock reads garbage,
// and faults under the sanitizers.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/faults.h"
#include "kernel/kernel_internal.h"
#include "machine/machine_desc.h"
#include "win16/desktop.h"
#include "win16/testctl.h"

namespace win16 {
namespace {

constexpr int kMaxBlocks = 8190;
constexpr HGLOBAL kFirstHandle = 0x2002;  // 0x2002, 0x2006, ... (selector-like)
constexpr int kHandleStep = 4;
constexpr DWORD kMaxBlockSize = 0x00FF0000;  // 16 MB less 64 KB, as in enhanced mode
constexpr DWORD kCodeSegmentSize = 16;
constexpr unsigned char kFreedPoison = 0xDD;
constexpr unsigned char kFreshPattern = 0xCB;  // test build: memory not zero-initialised

#ifdef WIN16_TEST_BUILD
constexpr bool kTestBuild = true;
#else
constexpr bool kTestBuild = false;
#endif

struct Block {
  bool used = false;
  UINT flags = 0;              // GMEM_* flags the block was allocated with
  DWORD size = 0;              // bytes; 0 while discarded
  unsigned char* data = nullptr;  // null while discarded
  int lock_count = 0;          // GlobalLock nesting
  int fix_count = 0;           // GlobalFix nesting: no move, no discard
  HINSTANCE owner = 0;         // task current at allocation
  long long lru = 0;           // higher = used more recently
  bool is_code = false;        // GetCodeHandle's pseudo segment
  bool busy = false;           // being notified or resized: not a discard candidate
};

struct GlobalHeap {
  Block blocks[kMaxBlocks];
  DWORD in_use = 0;            // bytes of present blocks (code segments excluded)
  DWORD peak = 0;              // highest in_use since DesktopOpen or TestResetGlobalPeak
  DWORD budget_override = 0;   // 0 = the machine's budget
  long long newest = 0;        // LRU stamps handed out upward...
  long long oldest = 0;        // ...and downward by GlobalLRUOldest
  int discards = 0;
  int moves = 0;
  int notifies = 0;
  bool move_on_lock = kTestBuild;
  bool keep_freed = !kTestBuild;  // freed host memory kept for the next block
};

// Constant-initialised, so it exists before any static constructor of a
// program or library can allocate, and costs no guard on every call.
constinit GlobalHeap g_heap;

inline GlobalHeap& Heap() { return g_heap; }

int IndexOf(HGLOBAL h) {
  // A handle below the first wraps to a large offset and fails the range
  // test with every other stranger: one test on the common path.
  unsigned offset = static_cast<unsigned>(h) - kFirstHandle;
  if (offset % kHandleStep != 0 || offset >= static_cast<unsigned>(kMaxBlocks * kHandleStep))
    return -1;
  return static_cast<int>(offset / kHandleStep);
}

HGLOBAL HandleOf(int index) { return static_cast<HGLOBAL>(kFirstHandle + index * kHandleStep); }

// The slot a handle names, in use or not, or null for a handle that names
// no slot: for the calls whose common path is a handful of instructions.
// A slot not in use reads as a block with no memory and no locks (it is
// reset whole when its block goes), so GlobalLock and GlobalUnlock answer
// for it as for a stranger without testing `used`. Handles step by 4:
// turning the offset two bits to the right moves a stray low bit to the top,
// so that one range test refuses it with every handle outside the table.
inline Block* SlotOf(HGLOBAL h) {
  unsigned offset = static_cast<unsigned>(h) - kFirstHandle;
  unsigned index = (offset >> 2) | (offset << 30);
  if (index >= static_cast<unsigned>(kMaxBlocks)) return nullptr;
  return &Heap().blocks[index];
}

Block* Find(HGLOBAL h) {
  int index = IndexOf(h);
  if (index < 0) return nullptr;
  Block* b = &Heap().blocks[static_cast<size_t>(index)];
  return b->used ? b : nullptr;
}

// Host memory of freed and discarded blocks is kept, up to kKeptBytes (the
// longest kept going first when more comes), for the next block of the
// same size: a database's pages come and go in one
// size, and memory that stays with the process (as the global heap does on
// the original) is not handed back to the host and faulted in again on the
// next open. The test build frees at once (unless a test asks otherwise),
// so the sanitizers see a stale pointer into a block that went away.
constexpr int kKeptSlots = 128;
constexpr DWORD kKeptBytes = 2u << 20;

struct KeptMemory {
  unsigned char* data = nullptr;
  DWORD bytes = 0;
};

constinit KeptMemory g_kept[kKeptSlots] = {};
constinit int g_kept_count = 0;
constinit DWORD g_kept_total = 0;

// Takes entry i off the list, which stays oldest first.
void Unkeep(int i) {
  g_kept_total -= g_kept[i].bytes;
  std::memmove(&g_kept[i], &g_kept[i + 1], sizeof g_kept[0] * static_cast<size_t>(g_kept_count - i - 1));
  --g_kept_count;
}

unsigned char* TakeKept(DWORD bytes) {
  for (int i = g_kept_count - 1; i >= 0; --i) {
    if (g_kept[i].bytes != bytes) continue;
    unsigned char* p = g_kept[i].data;
    Unkeep(i);
    return p;
  }
  return nullptr;
}

void ReleaseKept() {
  for (int i = 0; i < g_kept_count; ++i) std::free(g_kept[i].data);
  g_kept_count = 0;
  g_kept_total = 0;
}

// Blocks from this size up start on a host cache line, so that what a
// program lays out in them in whole lines (a database page of 64-byte
// records) is read and written a line at a time, not split across two.
constexpr DWORD kLineAlignedFrom = 256;
constexpr size_t kHostLine = 64;

unsigned char* HostBlock(DWORD bytes) {
  if (bytes < kLineAlignedFrom) return static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
  void* p = nullptr;
  return posix_memalign(&p, kHostLine, bytes) == 0 ? static_cast<unsigned char*>(p) : nullptr;
}

unsigned char* NewMemory(DWORD bytes, bool zero) {
  unsigned char* p = Heap().keep_freed ? TakeKept(bytes) : nullptr;
  if (!p) p = HostBlock(bytes);
  if (!p) return nullptr;
  if (zero)
    std::memset(p, 0, bytes);
  else if (kTestBuild)
    std::memset(p, kFreshPattern, bytes);
  return p;
}

void DropMemory(unsigned char* p, DWORD bytes) {
  if (!p) return;
  if (kTestBuild) std::memset(p, kFreedPoison, bytes);
  if (Heap().keep_freed && bytes && bytes <= kKeptBytes) {
    // The memory kept longest makes way, so sizes no longer asked for do
    // not hold the list.
    while (g_kept_count == kKeptSlots || g_kept_total + bytes > kKeptBytes) {
      std::free(g_kept[0].data);
      Unkeep(0);
    }
    g_kept[g_kept_count++] = KeptMemory{p, bytes};
    g_kept_total += bytes;
    return;
  }
  std::free(p);
}

// Counts bytes that became present, and the peak.
inline void Grow(DWORD bytes) {
  GlobalHeap& heap = Heap();
  heap.in_use += bytes;
  if (heap.in_use > heap.peak) heap.peak = heap.in_use;
}

// Move-on-lock: the block's bytes go to new memory, and the old memory is
// poisoned before it is given up, in every build.
void MoveBlock(Block* b) {
  unsigned char* moved = NewMemory(b->size, false);
  if (!moved) return;
  std::memcpy(moved, b->data, b->size);
  std::memset(b->data, kFreedPoison, b->size);
  DropMemory(b->data, b->size);
  b->data = moved;
  ++Heap().moves;
}

// GlobalLock of a present block when its fault point is armed or locks
// move blocks (the operation already counted at the point).
[[gnu::noinline, gnu::cold]] void* LockUnderTestControls(Block* b, FaultPoint& fault) {
  if (fault.nth > 0 && FaultCheckArmed(fault)) return nullptr;
  if (b->lock_count == 0 && Heap().move_on_lock && (b->flags & GMEM_MOVEABLE) &&
      b->fix_count == 0 && !b->is_code)
    MoveBlock(b);
  ++b->lock_count;
  b->lru = ++Heap().newest;
  return b->data;
}

DWORD FreeBytes() {
  DWORD budget = GlobalMemBudget();
  return Heap().in_use < budget ? budget - Heap().in_use : 0;
}

bool IsDiscardCandidate(const Block& b) {
  return b.used && b.data && !b.is_code && !b.busy && (b.flags & GMEM_DISCARDABLE) &&
         b.lock_count == 0 && b.fix_count == 0;
}

void Discard(Block* b) {
  DropMemory(b->data, b->size);
  Heap().in_use -= b->size;
  b->data = nullptr;
  b->size = 0;
  ++Heap().discards;
}

// Asks the owner's notify procedure about discarding the block. True when
// the block may go (no GMEM_NOTIFY, no procedure, or a non-zero answer).
bool NotifyOwner(HGLOBAL handle, Block* b) {
  if (!(b->flags & GMEM_NOTIFY)) return true;
  HINSTANCE owner = b->owner;
  GNOTIFYPROC proc = TaskNotifyProc(owner);
  if (!proc) return true;
  b->busy = true;
  HINSTANCE previous = TaskSetCurrent(owner);
  ++Heap().notifies;
  BOOL allow = proc(handle);
  TaskSetCurrent(previous);
  // The procedure may have freed the block, or even reused its slot.
  Block* again = Find(handle);
  if (again) again->busy = false;
  return allow != 0;
}

// Discards unlocked discardable blocks, least recently used first, until
// `needed` bytes are free under the budget (or, with `all`, every one that
// may go). True when the room is there.
bool MakeRoom(DWORD needed, bool all) {
  if (!all && FreeBytes() >= needed) return true;
  std::vector<bool> refused(kMaxBlocks, false);
  for (;;) {
    if (!all && FreeBytes() >= needed) return true;
    int victim = -1;
    auto& blocks = Heap().blocks;
    for (int i = 0; i < kMaxBlocks; ++i) {
      const Block& b = blocks[static_cast<size_t>(i)];
      if (refused[static_cast<size_t>(i)] || !IsDiscardCandidate(b)) continue;
      if (victim < 0 || b.lru < blocks[static_cast<size_t>(victim)].lru) victim = i;
    }
    if (victim < 0) return FreeBytes() >= needed;
    refused[static_cast<size_t>(victim)] = true;  // asked once per round at most
    HGLOBAL handle = HandleOf(victim);
    if (!NotifyOwner(handle, &blocks[static_cast<size_t>(victim)])) continue;
    Block* b = Find(handle);
    if (b && IsDiscardCandidate(*b)) Discard(b);
  }
}

int FreeSlot() {
  auto& blocks = Heap().blocks;
  for (int i = 0; i < kMaxBlocks; ++i)
    if (!blocks[static_cast<size_t>(i)].used) return i;
  return -1;
}

void Release(Block* b) {
  if (b->data) {
    DropMemory(b->data, b->size);
    if (!b->is_code) Heap().in_use -= b->size;
  }
  *b = Block{};
}

}  // namespace

uint32_t GlobalMemBudget() {
  if (Heap().budget_override) return Heap().budget_override;
  const MachineDesc& m = CurrentMachine();
  if (m.memory_budget) return m.memory_budget;
  return m.real_mode ? kDefaultBudgetReal : kDefaultBudgetProtected;
}

bool GlobalMemMoveOnLock() { return Heap().move_on_lock; }

void GlobalMemFreeTask(HINSTANCE task) {
  for (Block& b : Heap().blocks)
    if (b.used && b.owner == task) Release(&b);
}

void GlobalMemReset() {
  for (Block& b : Heap().blocks)
    if (b.used) Release(&b);
  ReleaseKept();
  GlobalHeap& heap = Heap();
  for (Block& b : heap.blocks) b = Block{};
  heap.in_use = 0;
  heap.peak = 0;
  heap.budget_override = 0;
  heap.newest = heap.oldest = 0;
  heap.discards = heap.moves = heap.notifies = 0;
  heap.move_on_lock = kTestBuild;
  heap.keep_freed = !kTestBuild;
}

HGLOBAL GlobalMemMakeCodeSegment(HINSTANCE task) {
  int slot = FreeSlot();
  if (slot < 0) return 0;
  Block& b = Heap().blocks[static_cast<size_t>(slot)];
  b = Block{};
  b.data = NewMemory(kCodeSegmentSize, true);
  if (!b.data) return 0;
  b.used = true;
  b.is_code = true;
  b.flags = GMEM_MOVEABLE | GMEM_DISCARDABLE;
  b.size = kCodeSegmentSize;
  b.owner = task;
  return HandleOf(slot);
}

}  // namespace win16

using win16::Block;
using win16::Heap;

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
  if (win16::FaultCheck(TEST_FAULT_ALLOC)) return 0;
  if (bytes > win16::kMaxBlockSize) return 0;
  bool moveable = (flags & GMEM_MOVEABLE) != 0;
  if (bytes == 0 && !moveable) return 0;  // a zero-size block is a discarded movable one
  if (bytes > 0 && !(flags & GMEM_NODISCARD) && !win16::MakeRoom(bytes, false)) return 0;
  if (bytes > win16::FreeBytes()) return 0;
  int slot = win16::FreeSlot();
  if (slot < 0) return 0;
  unsigned char* data = nullptr;
  if (bytes > 0) {
    data = win16::NewMemory(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!data) return 0;
  }
  Block& b = Heap().blocks[static_cast<size_t>(slot)];
  b = Block{};
  b.used = true;
  b.flags = flags & (GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DISCARDABLE | GMEM_DDESHARE | GMEM_NOTIFY);
  b.size = bytes;
  b.data = data;
  b.owner = TaskGetCurrent();
  b.lru = ++Heap().newest;
  win16::Grow(bytes);
  return win16::HandleOf(slot);
}

HGLOBAL GlobalReAlloc(HGLOBAL h, DWORD bytes, UINT flags) {
  Block* b = win16::Find(h);
  if (!b || b->is_code) return 0;
  bool moveable_block = (b->flags & GMEM_MOVEABLE) != 0;
  if (flags & GMEM_MODIFY) {
    // Only a movable block's discardable attribute can change.
    if (!moveable_block) return 0;
    b->flags = (b->flags & ~GMEM_DISCARDABLE) | (flags & GMEM_DISCARDABLE);
    return h;
  }
  if (bytes == 0) {
    // GlobalDiscard: an unlocked movable block loses its memory.
    if (!(flags & GMEM_MOVEABLE) || !moveable_block || b->lock_count > 0 || b->fix_count > 0)
      return 0;
    if (b->data) win16::Discard(b);
    return h;
  }
  if (bytes > win16::kMaxBlockSize) return 0;
  UINT keep = GMEM_DISCARDABLE | GMEM_NOTIFY | GMEM_DDESHARE;
  if (!b->data) {
    // Bringing a discarded block back: fresh memory, same handle.
    if (win16::FaultCheck(TEST_FAULT_ALLOC)) return 0;
    b->busy = true;
    bool room = win16::MakeRoom(bytes, false);
    b = win16::Find(h);
    if (!b) return 0;
    b->busy = false;
    if (!room) return 0;
    unsigned char* data = win16::NewMemory(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!data) return 0;
    b->data = data;
    b->size = bytes;
    b->flags |= flags & keep;
    b->lru = ++Heap().newest;
    win16::Grow(bytes);
    return h;
  }
  if (bytes == b->size) return h;
  bool may_move = (moveable_block && b->lock_count == 0 && b->fix_count == 0) ||
                  (flags & GMEM_MOVEABLE) != 0;
  if (bytes > b->size) {
    if (!may_move) return 0;  // would have to move a locked or fixed block
    if (win16::FaultCheck(TEST_FAULT_ALLOC)) return 0;
    DWORD growth = bytes - b->size;
    b->busy = true;
    bool room = win16::MakeRoom(growth, false);
    b = win16::Find(h);
    if (!b) return 0;
    b->busy = false;
    if (!room || !b->data) return 0;
  }
  if (!may_move) {
    // Shrinking in place keeps a locked block's address.
    Heap().in_use -= b->size - bytes;
    b->size = bytes;
    return h;
  }
  unsigned char* data = win16::NewMemory(bytes, false);
  if (!data) return 0;
  DWORD common = bytes < b->size ? bytes : b->size;
  std::memcpy(data, b->data, common);
  if (bytes > common && (flags & GMEM_ZEROINIT)) std::memset(data + common, 0, bytes - common);
  win16::DropMemory(b->data, b->size);
  Heap().in_use -= b->size;
  win16::Grow(bytes);
  b->data = data;
  b->size = bytes;
  b->flags |= flags & keep;
  ++Heap().moves;
  return h;
}

HGLOBAL GlobalFree(HGLOBAL h) {
  Block* b = win16::Find(h);
  if (!b || b->busy) return h;
  win16::Release(b);
  return 0;
}

void* GlobalLock(HGLOBAL h) {
  // A slot not in use has no memory: it fails as a discarded block does.
  Block* b = win16::SlotOf(h);
  if (!b || !b->data) return nullptr;
  // The lock's fault point counts every lock. An armed point and
  // move-on-lock are test controls, handled out of line (a lock already
  // held moves nothing there) so that the common path saves no registers
  // and tests one flag each.
  win16::FaultPoint& fault = win16::g_fault_points[TEST_FAULT_LOCK];
  ++fault.operations;
  if (fault.nth > 0 || Heap().move_on_lock) [[unlikely]]
    return win16::LockUnderTestControls(b, fault);
  ++b->lock_count;
  b->lru = ++Heap().newest;
  return b->data;
}

BOOL GlobalUnlock(HGLOBAL h) {
  // A slot not in use holds no locks: FALSE, as for a stranger.
  Block* b = win16::SlotOf(h);
  if (!b) return FALSE;
  int count = b->lock_count;
  if (count <= 0) return FALSE;
  b->lock_count = --count;
  return count > 0 ? TRUE : FALSE;
}

DWORD GlobalSize(HGLOBAL h) {
  Block* b = win16::Find(h);
  return b && b->data ? b->size : 0;
}

UINT GlobalFlags(HGLOBAL h) {
  Block* b = win16::Find(h);
  if (!b) return 0;
  UINT result = static_cast<UINT>(b->lock_count > 255 ? 255 : b->lock_count);
  if (b->flags & GMEM_DISCARDABLE) result |= GMEM_DISCARDABLE;
  if (b->flags & GMEM_DDESHARE) result |= GMEM_DDESHARE;
  if (!b->data) result |= GMEM_DISCARDED;
  return result;
}

HGLOBAL GlobalLRUNewest(HGLOBAL h) {
  Block* b = win16::Find(h);
  if (!b) return 0;
  b->lru = ++Heap().newest;
  return h;
}

HGLOBAL GlobalLRUOldest(HGLOBAL h) {
  Block* b = win16::Find(h);
  if (!b) return 0;
  b->lru = --Heap().oldest;
  return h;
}

DWORD GlobalCompact(DWORD min_free) {
  if (min_free == 0xFFFFFFFFu)
    win16::MakeRoom(0, true);
  else if (min_free > win16::FreeBytes())
    win16::MakeRoom(min_free, false);
  return win16::FreeBytes();
}

DWORD GetFreeSpace(UINT) {
  DWORD total = win16::FreeBytes();
  for (const Block& b : Heap().blocks)
    if (win16::IsDiscardCandidate(b)) total += b.size;
  return total;
}

void GlobalNotify(GNOTIFYPROC proc) { win16::TaskSetNotifyProc(TaskGetCurrent(), proc); }

void GlobalFix(HGLOBAL h) {
  if (Block* b = win16::Find(h)) ++b->fix_count;
}

BOOL GlobalUnfix(HGLOBAL h) {
  Block* b = win16::Find(h);
  if (!b) return FALSE;
  if (b->fix_count > 0) --b->fix_count;
  return b->fix_count > 0 ? TRUE : FALSE;
}

DWORD GlobalHandle(UINT w) {
  return win16::Find(static_cast<HGLOBAL>(w)) ? static_cast<DWORD>(MAKELONG(w, w)) : 0;
}

HGLOBAL GlobalPtrHandle(const void* p) {
  auto* q = static_cast<const unsigned char*>(p);
  if (!q) return 0;
  auto& blocks = Heap().blocks;
  for (int i = 0; i < win16::kMaxBlocks; ++i) {
    const Block& b = blocks[static_cast<size_t>(i)];
    if (b.used && b.data && q >= b.data && q < b.data + b.size) return win16::HandleOf(i);
  }
  return 0;
}

HGLOBAL GetCodeHandle(FARPROC) {
  HINSTANCE task = TaskGetCurrent();
  if (!task) return 0;
  HGLOBAL* code = win16::TaskCodeHandle(task);
  if (!code) return 0;
  if (!*code || !win16::Find(*code)) *code = win16::GlobalMemMakeCodeSegment(task);
  return *code;
}

HANDLE LockSegment(UINT segment) {
  if (segment == 0xFFFF) {
    HINSTANCE task = TaskGetCurrent();
    if (int* locks = win16::TaskSegmentLocks(task)) ++*locks;
    return task ? task : 1;
  }
  Block* b = win16::Find(static_cast<HGLOBAL>(segment));
  if (!b) return 0;
  ++b->fix_count;
  return static_cast<HANDLE>(segment);
}

void UnlockSegment(UINT segment) {
  if (segment == 0xFFFF) {
    int* locks = win16::TaskSegmentLocks(TaskGetCurrent());
    if (locks && *locks > 0) --*locks;
    return;
  }
  Block* b = win16::Find(static_cast<HGLOBAL>(segment));
  if (b && b->fix_count > 0) --b->fix_count;
}

void TestSetMemoryBudget(DWORD bytes) { Heap().budget_override = bytes; }

DWORD TestGetMemoryBudget(void) { return win16::GlobalMemBudget(); }

DWORD TestGlobalBytesInUse(void) { return Heap().in_use; }

DWORD TestGlobalPeakBytes(void) { return Heap().peak; }

void TestResetGlobalPeak(void) { Heap().peak = Heap().in_use; }

int TestLiveGlobalBlocks(HINSTANCE task) {
  int count = 0;
  for (const Block& b : Heap().blocks)
    if (b.used && !b.is_code && (task == 0 || b.owner == task)) ++count;
  return count;
}

int TestDiscardCount(void) { return Heap().discards; }
int TestMoveCount(void) { return Heap().moves; }
int TestNotifyCount(void) { return Heap().notifies; }

void TestSetMoveOnLock(BOOL on) { Heap().move_on_lock = on != 0; }

void TestSetKeepFreedMemory(BOOL on) {
  Heap().keep_freed = on != 0;
  if (!on) win16::ReleaseKept();
}

}  // extern "C"
