/*
 * Runs a two-level segregated-fit heap inside memory the caller supplies. The control structure
 * sits at the front, followed by a chain of blocks that ends in a zero-size sentinel; free blocks
 * are also linked into lists by size class, with two levels of bitmaps showing which lists hold
 * something. An allocation rounds its size, takes a block through the bitmaps, cuts off the tail
 * and marks the rest used. A free marks the block, merges it with free neighbours and files the
 * result. Nothing here locks, so callers must serialise access to a heap.
 */
#include "Runtime/memory/tlsf/Tlsf.h"

#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/Alignment.h"

namespace
{
constexpr int kSecondLevelLog2 = 5;
constexpr int kSecondLevelCount = 1 << kSecondLevelLog2; // 32
constexpr int kAlignmentLog2 = 3;
constexpr int kFirstLevelShift = kSecondLevelLog2 + kAlignmentLog2;     // 8
constexpr int kFirstLevelMax = 32;                                      // sizes below 2^32
// Level 0 covers sizes below 256, level 1 covers 256 to 511, and level 24 covers 2^31 up to 2^32 -
// 1.
constexpr int kFirstLevelCount = kFirstLevelMax - kFirstLevelShift + 1; // 25
constexpr size_t kSmallBlockSize = size_t(1) << kFirstLevelShift;       // 256
constexpr size_t kBlockSizeLimit = size_t(1) << kFirstLevelMax;

constexpr size_t kFreeBit = 1;
constexpr size_t kPreviousFreeBit = 2;
// Sizes are multiples of 8, which leaves the low bits of the size word free for flags.
constexpr size_t kFlagBits = kFreeBit | kPreviousFreeBit;

// The previous-physical link belongs to the preceding block's last 8 bytes and
// is valid only while that block is free; the free links exist only while this
// block is free and overlay its user area.
struct BlockHeader
{
    BlockHeader* previousPhysical;
    size_t sizeWord;
    BlockHeader* nextFree;
    BlockHeader* previousFree;
};

constexpr size_t kUserOffset = offsetof(BlockHeader, nextFree); // 16
constexpr size_t kUsedOverhead = sizeof(size_t);                // the size word
// A split leaves a block of at least the minimum size plus its size word.
constexpr size_t kSplitMinimum = sizeof(BlockHeader); // 32
static_assert(kUserOffset == 16 && kSplitMinimum == 32);
// The user area of a free block must hold its two links and the next block's back link: 16 + 8 =
// 24 bytes.
static_assert(sizeof(BlockHeader) - sizeof(BlockHeader*) == kTlsfMinimumBlockSize);

size_t SizeOf(const BlockHeader* block)
{
    return block->sizeWord & ~kFlagBits;
}

void SetSize(BlockHeader* block, size_t size)
{
    block->sizeWord = size | (block->sizeWord & kFlagBits);
}

bool IsFree(const BlockHeader* block)
{
    return (block->sizeWord & kFreeBit) != 0;
}

bool IsPreviousFree(const BlockHeader* block)
{
    return (block->sizeWord & kPreviousFreeBit) != 0;
}

bool IsLast(const BlockHeader* block)
{
    return SizeOf(block) == 0;
}

void* UserPointer(const BlockHeader* block)
{
    return reinterpret_cast<char*>(const_cast<BlockHeader*>(block)) + kUserOffset;
}

BlockHeader* BlockFromUser(const void* pointer)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(pointer)) - kUserOffset);
}

// The next block starts where this block's last 8 bytes begin.
BlockHeader* NextPhysical(const BlockHeader* block)
{
    // Header to header is the size plus 8: a 24-byte block at B has its user area at B + 16 and
    // its neighbour at B + 32.
    return reinterpret_cast<BlockHeader*>(static_cast<char*>(UserPointer(block)) + SizeOf(block) - kUsedOverhead);
}

