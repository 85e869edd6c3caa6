#pragma once
// A recording back end for client tests: the creator for renderer 11 hands
// out one, the fixture keeps a pointer to the latest, and data blocks that
// reach the device are logged with their checksum (their addresses differ
// between the direct and the threaded path).
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"

inline uint64_t ThreadTestChecksum(const void* data, size_t size)
{
    uint64_t hash = 1469598103934665603ull;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

class ThreadTestDevice : public RecordingGfxDevice
{
public:
    void UploadTexture2D(int32_t textureID, int32_t dimension, const void* data, size_t size, int32_t width,
                         int32_t height, int32_t format, int32_t mipCount, uint32_t flags) override
    {
        RecordingGfxDevice::UploadTexture2D(textureID, dimension, nullptr, size, width, height, format, mipCount,
                                            flags);
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_UploadChecksums.push_back(data != nullptr ? ThreadTestChecksum(data, size) : 0);
    }
    void ImmediateColor(float r, float g, float b, float a) override
    {
        RecordingGfxDevice::ImmediateColor(r, g, b, a);
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Colors.push_back({r, g, b, a});
    }
    void SetTextures(int32_t stage, int32_t count, const TextureBinding* bindings) override
    {
        RecordingGfxDevice::SetTextures(stage, count, bindings);
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (count > 0)
            m_Bindings.push_back(bindings[0]);
    }
    std::vector<std::vector<float>> m_Colors;
    std::vector<TextureBinding> m_Bindings;

    bool IsValidState() override
    {
        RecordingGfxDevice::IsValidState();
        return m_Valid.load(std::memory_order_acquire);
    }
    std::atomic<bool> m_Valid{true};

    std::vector<uint64_t> UploadChecksums()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_UploadChecksums;
    }

private:
    std::mutex m_Mutex;
    std::vector<uint64_t> m_UploadChecksums;
};

inline ThreadTestDevice*& ThreadTestLastDevice()
{
    static ThreadTestDevice* s_Device = nullptr;
    return s_Device;
}
inline bool& ThreadTestCreatorFails()
{
    static bool s_Fails = false;
    return s_Fails;
}

inline GfxDevice* ThreadTestCreator(int32_t renderer, uint32_t)
{
    if (ThreadTestCreatorFails())
        return nullptr;
    auto* device = new ThreadTestDevice();
    device->SetRenderer(renderer);
    ThreadTestLastDevice() = device;
    return device;
}

// Registers the creator for renderer 11 for the life of the scope.
struct ScopedThreadTestCreator
{
    ScopedThreadTestCreator() { RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, &ThreadTestCreator); }
    ~ScopedThreadTestCreator()
    {
        RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, nullptr);
        ThreadTestCreatorFails() = false;
        ThreadTestLastDevice() = nullptr;
        SetGfxClientStreamSize(0);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
};

inline GfxDeviceClient* ThreadTestMakeClient(uint32_t flags)
{
    return static_cast<GfxDeviceClient*>(CreateClientDevice(kGfxRendererOpenGLES3x, flags));
}

inline void ThreadTestDestroy(GfxDevice* device)
{
    delete device;
}
