// The allocation manager's life cycle: its static arena, the standard and debug
// allocator sets, the per-thread stacks and the tear-down.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/AllocationManagerImpl.h"
#include "Runtime/memory/DebugAllocator.h"
#include "Runtime/memory/IphoneNewLabelAllocator.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/memory/TempInlinePathSwitch.h"
#include "Runtime/memory/ThreadsafeLinearAllocator.h"
#include "Runtime/memory/VeltoDefaultAllocator.h"

namespace
{
constexpr size_t kFallbackPoolSize = 1048576;
constexpr size_t kMainThreadStackSize = 1048576;
constexpr size_t kTempJobBlockSize = 262144;
constexpr int kTempJobMaxBlocks = 64;

// The manager, the fallback heap and every allocator of the sets live here and
// are never freed, so nothing depends on static destruction order and the heap
// itself is never needed to hold the objects that make up the heap. Sized for
// the manager and several builds of the largest set.
constexpr size_t kArenaBytes = 64 * 1024;
alignas(64) unsigned char s_Arena[kArenaBytes];
size_t s_ArenaUsed = 0;
} // namespace

void* PlaceInAllocationArena(size_t size, size_t alignment)
{
    const size_t start = (s_ArenaUsed + alignment - 1) & ~(alignment - 1);
    if (start > kArenaBytes || size > kArenaBytes - start)
        __builtin_trap();
    s_ArenaUsed = start + size;
    return s_Arena + start;
}

AllocationManager::Impl::Impl()
{
    for (int slot = 0; slot < kMemCustomLabelSlots; ++slot)
        customSlots[slot].store(static_cast<uintptr_t>(slot + 1), std::memory_order_relaxed);
    routeEveryLabelToMalloc = MemoryRoutesEveryLabelToMalloc();
    fallback = CreateInAllocationArena<DynamicHeapAllocator<LowLevelAllocator>>(
        kFallbackPoolSize, size_t{0}, true, MemoryLabel{kMemDefault}, "ALLOC_FALLBACK");
    RouteEveryLabelTo(fallback);
}

void AllocationManager::Impl::Register(BaseAllocator* allocator)
{
    if (registeredCount >= kMaxRegisteredAllocators)
        __builtin_trap();
    registered[registeredCount++] = allocator;
}

void AllocationManager::Impl::RouteEveryLabelTo(BaseAllocator* allocator)
{
    for (LabelEntry& entry : labels)
        entry = LabelEntry{allocator, 0, false};
}

AllocationManager::AllocationManager()
    : m_Impl(CreateInAllocationArena<Impl>())
{
    LinkGlobalOperatorNew();
}

AllocationManager& AllocationManagerInstance()
{
    // Usually first reached from a global operator new during static
    // initialisation; the guarded local makes a racing first use safe too.
    static AllocationManager* const s_Instance =
        new (PlaceInAllocationArena(sizeof(AllocationManager), alignof(AllocationManager))) AllocationManager();
    return *s_Instance;
}

void AllocationManager::BuildAllocatorSet()
{
    Impl& m = *m_Impl;
    const int debugGuardMode = ReadDebugAllocatorArgument();
    if (debugGuardMode >= 0)
    {
        auto* debugAllocator = CreateInAllocationArena<DebugAllocator>("ALLOC_DEBUG");
        debugAllocator->SetGuardMode(debugGuardMode);
        m.Register(debugAllocator);
        m.RouteEveryLabelTo(debugAllocator);
        m.debug = true;
    }
    else
    {
        auto* defaultAllocator = CreateInAllocationArena<VeltoDefaultAllocator<LowLevelAllocator>>("ALLOC_DEFAULT");
        auto* tempJob =
            CreateInAllocationArena<ThreadsafeLinearAllocator>(kTempJobBlockSize, kTempJobMaxBlocks, "ALLOC_TEMP_JOB");
        auto* newDelete = CreateInAllocationArena<IphoneNewLabelAllocator>("IOS new_delete");
        auto* gameObject = CreateInAllocationArena<VeltoDefaultAllocator<LowLevelAllocator>>("ALLOC_GAMEOBJECT");
        auto* gfx = CreateInAllocationArena<VeltoDefaultAllocator<LowLevelAllocator>>("ALLOC_GFX");
        auto* profiler = CreateInAllocationArena<VeltoDefaultAllocator<LowLevelAllocator>>("ALLOC_PROFILER");
        m.Register(defaultAllocator);
        m.Register(tempJob);
        m.Register(newDelete);
        m.Register(gameObject);
        m.Register(gfx);
        m.Register(profiler);

        m.RouteEveryLabelTo(defaultAllocator);
        m.labels[kMemTempJobAlloc].allocator = tempJob;
        m.labels[kMemNewDelete].allocator = newDelete;
        m.labels[kMemBaseObject].allocator = gameObject;
        for (MemoryLabel label : {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry,
                                  kMemBatchedGeometry, kMemTexture})
            m.labels[label].allocator = gfx;
        for (MemoryLabel label : {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString})
            m.labels[label].allocator = profiler;
        for (Impl::LabelEntry& entry : m.labels)
        {
            entry.systemHeapDefault = entry.allocator == defaultAllocator || entry.allocator == gameObject ||
                                      entry.allocator == gfx || entry.allocator == profiler;
        }
    }

    m.tempHolder = CreateInAllocationArena<TLSAllocator<StackAllocator>>("ALLOC_TEMP_THREAD");
    m.labels[kMemTempAlloc] = Impl::LabelEntry{m.tempHolder, kMemTempJobAlloc, false};
    m.Register(m.tempHolder);
    m.built = true;
    m.ready = true;
    if (!m.debug && !m.routeEveryLabelToMalloc)
        SetDirectRoutes(m.labels, static_cast<IphoneNewLabelAllocator*>(m.labels[kMemNewDelete].allocator));
    g_TempInlinePathOpen.store(!m.routeEveryLabelToMalloc &&
                                   !g_TempInlinePathKeptClosed.load(std::memory_order_relaxed),
                               std::memory_order_relaxed);
}