// Keeps the neighbour's back link and flag in step with this block's state.
BlockHeader* LinkNext(BlockHeader* block)
{
    BlockHeader* next = NextPhysical(block);
    // This lands in the block's own last 8 bytes, so they must not hold live user data.
    next->previousPhysical = block;
    return next;
}

void MarkFree(BlockHeader* block)
{
    BlockHeader* next = LinkNext(block);
    next->sizeWord |= kPreviousFreeBit;
    block->sizeWord |= kFreeBit;
}

void MarkUsed(BlockHeader* block)
{
    BlockHeader* next = NextPhysical(block);
    next->sizeWord &= ~kPreviousFreeBit;
    block->sizeWord &= ~kFreeBit;
}

int HighestBit(size_t value)
{
    return 63 - __builtin_clzll(static_cast<unsigned long long>(value));
}

int LowestBit(uint32_t value)
{
    return __builtin_ctz(value);
}

size_t AlignDown(size_t value, size_t alignment)
{
    return value & ~(alignment - 1);
}

// 0 for a request the heap cannot serve.
size_t AdjustRequest(size_t size)
{
    if (size == 0 || size >= kBlockSizeLimit)
        return 0;
    const size_t aligned = AlignUp(size, kTlsfAlignment);
    return aligned < kTlsfMinimumBlockSize ? kTlsfMinimumBlockSize : aligned;
}

void MapSize(size_t size, int& firstLevel, int& secondLevel)
{
    if (size < kSmallBlockSize)
    {
        firstLevel = 0;
        // Each small class holds a single size: 24 goes to class 3 and 248 to class 31.
        secondLevel = static_cast<int>(size >> kAlignmentLog2);
        return;
    }
    const int top = HighestBit(size);
    // Each power of two is cut into 32 equal classes. For 1000 the top bit is 9, 1000 >> 4 is 62,
    // so it goes to first level 2, second level 30, which spans 992 to 1007.
    secondLevel = static_cast<int>(size >> (top - kSecondLevelLog2)) - kSecondLevelCount;
    firstLevel = top - (kFirstLevelShift - 1);
}

// Rounds the size up to the next class boundary, so that every block of the
// class found is large enough.
void MapSearchSize(size_t size, int& firstLevel, int& secondLevel)
{
    // A search for 1000 adds 15 and maps 1015 to second level 31, which starts at 1008. Class 30
    // is passed over because it may hold blocks as small as 992. A size on a boundary, such as
    // 992, stays in its own class, and small sizes need no rounding.
    if (size >= kSmallBlockSize)
        size += (size_t(1) << (HighestBit(size) - kSecondLevelLog2)) - 1;
    MapSize(size, firstLevel, secondLevel);
}
} // namespace

struct TlsfControl
{
    BlockHeader sentinel; // kept empty; a fixed part of the layout
    uint32_t firstLevelBitmap;
    uint32_t secondLevelBitmaps[kFirstLevelCount];
    BlockHeader* heads[kFirstLevelCount][kSecondLevelCount];
};
static_assert(sizeof(TlsfControl) == kTlsfControlSize);

