#include "Runtime/memory/SystemBlockLayout.h"

#include <cstring>

#include "Runtime/memory/Alignment.h"

namespace
{
// Both layouts keep the header word right before the user pointer and the
// padding right before the first of their header bytes (the header word
// alone, or the tag and the header word), its length in its last 4 bytes.
void WriteBlockHeader(void* user, size_t size, size_t padding, size_t headerBytes)
{
    char* header = static_cast<char*>(user) - headerBytes;
    if (padding != 0)
    {
        std::memset(header - padding, SystemBlockLayout::kPaddingFill, padding);
        const uint32_t length = static_cast<uint32_t>(padding);
        std::memcpy(header - 4, &length, sizeof(length));
    }
    const uint64_t word = (static_cast<uint64_t>(size) << 1) | (padding != 0 ? 1u : 0u);
    std::memcpy(static_cast<char*>(user) - 8, &word, sizeof(word));
}

size_t BlockPadding(const void* user, size_t headerBytes)
{
    uint64_t word;
    std::memcpy(&word, static_cast<const char*>(user) - 8, sizeof(word));
    if ((word & 1) == 0)
        return 0;
    uint32_t length;
    std::memcpy(&length, static_cast<const char*>(user) - headerBytes - 4, sizeof(length));
    return length;
}
} // namespace

size_t SystemBlockLayout::SystemSize(size_t size, size_t alignment)
{
    if (size > SIZE_MAX - alignment - 7)
        return 0;
    return size + alignment + 7;
}

size_t SystemBlockLayout::PaddingFor(const void* systemBlock, size_t alignment)
{
    const uintptr_t first = reinterpret_cast<uintptr_t>(systemBlock) + 8;
    return static_cast<size_t>(AlignUp(first, alignment) - first);
}

void* SystemBlockLayout::Place(void* systemBlock, size_t size, size_t alignment)
{
    const size_t padding = PaddingFor(systemBlock, alignment);
    char* user = static_cast<char*>(systemBlock) + padding + 8;
    WriteHeader(user, size, padding);
    return user;
}

void SystemBlockLayout::WriteHeader(void* user, size_t size, size_t padding)
{
    WriteBlockHeader(user, size, padding, 8);
}

size_t SystemBlockLayout::RequestedSize(const void* user)
{
    uint64_t word;
    std::memcpy(&word, static_cast<const char*>(user) - 8, sizeof(word));
    return static_cast<size_t>(word >> 1);
}

size_t SystemBlockLayout::Padding(const void* user)
{
    return BlockPadding(user, 8);
}

size_t TaggedBlockLayout::SystemSize(size_t size, size_t alignment, size_t heapAlignment)
{
    alignment = UserAlignment(alignment);
    const size_t extra = alignment > heapAlignment ? alignment - heapAlignment : 0;
    if (size > SIZE_MAX - kHeaderBytes - extra - 15)
        return 0;
    return AlignUp(size + kHeaderBytes + extra, 16);
}

char* TaggedBlockLayout::UserFor(void* systemBlock, size_t alignment)
{
    return AlignUp(static_cast<char*>(systemBlock) + kHeaderBytes, UserAlignment(alignment));
}

void TaggedBlockLayout::WriteHeader(void* user, size_t size, size_t padding)
{
    WriteBlockHeader(user, size, padding, kHeaderBytes);
}

size_t TaggedBlockLayout::RequestedSize(const void* user)
{
    return SystemBlockLayout::RequestedSize(user);
}

size_t TaggedBlockLayout::Padding(const void* user)
{
    return BlockPadding(user, kHeaderBytes);
}
