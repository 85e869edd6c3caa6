/*
 * Routes allocation, reallocation and free requests from a memory label to the allocator that
 * serves it. The public entry points ask the observer first, if one is set, and then pass to the
 * unobserved versions, which handle special sizes and overflow before choosing between the system
 * heap, the fallback heap, the temporary stack and the label's allocator. Free and reallocation
 * verify ownership on the allocator paths and otherwise search for the owner. Custom labels live
 * in atomic slots that are read without a lock and changed under one. Two exported atomics let
 * direct paths bypass the manager while no observer is installed.
 */
#include "Runtime/memory/AllocationManager.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/AllocationManagerImpl.h"
#include "Runtime/memory/IphoneNewLabelAllocator.h"
#include "Runtime/memory/LowLevelAllocator.h"

// Routing. Every operation first widens the alignment to at least 16. Before
// the allocator set is built (and after it is torn down) the fallback heap
// serves everything. A free never hands a block to an allocator that has not
// confirmed it owns it: a block that is not the label's goes through the owner
// search, so a block taken before the set existed, or under another label, is
// still returned to the allocator it came from.
namespace
{
constexpr size_t kOverflowMargin = 65536;

// Constant-initialised, so a test may set it during static initialisation.
std::atomic<IAllocationObserver*> s_Observer{nullptr};
// What the manager routes while the direct paths may be open.
std::atomic<const AllocationManager::Impl::LabelEntry*> s_RoutedLabels{nullptr};
// This and s_RoutedLabels keep their values while an observer is set, so removing the observer can
// open the direct paths again without a new SetDirectRoutes call.
std::atomic<IphoneNewLabelAllocator*> s_RoutedNewDelete{nullptr};

// The direct paths skip the manager only while no observer would miss their
// requests.
void UpdateDirectPaths()
{
    const bool observed = s_Observer.load(std::memory_order_acquire) != nullptr;
    g_DirectLabelRoutes.store(observed ? nullptr : s_RoutedLabels.load(std::memory_order_relaxed),
                              std::memory_order_release);
    g_DirectNewDeleteAllocator.store(observed ? nullptr : s_RoutedNewDelete.load(std::memory_order_relaxed),
                                     std::memory_order_release);
}

// Setting the low four bits makes 16 the minimum and keeps larger powers of two: 4 gives (3 | 15)
// + 1 = 16, and 64 gives (63 | 15) + 1 = 64.
size_t EffectiveAlignment(size_t alignment)
{
    return ((alignment - 1) | 15) + 1;
}

// Written as a subtraction because size + alignment + margin could itself wrap around and look
// small.
bool SizeOverflows(size_t size, size_t alignment)
{
    return size > SIZE_MAX - (alignment + kOverflowMargin);
}

// A caller that said the request may fail gets a warning; for others it is logged as an error.
void LogOverflow(uint32_t options)
{
    EngineLog("Overflow in memory allocator.", 0, __FILE__, __LINE__,
              (options & kAllocateOptionMayFail) ? kLogModeWarning : kLogModeErrorNoObject);
}

// The system heap, for the sanitizer builds that route every built-in label to it.
void* SystemAllocate(size_t size, size_t alignment)
{
    // The system heap aligns every block to 16 already.
    if (alignment <= 16)
        return std::malloc(size);
    // posix_memalign reports failure through its return value, not through the pointer. It needs a
    // power of two that is a multiple of the pointer size, which a power of two above 16
    // satisfies.
    void* block = nullptr;
    if (posix_memalign(&block, alignment, size) != 0)
        return nullptr;
    return block;
}

// realloc does not keep an alignment above 16, so such a block is always moved to a new one. If
// that fails, the old block is left as it was and still belongs to the caller. pointer must not be
// null.
void* SystemReallocate(void* pointer, size_t size, size_t alignment)
{
    if (alignment <= 16)
        return std::realloc(pointer, size);
    void* block = SystemAllocate(size, alignment);
    if (block == nullptr)
        return nullptr;
    // The usable size can exceed what was once requested; copying the smaller of the two sizes
    // stays within both blocks.
    const size_t oldSize = malloc_usable_size(pointer);
    std::memcpy(block, pointer, oldSize < size ? oldSize : size);
    std::free(pointer);
    return block;
}
} // namespace

