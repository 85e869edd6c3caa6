#pragma once
// A pointer and a 64-bit version that change together through one 16-byte
// compare-and-swap: the head of the lock-free containers. Every successful change
// bumps the version, so a thread whose snapshot predates a pop and re-push of the
// same node fails its compare-and-swap instead of linking a stale successor.
//
// The operations are inline for the container sources only; they are built with
// the 16-byte compare-and-swap instruction enabled (see Threads/Sources.cmake),
// which GCC emits inline for the __sync builtins, so no lock is ever taken.
#include <cstdint>

struct VersionedPointer
{
    void* pointer;
    uint64_t version;
};

union alignas(16) AtomicVersionedPointer
{
    VersionedPointer parts;
    unsigned __int128 whole;
};

static_assert(sizeof(AtomicVersionedPointer) == 16, "the head pair must be one 16-byte word");

// Reads the pair. The halves are read one at a time, version first: a snapshot
// torn by a concurrent change carries an old version and so can never win the
// compare-and-swap that follows it.
inline VersionedPointer LoadVersionedPointer(const AtomicVersionedPointer& target)
{
    VersionedPointer result;
    result.version = __atomic_load_n(&target.parts.version, __ATOMIC_ACQUIRE);
    result.pointer = __atomic_load_n(&target.parts.pointer, __ATOMIC_ACQUIRE);
    return result;
}

inline unsigned __int128 PackVersionedPointer(const VersionedPointer& value)
{
    AtomicVersionedPointer packed;
    packed.parts = value;
    return packed.whole;
}

// Replaces the pair with {pointer, expected.version + 1} when it still equals
// expected. A full barrier either way.
inline bool CompareAndSwapVersionedPointer(AtomicVersionedPointer& target, const VersionedPointer& expected,
                                           void* pointer)
{
    const VersionedPointer desired{pointer, expected.version + 1};
    return __sync_bool_compare_and_swap(&target.whole, PackVersionedPointer(expected), PackVersionedPointer(desired));
}