namespace
{
// The levels must name the class the block was filed under, so a block has to leave its list
// before its size changes. Only removing a list's last block clears the second-level bit, and only
// an empty row clears the first-level bit.
void RemoveFree(TlsfControl* control, BlockHeader* block, int firstLevel, int secondLevel)
{
    BlockHeader* previous = block->previousFree;
    BlockHeader* next = block->nextFree;
    if (next != nullptr)
        next->previousFree = previous;
    if (previous != nullptr)
    {
        previous->nextFree = next;
        return;
    }
    control->heads[firstLevel][secondLevel] = next;
    if (next == nullptr)
    {
        control->secondLevelBitmaps[firstLevel] &= ~(1u << secondLevel);
        if (control->secondLevelBitmaps[firstLevel] == 0)
            control->firstLevelBitmap &= ~(1u << firstLevel);
    }
}

void InsertFree(TlsfControl* control, BlockHeader* block)
{
    int firstLevel = 0;
    int secondLevel = 0;
    MapSize(SizeOf(block), firstLevel, secondLevel);
    BlockHeader* head = control->heads[firstLevel][secondLevel];
    block->nextFree = head;
    block->previousFree = nullptr;
    if (head != nullptr)
        head->previousFree = block;
    control->heads[firstLevel][secondLevel] = block;
    control->firstLevelBitmap |= 1u << firstLevel;
    control->secondLevelBitmaps[firstLevel] |= 1u << secondLevel;
}

void RemoveFree(TlsfControl* control, BlockHeader* block)
{
    int firstLevel = 0;
    int secondLevel = 0;
    MapSize(SizeOf(block), firstLevel, secondLevel);
    RemoveFree(control, block, firstLevel, secondLevel);
}

BlockHeader* FindFree(TlsfControl* control, size_t size)
{
    if (size == 0)
        return nullptr;
    int firstLevel = 0;
    int secondLevel = 0;
    MapSearchSize(size, firstLevel, secondLevel);
    // Near 2^32 the rounded size leaves the table: nothing can fit.
    if (firstLevel >= kFirstLevelCount)
        return nullptr;
    // Looks first for a class at or above the wanted one in the same row, then takes the lowest
    // filled class of the next filled row. Either way the list head is large enough, so no list is
    // walked. LowestBit needs a nonzero map, hence the tests.
    uint32_t secondMap = control->secondLevelBitmaps[firstLevel] & (~0u << secondLevel);
    if (secondMap == 0)
    {
        const uint32_t firstMap = firstLevel + 1 < 32 ? control->firstLevelBitmap & (~0u << (firstLevel + 1)) : 0;
        if (firstMap == 0)
            return nullptr;
        firstLevel = LowestBit(firstMap);
        secondMap = control->secondLevelBitmaps[firstLevel];
    }
    secondLevel = LowestBit(secondMap);
    BlockHeader* block = control->heads[firstLevel][secondLevel];
    RemoveFree(control, block, firstLevel, secondLevel);
    return block;
}

bool CanSplit(const BlockHeader* block, size_t size)
{
    // The remainder needs 24 bytes plus its size word. A 56-byte block asked for 24 can be split;
    // a 48-byte one cannot and is handed out whole, so tlsf_block_size then reports 48.
    return SizeOf(block) >= size + kSplitMinimum;
}

// Cuts the block to size and returns the free remainder (not yet in a list).
BlockHeader* Split(BlockHeader* block, size_t size)
{
    BlockHeader* remainder =
        reinterpret_cast<BlockHeader*>(static_cast<char*>(UserPointer(block)) + size - kUsedOverhead);
    // Taken before SetSize overwrites the old size. Cutting 24 from 56 leaves 56 - 32 = 24.
    const size_t remainderSize = SizeOf(block) - (size + kUsedOverhead);
    // Overwrites whatever user data was here and starts with both flags clear; a caller whose
    // front part stays free must set the previous-free flag itself.
    remainder->sizeWord = remainderSize;
    SetSize(block, size);
    MarkFree(remainder);
    return remainder;
}

// Absorbs the physically next block; the caller took it out of its list.
BlockHeader* Absorb(BlockHeader* block, BlockHeader* next)
{
    // The swallowed size word becomes usable space: 24 and 24 join to 56. The block after them
    // must then point back to the new start.
    SetSize(block, SizeOf(block) + SizeOf(next) + kUsedOverhead);
    LinkNext(block);
    return block;
}

BlockHeader* MergeWithPrevious(TlsfControl* control, BlockHeader* block)
{
    if (!IsPreviousFree(block))
        return block;
    // The back link may be read only after the flag test, since in a used neighbour these bytes
    // are user data.
    BlockHeader* previous = block->previousPhysical;
    RemoveFree(control, previous);
    return Absorb(previous, block);
}

BlockHeader* MergeWithNext(TlsfControl* control, BlockHeader* block)
{
    BlockHeader* next = NextPhysical(block);
    // The end sentinel is not marked free, so merging stops at the end of the pool.
    if (!IsFree(next))
        return block;
    RemoveFree(control, next);
    return Absorb(block, next);
}

// Hands a free block out with the given size, returning any usable tail.
void* PrepareUsed(TlsfControl* control, BlockHeader* block, size_t size)
{
    if (block == nullptr)
        return nullptr;
    if (CanSplit(block, size))
    {
        BlockHeader* remainder = Split(block, size);
        InsertFree(control, remainder);
    }
    MarkUsed(block);
    return UserPointer(block);
}

// Gives the leading gap of a free block back to the lists; returns the rest.
BlockHeader* TrimLeading(TlsfControl* control, BlockHeader* block, size_t gap)
{
    // The size word of the rest takes the last 8 bytes of the gap. With the user area at 0x1010
    // and a gap of 48, the gap block gets 40 bytes and the rest has its user area at 0x1040.
    BlockHeader* rest = Split(block, gap - kUsedOverhead);
    // The gap block stays free; the rest follows a free block.
    block->sizeWord |= kFreeBit;
    rest->sizeWord |= kPreviousFreeBit;
    LinkNext(block);
    InsertFree(control, block);
    return rest;
}

// Shrinks a used block in place, returning the tail to the lists.
void TrimUsed(TlsfControl* control, BlockHeader* block, size_t size)
{
    if (!CanSplit(block, size))
        return;
    BlockHeader* remainder = Split(block, size);
    remainder->sizeWord &= ~kPreviousFreeBit;
    // The tail may border a free block; without this merge two free blocks would stand side by
    // side, which tlsf_check counts as an error.
    remainder = MergeWithNext(control, remainder);
    InsertFree(control, remainder);
}

BlockHeader* FirstBlock(TlsfControl* control)
{
    // The first block's back link overlays the control structure's last 8
    // bytes; it is never read, because nothing precedes the first block.
    return reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(control) + kTlsfControlSize - sizeof(BlockHeader*));
}
} // namespace