// A slot holds either an allocator's address or a small number that means empty: clearing slot 3
// stores 4. Values up to kMemCustomLabelSlots therefore read as no allocator. The label must be a
// custom one, as it becomes the index unchecked.
BaseAllocator* AllocationManager::Impl::CustomAllocator(MemoryLabel label) const
{
    // The acquire pairs with the release store in SetCustomLabelAllocator, so whoever sees the
    // pointer also sees what was written to the allocator before it was installed.
    const uintptr_t slot = customSlots[label - kMemFirstCustomLabel].load(std::memory_order_acquire);
    return slot <= static_cast<uintptr_t>(kMemCustomLabelSlots) ? nullptr : reinterpret_cast<BaseAllocator*>(slot);
}

// In debug mode the built-in labels share the first registered allocator. Null means a label
// outside both ranges or one without an allocator, so callers have to test for it.
BaseAllocator* AllocationManager::Impl::RoutedAllocator(MemoryLabel label) const
{
    if (IsBuiltinLabel(label))
        return debug ? registered[0] : labels[label].allocator;
    if (IsCustomLabel(label))
        return CustomAllocator(label);
    return nullptr;
}

// The observer is exchanged before UpdateDirectPaths runs, because that function reads it to
// decide whether the direct paths stay open. The replaced observer is returned so that the caller
// can put it back.
IAllocationObserver* SetAllocationObserver(IAllocationObserver* observer)
{
    IAllocationObserver* replaced = s_Observer.exchange(observer, std::memory_order_acq_rel);
    UpdateDirectPaths();
    return replaced;
}

std::atomic<const AllocationManager::Impl::LabelEntry*> g_DirectLabelRoutes{nullptr};

// Relaxed stores are enough here, since UpdateDirectPaths publishes the pointers with release.
// With an observer set, the routes are remembered but not yet opened.
void SetDirectRoutes(const AllocationManager::Impl::LabelEntry* labels, IphoneNewLabelAllocator* newDelete)
{
    s_RoutedLabels.store(labels, std::memory_order_relaxed);
    s_RoutedNewDelete.store(newDelete, std::memory_order_relaxed);
    UpdateDirectPaths();
}

void* AllocationManager::Allocate(size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file,
                                  int line)
{
    if (IAllocationObserver* observer = s_Observer.load(std::memory_order_acquire)) [[unlikely]]
    {
        // The observer sees the label and size as requested, before any adjustment. A refusal
        // returns null without an out-of-memory report.
        if (!observer->OnAllocationRequest(label, size))
            return nullptr;
    }
    return AllocateUnobserved(size, alignment, label, options, file, line);
}

void* AllocationManager::AllocateUnobserved(size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                                            const char* file, int line)
{
    Impl& m = *m_Impl;
    // A request for zero bytes is served as one byte, so it follows the same path as any other and
    // does not return null merely for being empty.
    if (size == 0)
        size = 1;
    alignment = EffectiveAlignment(alignment);
    if (SizeOverflows(size, alignment))
    {
        LogOverflow(options);
        return nullptr;
    }

    void* result = nullptr;
    // Must be the same test as in Free and ReallocateUnobserved; otherwise a block from malloc
    // would be handed to an engine allocator or the other way round.
    if (m.routeEveryLabelToMalloc && IsBuiltinLabel(label))
    {
        result = SystemAllocate(size, alignment);
    }
    else if (!m.ready)
    {
        result = m.fallback->Allocate(size, alignment);
    }
    else
    {
        if (label == kMemTempAlloc)
        {
            result = m.tempHolder->Allocate(size, alignment);
            if (result != nullptr)
                return result;
            // No stack on this thread, or the stack and its overflow failed.
            label = kMemTempOverflow;
        }
        BaseAllocator* allocator = m.RoutedAllocator(label);
        // Reached, for example, by a custom label whose slot is empty. It is logged even when the
        // caller said the request may fail.
        if (allocator == nullptr)
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "AllocationManager::Allocate(): label %d has no allocator (%zu bytes from %s:%d)", label,
                            size, file != nullptr ? file : "", line);
            return nullptr;
        }
        result = allocator->Allocate(size, alignment);
    }
    // The option suppresses the report, and the null result is then the only sign of failure.
    if (result == nullptr && !(options & kAllocateOptionMayFail))
        ReportOutOfMemory(size, alignment, label, line, file);
    return result;
}

