// Local heaps: one per library that declares one, one per task.
//
// A heap has a declared capacity; each block costs its size rounded up to
// 4 bytes plus a 4-byte header, and the heap header takes 16 bytes, so a
// request that does not fit fails as it did in a 64 KB data segment.
// Local blocks are never discarded. In the test build a movable block
// moves on its first lock, like a global one.

#include <dlfcn.h>
#include <sys/auxv.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "host/faults.h"
#include "kernel/kernel_internal.h"
#include "kernel/local_heap.h"
#include "win16/desktop.h"
#include "win16/testctl.h"

namespace win16 {
namespace {

constexpr HLOCAL kFirstHandle = 0x0012;  // 0x12, 0x16, ... (near, even)
constexpr int kHandleStep = 4;
// Before memory is released, DropMemory fills it with this byte, so a stale pointer reads a
// recognisable pattern instead of old data.
constexpr unsigned char kFreedPoison = 0xDD;

#ifdef WIN16_TEST_BUILD
// In the test build, NewMemory fills memory that was not asked to be zeroed with 0xCB, so code
// that reads uninitialised bytes does not happen to see zeros.
constexpr bool kTestBuild = true;
#else
constexpr bool kTestBuild = false;
#endif

// A slot in a heap's block vector. Its index fixes its handle, and used == false marks the slot
// free for the next LocalAllocFrom to reuse. lock_count never goes below zero.
struct LocalBlock {
  bool used = false;
  UINT flags = 0;                 // LMEM_* flags
  UINT size = 0;                  // bytes
  unsigned char* data = nullptr;
  int lock_count = 0;
};

// A heap owns the malloc'd data of its used blocks and frees it on destruction, so copying it is
// deleted. used starts at the 16-byte heap header and every live block adds its Cost, so used <=
// capacity after each successful call.
struct LocalHeap {
  uint32_t capacity = kDefaultTaskHeap;  // bytes declared
  uint32_t used = kLocalHeapHeader;      // bytes taken, header included
  std::vector<LocalBlock> blocks;

