/*
 * Destroys an object on its last dropped reference: fetch_sub returns the old count, so exactly
 * one caller sees 1.
 */
#include "Runtime/core/Containers/ThreadSharedObject.h"

#include "Runtime/memory/MemoryManager.h"

ThreadSharedObject::~ThreadSharedObject() = default;

void ThreadSharedObject::Unref(MemoryLabel label)
{
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    // Saved first, because the block is still to be freed after the destructor has run.
    void* memory = this;
    this->~ThreadSharedObject();
    FreeLabeled(memory, label);
}

void ThreadSharedObject::UnrefAndDelete()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
        delete this;
}
