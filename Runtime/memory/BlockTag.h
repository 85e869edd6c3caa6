#pragma once
// The ownership tag of the system-heap allocators. Each block they hand out
// carries, 16 bytes in front of the user pointer, a word derived from the user
// pointer and the owning allocator; a free overwrites it. A pointer is theirs
// when the heap has mapped the header's address (asked of the heap itself,
// without reading anything) and the word there is the one that allocator
// would have written for it. So a block of the system's malloc, a pointer into
// the middle of a block, another allocator's block and a block already freed
// are all refused, and no header is trusted before it is verified.
//
// Not detected: two threads freeing the same block at the same moment (a race
// in the caller, which nothing short of a lock per free could tell apart).
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace BlockTag
{
// Bytes from the tag word to the user pointer.
constexpr size_t kOffset = 16;

// A per-allocator constant; the owner's address, mixed so that allocators
// next to each other get unrelated tags.
inline uint64_t CookieFor(const void* owner)
{
    uint64_t x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(owner)) ^ 0x6A09E667F3BCC909ull;
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 29;
    return x;
}

inline uint64_t For(const void* user, uint64_t cookie)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(user)) ^ cookie;
}

inline void Write(void* user, uint64_t cookie)
{
    const uint64_t tag = For(user, cookie);
    std::memcpy(static_cast<char*>(user) - kOffset, &tag, sizeof(tag));
}

// Makes the tag of a live block that of no block, before the block is freed or
// moved; Write puts it back when a resize failed.
inline void Clear(void* user, uint64_t cookie)
{
    const uint64_t tag = ~For(user, cookie);
    std::memcpy(static_cast<char*>(user) - kOffset, &tag, sizeof(tag));
}

// True when the pointer is a live block of the allocator with this cookie.
// Heap::InHeapRegion tells whether the header's address is mapped heap memory.
// Inline: it is most of the work of every free, and the region test is two
// compares for the heap's arena.
template <class Heap>
[[gnu::always_inline]] inline bool IsLive(const void* user, uint64_t cookie)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(user);
    // Every block is at least 8-byte aligned and has its header in front.
    if ((address & 7) != 0 || address < kOffset)
        return false;
    const void* header = reinterpret_cast<const void*>(address - kOffset);
    if (!Heap::InHeapRegion(header))
        return false;
    uint64_t tag;
    std::memcpy(&tag, header, sizeof(tag));
    return tag == For(user, cookie);
}

// IsLive, and then Clear for a live block, which the caller frees next. The
// cookie is passed in once: the region check is a call the compiler cannot see
// through, so a cookie read from the allocator would be read again after it.
template <class Heap>
[[gnu::always_inline]] inline bool Claim(void* user, uint64_t cookie)
{
    if (!IsLive<Heap>(user, cookie))
        return false;
    Clear(user, cookie);
    return true;
}

// Claim for a block whose header lies in the heap's arena (Heap::InArena),
// without the heap's region call: false, and nothing read, for any pointer
// whose header is not there; the caller then makes the full test.
template <class Heap>
[[gnu::always_inline]] inline bool ClaimInArena(void* user, uint64_t cookie)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(user);
    if ((address & 7) != 0 || address < kOffset || !Heap::InArena(reinterpret_cast<const void*>(address - kOffset)))
        return false;
    uint64_t tag;
    std::memcpy(&tag, reinterpret_cast<const void*>(address - kOffset), sizeof(tag));
    if (tag != For(user, cookie))
        return false;
    Clear(user, cookie);
    return true;
}
} // namespace BlockTag
