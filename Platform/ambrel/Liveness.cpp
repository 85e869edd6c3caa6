// The liveness walk: which objects of a class are reachable from given roots.
//
// The walk runs with the other script threads suspended and the collector
// disabled, and it follows every word of every reachable block that may hold
// pointers, as the collector itself does (so coroutine frames and containers
// are followed without metadata). While the threads are suspended it neither
// allocates nor locks: one of them may hold the allocator's lock. When a buffer
// fills up, the walk resumes the threads, grows the buffer and suspends them
// again; the collector stays disabled throughout, so nothing found so far can
// be freed in between.
//
// Stopping the world takes the collector's lock and keeps it until the world
// runs again. The walking thread therefore marks itself while it holds the
// world stopped: handle reads then skip the lock (nothing can clear a link),
// and what would take the lock again is refused with a log line instead of
// hanging.
#include <cstdlib>
#include <cstring>

#include "Platform/ambrel/GcIncludes.h"
#include "Platform/ambrel/ManagedObject.h"
#include "Platform/ambrel/RuntimeInternal.h"
#include "Runtime/core/EngineLog.h"

namespace ambrel
{
struct LivenessWalk
{
    Class* filter = nullptr;
    LivenessReportCallback report = nullptr;
    void* userData = nullptr;
    LivenessWorldCallback stopping = nullptr;
    LivenessWorldCallback resumed = nullptr;

    uintptr_t* visited = nullptr; // open addressing, 0 = empty
    size_t visitedCapacity = 0;   // power of two
    size_t visitedCount = 0;
    uintptr_t* stack = nullptr;
    size_t stackCapacity = 0;
    size_t stackCount = 0;
    System::Object** found = nullptr;
    size_t foundCapacity = 0;
    size_t foundCount = 0;

    std::vector<std::pair<void*, size_t>> staticRoots; // address, bytes
};
} // namespace ambrel

using namespace ambrel;

namespace
{
constexpr int32_t kReportBatch = 64;

thread_local bool t_Walking = false;

void StopWorld(LivenessWalk* walk)
{
    if (walk->stopping != nullptr)
        walk->stopping();
    GC_stop_world_external();
    SetWorldStoppedByCurrentThread(true);
}

void ResumeWorld(LivenessWalk* walk)
{
    SetWorldStoppedByCurrentThread(false);
    GC_start_world_external();
    if (walk->resumed != nullptr)
        walk->resumed();
}

template <typename T>
bool GrowBuffer(T*& buffer, size_t& capacity, size_t minimum)
{
    size_t newCapacity = capacity * 2 > minimum ? capacity * 2 : minimum;
    T* grown = static_cast<T*>(std::realloc(buffer, newCapacity * sizeof(T)));
    if (grown == nullptr)
        return false;
    buffer = grown;
    capacity = newCapacity;
    return true;
}

size_t HashSlot(uintptr_t value, size_t capacity)
{
    return static_cast<size_t>((value >> 4) * 0x9E3779B97F4A7C15ull) & (capacity - 1);
}

void InsertVisited(uintptr_t* table, size_t capacity, uintptr_t value)
{
    size_t slot = HashSlot(value, capacity);
    while (table[slot] != 0)
        slot = (slot + 1) & (capacity - 1);
    table[slot] = value;
}

bool GrowVisited(LivenessWalk* walk)
{
    size_t capacity = walk->visitedCapacity * 2;
    uintptr_t* table = static_cast<uintptr_t*>(std::calloc(capacity, sizeof(uintptr_t)));
    if (table == nullptr)
        return false;
    for (size_t i = 0; i < walk->visitedCapacity; ++i)
    {
        if (walk->visited[i] != 0)
            InsertVisited(table, capacity, walk->visited[i]);
    }
    std::free(walk->visited);
    walk->visited = table;
    walk->visitedCapacity = capacity;
    return true;
}

// Grows whatever is about to overflow, with the threads running. False when
// memory ran out; the walk then stops following pointers.
bool MakeRoom(LivenessWalk* walk)
{
    bool needVisited = (walk->visitedCount + 1) * 2 > walk->visitedCapacity;
    bool needStack = walk->stackCount + 1 > walk->stackCapacity;
    bool needFound = walk->foundCount + 1 > walk->foundCapacity;
    if (!needVisited && !needStack && !needFound)
        return true;
    ResumeWorld(walk);
    bool ok = (!needVisited || GrowVisited(walk)) &&
              (!needStack || GrowBuffer(walk->stack, walk->stackCapacity, 1024)) &&
              (!needFound || GrowBuffer(walk->found, walk->foundCapacity, 1000));
    StopWorld(walk);
    return ok;
}

bool Visit(LivenessWalk* walk, uintptr_t base)
{
    size_t slot = HashSlot(base, walk->visitedCapacity);
    while (walk->visited[slot] != 0)
    {
        if (walk->visited[slot] == base)
            return false;
        slot = (slot + 1) & (walk->visitedCapacity - 1);
    }
    walk->visited[slot] = base;
    ++walk->visitedCount;
    return true;
}

void PushCandidate(LivenessWalk* walk, uintptr_t word)
{
    if (word == 0 || GC_base(reinterpret_cast<void*>(word)) == nullptr)
        return;
    if (!MakeRoom(walk))
        return;
    walk->stack[walk->stackCount++] = word;
}

void PushRange(LivenessWalk* walk, const void* begin, size_t bytes)
{
    const uintptr_t* words = static_cast<const uintptr_t*>(begin);
    for (size_t i = 0; i < bytes / sizeof(uintptr_t); ++i)
        PushCandidate(walk, words[i]);
}

void Drain(LivenessWalk* walk)
{
    while (walk->stackCount > 0)
    {
        uintptr_t word = walk->stack[--walk->stackCount];
        void* base = GC_base(reinterpret_cast<void*>(word));
        if (base == nullptr || !MakeRoom(walk) || !Visit(walk, reinterpret_cast<uintptr_t>(base)))
            continue;
        size_t bytes = 0;
        int kind = GC_get_kind_and_size(base, &bytes);
        void* classWord = bytes >= sizeof(System::Object) ? static_cast<void**>(base)[1] : nullptr;
        size_t scanFrom = 0;
        if (IsClassRecord(classWord))
        {
            Class* klass = static_cast<Class*>(classWord);
            if (walk->filter == nullptr || IsSubclassOf(klass, walk->filter, true))
                walk->found[walk->foundCount++] = static_cast<System::Object*>(base);
            scanFrom = sizeof(System::Object);
        }
        if (kind != GC_I_PTRFREE && bytes > scanFrom)
            PushRange(walk, static_cast<char*>(base) + scanFrom, bytes - scanFrom);
    }
}

void ReportFound(LivenessWalk* walk)
{
    for (size_t first = 0; first < walk->foundCount; first += kReportBatch)
    {
        size_t count = walk->foundCount - first < static_cast<size_t>(kReportBatch) ? walk->foundCount - first
                                                                                    : static_cast<size_t>(kReportBatch);
        if (walk->report != nullptr)
            walk->report(walk->found + first, static_cast<int32_t>(count), walk->userData);
    }
    walk->foundCount = 0;
}
} // namespace

