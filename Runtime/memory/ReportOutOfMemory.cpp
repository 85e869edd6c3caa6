// The out-of-memory report: what was asked for, where, and how much every
// registered allocator holds, printed and logged as one fatal entry.
#include <cstdio>
#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/memory/BaseAllocator.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
constexpr size_t kHeapBufferSize = 32768;
constexpr size_t kStackBufferSize = 512;
constexpr size_t kOverviewLineSize = 256;
const char kHeadline[] = "Could not allocate memory: System out of memory!\n";
const char kOverviewTitle[] = "Memory overview\n\n";

// Set while this thread builds a report: the log allocates, and a failure in
// there must not start a report of its own.
thread_local bool t_Reporting = false;

void PrintAndLog(const char* text, const char* file, int line)
{
    ConsolePrintf("%s", text);
    EngineLog(text, 0, file, line, kLogModeOutOfMemory);
}

// Appends a line per registered allocator while the buffer has room; a line
// that cannot be formatted in 256 bytes is left out.
void AppendOverview(char* buffer, size_t capacity, size_t used)
{
    if (capacity - used <= sizeof(kOverviewTitle) - 1)
        return;
    std::memcpy(buffer + used, kOverviewTitle, sizeof(kOverviewTitle));
    used += sizeof(kOverviewTitle) - 1;

    const AllocationManager& manager = AllocationManagerInstance();
    for (int i = 0; i < manager.GetRegisteredAllocatorCount(); ++i)
    {
        const BaseAllocator* allocator = manager.GetRegisteredAllocator(i);
        char line[kOverviewLineSize];
        const int length =
            snprintf(line, sizeof(line), "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", allocator->GetName(),
                     static_cast<size_t>(allocator->UsedBytes()), static_cast<size_t>(allocator->PeakBytes()),
                     static_cast<size_t>(allocator->ReservedBytes()));
        if (length < 0 || static_cast<size_t>(length) >= sizeof(line))
            continue;
        if (static_cast<size_t>(length) >= capacity - used)
            break;
        std::memcpy(buffer + used, line, static_cast<size_t>(length) + 1);
        used += static_cast<size_t>(length);
    }
}
} // namespace

void ReportOutOfMemory(size_t size, size_t alignment, MemoryLabel label, int line, const char* file)
{
    if (t_Reporting)
        return;
    t_Reporting = true;
    if (file == nullptr)
        file = "";

    char stackBuffer[kStackBufferSize];
    AllocationManager& manager = AllocationManagerInstance();
    char* heapBuffer = static_cast<char*>(
        manager.Allocate(kHeapBufferSize, 16, kMemTempAlloc, kAllocateOptionMayFail, __FILE__, __LINE__));
    char* buffer = heapBuffer != nullptr ? heapBuffer : stackBuffer;
    const size_t capacity = heapBuffer != nullptr ? kHeapBufferSize : kStackBufferSize;

    const int length = snprintf(buffer, capacity,
                                "%sRequested %zu bytes with alignment %zu under label %s\nAllocated at line %d of %s\n",
                                kHeadline, size, alignment, GetMemoryLabelName(label), line, file);
    if (length < 0 || static_cast<size_t>(length) >= capacity)
    {
        PrintAndLog(kHeadline, file, line);
    }
    else
    {
        if (heapBuffer != nullptr)
            AppendOverview(buffer, capacity, static_cast<size_t>(length));
        PrintAndLog(buffer, file, line);
    }
    if (heapBuffer != nullptr)
        manager.Free(heapBuffer, kMemTempAlloc);
    t_Reporting = false;
}