TlsfHandle tlsf_create(void* memory, size_t bytes)
{
    const size_t rounded = AlignDown(bytes, kTlsfAlignment);
    // The first block must stay below 2^32: the size classes end there.
    if (memory == nullptr || rounded < kTlsfMinimumPoolSize || rounded - kTlsfPoolOverhead >= kBlockSizeLimit)
    {
        ConsolePrintf("tlsf_create: Pool size must be at least %d bytes.\n", static_cast<int>(kTlsfMinimumPoolSize));
        return nullptr;
    }
    // The handle is the address of the caller's memory, so that memory must stay in place for as
    // long as the heap is used.
    TlsfControl* control = static_cast<TlsfControl*>(memory);
    std::memset(control, 0, sizeof(TlsfControl));

    BlockHeader* block = FirstBlock(control);
    block->sizeWord = 0;
    SetSize(block, rounded - kTlsfPoolOverhead);
    block->sizeWord |= kFreeBit;
    InsertFree(control, block);

    // The zero-size end sentinel: used, with its predecessor free.
    BlockHeader* end = LinkNext(block);
    // Assigned whole, because only the control structure was cleared above. Size zero ends the
    // walks, and the clear free bit keeps the sentinel out of merges.
    end->sizeWord = kPreviousFreeBit;
    return control;
}

