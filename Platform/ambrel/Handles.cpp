// Collector handles. A handle is (slot + 1) << 2 | kind.
//
// Strong slots live in uncollectable chunks, which the collector scans as
// roots. Weak slots live in malloc'd chunks the collector never scans; each
// holds its object's address and is registered as a disappearing link, so the
// collector clears it when the object becomes unreachable (before finalisation).
// A weak slot is read under the collector's lock, so that a read cannot race
// with the clearing. Free slots hold an odd value (the next free slot, tagged),
// which never looks like an object address.
#include <cstdlib>
#include <mutex>

#include "Platform/ambrel/GcIncludes.h"
#include "Platform/ambrel/RuntimeInternal.h"
#include "Runtime/core/EngineLog.h"

namespace ambrel
{
namespace
{
constexpr uint32_t kKindWeak = 1;
constexpr uint32_t kKindStrong = 2;
constexpr uint32_t kKindMask = 3;
constexpr uint32_t kChunkSlots = 1024;
constexpr uint32_t kMaxChunks = 4096;
constexpr uintptr_t kNoFreeSlot = ~uintptr_t(0);

struct HandleTable
{
    std::mutex mutex;
    uintptr_t* chunks[kMaxChunks] = {};
    uint32_t chunkCount = 0;
    uintptr_t freeHead = kNoFreeSlot; // slot index, or kNoFreeSlot
    bool weak = false;

    uintptr_t& Slot(uint32_t index) { return chunks[index / kChunkSlots][index % kChunkSlots]; }

    static bool IsFree(uintptr_t value) { return (value & 1) != 0; }
    static uintptr_t FreeLink(uintptr_t next) { return (next << 1) | 1; }
    static uintptr_t NextOf(uintptr_t value) { return value >> 1; }

    // Pops a free slot; false when the table is full. Caller holds the mutex.
    bool Take(uint32_t& index)
    {
        if (freeHead == kNoFreeSlot && !Grow())
            return false;
        index = static_cast<uint32_t>(freeHead);
        uintptr_t next = NextOf(Slot(index));
        freeHead = next == (kNoFreeSlot >> 1) ? kNoFreeSlot : next;
        return true;
    }

    void Give(uint32_t index)
    {
        Slot(index) = FreeLink(freeHead == kNoFreeSlot ? (kNoFreeSlot >> 1) : freeHead);
        freeHead = index;
    }

    bool Grow()
    {
        if (chunkCount == kMaxChunks)
            return false;
        size_t bytes = sizeof(uintptr_t) * kChunkSlots;
        uintptr_t* chunk = static_cast<uintptr_t*>(weak ? std::malloc(bytes) : GC_MALLOC_UNCOLLECTABLE(bytes));
        if (chunk == nullptr)
            return false;
        chunks[chunkCount] = chunk;
        uint32_t first = chunkCount * kChunkSlots;
        ++chunkCount;
        for (uint32_t i = kChunkSlots; i-- > 0;)
            Give(first + i);
        return true;
    }

    bool Contains(uint32_t index) const { return index / kChunkSlots < chunkCount; }
};

HandleTable s_Strong;
HandleTable s_Weak;

struct WeakRead
{
    uintptr_t* slot;
    uintptr_t value;
};

void* GC_CALLBACK ReadWeakSlot(void* data)
{
    WeakRead* read = static_cast<WeakRead*>(data);
    read->value = *read->slot;
    return nullptr;
}

uint32_t NewHandle(HandleTable& table, uint32_t kind, System::Object* object)
{
    std::lock_guard<std::mutex> lock(table.mutex);
    uint32_t index = 0;
    if (!table.Take(index))
    {
        VELTO_LOG_ERROR("Script runtime: no free collector handle");
        return 0;
    }
    uintptr_t& slot = table.Slot(index);
    slot = reinterpret_cast<uintptr_t>(object);
    if (kind == kKindWeak && object != nullptr)
        GC_GENERAL_REGISTER_DISAPPEARING_LINK(reinterpret_cast<void**>(&slot), object);
    return ((index + 1) << 2) | kind;
}

HandleTable* TableOf(uint32_t handle)
{
    switch (handle & kKindMask)
    {
    case kKindWeak:
        return &s_Weak;
    case kKindStrong:
        return &s_Strong;
    default:
        return nullptr;
    }
}
} // namespace

void StartHandleTables()
{
    s_Weak.weak = true;
}
} // namespace ambrel

using namespace ambrel;

uint32_t RuntimeApiGcHandleNew(System::Object* object, bool /*pinned*/)
{
    // The collector never moves objects, so every strong handle pins.
    return NewHandle(s_Strong, kKindStrong, object);
}

uint32_t RuntimeApiGcHandleNewWeak(System::Object* object, bool /*trackResurrection*/)
{
    return NewHandle(s_Weak, kKindWeak, object);
}

System::Object* RuntimeApiGcHandleGetTarget(uint32_t handle)
{
    HandleTable* table = TableOf(handle);
    uint32_t index = (handle >> 2) - 1;
    if (table == nullptr || handle < 4)
        return nullptr;
    uintptr_t value;
    {
        std::lock_guard<std::mutex> lock(table->mutex);
        if (!table->Contains(index))
            return nullptr;
        uintptr_t* slot = &table->Slot(index);
        if (table->weak)
        {
            WeakRead read{slot, 0};
            GC_call_with_alloc_lock(&ReadWeakSlot, &read);
            value = read.value;
        }
        else
        {
            value = *slot;
        }
    }
    if (HandleTable::IsFree(value))
        return nullptr;
    return reinterpret_cast<System::Object*>(value);
}

void RuntimeApiGcHandleFree(uint32_t handle)
{
    HandleTable* table = TableOf(handle);
    uint32_t index = (handle >> 2) - 1;
    if (table != nullptr && handle >= 4)
    {
        std::lock_guard<std::mutex> lock(table->mutex);
        if (table->Contains(index) && !HandleTable::IsFree(table->Slot(index)))
        {
            if (table->weak)
                GC_unregister_disappearing_link(reinterpret_cast<void**>(&table->Slot(index)));
            table->Give(index);
            return;
        }
    }
    EngineLogFormat(__FILE__, __LINE__, kLogModeError, "RuntimeApiGcHandleFree: %u is not a live handle", handle);
}
