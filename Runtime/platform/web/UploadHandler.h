#pragma once
// UploadHandler supplies the body of a web request; UploadHandlerRaw sends a
// copied byte block. Read on the transfer thread; the reference count is atomic.
#include <atomic>
#include <cstdint>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Utilities/NonCopyable.h"
#include "Runtime/objects/ManagedHandle.h"

class UploadHandler : public NonCopyable
{
public:
    UploadHandler() = default;
    virtual ~UploadHandler();

    virtual void Reset() = 0;
    // Bytes copied into destination (at most size × count): 0xFFFFFFFF when
    // there is no data, 0 once everything was read.
    virtual uint32_t ReadData(void* destination, uint32_t size, uint32_t count) = 0;
    virtual uint64_t GetRemaining() = 0;
    virtual const uint8_t* GetData() = 0;
    virtual uint64_t GetPosition() = 0;
    // 1 when there is nothing to send.
    virtual float GetProgress() = 0;
    // The transport's count of body bytes sent so far.
    virtual void OnBytesSent(uint64_t /*bytes*/) {}

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release deletes the handler (made with VELTO_NEW under WebRequest).
    void Release();

    ManagedHandle& GetScriptHandle() { return m_ScriptHandle; }

private:
    std::atomic<int32_t> m_RefCount{1};
    ManagedHandle m_ScriptHandle;
    core::string m_ContentType;
};

constexpr uint32_t kUploadNoData = 0xFFFFFFFFu;

class UploadHandlerRaw : public UploadHandler
{
public:
    // Copies the bytes when data is non-null and length non-zero; otherwise
    // holds none.
    UploadHandlerRaw(const void* data, uint64_t length);
    ~UploadHandlerRaw() override;

    void Reset() override { m_Position = 0; }
    uint32_t ReadData(void* destination, uint32_t size, uint32_t count) override;
    uint64_t GetRemaining() override { return m_Position < m_Length ? m_Length - m_Position : 0; }
    const uint8_t* GetData() override { return m_Data; }
    uint64_t GetPosition() override { return m_Position; }
    float GetProgress() override;

private:
    uint8_t* m_Data = nullptr;
    uint64_t m_Length = 0;
    uint64_t m_Position = 0;
};