void* tlsf_memalign(TlsfHandle tlsf, size_t alignment, size_t size)
{
    const size_t adjusted = AdjustRequest(size);
    if (adjusted == 0)
        return nullptr;
    if (alignment <= kTlsfAlignment)
        return PrepareUsed(tlsf, FindFree(tlsf, adjusted), adjusted);

    // Search for room to cut a leading gap of at least one whole block.
    if (alignment >= kBlockSizeLimit || adjusted > kBlockSizeLimit - alignment - kSplitMinimum)
        return nullptr;
    // Covers the worst leading gap as well as the block: 104 bytes at alignment 64 search for 104
    // + 64 + 32 - 1 = 199, rounded up to 200. What the gap does not use is split off again in
    // PrepareUsed.
    const size_t searchSize = AlignUp(adjusted + alignment + kSplitMinimum - 1, kTlsfAlignment);
    BlockHeader* block = FindFree(tlsf, searchSize);
    if (block == nullptr)
        return nullptr;
    const uintptr_t user = reinterpret_cast<uintptr_t>(UserPointer(block));
    uintptr_t aligned = AlignUp(user, alignment);
    size_t gap = aligned - user;
    if (gap != 0 && gap < kSplitMinimum)
    {
        // Too small to stand as a block: move to an aligned address further on.
        const size_t missing = kSplitMinimum - gap;
        // At alignment 16 a user address of 0x1008 gives a gap of 8, with 24 missing. 0x1010 + 24
        // rounds up to 0x1030, so the gap becomes 40 and can stand as a 32-byte block.
        aligned = AlignUp(aligned + (missing > alignment ? missing : alignment), alignment);
        gap = aligned - user;
    }
    if (gap != 0)
        block = TrimLeading(tlsf, block, gap);
    return PrepareUsed(tlsf, block, adjusted);
}

void* tlsf_malloc(TlsfHandle tlsf, size_t size)
{
    return tlsf_memalign(tlsf, kTlsfAlignment, size);
}

void tlsf_free(TlsfHandle tlsf, void* pointer)
{
    if (pointer == nullptr)
        return;
    BlockHeader* block = BlockFromUser(pointer);
    // Marking comes first so the following block already carries its flag and back link when the
    // merges run. Filing comes last, because the list is chosen by the merged size. The pointer
    // must be a live one from this heap.
    MarkFree(block);
    block = MergeWithPrevious(tlsf, block);
    block = MergeWithNext(tlsf, block);
    InsertFree(tlsf, block);
}

// A null pointer allocates and size zero frees. A resize stays in place if the block, alone or
// with a free next block, is large enough and the address is aligned; otherwise the contents move.
// When null comes back for a nonzero size, the old block is untouched.
void* tlsf_realloc_aligned(TlsfHandle tlsf, void* pointer, size_t alignment, size_t size)
{
    if (pointer == nullptr)
        return tlsf_memalign(tlsf, alignment, size);
    if (size == 0)
    {
        tlsf_free(tlsf, pointer);
        return nullptr;
    }
    const size_t adjusted = AdjustRequest(size);
    if (adjusted == 0)
        return nullptr;
    if (alignment < kTlsfAlignment)
        alignment = kTlsfAlignment;

    BlockHeader* block = BlockFromUser(pointer);
    BlockHeader* next = NextPhysical(block);
    const size_t current = SizeOf(block);
    const size_t combined = current + SizeOf(next) + kUsedOverhead;
    const bool fitsInPlace = adjusted <= current || (IsFree(next) && adjusted <= combined);
    const bool aligned = (reinterpret_cast<uintptr_t>(pointer) & (alignment - 1)) == 0;
    if (!fitsInPlace || !aligned)
    {
        void* moved = tlsf_memalign(tlsf, alignment, size);
        if (moved != nullptr)
        {
            // The old block may be larger than its original request, so the copy is capped at the
            // new size. It must come before the free, which writes links into the old user area.
            std::memcpy(moved, pointer, current < size ? current : size);
            tlsf_free(tlsf, pointer);
        }
        return moved;
    }
    if (adjusted > current)
    {
        RemoveFree(tlsf, next);
        Absorb(block, next);
        // The block was used already; this clears the previous-free flag that the absorbed block
        // had left on its successor. Growing 24 to 40 with a free 56 behind it makes 88 first, and
        // TrimUsed then returns a block of 40.
        MarkUsed(block);
    }
    TrimUsed(tlsf, block, adjusted);
    return pointer;
}