  LocalHeap() = default;
  LocalHeap(const LocalHeap&) = delete;
  LocalHeap& operator=(const LocalHeap&) = delete;
  ~LocalHeap() {
    for (LocalBlock& b : blocks)
      if (b.used) std::free(b.data);
  }
};

// Task heaps are made lazily. A size a task declares before its heap exists is kept in task_sizes,
// and executable_size covers tasks that declared nothing.
struct Heaps {
  std::map<const void*, std::unique_ptr<LocalHeap>> libraries;  // by module base
  std::map<HINSTANCE, std::unique_ptr<LocalHeap>> tasks;
  std::map<HINSTANCE, uint32_t> task_sizes;                         // declared by a task
  uint32_t executable_size = 0;                                      // declared with no task current
};

Heaps& All() {
  static Heaps heaps;
  return heaps;
}

// Rounds up to a multiple of 4 and adds the block header: 5 bytes cost 8 + 4 = 12, and 0 bytes
// cost 4.
uint32_t Cost(UINT bytes) { return ((uint32_t{bytes} + 3u) & ~3u) + kLocalBlockHeader; }

// Uses dladdr to find the load base of the module holding the address. The result is nullptr for a
// null address or one in no loaded module.
const void* ModuleBase(const void* address) {
  Dl_info info;
  if (address && ::dladdr(address, &info) && info.dli_fbase) return info.dli_fbase;
  return nullptr;
}

// AT_PHDR points into the main executable's program headers, so its module base is the
// executable's. That base is computed once and cached.
const void* ExecutableBase() {
  static const void* base =
      ModuleBase(reinterpret_cast<const void*>(::getauxval(AT_PHDR)));
  return base;
}

// Task 0 may get a heap even though no task is alive. Capacity comes from the task's own
// declaration, then from executable_size if nonzero, then from the 8192-byte default.
LocalHeap* TaskHeap(HINSTANCE task, bool create) {
  auto& heaps = All();
  auto it = heaps.tasks.find(task);
  if (it != heaps.tasks.end()) return it->second.get();
  if (!create) return nullptr;
  if (task != 0 && !TaskIsAlive(task)) return nullptr;
  auto heap = std::make_unique<LocalHeap>();
  auto size = heaps.task_sizes.find(task);
  heap->capacity = size != heaps.task_sizes.end() ? size->second
                   : heaps.executable_size       ? heaps.executable_size
                                                 : kDefaultTaskHeap;
  LocalHeap* raw = heap.get();
  heaps.tasks[task] = std::move(heap);
  return raw;
}

// The heap the calling code uses.
LocalHeap* HeapOf(const void* caller, bool create) {
  // Only a library that declared a heap has an entry here. Code in any other module, or at an
  // address dladdr cannot place, falls through to the current task's heap.
  const void* base = ModuleBase(caller);
  auto& libraries = All().libraries;
  auto it = libraries.find(base);
  if (base && it != libraries.end()) return it->second.get();
  return TaskHeap(TaskGetCurrent(), create);
}

// Inverts the handle formula: 0x1A gives offset 8 and so index 2. Handles below 0x12, off the
// 4-byte grid, past the vector or naming a free slot all give -1.
int IndexOf(const LocalHeap& heap, HLOCAL h) {
  if (h < kFirstHandle) return -1;
  int offset = h - kFirstHandle;
  if (offset % kHandleStep != 0) return -1;
  int index = offset / kHandleStep;
  if (static_cast<size_t>(index) >= heap.blocks.size() || !heap.blocks[static_cast<size_t>(index)].used)
    return -1;
  return index;
}

LocalBlock* Find(LocalHeap* heap, HLOCAL h) {
  if (!heap) return nullptr;
  int index = IndexOf(*heap, h);
  return index < 0 ? nullptr : &heap->blocks[static_cast<size_t>(index)];
}

// malloc gets at least 1 byte, so a zero-size block still has a distinct non-null pointer. A
// memset of zero bytes leaves it untouched.
unsigned char* NewMemory(UINT bytes, bool zero) {
  auto* p = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
  if (!p) return nullptr;
  if (zero)
    std::memset(p, 0, bytes);
  else if (kTestBuild)
    std::memset(p, 0xCB, bytes);
  return p;
}

void DropMemory(unsigned char* p, UINT bytes) {
  if (!p) return;
  std::memset(p, kFreedPoison, bytes);
  std::free(p);
}

bool MoveOnLock() {
  // Follows the global heap's setting (TestSetMoveOnLock).
  return GlobalMemMoveOnLock();
}

}  // namespace

// Library code gets a heap of its own, made on first use, but the call fails if the heap would
// shrink below what is already used. Executable code with no current task only records
// executable_size for heaps made later. With a current task, the size is stored in task_sizes and
// an existing heap's capacity changes only if its used bytes fit.
BOOL LocalInitHeapFrom(const void* caller, UINT heap_size) {
  if (heap_size < kLocalHeapHeader) return FALSE;
  const void* base = ModuleBase(caller);
  auto& heaps = All();
  if (base && base != ExecutableBase()) {
    auto& slot = heaps.libraries[base];
    if (!slot) slot = std::make_unique<LocalHeap>();
    if (slot->used > heap_size) return FALSE;
    slot->capacity = heap_size;
    return TRUE;
  }
  HINSTANCE task = TaskGetCurrent();
  if (!task) {
    heaps.executable_size = heap_size;
    return TRUE;
  }
  heaps.task_sizes[task] = heap_size;
  LocalHeap* heap = TaskHeap(task, false);
  if (heap) {
    if (heap->used > heap_size) return FALSE;
    heap->capacity = heap_size;
  }
  return TRUE;
}

// The budget check comes before the slot search, so a failed request adds no slot. The lowest free
// slot is reused, which recycles handles of freed blocks.
HLOCAL LocalAllocFrom(const void* caller, UINT flags, UINT bytes) {
  if (FaultCheck(TEST_FAULT_ALLOC)) return 0;
  LocalHeap* heap = HeapOf(caller, true);
  if (!heap) return 0;
  uint32_t cost = Cost(bytes);
  if (heap->used + cost > heap->capacity) return 0;
  size_t index = 0;
  while (index < heap->blocks.size() && heap->blocks[index].used) ++index;
  if (index == heap->blocks.size()) {
    // Keeps handles inside 16 bits before the vector grows by one slot.
    if (kFirstHandle + (index + 1) * kHandleStep > 0xFFFF) return 0;
    heap->blocks.emplace_back();
  }
  unsigned char* data = NewMemory(bytes, (flags & LMEM_ZEROINIT) != 0);
  if (!data) return 0;
  LocalBlock& b = heap->blocks[index];
  b = LocalBlock{};
  b.used = true;
  // Only the movable, zero-init and discardable attributes are kept; any other bits passed are
  // dropped.
  b.flags = flags & (LMEM_MOVEABLE | LMEM_ZEROINIT | LMEM_DISCARDABLE);
  b.size = bytes;
  b.data = data;
  heap->used += cost;
  return static_cast<HLOCAL>(kFirstHandle + index * kHandleStep);
}

HLOCAL LocalReAllocFrom(const void* caller, HLOCAL h, UINT bytes, UINT flags) {
  LocalHeap* heap = HeapOf(caller, false);
  LocalBlock* b = Find(heap, h);
  if (!b) return 0;
  // LMEM_MODIFY changes only the discardable bit and ignores bytes.
  if (flags & LMEM_MODIFY) {
    b->flags = (b->flags & ~LMEM_DISCARDABLE) | (flags & LMEM_DISCARDABLE);
    return h;
  }
  if (bytes == b->size) return h;
  // A block may move if it is movable and unlocked, or if the caller passes LMEM_MOVEABLE. Growing
  // without moving is refused.
  bool may_move = ((b->flags & LMEM_MOVEABLE) && b->lock_count == 0) || (flags & LMEM_MOVEABLE);
  if (bytes > b->size && !may_move) return 0;
  uint32_t old_cost = Cost(b->size), new_cost = Cost(bytes);
  // Only growth is checked against the fault hook and the capacity; shrinking always fits.
  if (new_cost > old_cost) {
    if (FaultCheck(TEST_FAULT_ALLOC)) return 0;
    if (heap->used + (new_cost - old_cost) > heap->capacity) return 0;
  }
  // Reached only when shrinking a block that may not move: the data pointer stays and the size and
  // cost drop.
  if (!may_move) {
    heap->used = heap->used - old_cost + new_cost;
    b->size = bytes;
    return h;
  }
  unsigned char* data = NewMemory(bytes, false);
  if (!data) return 0;
  UINT common = bytes < b->size ? bytes : b->size;
  std::memcpy(data, b->data, common);
  // Bytes beyond the old size are zeroed only with LMEM_ZEROINIT; otherwise they keep NewMemory's
  // fill.
  if (bytes > common && (flags & LMEM_ZEROINIT)) std::memset(data + common, 0, bytes - common);
  DropMemory(b->data, b->size);
  b->data = data;
  b->size = bytes;
  heap->used = heap->used - old_cost + new_cost;
  return h;
}

// Returns 0 on success and h when no block matches. The slot is reset, so the handle names nothing
// until a later allocation reuses it.
HLOCAL LocalFreeFrom(const void* caller, HLOCAL h) {
  LocalHeap* heap = HeapOf(caller, false);
  LocalBlock* b = Find(heap, h);
  if (!b) return h;
  heap->used -= Cost(b->size);
  DropMemory(b->data, b->size);
  *b = LocalBlock{};
  return 0;
}

void* LocalLockFrom(const void* caller, HLOCAL h) {
  LocalBlock* b = Find(HeapOf(caller, false), h);
  if (!b) return nullptr;
  // The fault hook runs after the handle is found, so a strange handle never consumes an armed
  // fault, and a failed lock leaves lock_count unchanged.
  if (FaultCheck(TEST_FAULT_LOCK)) return nullptr;
  // Moves only on the first lock of a movable block. If the new memory cannot be had, the block
  // stays where it is and the lock still succeeds.
  if (b->lock_count == 0 && (b->flags & LMEM_MOVEABLE) && MoveOnLock()) {
    unsigned char* moved = NewMemory(b->size, false);
    if (moved) {
      std::memcpy(moved, b->data, b->size);
      DropMemory(b->data, b->size);
      b->data = moved;
    }
  }
  ++b->lock_count;
  return b->data;
}

BOOL LocalUnlockFrom(const void* caller, HLOCAL h) {
  LocalBlock* b = Find(HeapOf(caller, false), h);
  if (!b) return FALSE;
  if (b->lock_count > 0) --b->lock_count;
  // TRUE while the block is still locked; unlocking an unlocked block changes nothing and returns
  // FALSE.
  return b->lock_count > 0 ? TRUE : FALSE;
}

UINT LocalSizeFrom(const void* caller, HLOCAL h) {
  LocalBlock* b = Find(HeapOf(caller, false), h);
  return b ? b->size : 0;
}

UINT LocalFlagsFrom(const void* caller, HLOCAL h) {
  LocalBlock* b = Find(HeapOf(caller, false), h);
  if (!b) return 0;
  // The low byte reports the lock count, held at 255 for deeper nesting.
  UINT result = static_cast<UINT>(b->lock_count > 255 ? 255 : b->lock_count);
  if (b->flags & LMEM_DISCARDABLE) result |= LMEM_DISCARDABLE;
  return result;
}

// The requested minimum is ignored: nothing is discarded or moved. The result is the free room
// less one block header, clamped to 0xFFFF; a fresh 8192-byte heap reports 8192 - 16 - 4 = 8172.
UINT LocalCompactFrom(const void* caller, UINT) {
  LocalHeap* heap = HeapOf(caller, true);
  if (!heap) return 0;
  uint32_t room = heap->capacity > heap->used ? heap->capacity - heap->used : 0;
  room = room > kLocalBlockHeader ? room - kLocalBlockHeader : 0;
  return static_cast<UINT>(room > 0xFFFF ? 0xFFFF : room);
}

UINT LocalHeapUsedFrom(const void* caller) {
  LocalHeap* heap = HeapOf(caller, false);
  return heap ? static_cast<UINT>(heap->used) : 0;
}

void LocalForgetLibraryHeapFrom(const void* caller) {
  const void* base = ModuleBase(caller);
  if (base) All().libraries.erase(base);
}

// Erasing the heap runs its destructor, which frees every block the task still holds.
void LocalMemFreeTask(HINSTANCE task) {
  All().tasks.erase(task);
  All().task_sizes.erase(task);
}

// Library heaps survive, since they are shared by every task.
void LocalMemResetTasks() {
  All().tasks.clear();
  All().task_sizes.clear();
}

}  // namespace win16