void AllocationManager::Free(void* pointer, MemoryLabel label)
{
    Impl& m = *m_Impl;
    if (pointer == nullptr)
        return;
    if (m.routeEveryLabelToMalloc && IsBuiltinLabel(label))
    {
        std::free(pointer);
        return;
    }
    if (!m.ready)
    {
        // Before the set is ready the label says nothing about where a block came from, so the
        // owner is searched for at once.
        FreeUnderOwner(pointer);
        return;
    }
    if (label == kMemTempAlloc)
    {
        // True whenever this thread has a stack: the stack hands blocks outside
        // itself to its overflow label.
        if (m.tempHolder->FreeIfOwned(pointer))
            return;
        label = kMemTempOverflow;
    }
    BaseAllocator* allocator = m.RoutedAllocator(label);
    if (allocator != nullptr)
    {
        if (label != kMemTempJobAlloc)
        {
            // Tests and frees in one call. A false result means the block came from elsewhere, and
            // the search below takes over.
            if (allocator->FreeIfOwned(pointer))
                return;
        }
        else if (allocator->Owns(pointer))
        {
            // The job allocator frees without asking (its FreeIfOwned accepts
            // any pointer), so ownership is confirmed first.
            allocator->Deallocate(pointer);
            return;
        }
    }
    FreeUnderOwner(pointer);
}

void AllocationManager::FreeUnderOwner(void* pointer)
{
    if (BaseAllocator* owner = FindOwningAllocator(pointer))
    {
        owner->Deallocate(pointer);
        return;
    }
    // Outside the life of the allocator set, a block without a known owner is left alone instead
    // of going to the system's free.
    if (!m_Impl->ready)
        return;
    // The system's free is for blocks of the system's malloc. Memory of the
    // engine's heap that no allocator owns is a block freed already (or a
    // pointer into one), which the system's free would corrupt its heap with.
    if (LowLevelAllocator::RefusesSystemFree(pointer))
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "AllocationManager::Free(): %p is not a live block of any allocator (freed twice?); it is left "
                        "alone",
                        pointer);
        return;
    }
    std::free(pointer);
}

// Looks through the active registered allocators, the fallback heap, the custom slots and finally
// the temporary holder; the first match wins. Null means that none of them claims the pointer.
BaseAllocator* AllocationManager::FindOwningAllocator(const void* pointer)
{
    Impl& m = *m_Impl;
    for (int i = 0; i < m.registeredCount; ++i)
    {
        BaseAllocator* allocator = m.registered[i];
        if (allocator->IsActive() && allocator->Owns(pointer))
            return allocator;
    }
    if (m.fallback->Owns(pointer))
        return m.fallback;
    // Read without the lock first, so the search costs no locking while no custom allocator is
    // installed.
    if (m.customInstalled.load(std::memory_order_acquire) != 0)
    {
        // Keeps the slots and the count from changing during the walk, which relies on their
        // agreeing.
        RecursiveLockScope lock(m.customLock);
        // Under the lock the count is exact: the walk ends at the last slot
        // that holds an allocator.
        int left = m.customInstalled.load(std::memory_order_relaxed);
        for (int slot = 0; slot < kMemCustomLabelSlots && left > 0; ++slot)
        {
            BaseAllocator* allocator = m.CustomAllocator(kMemFirstCustomLabel + slot);
            if (allocator == nullptr)
                continue;
            if (allocator->Owns(pointer))
                return allocator;
            --left;
        }
    }
    if (m.tempHolder != nullptr && m.tempHolder->Owns(pointer))
        return m.tempHolder;
    return nullptr;
}