void AllocationManager::EnsureMainThreadAllocators()
{
    if (!m_Impl->built)
        BeginThread(kMainThreadStackSize);
}

void AllocationManager::BeginThread(size_t stackSize)
{
    Impl& m = *m_Impl;
    const bool mainThread = IsMainThread();
    if (mainThread && !m.built)
        BuildAllocatorSet();
    // In debug mode every temporary block comes from the debug allocator, so
    // that overruns of temporary memory fault too. Without a holder (the set
    // not built yet, or torn down) there is nothing to hand a stack to.
    if (m.debug || m.tempHolder == nullptr)
        return;
    void* memory =
        Allocate(sizeof(StackAllocator), alignof(StackAllocator), kMemManager, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    auto* stack =
        new (memory) StackAllocator(stackSize, mainThread ? kMemTempJobAlloc : kMemTempOverflow, "ALLOC_TEMP_THREAD");
    m.tempHolder->ThreadBegin(stack);
}

void AllocationManager::EndThread()
{
    Impl& m = *m_Impl;
    for (int i = 0; i < m.registeredCount; ++i)
        m.registered[i]->ThreadEnd();
    if (!IsMainThread())
        return;

    // From here every request goes through the manager again; a block of
    // the torn-down set freed later is left alone.
    SetDirectRoutes(nullptr, nullptr);
    m.tempHolder = nullptr;
    m.ready = false;
    g_TempInlinePathOpen.store(false, std::memory_order_relaxed);
    m.debug = false;
    // The objects live in the arena: destroy them, never free them.
    for (int i = m.registeredCount - 1; i >= 0; --i)
        m.registered[i]->~BaseAllocator();
    m.registeredCount = 0;
    m.RouteEveryLabelTo(m.fallback);
}

void AllocationManager::EndOfFrameUpkeep(bool final)
{
    Impl& m = *m_Impl;
    for (int i = 0; i < m.registeredCount; ++i)
        m.registered[i]->EndOfFrameUpkeep(final);
}

void AllocationManager::CurrentThreadTempUpkeep()
{
    if (m_Impl->tempHolder != nullptr)
        m_Impl->tempHolder->EndOfFrameUpkeep(false);
}

namespace
{
// The process's arguments, NUL-separated as the kernel keeps them; the caller
// frees the text with std::free.
char* ReadOwnCommandLine(size_t& length)
{
    length = 0;
    const int file = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return nullptr;
    size_t capacity = 4096;
    char* text = static_cast<char*>(std::malloc(capacity + 1));
    while (text != nullptr)
    {
        const ssize_t got = read(file, text + length, capacity - length);
        if (got <= 0)
            break;
        length += static_cast<size_t>(got);
        if (length == capacity)
        {
            capacity *= 2;
            char* grown = static_cast<char*>(std::realloc(text, capacity + 1));
            if (grown == nullptr)
                std::free(text);
            text = grown;
        }
    }
    close(file);
    if (text != nullptr)
        text[length] = '\0';
    return text;
}

bool IsOption(const char* argument, const char* name)
{
    if (argument[0] != '-')
        return false;
    ++argument;
    while (*argument != '\0' && *name != '\0')
    {
        if (std::tolower(static_cast<unsigned char>(*argument)) != std::tolower(static_cast<unsigned char>(*name)))
            return false;
        ++argument;
        ++name;
    }
    return *argument == '\0' && *name == '\0';
}
} // namespace

int ReadDebugAllocatorArgument()
{
    size_t length = 0;
    char* text = ReadOwnCommandLine(length);
    if (text == nullptr)
        return -1;
    int mode = -1;
    const char* end = text + length;
    for (const char* argument = text; argument < end; argument += std::strlen(argument) + 1)
    {
        if (!IsOption(argument, "debugallocator"))
            continue;
        // The value is the next argument unless that is another option (a
        // lone "-" is a value).
        const char* value = argument + std::strlen(argument) + 1;
        const bool hasValue = value < end && !(value[0] == '-' && value[1] != '\0');
        const char first = hasValue ? value[0] : '\0';
        mode = first == '0' ? DebugAllocator::kGuardNone
                            : (first == '1' ? DebugAllocator::kGuardReadOnly : DebugAllocator::kGuardNoAccess);
        break;
    }
    std::free(text);
    return mode;
}
