#include "Runtime/memory/TLSAllocator.h"

#include <atomic>
#include <type_traits>

#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/memory/StackAllocator.h"
#include "Runtime/memory/TempInlinePathSwitch.h"

constinit thread_local StackAllocator* t_TempInlineStack = nullptr;
std::atomic<bool> g_TempInlinePathOpen{false};
std::atomic<bool> g_TempInlinePathKeptClosed{false};

void KeepTempAllocationsOnTheManagerPath()
{
    g_TempInlinePathKeptClosed.store(true, std::memory_order_relaxed);
    g_TempInlinePathOpen.store(false, std::memory_order_relaxed);
}

namespace
{
// The calling thread's stack. Process-wide, which is why only one holder may
// exist: a second one would see and replace the first one's stacks.
template <class T>
thread_local T* t_CurrentStack = nullptr;

std::atomic<int> s_InstanceCount{0};
} // namespace

template <class T>
TLSAllocator<T>::TLSAllocator(const char* name)
    : BaseAllocator(name)
{
    if (s_InstanceCount.fetch_add(1, std::memory_order_acq_rel) > 0)
    {
        EngineLog("Only one instance of the TLS allocator is allowed because of TLS implementation", 0, __FILE__,
                  __LINE__, kLogModeError);
    }
}

template <class T>
TLSAllocator<T>::~TLSAllocator()
{
    s_InstanceCount.fetch_sub(1, std::memory_order_acq_rel);
}

template <class T>
T* TLSAllocator<T>::GetCurrentAllocator() const
{
    return t_CurrentStack<T>;
}

template <class T>
T* TLSAllocator<T>::FindForeignStack(const void* pointer) const
{
    // Blocks of other threads' stacks must never reach the calling thread's
    // overflow label, which would free the middle of a stack block. Every build
    // looks: only pointers outside the caller's own stack come here.
    T* current = t_CurrentStack<T>;
    std::lock_guard<std::mutex> lock(m_TableMutex);
    for (T* stack : m_ThreadTable)
    {
        if (stack != nullptr && stack != current && stack->InStack(pointer))
            return stack;
    }
    return nullptr;
}

template <class T>
void* TLSAllocator<T>::Allocate(size_t size, size_t alignment)
{
    T* stack = t_CurrentStack<T>;
    return stack != nullptr ? stack->Allocate(size, alignment) : nullptr;
}

template <class T>
void* TLSAllocator<T>::Reallocate(void* pointer, size_t size, size_t alignment)
{
    T* stack = t_CurrentStack<T>;
    return stack != nullptr ? stack->Reallocate(pointer, size, alignment) : nullptr;
}

template <class T>
void TLSAllocator<T>::Deallocate(void* pointer)
{
    FreeIfOwned(pointer);
}

template <class T>
bool TLSAllocator<T>::FreeIfOwned(void* pointer)
{
    T* stack = t_CurrentStack<T>;
    if (stack == nullptr || !stack->InStack(pointer))
    {
        // The owning stack reports the attempt and leaves the block alone.
        if (T* foreign = FindForeignStack(pointer))
            return foreign->FreeIfOwned(pointer);
    }
    if (stack == nullptr)
        return false;
    return stack->FreeIfOwned(pointer);
}

template <class T>
bool TLSAllocator<T>::Owns(const void* pointer) const
{
    T* stack = t_CurrentStack<T>;
    if (stack != nullptr && stack->Owns(pointer))
        return true;
    // Claimed, so that the free comes here and is refused, rather than going to
    // an allocator that would release memory in the middle of a stack.
    return (stack == nullptr || !stack->InStack(pointer)) && FindForeignStack(pointer) != nullptr;
}

template <class T>
size_t TLSAllocator<T>::BlockSize(const void* pointer) const
{
    T* stack = t_CurrentStack<T>;
    return stack != nullptr ? stack->BlockSize(pointer) : 0;
}

template <class T>
bool TLSAllocator<T>::IsActive() const
{
    return t_CurrentStack<T> != nullptr;
}

template <class T>
uint64_t TLSAllocator<T>::UsedBytes() const
{
    std::lock_guard<std::mutex> lock(m_TableMutex);
    uint64_t total = 0;
    for (T* stack : m_ThreadTable)
        total += stack != nullptr ? stack->UsedBytes() : 0;
    return total;
}

template <class T>
uint64_t TLSAllocator<T>::ReservedBytes() const
{
    std::lock_guard<std::mutex> lock(m_TableMutex);
    uint64_t total = 0;
    for (T* stack : m_ThreadTable)
        total += stack != nullptr ? stack->ReservedBytes() : 0;
    return total;
}

template <class T>
uint64_t TLSAllocator<T>::OverheadBytes() const
{
    std::lock_guard<std::mutex> lock(m_TableMutex);
    uint64_t total = 0;
    for (T* stack : m_ThreadTable)
        total += stack != nullptr ? stack->OverheadBytes() : 0;
    return total;
}

template <class T>
void TLSAllocator<T>::ThreadBegin(StackAllocator* threadStack)
{
    t_CurrentStack<T> = threadStack;
    if constexpr (std::is_same_v<T, StackAllocator>)
    {
        // A stack made on another thread is refused by its own checks; only
        // the full path reports that.
        t_TempInlineStack =
            threadStack != nullptr && pthread_equal(threadStack->GetOwnerThread(), CurrentThreadId()) != 0 ? threadStack
                                                                                                           : nullptr;
    }
    std::lock_guard<std::mutex> lock(m_TableMutex);
    // A full table only leaves the stack out of the statistics.
    for (T*& slot : m_ThreadTable)
    {
        if (slot == nullptr)
        {
            slot = threadStack;
            break;
        }
    }
}

template <class T>
void TLSAllocator<T>::ThreadEnd()
{
    T* stack = t_CurrentStack<T>;
    if (stack == nullptr)
        return;
    t_CurrentStack<T> = nullptr;
    if constexpr (std::is_same_v<T, StackAllocator>)
        t_TempInlineStack = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_TableMutex);
        for (T*& slot : m_ThreadTable)
        {
            if (slot == stack)
                slot = nullptr;
        }
    }
    stack->~T();
    FreeLabeled(stack, kMemManager);
}

template <class T>
void TLSAllocator<T>::EndOfFrameUpkeep(bool final)
{
    if (T* stack = t_CurrentStack<T>)
        stack->EndOfFrameUpkeep(final);
}

template class TLSAllocator<StackAllocator>;