// Moves a block when the target allocator does not own it. The owner is found first, because both
// the old size and the final release depend on it. If the new allocation fails, the old block
// stays valid.
void* AllocationManager::ReallocateIntoNewBlock(void* pointer, size_t size, size_t alignment, MemoryLabel label,
                                                uint32_t options, const char* file, int line)
{
    BaseAllocator* owner = FindOwningAllocator(pointer);
    if (owner == nullptr)
    {
        // Without an owner the block's size is unknown, so nothing can be copied.
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "AllocationManager::Reallocate(): no allocator owns %p (label %d)", pointer, label);
        return nullptr;
    }
    // Goes to the unobserved version because Reallocate has already asked the observer about this
    // request.
    void* block = AllocateUnobserved(size, alignment, label, options, file, line);
    if (block == nullptr)
        return nullptr;
    // The size has to be read and the bytes copied before the old block is released. Shrinking
    // from 64 to 24 bytes copies 24, and growing from 24 to 64 copies 24 too.
    const size_t oldSize = owner->BlockSize(pointer);
    std::memcpy(block, pointer, size < oldSize ? size : oldSize);
    owner->Deallocate(pointer);
    return block;
}

void* AllocationManager::ReallocateWith(BaseAllocator* allocator, void* pointer, size_t size, size_t alignment,
                                        MemoryLabel label, uint32_t options, const char* file, int line)
{
    // A null allocator also goes this way; the missing route is then reported by
    // AllocateUnobserved, unless the block has no owner and is reported for that first.
    if (allocator == nullptr || !allocator->Owns(pointer))
        return ReallocateIntoNewBlock(pointer, size, alignment, label, options, file, line);
    void* result = allocator->Reallocate(pointer, size, alignment);
    if (result == nullptr && !(options & kAllocateOptionMayFail))
        ReportOutOfMemory(size, alignment, label, line, file);
    return result;
}

void* AllocationManager::Reallocate(void* pointer, size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                                    const char* file, int line)
{
    if (IAllocationObserver* observer = s_Observer.load(std::memory_order_acquire)) [[unlikely]]
    {
        if (!observer->OnAllocationRequest(label, size))
            return nullptr;
    }
    return ReallocateUnobserved(pointer, size, alignment, label, options, file, line);
}

