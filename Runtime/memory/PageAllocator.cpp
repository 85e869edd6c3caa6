/*
 * Hands out pages through atomically numbered slots and carves records from them with a bump
 * cursor. The cursor frees nothing itself: its records last until FreeAll, also run by the
 * allocator's destructor, releases the pages. A cursor must not be used after that, as it still
 * points into its last page.
 */
#include "Runtime/memory/PageAllocator.h"

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/ByteCountText.h"

namespace
{
constexpr int64_t kMaxPageMemory = 268435456; // the reported limit: 8192 pages of 32 KB
} // namespace

PageAllocator::PageAllocator(const char* name, MemoryLabel label)
    : m_Label(label)
    , m_Name(name)
    , m_PageCount(0)
{
}

void* PageAllocator::AllocatePage(size_t size)
{
    // Each caller owns the slot it took, so threads never write the same slot.
    const int32_t slot = m_PageCount.fetch_add(1, std::memory_order_relaxed);
    if (slot < 0 || slot >= kMaxPages)
    {
        char limit[64];
        FormatBytesToBuffer(limit, sizeof(limit), kMaxPageMemory);
        EngineLogFormat(__FILE__, __LINE__, kLogModeErrorNoObject,
                        "%s Page Allocator out of memory. Maximum allowed memory: %s", m_Name, limit);
        return nullptr;
    }
    void* page = AllocateLabeled(size, 128, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
    m_Pages[slot] = page;
    return page;
}

void PageAllocator::FreeAll()
{
    int32_t count = m_PageCount.load(std::memory_order_relaxed);
    // Refused requests raise the counter too: after 8195 calls it reads 8195, though only 8192
    // slots exist.
    if (count < 0 || count > kMaxPages)
        count = kMaxPages;
    for (int32_t i = 0; i < count; ++i)
    {
        // A slot holds null when its page could not be allocated.
        if (m_Pages[i] != nullptr)
            FreeLabeled(m_Pages[i], m_Label);
        m_Pages[i] = nullptr;
    }
    m_PageCount.store(0, std::memory_order_relaxed);
}

PagedWriteCursor::PagedWriteCursor(PageAllocator& allocator)
    : m_Page(nullptr)
    , m_Used(0)
    , m_Capacity(0)
    , m_Allocator(&allocator)
{
    NewPage(kDefaultPageSize);
}

void PagedWriteCursor::NewPage(uint32_t size)
{
    m_Used = 0;
    m_Page = static_cast<uint8_t*>(m_Allocator->AllocatePage(size));
    // Without a page nothing fits, so the next record asks for a page again
    // rather than writing through a null page.
    m_Capacity = m_Page != nullptr ? size : 0;
}

void* PagedWriteCursor::Allocate(uint32_t size)
{
    // Widened to 64 bits so the addition cannot wrap: 13 becomes 16, while 4294967290 becomes
    // 4294967296 and is refused below.
    const uint64_t rounded = (static_cast<uint64_t>(size) + 7) & ~static_cast<uint64_t>(7);
    if (rounded > UINT32_MAX)
        return nullptr;
    if (m_Page == nullptr || m_Used + rounded > m_Capacity)
    {
        // The rest of the old page stays unused; a 40000-byte record gets a page of exactly that
        // size.
        NewPage(rounded > kDefaultPageSize ? static_cast<uint32_t>(rounded) : kDefaultPageSize);
        if (m_Page == nullptr)
            return nullptr;
    }
    void* record = m_Page + m_Used;
    m_Used += static_cast<uint32_t>(rounded);
    return record;
}
