#pragma once
// The platform request's body handlers: the upload handler sends the post
// data and tells its owner how far the upload is; the download buffer keeps
// the response body and, after each piece, the owner's estimate of the time
// left. Both belong to one iPhoneWWW; its transport calls them on the shell's
// queue thread under the owner's response lock.
#include "Runtime/platform/web/DownloadHandler.h"
#include "Runtime/platform/web/UploadHandler.h"

class iPhoneWWW;

class iPhoneWWWUploadHandler : public UploadHandlerRaw
{
public:
    iPhoneWWWUploadHandler(iPhoneWWW& owner, const void* data, uint64_t length);
    // Stores bytes ÷ the body length as the owner's upload progress.
    void OnBytesSent(uint64_t bytes) override;

private:
    iPhoneWWW& m_Owner;
    uint64_t m_Length;
};

class iPhoneWWWDownloadBuffer : public DownloadHandlerBuffer
{
public:
    explicit iPhoneWWWDownloadBuffer(iPhoneWWW& owner);

    // Appends, marks the owner's data as started and stores the new estimate.
    uint32_t ReceiveData(const void* bytes, uint32_t count) override;
    // A length of 0 (none announced) is replaced by the size the owner's
    // bundle download expects; still 0, nothing changes. Bounded like any
    // reservation.
    void ReserveForContentLength(uint64_t length) override;

    // The estimate after the last piece; infinite before the first one.
    double GetStoredEstimate() const { return m_Estimate; }
    // The length the body is expected to reach: the announced one, else the
    // reserved capacity.
    uint64_t GetExpectedLength() { return GetAnnouncedLength() != 0 ? GetAnnouncedLength() : GetReservedLength(); }

private:
    iPhoneWWW& m_Owner;
    double m_Estimate;
};
