/*
 * Puts a user pointer inside a raw system block and records the requested size and padding just in
 * front of it. Place is the writing side; RequestedSize and Padding later read both back from the
 * user pointer alone, so no separate table is needed.
 */
#include "Runtime/memory/SystemBlockLayout.h"

#include <cstring>

#include "Runtime/memory/Alignment.h"

void WriteBlockPadding(char* header, size_t padding)
{
    std::memset(header - padding, SystemBlockLayout::kPaddingFill, padding);
    const uint32_t length = static_cast<uint32_t>(padding);
    std::memcpy(header - 4, &length, sizeof(length));
}

size_t SystemBlockLayout::SystemSize(size_t size, size_t alignment)
{
    // Compared by subtraction so that the test itself cannot wrap. Header and padding add at most
    // alignment + 7 bytes: at alignment 16, 8 + 15 = 23.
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
    BlockHeaderWords<8>::Write(user, size, padding);
}

size_t SystemBlockLayout::RequestedSize(const void* user)
{
    return BlockHeaderWords<8>::RequestedSize(user);
}

size_t SystemBlockLayout::Padding(const void* user)
{
    return BlockHeaderWords<8>::Padding(user);
}
