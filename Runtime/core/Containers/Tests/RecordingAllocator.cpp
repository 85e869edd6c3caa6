/*
 * Serves blocks from posix_memalign and keeps two records under one mutex: m_Live maps each
 * outstanding block to its requested size, and m_Events lists the requests in order. The
 * constructor installs the object on its label and the destructor takes it off again. Allocate and
 * Reallocate hold the lock and share AllocateLocked, which updates the live map while its caller
 * adds the event.
 */
#include "Runtime/core/Containers/Tests/RecordingAllocator.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/memory/AllocationManager.h"

RecordingAllocator::RecordingAllocator(MemoryLabel label)
    : BaseAllocator("Recording")
    , m_Label(label)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    AllocationManagerInstance().SetCustomLabelAllocator(m_Label, this);
}

RecordingAllocator::~RecordingAllocator()
{
    AllocationManagerInstance().SetCustomLabelAllocator(m_Label, nullptr);
    // Blocks that were never returned are freed here, without an event.
    for (const auto& [pointer, size] : m_Live)
        std::free(const_cast<void*>(pointer));
}

std::vector<RecordingAllocator::Event> RecordingAllocator::Events() const
{
    // The copy is made under the lock, so later requests do not alter what the caller reads.
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Events;
}

size_t RecordingAllocator::Count(Kind kind) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    size_t count = 0;
    for (const Event& event : m_Events)
        count += event.kind == kind ? 1 : 0;
    return count;
}

size_t RecordingAllocator::LiveBlocks() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Live.size();
}

void RecordingAllocator::ClearEvents()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Events.clear();
}

// The caller must hold m_Mutex, which is not recursive and so cannot be locked again here.
void* RecordingAllocator::AllocateLocked(size_t size, size_t alignment)
{
    void* block = nullptr;
    // posix_memalign requires a multiple of the pointer size. Only this local copy is raised; the
    // event keeps the alignment that was asked for.
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    // A request for 0 bytes takes 1, so that it gets an address of its own as key in m_Live; the
    // recorded size stays 0.
    if (posix_memalign(&block, alignment, size == 0 ? 1 : size) != 0)
        return nullptr;
    m_Live[block] = size;
    RegisterAllocation(size, 0, size);
    return block;
}

void* RecordingAllocator::Allocate(size_t size, size_t alignment)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    void* block = AllocateLocked(size, alignment);
    m_Events.push_back({Kind::Allocate, size, alignment, block, nullptr});
    return block;
}

void* RecordingAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (pointer == nullptr)
    {
        void* block = AllocateLocked(size, alignment);
        m_Events.push_back({Kind::Allocate, size, alignment, block, nullptr});
        return block;
    }
    // Always a new block, so a stale pointer to the old one shows up under ASan.
    const size_t oldSize = m_Live.at(pointer);
    void* block = AllocateLocked(size, alignment);
    // On failure the old block stays live and no event is added, whereas a failed Allocate is
    // recorded with a null pointer.
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, pointer, oldSize < size ? oldSize : size);
    m_Live.erase(pointer);
    RegisterDeallocation(oldSize, 0, oldSize);
    m_Events.push_back({Kind::Reallocate, size, alignment, block, pointer});
    std::free(pointer);
    return block;
}

void RecordingAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    const size_t size = m_Live.at(pointer);
    m_Live.erase(pointer);
    RegisterDeallocation(size, 0, size);
    // Recorded before the free: the value of a freed pointer is not to be used.
    m_Events.push_back({Kind::Free, 0, 0, pointer, nullptr});
    std::free(pointer);
}

bool RecordingAllocator::Owns(const void* pointer) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Live.count(pointer) != 0;
}

size_t RecordingAllocator::BlockSize(const void* pointer) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto found = m_Live.find(pointer);
    // 0 means either an unknown pointer or a block requested with 0 bytes; Owns tells them apart.
    return found != m_Live.end() ? found->second : 0;
}
