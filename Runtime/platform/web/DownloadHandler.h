#pragma once
// DownloadHandler receives the body of a web response; DownloadHandlerBuffer
// keeps it in one growing byte array.
//
// Threading: ReceiveData, ReserveForContentLength and OnCompleteContent run on
// the thread that receives the data; the owner serialises them against readers
// on the main thread (GetData, GetLength, GetProgress). The reference count is
// atomic.
//
// Sizes a server announces are outside input: a reservation takes at most
// kDownloadReserveLimit bytes up front and the array grows past it as data
// arrives, while progress still measures against the announced length.
#include <atomic>
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Utilities/NonCopyable.h"
#include "Runtime/objects/ManagedHandle.h"

class DownloadHandler : public NonCopyable
{
public:
    DownloadHandler() = default;
    // Releases the script wrapper's handle.
    virtual ~DownloadHandler();

    // Count accepted; fewer than count stops the transfer.
    virtual uint32_t ReceiveData(const void* bytes, uint32_t count) = 0;
    virtual void ReserveForContentLength(uint64_t length) = 0;
    virtual void OnCompleteContent() = 0;
    virtual const uint8_t* GetData() = 0;
    virtual uint64_t GetReservedLength() = 0;
    virtual uint64_t GetLength() = 0;
    virtual float GetProgress() = 0;
    bool IsContentComplete() const { return m_ContentComplete.load(std::memory_order_acquire); }

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release deletes the handler (made with VELTO_NEW under WebRequest).
    void Release();

    ManagedHandle& GetScriptHandle() { return m_ScriptHandle; }

protected:
    void SetContentComplete() { m_ContentComplete.store(true, std::memory_order_release); }

private:
    ManagedHandle m_ScriptHandle;
    std::atomic<bool> m_ContentComplete{false};
    std::atomic<int32_t> m_RefCount{1};
};

// The most a content length or an archive's announced size reserves at once.
constexpr uint64_t kDownloadReserveLimit = uint64_t(32) << 20;

class DownloadHandlerBuffer : public DownloadHandler
{
public:
    DownloadHandlerBuffer();
    ~DownloadHandlerBuffer() override;

    // Appends; fewer bytes (0) when the array cannot grow.
    uint32_t ReceiveData(const void* bytes, uint32_t count) override;
    // Reserves min(length, kDownloadReserveLimit) and remembers length for progress.
    void ReserveForContentLength(uint64_t length) override;
    void OnCompleteContent() override { SetContentComplete(); }
    const uint8_t* GetData() override { return m_Data.data(); }
    uint64_t GetReservedLength() override { return m_Data.capacity(); }
    uint64_t GetLength() override { return m_Data.size(); }
    // 1 once complete; else received ÷ the announced length (the capacity when
    // none was announced), 0 with neither, never above 1.
    float GetProgress() override;

    uint64_t GetBytesReceived() const { return m_BytesReceived; }
    uint64_t GetAnnouncedLength() const { return m_AnnouncedLength; }

private:
    uint64_t m_BytesReceived = 0;
    uint64_t m_AnnouncedLength = 0;
    dynamic_array<uint8_t> m_Data;
};
