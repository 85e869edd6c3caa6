#pragma once
// The platform request's body handlers: the upload handler sends the post
// data; the download buffer keeps the response body and, after each piece,
// the estimated time left. Both belong to one iPhoneWWW, which serialises
// their use on its transfer thread against readers on the main thread.
#include "Runtime/platform/web/DownloadHandler.h"
#include "Runtime/platform/web/UploadHandler.h"

class iPhoneWWWUploadHandler : public UploadHandlerRaw
{
public:
    iPhoneWWWUploadHandler(const void* data, uint64_t length)
        : UploadHandlerRaw(data, length)
    {
    }
};

class iPhoneWWWDownloadBuffer : public DownloadHandlerBuffer
{
public:
    // startTime on the ElapsedRealtime clock.
    explicit iPhoneWWWDownloadBuffer(double startTime);

    // Appends, marks the body as begun and stores the new estimate.
    uint32_t ReceiveData(const void* bytes, uint32_t count) override;
    // When the server announced no length: reserves what the archive header
    // says (bounded like any reservation), once.
    void ReserveForArchive(uint64_t expectedArchiveSize);

    bool HasReceivedData() const { return m_Received; }
    // The estimate after the last piece; infinite before the first one.
    double GetStoredEstimate() const { return m_Estimate; }

private:
    double m_StartTime;
    double m_Estimate;
    bool m_Received = false;
    bool m_ArchiveReserved = false;
};
