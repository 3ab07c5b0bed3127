/*
 * kernel/local_heap.h - local heaps, private side.
 *
 * The heap a LocalAlloc uses is the calling code's data segment: the code
 * of a shared library that declared a heap (LocalInitHeap) uses that
 * library's heap, shared by every task; any other code uses the current
 * task's heap. The exported functions pass their return address as
 * `caller`; tests pass an address inside the module they mean.
 */
#ifndef WIN16_KERNEL_LOCAL_HEAP_H
#define WIN16_KERNEL_LOCAL_HEAP_H

#include "win16/kernel.h"

namespace win16 {

constexpr UINT kDefaultTaskHeap = 8192;   // bytes, a task that declared none
constexpr UINT kLocalHeapHeader = 16;     // bytes the heap itself uses
constexpr UINT kLocalBlockHeader = 4;     // bytes each block costs beyond its size

BOOL LocalInitHeapFrom(const void* caller, UINT heap_size);
HLOCAL LocalAllocFrom(const void* caller, UINT flags, UINT bytes);
HLOCAL LocalReAllocFrom(const void* caller, HLOCAL h, UINT bytes, UINT flags);
HLOCAL LocalFreeFrom(const void* caller, HLOCAL h);
void* LocalLockFrom(const void* caller, HLOCAL h);
BOOL LocalUnlockFrom(const void* caller, HLOCAL h);
UINT LocalSizeFrom(const void* caller, HLOCAL h);
UINT LocalFlagsFrom(const void* caller, HLOCAL h);
UINT LocalCompactFrom(const void* caller, UINT min_free);
UINT LocalHeapUsedFrom(const void* caller);
// Drops the heap of the library holding `caller` (tests).
void LocalForgetLibraryHeapFrom(const void* caller);

}  // namespace win16

#endif  // WIN16_KERNEL_LOCAL_HEAP_H