LivenessWalk* RuntimeApiLivenessBegin(Class* filter, int32_t maximumCount, LivenessReportCallback report,
                                      void* userData, LivenessWorldCallback stopping, LivenessWorldCallback resumed)
{
    if (t_Walking)
    {
        VELTO_LOG_ERROR("RuntimeApiLivenessBegin: this thread is already walking; end that walk first");
        return nullptr;
    }
    t_Walking = true;
    LivenessWalk* walk = new LivenessWalk();
    walk->filter = filter;
    walk->report = report;
    walk->userData = userData;
    walk->stopping = stopping;
    walk->resumed = resumed;
    walk->foundCapacity = maximumCount > 1000 ? static_cast<size_t>(maximumCount) : 1000;
    walk->found = static_cast<System::Object**>(std::malloc(walk->foundCapacity * sizeof(System::Object*)));
    walk->visitedCapacity = 4096;
    while (walk->visitedCapacity < walk->foundCapacity * 4)
        walk->visitedCapacity *= 2;
    walk->visited = static_cast<uintptr_t*>(std::calloc(walk->visitedCapacity, sizeof(uintptr_t)));
    walk->stackCapacity = 1024;
    walk->stack = static_cast<uintptr_t*>(std::malloc(walk->stackCapacity * sizeof(uintptr_t)));
    for (Class* klass : AllClassesSnapshot())
    {
        for (Field* field : klass->m_Fields)
        {
            Class* type = field->m_Type != nullptr ? field->m_Type->klass : nullptr;
            if (field->IsStatic() && field->m_StaticAddress != nullptr && type != nullptr &&
                !(type->m_IsValueType && type->m_PointerFree))
                walk->staticRoots.emplace_back(field->m_StaticAddress, field->m_Size);
        }
    }
    GC_disable();
    StopWorld(walk);
    return walk;
}

void RuntimeApiLivenessFromRoot(System::Object* root, LivenessWalk* walk)
{
    if (walk == nullptr || root == nullptr)
        return;
    PushCandidate(walk, reinterpret_cast<uintptr_t>(root));
    Drain(walk);
    ReportFound(walk);
}

void RuntimeApiLivenessFromStatics(LivenessWalk* walk)
{
    if (walk == nullptr)
        return;
    for (auto& root : walk->staticRoots)
    {
        PushRange(walk, root.first, root.second);
        Drain(walk);
    }
    ReportFound(walk);
}

void RuntimeApiLivenessEnd(LivenessWalk* walk)
{
    if (walk == nullptr)
        return;
    SetWorldStoppedByCurrentThread(false);
    t_Walking = false;
    GC_start_world_external();
    GC_enable();
    if (walk->resumed != nullptr)
        walk->resumed();
    std::free(walk->visited);
    std::free(walk->stack);
    std::free(walk->found);
    delete walk;
}