void* AllocationManager::ReallocateUnobserved(void* pointer, size_t size, size_t alignment, MemoryLabel label,
                                              uint32_t options, const char* file, int line)
{
    Impl& m = *m_Impl;
    if (pointer == nullptr)
        return AllocateUnobserved(size, alignment, label, options, file, line);
    // Size 0 frees the block here, whereas Allocate raises it to 1. The null result is therefore
    // not a failure.
    if (size == 0)
    {
        Free(pointer, label);
        return nullptr;
    }
    alignment = EffectiveAlignment(alignment);
    if (SizeOverflows(size, alignment))
    {
        LogOverflow(options);
        return nullptr;
    }
    if (m.routeEveryLabelToMalloc && IsBuiltinLabel(label))
    {
        void* result = SystemReallocate(pointer, size, alignment);
        if (result == nullptr && !(options & kAllocateOptionMayFail))
            ReportOutOfMemory(size, alignment, label, line, file);
        return result;
    }
    if (!m.ready)
        return ReallocateWith(m.fallback, pointer, size, alignment, label, options, file, line);
    // Relies on the numbering of the labels: the temporary ones have values up to
    // kMemTempOverflow, and labels above it get no second try.
    if (label > kMemTempOverflow)
        return ReallocateWith(m.RoutedAllocator(label), pointer, size, alignment, label, options, file, line);

    // The temporary labels: a failure is retried once under TempOverflow.
    void* result = nullptr;
    if (label == kMemTempAlloc)
    {
        result = m.tempHolder->Reallocate(pointer, size, alignment);
    }
    else if (label != kMemTempOverflow)
    {
        // The first try is marked as allowed to fail, so no out-of-memory report appears while the
        // retry can still succeed. The retry uses the caller's own options.
        result = ReallocateWith(m.RoutedAllocator(label), pointer, size, alignment, label,
                                options | kAllocateOptionMayFail, file, line);
    }
    if (result != nullptr)
        return result;
    // Reads the old block again, so it relies on a failed first try having left that block in
    // place. If the overflow allocator does not own the block, ReallocateWith moves it there.
    return ReallocateWith(m.RoutedAllocator(kMemTempOverflow), pointer, size, alignment, kMemTempOverflow, options,
                          file, line);
}

// A stored remap of 0 means none, so label 0 cannot be the target of a remap. Labels that are not
// built in come back unchanged.
MemoryLabel AllocationManager::LabelRemap(MemoryLabel label) const
{
    if (!IsBuiltinLabel(label))
        return label;
    const MemoryLabel remap = m_Impl->labels[label].remap;
    return remap != 0 ? remap : label;
}

// For kMemTempAlloc this returns what the label table or debug mode gives, not the temporary
// holder that Allocate tries first.
BaseAllocator* AllocationManager::GetAllocatorForLabel(MemoryLabel label) const
{
    return m_Impl->RoutedAllocator(label);
}

int AllocationManager::GetRegisteredAllocatorCount() const
{
    return m_Impl->registeredCount;
}

BaseAllocator* AllocationManager::GetRegisteredAllocator(int index) const
{
    if (index < 0 || index >= m_Impl->registeredCount)
        return nullptr;
    return m_Impl->registered[index];
}

bool AllocationManager::IsReady() const
{
    return m_Impl->ready;
}

bool AllocationManager::IsDebugMode() const
{
    return m_Impl->debug;
}

// Installs, replaces or, with null, removes a custom label's allocator. A replaced allocator drops
// out of the custom slots that the owner search walks, so its blocks should be released
// beforehand.
bool AllocationManager::SetCustomLabelAllocator(MemoryLabel label, BaseAllocator* allocator)
{
    if (!IsCustomLabel(label))
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "AllocationManager::SetCustomLabelAllocator(): label %d is not a custom label (%d-%d)", label,
                        static_cast<int>(kMemFirstCustomLabel),
                        static_cast<int>(kMemFirstCustomLabel + kMemCustomLabelSlots - 1));
        return false;
    }
    Impl& m = *m_Impl;
    const int slot = label - kMemFirstCustomLabel;
    RecursiveLockScope lock(m.customLock);
    // Read under the lock, before the slot is overwritten, so that the count changes by the true
    // difference: +1 for a first install, 0 for a replacement, -1 for a removal.
    const bool had = m.CustomAllocator(label) != nullptr;
    m.customSlots[slot].store(allocator != nullptr ? reinterpret_cast<uintptr_t>(allocator)
                                                   : static_cast<uintptr_t>(slot + 1),
                              std::memory_order_release);
    const int change = (allocator != nullptr ? 1 : 0) - (had ? 1 : 0);
    // A separate load and store suffice because the lock keeps other writers out; the atomic
    // serves the unlocked check in FindOwningAllocator.
    if (change != 0)
        m.customInstalled.store(m.customInstalled.load(std::memory_order_relaxed) + change, std::memory_order_release);
    return true;
}
