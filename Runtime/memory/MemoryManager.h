#pragma once
// Labelled allocation entry points. Every allocation of engine code passes its
// label, size, alignment and source location; every free names the label of the
// allocation again. Alignment is at least 16 (a power of two above 16 is kept);
// size 0 becomes 1. With kAllocateOptionMayFail a failed request returns null
// silently; without it the failure is reported (printed and logged) and null is
// returned — nothing is thrown.
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "Runtime/memory/MemoryLabels.h"
#include "Runtime/memory/TempStackFastPath.h"

// The full paths through the manager; AllocateLabeled and FreeLabeled try the
// temporary stack's inline paths first for label 1.
void* AllocateLabeledThroughManager(size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                                    const char* file, int line);
void FreeLabeledThroughManager(void* pointer, MemoryLabel label);

// The request nearly every allocation is (a label above TempOverflow, a size
// from 1 byte below kDirectAllocationSizeLimit, alignment 16 at most, no
// options), served by the label's default allocator. It takes only the size
// and the label: the caller keeps the rest of its request, mostly constants,
// for the rare path, so nothing else is saved across the heap's call. Answers
// the block; or kDirectAllocationRefused when the label's default allocator
// refused the request (the manager then takes it and reports the failure);
// or kDirectAllocationNotRouted (0) when the label is not routed straight to
// a default allocator just now (the full path takes it).
inline constexpr uintptr_t kDirectAllocationNotRouted = 0;
inline constexpr uintptr_t kDirectAllocationRefused = 1;
uintptr_t AllocateDefaultDirect(size_t size, MemoryLabel label) noexcept;
inline constexpr size_t kDirectAllocationSizeLimit = SIZE_MAX - (16 + 65536);

void* NewLabeled(size_t size, MemoryLabel label, size_t alignment, const char* file, int line);

inline void* AllocateLabeled(size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file,
                             int line)
{
    if (label == kMemTempAlloc)
    {
        if (void* block = TempAllocateInline(size, alignment))
            return block;
    }
    else if (label > kMemTempOverflow && label < kMemLabelCount && alignment - 1 < 16 &&
             options == kAllocateOptionNone && size - 1 < kDirectAllocationSizeLimit)
    {
        const uintptr_t direct = AllocateDefaultDirect(size, label);
        if (direct > kDirectAllocationRefused) [[likely]]
            return reinterpret_cast<void*>(direct);
        // As the manager takes it: an alignment below 16 is 16.
        if (direct == kDirectAllocationRefused)
            return NewLabeled(size, label, 16, file, line);
    }
    return AllocateLabeledThroughManager(size, alignment, label, options, file, line);
}
void* ReallocateLabeled(void* pointer, size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                        const char* file, int line);
// The free of a block of a label above TempOverflow whose allocator is a
// default one just now: true when that allocator owned the block and freed
// it; false (nothing done) otherwise, and the full path takes it.
bool FreeDefaultDirect(void* pointer, MemoryLabel label) noexcept;

inline void FreeLabeled(void* pointer, MemoryLabel label)
{
    if (label == kMemTempAlloc)
    {
        if (TempFreeInline(pointer))
            return;
    }
    else if (label > kMemTempOverflow && label < kMemLabelCount && FreeDefaultDirect(pointer, label)) [[likely]]
    {
        return;
    }
    FreeLabeledThroughManager(pointer, label);
}
void FreeLabeledNoThrow(void* pointer, MemoryLabel label) noexcept;

// The bodies of the global operator new / delete (label 8, alignment 16).
void* OperatorNew(size_t size);
void* OperatorNewArray(size_t size);
void* OperatorNewNoThrow(size_t size) noexcept;
void OperatorDelete(void* pointer) noexcept;
void OperatorDeleteArray(void* pointer) noexcept;

// Zero-filled block from the system heap (not labelled); null with the overflow
// message when count * size overflows.
void* CallocChecked(size_t count, size_t size);

// True when this executable routes every built-in label to plain malloc (the
// sanitizer build option); fixed for the life of the process.
bool MemoryRoutesEveryLabelToMalloc();

#define VELTO_MALLOC(label, size) AllocateLabeled((size), 16, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define VELTO_MALLOC_ALIGNED(label, size, align)                                                                       \
    AllocateLabeled((size), (align), (label), kAllocateOptionNone, __FILE__, __LINE__)
#define VELTO_REALLOC(label, ptr, size)                                                                                \
    ReallocateLabeled((ptr), (size), 16, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define VELTO_FREE(label, ptr) FreeLabeled((ptr), (label))

// Constructs a T in a block taken under the label; DeleteLabeled destroys it and
// frees the block under the same label.
template <typename T, typename... Args>
T* NewObjectLabeled(MemoryLabel label, const char* file, int line, Args&&... args)
{
    void* memory = AllocateLabeled(sizeof(T), alignof(T), label, kAllocateOptionNone, file, line);
    if (memory == nullptr)
        return nullptr;
    return new (memory) T(std::forward<Args>(args)...);
}

template <typename T>
void DeleteLabeled(T* object, MemoryLabel label)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeLabeled(object, label);
}

#define VELTO_NEW(T, label, ...) NewObjectLabeled<T>((label), __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define VELTO_DELETE(ptr, label) DeleteLabeled((ptr), (label))