// Inside an exported function, the return address lies in the calling code, so HeapOf chooses that
// code's module heap.
#define WIN16_CALLER __builtin_extract_return_addr(__builtin_return_address(0))

extern "C" {

BOOL LocalInitHeap(UINT heap_size) { return win16::LocalInitHeapFrom(WIN16_CALLER, heap_size); }

// Only segment 0 is accepted, and the heap size is end - start.
BOOL LocalInit(UINT segment, UINT start, UINT end) {
  if (segment != 0 || end <= start) return FALSE;
  return win16::LocalInitHeapFrom(WIN16_CALLER, static_cast<UINT>(end - start));
}

HLOCAL LocalAlloc(UINT flags, UINT bytes) { return win16::LocalAllocFrom(WIN16_CALLER, flags, bytes); }

HLOCAL LocalReAlloc(HLOCAL h, UINT bytes, UINT flags) {
  return win16::LocalReAllocFrom(WIN16_CALLER, h, bytes, flags);
}

HLOCAL LocalFree(HLOCAL h) { return win16::LocalFreeFrom(WIN16_CALLER, h); }
void* LocalLock(HLOCAL h) { return win16::LocalLockFrom(WIN16_CALLER, h); }
BOOL LocalUnlock(HLOCAL h) { return win16::LocalUnlockFrom(WIN16_CALLER, h); }
UINT LocalSize(HLOCAL h) { return win16::LocalSizeFrom(WIN16_CALLER, h); }
UINT LocalFlags(HLOCAL h) { return win16::LocalFlagsFrom(WIN16_CALLER, h); }
UINT LocalCompact(UINT min_free) { return win16::LocalCompactFrom(WIN16_CALLER, min_free); }

// Counts used slots across every library heap and task heap.
int TestLiveLocalBlocks(void) {
  int count = 0;
  for (auto& [base, heap] : win16::All().libraries)
    for (auto& b : heap->blocks) count += b.used ? 1 : 0;
  for (auto& [task, heap] : win16::All().tasks)
    for (auto& b : heap->blocks) count += b.used ? 1 : 0;
  return count;
}

// Reports the heap of whatever code calls this test function.
UINT TestLocalHeapUsed(void) { return win16::LocalHeapUsedFrom(WIN16_CALLER); }

}  // extern "C"
