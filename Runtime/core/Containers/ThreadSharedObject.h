#pragma once
// Base of objects that several threads hold by reference count. The creator holds
// the first reference; every other holder adds one with AddRef. The count changes
// only by atomic add with a full barrier, and the thread that drops the last
// reference destroys the object.
#include <atomic>
#include <cstdint>

#include "Runtime/memory/MemoryLabels.h"

class ThreadSharedObject
{
public:
    ThreadSharedObject(const ThreadSharedObject&) = delete;
    ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    // For objects built in a block taken under label (VELTO_NEW): the last
    // reference runs the destructor and frees the block under that label.
    // ThreadSharedObject must then be the object's first base.
    void Unref(MemoryLabel label);
    // For objects made with plain new: the last reference deletes the object.
    void UnrefAndDelete();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_seq_cst); }

protected:
    ThreadSharedObject() = default;
    virtual ~ThreadSharedObject();

private:
    std::atomic<int32_t> m_RefCount{1};
};
