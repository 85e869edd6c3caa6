#pragma once
// The layout of a block taken straight from the system heap, used by the
// default allocator for every block and by the heap allocator for requests too
// large for its pools.
//
// The system block has size + alignment + 7 bytes; the user pointer is the
// first multiple of the alignment that leaves 8 bytes before it. Those 8 bytes
// hold (requested size << 1) | padded. When the user pointer is not at system
// block + 8, the padding in front of the header is filled with 0xAA and its
// length (32-bit) is stored in the 4 bytes right before the header.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/memory/Alignment.h"

// The padding fill in front of a block's header bytes, its length in its last
// 4 bytes.
void WriteBlockPadding(char* header, size_t padding);

// Both layouts keep the header word, (requested size << 1) | padded, right
// before the user pointer, and the padding right before the first of their
// header bytes (the header word alone, or the tag and the header word), its
// length in its last 4 bytes. Inline: they are the whole of the default
// allocator's work around the heap's own call on every allocation and free.
template <size_t kHeaderBytes>
struct BlockHeaderWords
{
    static void Write(void* user, size_t size, size_t padding)
    {
        if (padding != 0) [[unlikely]]
            WriteBlockPadding(static_cast<char*>(user) - kHeaderBytes, padding);
        const uint64_t word = (static_cast<uint64_t>(size) << 1) | (padding != 0 ? 1u : 0u);
        std::memcpy(static_cast<char*>(user) - 8, &word, sizeof(word));
    }
    static size_t RequestedSize(const void* user) { return static_cast<size_t>(Word(user) >> 1); }
    static size_t Padding(const void* user)
    {
        if ((Word(user) & 1) == 0) [[likely]]
            return 0;
        uint32_t length;
        std::memcpy(&length, static_cast<const char*>(user) - kHeaderBytes - 4, sizeof(length));
        return length;
    }

private:
    static uint64_t Word(const void* user)
    {
        uint64_t word;
        std::memcpy(&word, static_cast<const char*>(user) - 8, sizeof(word));
        return word;
    }
};

struct SystemBlockLayout
{
    static constexpr uint64_t kHeapCostPerBlock = 23;
    static constexpr uint8_t kPaddingFill = 0xAA;

    // Bytes to take from the system for a block; 0 when that overflows.
    static size_t SystemSize(size_t size, size_t alignment);
    // Lays the block out in the system block and returns the user pointer.
    static void* Place(void* systemBlock, size_t size, size_t alignment);
    // Bytes between the system block and the header word.
    static size_t PaddingFor(const void* systemBlock, size_t alignment);
    // Writes the padding fill, its length and the header word.
    static void WriteHeader(void* user, size_t size, size_t padding);
    static size_t RequestedSize(const void* user);
    static size_t Padding(const void* user);
    static void* SystemBlock(void* user) { return static_cast<char*>(user) - 8 - Padding(user); }
};

// The layout of the default allocator's blocks: SystemBlockLayout's, with the
// owner's tag word (BlockTag.h) in front of the header word, so that 16 bytes
// precede the user pointer:
//
//   [padding 0xAA..., its length (32-bit) in its last 4 bytes][tag][(size << 1) | padded][user...]
//
// The user pointer is the first multiple of the alignment (at least 8) that
// leaves 16 bytes after the system block's start. A heap whose blocks are
// aligned to the request already gives a block without padding.
struct TaggedBlockLayout
{
    static constexpr size_t kHeaderBytes = 16;
    static constexpr uint8_t kPaddingFill = SystemBlockLayout::kPaddingFill;

    static size_t UserAlignment(size_t alignment) { return alignment < 8 ? 8 : alignment; }
    // Bytes to take from a heap whose blocks are heapAlignment-aligned; 0
    // when that overflows.
    static size_t SystemSize(size_t size, size_t alignment, size_t heapAlignment)
    {
        alignment = UserAlignment(alignment);
        const size_t extra = alignment > heapAlignment ? alignment - heapAlignment : 0;
        if (size > SIZE_MAX - kHeaderBytes - extra - 15)
            return 0;
        return AlignUp(size + kHeaderBytes + extra, 16);
    }
    // Where the user pointer of a system block goes.
    static char* UserFor(void* systemBlock, size_t alignment)
    {
        return AlignUp(static_cast<char*>(systemBlock) + kHeaderBytes, UserAlignment(alignment));
    }
    // Writes the padding fill and its length and the header word (not the
    // tag) for a user pointer placed by UserFor.
    static void WriteHeader(void* user, size_t size, size_t padding)
    {
        BlockHeaderWords<kHeaderBytes>::Write(user, size, padding);
    }
    static size_t RequestedSize(const void* user) { return BlockHeaderWords<kHeaderBytes>::RequestedSize(user); }
    static size_t Padding(const void* user) { return BlockHeaderWords<kHeaderBytes>::Padding(user); }
    static char* SystemBlock(void* user) { return static_cast<char*>(user) - kHeaderBytes - Padding(user); }
};
