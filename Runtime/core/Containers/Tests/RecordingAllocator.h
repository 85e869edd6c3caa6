#pragma once
// Test helper: an allocator that serves blocks from the system heap and records
// every request. While alive it is installed on a custom memory label, so tests
// can count what a container asks for under that label.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "Runtime/memory/BaseAllocator.h"
#include "Runtime/memory/MemoryLabels.h"

inline constexpr MemoryLabel kRecordingLabel = kMemFirstCustomLabel + 7;

class RecordingAllocator : public BaseAllocator
{
public:
    enum class Kind
    {
        Allocate,
        Reallocate,
        Free,
    };

    struct Event
    {
        Kind kind;
        size_t size;      // requested bytes (0 for Free)
        size_t alignment; // 0 for Free
        void* pointer;    // the block handed out, or the block freed
        void* previous;   // Reallocate: the block it replaced
    };

    explicit RecordingAllocator(MemoryLabel label = kRecordingLabel);
    ~RecordingAllocator() override;

    MemoryLabel Label() const { return m_Label; }
    std::vector<Event> Events() const;
    size_t Count(Kind kind) const;
    size_t LiveBlocks() const;
    void ClearEvents();

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool Owns(const void* pointer) const override;
    size_t BlockSize(const void* pointer) const override;

private:
    void* AllocateLocked(size_t size, size_t alignment);

    MemoryLabel m_Label;
    mutable std::mutex m_Mutex;
    std::vector<Event> m_Events;
    std::map<const void*, size_t> m_Live;
};
