// Collector handles. A handle is (slot + 1) << 2 | kind.
//
// Strong slots live in uncollectable chunks, which the collector scans as
// roots. Weak slots live in malloc'd chunks the collector never scans; each
// holds its object's address and is registered as a disappearing link, so the
// collector clears it when the object becomes unreachable (before finalisation).
// Weak handles that track resurrection have a table of their own and register
// long links instead, which the collector clears only once the object is
// unreachable after its finaliser ran. A weak slot is read under the
// collector's lock, so that a read cannot race with the clearing; the thread of
// a liveness walk already holds that lock with the world stopped and reads
// without it. Free slots hold an odd value (the next free slot, tagged), which
// never looks like an object address.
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
constexpr uint32_t kKindLongWeak = 3; // weak, tracking resurrection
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
HandleTable s_LongWeak;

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

// Handle tables are locked, and weak links are (un)registered under the
// collector's lock: a liveness walk's thread holds the latter with the world
// stopped, and a suspended thread may hold the former.
bool RefusedDuringWalk(const char* function)
{
    if (!WorldStoppedByCurrentThread())
        return false;
    LogWorldStoppedRefusal(function);
    return true;
}

uint32_t NewHandle(HandleTable& table, uint32_t kind, System::Object* object)
{
    if (RefusedDuringWalk(kind == kKindStrong ? "RuntimeApiGcHandleNew" : "RuntimeApiGcHandleNewWeak"))
        return 0;
    std::lock_guard<std::mutex> lock(table.mutex);
    uint32_t index = 0;
    if (!table.Take(index))
    {
        VELTO_LOG_ERROR("Script runtime: no free collector handle");
        return 0;
    }
    uintptr_t& slot = table.Slot(index);
    slot = reinterpret_cast<uintptr_t>(object);
    if (table.weak && object != nullptr)
    {
        // A link the collector does not know would keep a dangling address once
        // the object is freed: refuse the handle rather than hand that out.
        void** link = reinterpret_cast<void**>(&slot);
        int result = kind == kKindLongWeak ? GC_register_long_link(link, object)
                                           : GC_GENERAL_REGISTER_DISAPPEARING_LINK(link, object);
        if (result != GC_SUCCESS)
        {
            table.Give(index);
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "Script runtime: the collector refused a weak handle (%s, result %d)",
                            kind == kKindLongWeak ? "tracking resurrection" : "short", result);
            return 0;
        }
    }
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
    case kKindLongWeak:
        return &s_LongWeak;
    default:
        return nullptr;
    }
}
} // namespace

void StartHandleTables()
{
    s_Weak.weak = true;
    s_LongWeak.weak = true;
}
} // namespace ambrel

using namespace ambrel;

uint32_t RuntimeApiGcHandleNew(System::Object* object, bool /*pinned*/)
{
    // The collector never moves objects, so every strong handle pins.
    return NewHandle(s_Strong, kKindStrong, object);
}

uint32_t RuntimeApiGcHandleNewWeak(System::Object* object, bool trackResurrection)
{
    return trackResurrection ? NewHandle(s_LongWeak, kKindLongWeak, object) : NewHandle(s_Weak, kKindWeak, object);
}

System::Object* RuntimeApiGcHandleGetTarget(uint32_t handle)
{
    HandleTable* table = TableOf(handle);
    uint32_t index = (handle >> 2) - 1;
    if (table == nullptr || handle < 4)
        return nullptr;
    uintptr_t value;
    if (WorldStoppedByCurrentThread())
    {
        // The other threads are suspended (one may hold the table's mutex) and
        // this thread holds the collector's lock, which the clearing needs: the
        // caller's live handle is read as it stands.
        if (!table->Contains(index))
            return nullptr;
        value = table->Slot(index);
    }
    else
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
    if (RefusedDuringWalk("RuntimeApiGcHandleFree"))
        return;
    HandleTable* table = TableOf(handle);
    uint32_t index = (handle >> 2) - 1;
    if (table != nullptr && handle >= 4)
    {
        std::lock_guard<std::mutex> lock(table->mutex);
        if (table->Contains(index) && !HandleTable::IsFree(table->Slot(index)))
        {
            void** link = reinterpret_cast<void**>(&table->Slot(index));
            if (table == &s_LongWeak)
                GC_unregister_long_link(link);
            else if (table->weak)
                GC_unregister_disappearing_link(link);
            table->Give(index);
            return;
        }
    }
    EngineLogFormat(__FILE__, __LINE__, kLogModeError, "RuntimeApiGcHandleFree: %u is not a live handle", handle);
}
