#include "Runtime/animation/sorvik/Blob.h"

namespace sorvik
{
namespace
{
// Per thread: clips may be loaded on the loading thread while the main thread
// writes another.
thread_local memory::Allocator* t_SorvikBlobAllocator = nullptr;
} // namespace

memory::Allocator* GetBlobAllocator()
{
    return t_SorvikBlobAllocator;
}

ScopedBlobAllocator::ScopedBlobAllocator(memory::Allocator& allocator)
    : m_Previous(t_SorvikBlobAllocator)
{
    t_SorvikBlobAllocator = &allocator;
}

ScopedBlobAllocator::~ScopedBlobAllocator()
{
    t_SorvikBlobAllocator = m_Previous;
}
} // namespace sorvik
