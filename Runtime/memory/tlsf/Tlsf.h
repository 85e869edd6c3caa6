#pragma once
// A two-level segregated fit heap inside one caller-provided block of memory:
// constant-time allocate and free for the pools of DynamicHeapAllocator.
//
// Layout: the control structure (6536 bytes) sits at the start of the memory,
// followed by the blocks. Sizes are multiples of 8; every block has an 8-byte
// size word (bit 0 = free, bit 1 = the physically previous block is free) and
// the user pointer 16 bytes after its start; a block's last 8 bytes hold the
// back link of the next block while the block is free. The heap takes no lock.
#include <cstddef>
#include <cstdint>

struct TlsfControl;
using TlsfHandle = TlsfControl*;

// Called for every physical block in address order.
using TlsfWalker = void (*)(void* pointer, size_t size, int used, void* user);

constexpr size_t kTlsfAlignment = 8;
constexpr size_t kTlsfControlSize = 6536;
constexpr size_t kTlsfMinimumBlockSize = 24;
// The control structure, the first free block's size word and the end sentinel's.
constexpr size_t kTlsfPoolOverhead = kTlsfControlSize + 16;
constexpr size_t kTlsfMinimumPoolSize = kTlsfPoolOverhead + kTlsfMinimumBlockSize;

// Builds the heap in bytes of memory (8-byte aligned); null, with the
// minimum-size message printed, when the size does not fit the heap's limits.
TlsfHandle tlsf_create(void* memory, size_t bytes);
// Null for size 0, a size of 2^32 or more, or when no free block fits.
// The alignment is a power of two; below 8 it is 8.
void* tlsf_memalign(TlsfHandle tlsf, size_t alignment, size_t size);
void* tlsf_malloc(TlsfHandle tlsf, size_t size);
void tlsf_free(TlsfHandle tlsf, void* pointer);
// Null pointer: allocate; size 0: free and null. Grows into a free successor or
// shrinks in place when the address satisfies the alignment; otherwise moves.
// On failure the old block stays valid and null is returned.
void* tlsf_realloc_aligned(TlsfHandle tlsf, void* pointer, size_t alignment, size_t size);
// The block's size without the flag bits (at least the size requested).
size_t tlsf_block_size(const void* pointer);
// Number of inconsistencies found in the free lists, the bitmaps and the
// physical chain; 0 for a sound heap.
int tlsf_check(TlsfHandle tlsf);
// Null walker: print every block with ConsolePrintf.
void tlsf_walk(TlsfHandle tlsf, TlsfWalker walker, void* user);
void tlsf_default_walker(void* pointer, size_t size, int used, void* user);