// Gives the usable size, which can exceed the request: asking for 1 byte yields at least 24.
size_t tlsf_block_size(const void* pointer)
{
    if (pointer == nullptr)
        return 0;
    return SizeOf(BlockFromUser(pointer));
}

// Returns the number of failed expectations, so 0 means the heap is consistent. The first pass
// shows that each listed block is free and in the right class; the second follows the physical
// chain and shows that each free block is listed.
int tlsf_check(TlsfHandle tlsf)
{
    int errors = 0;
    auto expect = [&errors](bool condition)
    {
        if (!condition)
            ++errors;
    };

    // Bitmaps and free lists.
    for (int first = 0; first < kFirstLevelCount; ++first)
    {
        const bool firstBit = (tlsf->firstLevelBitmap & (1u << first)) != 0;
        expect(firstBit == (tlsf->secondLevelBitmaps[first] != 0));
        for (int second = 0; second < kSecondLevelCount; ++second)
        {
            const bool secondBit = (tlsf->secondLevelBitmaps[first] & (1u << second)) != 0;
            const BlockHeader* block = tlsf->heads[first][second];
            expect(secondBit == (block != nullptr));
            const BlockHeader* previous = nullptr;
            for (; block != nullptr; previous = block, block = block->nextFree)
            {
                expect(block->previousFree == previous);
                expect(IsFree(block));
                expect(!IsPreviousFree(block)); // free neighbours are always merged
                expect(SizeOf(block) >= kTlsfMinimumBlockSize);
                const BlockHeader* next = NextPhysical(block);
                expect(!IsFree(next));
                expect(IsPreviousFree(next) && next->previousPhysical == block);
                int firstLevel = 0;
                int secondLevel = 0;
                MapSize(SizeOf(block), firstLevel, secondLevel);
                expect(firstLevel == first && secondLevel == second);
            }
        }
    }

    // The physical chain: flags agree with the neighbours and the lists.
    bool previousFree = false;
    const BlockHeader* previous = nullptr;
    for (const BlockHeader* block = FirstBlock(tlsf);; block = NextPhysical(block))
    {
        // Starts out false because nothing precedes the first block.
        expect(IsPreviousFree(block) == previousFree);
        if (previousFree)
            expect(block->previousPhysical == previous);
        if (IsLast(block))
        {
            expect(!IsFree(block));
            break;
        }
        expect(SizeOf(block) % kTlsfAlignment == 0 && SizeOf(block) >= kTlsfMinimumBlockSize);
        if (IsFree(block))
        {
            int firstLevel = 0;
            int secondLevel = 0;
            MapSize(SizeOf(block), firstLevel, secondLevel);
            bool listed = false;
            for (const BlockHeader* it = tlsf->heads[firstLevel][secondLevel]; it != nullptr && !listed;
                 it = it->nextFree)
                listed = it == block;
            expect(listed);
        }
        previousFree = IsFree(block);
        previous = block;
    }
    return errors;
}

void tlsf_walk(TlsfHandle tlsf, TlsfWalker walker, void* user)
{
    if (walker == nullptr)
        walker = tlsf_default_walker;
    // The size word is read again after the walker returns, so the walker must not allocate from
    // or free into this heap.
    for (BlockHeader* block = FirstBlock(tlsf); !IsLast(block); block = NextPhysical(block))
        walker(UserPointer(block), SizeOf(block), IsFree(block) ? 0 : 1, user);
}

void tlsf_default_walker(void* pointer, size_t size, int used, void* /*user*/)
{
    // Narrowing the size loses nothing, as block sizes stay below 2^32.
    ConsolePrintf("\t%p %s size: %x (%p)\n", pointer, used ? "used" : "free", static_cast<unsigned>(size),
                  static_cast<void*>(BlockFromUser(pointer)));
}
