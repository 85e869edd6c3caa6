/*
 * Feeds one request's progress back to its owner: bytes sent become a fraction in a shared atomic,
 * and bytes received raise a started flag and refresh a time estimate. Storing the data stays with
 * the base handlers.
 */
#include "Runtime/platform/web/iPhoneWWWHandlers.h"

#include <limits>

#include "Runtime/platform/web/iPhoneWWW.h"

iPhoneWWWUploadHandler::iPhoneWWWUploadHandler(iPhoneWWW& owner, const void* data, uint64_t length)
    : UploadHandlerRaw(data, length)
    , m_Owner(owner)
    , m_Length(length)
{
}

void iPhoneWWWUploadHandler::OnBytesSent(uint64_t bytes)
{
    // An empty body would divide by zero, so its progress is left untouched. The clamp holds a
    // count of 120 for a 100-byte body at 1.0.
    if (m_Length != 0)
        m_Owner.m_UploadProgress.store(
            static_cast<float>(static_cast<double>(std::min(bytes, m_Length)) / static_cast<double>(m_Length)),
            std::memory_order_relaxed);
}

iPhoneWWWDownloadBuffer::iPhoneWWWDownloadBuffer(iPhoneWWW& owner)
    : m_Owner(owner)
    , m_Estimate(std::numeric_limits<double>::infinity())
{
}

uint32_t iPhoneWWWDownloadBuffer::ReceiveData(const void* bytes, uint32_t count)
{
    m_Owner.m_DataStarted.store(true, std::memory_order_relaxed);
    const uint32_t accepted = DownloadHandlerBuffer::ReceiveData(bytes, count);
    // Worked out after the base call, so this piece can count.
    m_Estimate = EstimateTimeRemaining(GetBytesReceived(), GetExpectedLength(), m_Owner.m_StartTime);
    return accepted;
}

void iPhoneWWWDownloadBuffer::ReserveForContentLength(uint64_t length)
{
    if (length == 0)
        length = m_Owner.GetExpectedArchiveSize();
    if (length == 0 || length == GetAnnouncedLength())
        return;
    DownloadHandlerBuffer::ReserveForContentLength(length);
}
