#include "Runtime/platform/web/iPhoneWWWHandlers.h"

#include <limits>

#include "Runtime/platform/web/WWW.h"

iPhoneWWWDownloadBuffer::iPhoneWWWDownloadBuffer(double startTime)
    : m_StartTime(startTime)
    , m_Estimate(std::numeric_limits<double>::infinity())
{
}

uint32_t iPhoneWWWDownloadBuffer::ReceiveData(const void* bytes, uint32_t count)
{
    const uint32_t accepted = DownloadHandlerBuffer::ReceiveData(bytes, count);
    m_Received = true;
    const uint64_t expected = GetAnnouncedLength() != 0 ? GetAnnouncedLength() : GetReservedLength();
    m_Estimate = EstimateTimeRemaining(GetBytesReceived(), expected, m_StartTime);
    return accepted;
}

void iPhoneWWWDownloadBuffer::ReserveForArchive(uint64_t expectedArchiveSize)
{
    if (m_ArchiveReserved || GetAnnouncedLength() != 0 || expectedArchiveSize == 0)
        return;
    m_ArchiveReserved = true;
    ReserveForContentLength(expectedArchiveSize);
}
