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
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuSkinning.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"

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

    // What each shader binding and each sheet carried, copied out: the
    // threaded path hands over buffers that live for the call only.
    struct BoundStage
    {
        GpuProgram* program = nullptr;
        const GpuProgramParameters* parameters = nullptr;
        std::vector<uint8_t> values;
    };
    void SetShadersThreadable(GpuProgram* const* programs, const void* const* parameterBuffers) override
    {
        RecordingGfxDevice::SetShadersThreadable(programs, parameterBuffers);
        std::vector<BoundStage> stages(6);
        for (int32_t i = 0; i < 6; ++i)
        {
            stages[size_t(i)].program = programs[i];
            if (const auto* record = static_cast<const GpuProgramParameterRecord*>(parameterBuffers[i]))
            {
                stages[size_t(i)].parameters = record->parameters;
                stages[size_t(i)].values.assign(record->values, record->values + record->size);
            }
        }
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_BoundShaders.push_back(std::move(stages));
    }
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        RecordingGfxDevice::SetShaderPropertiesCopied(sheet);
        if (!m_InShared)
            NoteSheet(sheet, false);
    }
    // The base of the shared form calls the copied form: noted once.
    void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) override
    {
        m_InShared = true;
        RecordingGfxDevice::SetShaderPropertiesShared(sheet);
        m_InShared = false;
        NoteSheet(sheet, true);
    }
    bool m_InShared = false;
    struct SeenSheet
    {
        bool shared = false;
        std::vector<uint8_t> block;
    };
    void NoteSheet(const ShaderPropertySheet& sheet, bool shared)
    {
        SeenSheet seen;
        seen.shared = shared;
        sheet.AppendSerialized(seen.block);
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Sheets.push_back(std::move(seen));
    }
    void SkinOnGpu(const void* skinInfo) override
    {
        RecordingGfxDevice::SkinOnGpu(skinInfo);
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Skinning.push_back(*static_cast<const GpuSkinningInfo*>(skinInfo));
    }
    std::vector<GpuSkinningInfo> m_Skinning;
    // A pose buffer of its own, so translated handles are told from null.
    GPUSkinPoseBuffer* CreateGpuSkinPoseBuffer() override
    {
        RecordingGfxDevice::CreateGpuSkinPoseBuffer();
        return new GPUSkinPoseBuffer();
    }
    void DeleteGpuSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override
    {
        RecordingGfxDevice::DeleteGpuSkinPoseBuffer(buffer);
        delete buffer;
    }
    std::vector<std::vector<BoundStage>> m_BoundShaders;
    std::vector<SeenSheet> m_Sheets;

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
