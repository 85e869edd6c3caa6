/*
 * Counts references to a download handler and, for the buffer kind, appends the pieces of a
 * response body to one byte array and measures progress against its expected size.
 */
#include "Runtime/platform/web/DownloadHandler.h"

#include <algorithm>
#include <cstring>

#include "Runtime/memory/MemoryManager.h"

DownloadHandler::~DownloadHandler()
{
    ManagedHandle::Release(m_ScriptHandle);
}

void DownloadHandler::Release()
{
    // fetch_sub returns the count before the drop, so 1 means this was the last reference;
    // acquire-release order makes the other holders' writes visible before the delete.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        VELTO_DELETE(this, kMemWebRequest);
}

DownloadHandlerBuffer::DownloadHandlerBuffer()
    : m_Data(kMemWebRequest)
{
}

DownloadHandlerBuffer::~DownloadHandlerBuffer() = default;

uint32_t DownloadHandlerBuffer::ReceiveData(const void* bytes, uint32_t count)
{
    if (count == 0)
        return 0;
    const size_t oldSize = m_Data.size();
    m_Data.Resize(oldSize + count);
    if (m_Data.size() != oldSize + count)
        return 0; // out of memory: refuse the piece so the transfer stops
    std::memcpy(m_Data.data() + oldSize, bytes, count);
    m_BytesReceived += count;
    return count;
}

void DownloadHandlerBuffer::ReserveForContentLength(uint64_t length)
{
    m_AnnouncedLength = length;
    m_Data.Reserve(static_cast<size_t>(std::min(length, kDownloadReserveLimit)));
}

float DownloadHandlerBuffer::GetProgress()
{
    if (IsContentComplete())
        return 1.0f;
    const uint64_t expected = m_AnnouncedLength != 0 ? m_AnnouncedLength : m_Data.capacity();
    if (expected == 0)
        return 0.0f;
    // 512 bytes of an announced 2048 give 0.25; a body longer than announced stays at 1.
    return std::min(1.0f, static_cast<float>(static_cast<double>(m_Data.size()) / static_cast<double>(expected)));
}
