/*
 * Serves a request body from a private copy of the caller's bytes, in pieces sized by the reader,
 * and deletes a handler when its last reference goes. A read position moves forward with each
 * piece; reads and progress both work from it.
 */
#include "Runtime/platform/web/UploadHandler.h"

#include <algorithm>
#include <cstring>

#include "Runtime/memory/MemoryManager.h"

UploadHandler::~UploadHandler()
{
    ManagedHandle::Release(m_ScriptHandle);
}

void UploadHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        VELTO_DELETE(this, kMemWebRequest);
}

UploadHandlerRaw::UploadHandlerRaw(const void* data, uint64_t length)
{
    if (data == nullptr || length == 0)
        return;
    m_Data = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(kMemWebRequest, length, 16));
    if (m_Data == nullptr)
        return;
    std::memcpy(m_Data, data, length);
    // Set only after the copy, so a failed allocation leaves length 0: ReadData then answers
    // kUploadNoData and GetProgress 1.
    m_Length = length;
}

UploadHandlerRaw::~UploadHandlerRaw()
{
    if (m_Data != nullptr)
        VELTO_FREE(kMemWebRequest, m_Data);
}

uint32_t UploadHandlerRaw::ReadData(void* destination, uint32_t size, uint32_t count)
{
    if (m_Data == nullptr || m_Length == 0)
        return kUploadNoData;
    if (m_Position >= m_Length)
        return 0;
    // Multiplied in 64 bits because the 32-bit product could wrap. With 10 bytes held, reads of 4
    // × 2 answer 8, then 2, then 0.
    const uint64_t wanted = static_cast<uint64_t>(size) * count;
    // Never as large as the no-data answer.
    const uint64_t n = std::min({wanted, m_Length - m_Position, uint64_t(kUploadNoData - 1)});
    std::memcpy(destination, m_Data + m_Position, n);
    m_Position += n;
    return static_cast<uint32_t>(n);
}

float UploadHandlerRaw::GetProgress()
{
    if (m_Length == 0)
        return 1.0f;
    return static_cast<float>(static_cast<double>(std::min(m_Position, m_Length)) / static_cast<double>(m_Length));
}
