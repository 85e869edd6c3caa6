/*
 * Stands in for a real back end and keeps what reaches it, so tests can compare the content of
 * calls across the client's paths. The overrides call the RecordingGfxDevice version first, which
 * keeps its call counts right, and then many add a copy of the arguments to a log under one mutex.
 * A test holds a ScopedThreadTestCreator, makes a client, which gets its device through
 * ThreadTestCreator, and finds that device with ThreadTestLastDevice. Logs kept in public vectors
 * are read without the lock, so FinishCommands has to come first when a render thread runs.
 */
#pragma once
// A recording back end for client tests: the creator for renderer 11 hands
// out one, the fixture keeps a pointer to the latest, and data blocks that
// reach the device are logged with their checksum (their addresses differ
// between the direct and the threaded path).
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuSkinning.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"

// Mixes in one byte at a time by xor and multiply, with unsigned wraparound, so both the order and
// the value of the bytes count. Size 0 returns the start value; the callers test for null before
// they come here.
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
        // The base gets null in place of the pixels, so no address that depends on the path enters
        // its record; the content is kept as a checksum below.
        RecordingGfxDevice::UploadTexture2D(textureID, dimension, nullptr, size, width, height, format, mipCount,
                                            flags);
        std::lock_guard<std::mutex> lock(m_Mutex);
        // An upload without data is noted as 0, so the list still has one entry per upload.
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
        // Only the first binding of a call is kept, and a call with count 0 adds nothing because
        // there is no element to read.
        if (count > 0)
            m_Bindings.push_back(bindings[0]);
    }
    // Tests read and clear this directly, without the lock, so no render thread may be adding to
    // it at that moment.
    std::vector<std::vector<float>> m_Colors;
    std::vector<TextureBinding> m_Bindings;

    // What each shader binding and each sheet carried, copied out: the
    // threaded path hands over buffers that live for the call only.
    struct BoundStage
    {
        // Stays null for a stage that was bound without a program.
        GpuProgram* program = nullptr;
        const GpuProgramParameters* parameters = nullptr;
        std::vector<uint8_t> values;
    };
    void SetShadersThreadable(GpuProgram* const* programs, const void* const* parameterBuffers) override
    {
        RecordingGfxDevice::SetShadersThreadable(programs, parameterBuffers);
        // One entry for each of the six slots, so a test can index by stage number. A slot without
        // a parameter record keeps null parameters and empty values.
        std::vector<BoundStage> stages(6);
        for (int32_t i = 0; i < 6; ++i)
        {
            stages[size_t(i)].program = programs[i];
            if (const auto* record = static_cast<const GpuProgramParameterRecord*>(parameterBuffers[i]))
            {
                stages[size_t(i)].parameters = record->parameters;
                // The record is valid during the call only, so its bytes are copied here and not
                // referred to.
                stages[size_t(i)].values.assign(record->values, record->values + record->size);
            }
        }
        // The copies are made before the lock is taken; it covers just the append.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_BoundShaders.push_back(std::move(stages));
    }
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        RecordingGfxDevice::SetShaderPropertiesCopied(sheet);
        // Skipped while the shared form is running, as that form adds its own entry.
        if (!m_InShared)
            NoteSheet(sheet, false);
    }
    // The base of the shared form calls the copied form: noted once.
    void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) override
    {
        // Raised just around the base call, which comes back into SetShaderPropertiesCopied on the
        // same thread. Without it one shared sheet would be noted twice, first as a copied one.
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
    // Keeps the serialized block and not the sheet, because the caller may free the sheet after
    // the call. Tests compare it with a block they serialized themselves.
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
        // The struct is copied by value, since the pointer may refer to a buffer of the command
        // stream.
        m_Skinning.push_back(*static_cast<const GpuSkinningInfo*>(skinInfo));
    }
    std::vector<GpuSkinningInfo> m_Skinning;

    // Compute: programs are addresses never handed out twice, constant
    // buffers ids counted from 100, and what the calls carried is noted by
    // content (the threaded path hands over copies).
    void* CreateComputeProgram(const uint8_t* code, size_t size) override
    {
        RecordingGfxDevice::CreateComputeProgram(code, size);
        NoteCompute("program " + std::to_string(code != nullptr ? ThreadTestChecksum(code, size) : 0));
        // The handle is a number in disguise and must not be dereferenced. The first program is
        // 0x10000, the third 0x30000, and dividing by 0x10000 gives the number back for the log.
        return reinterpret_cast<void*>(uintptr_t(0x10000) * ++m_ProgramsMade);
    }
    void DestroyComputeProgram(void*& program) override
    {
        RecordingGfxDevice::DestroyComputeProgram(program);
        // The number has to be taken before the caller's handle is set to null below.
        NoteCompute("destroy " + std::to_string(reinterpret_cast<uintptr_t>(program) / 0x10000));
        program = nullptr;
    }
    void ResolveComputeProgramResources(void* program, void* resources) override
    {
        RecordingGfxDevice::ResolveComputeProgramResources(program, resources);
        // Stores the program's number in the first word of the caller's block, so a test can tell
        // which program it was resolved for. The block must have room for a uintptr_t.
        if (resources != nullptr)
            *static_cast<uintptr_t*>(resources) = reinterpret_cast<uintptr_t>(program) / 0x10000;
    }
    void CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, int32_t* outIDs) override
    {
        RecordingGfxDevice::CreateComputeConstantBuffers(count, sizes, outIDs);
        std::string text = "constants";
        for (int32_t i = 0; i < count; ++i)
        {
            // The id comes from the number of sizes stored so far. On a new device, sizes 16 and
            // 64 give ids 100 and 101 and the text "constants 100:16 101:64".
            outIDs[i] = 100 + static_cast<int32_t>(m_ConstantSizes.size());
            m_ConstantSizes[outIDs[i]] = sizes[i];
            text += " " + std::to_string(outIDs[i]) + ":" + std::to_string(sizes[i]);
        }
        NoteCompute(text);
    }
    void DestroyComputeConstantBuffers(int32_t count, int32_t* ids) override
    {
        // The sizes stay in the map after a destroy. Erasing them would shrink the count that new
        // ids are made from and hand out an id twice.
        RecordingGfxDevice::DestroyComputeConstantBuffers(count, ids);
        std::string text = "destroy constants";
        for (int32_t i = 0; i < count; ++i)
            text += " " + std::to_string(ids[i]);
        NoteCompute(text);
    }
    void UpdateComputeConstantBuffers(int32_t count, int32_t* ids, uint32_t dirtyMask, const uint8_t* data) override
    {
        RecordingGfxDevice::UpdateComputeConstantBuffers(count, ids, dirtyMask, data);
        std::string text = "update";
        size_t size = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            text += " " + std::to_string(ids[i]);
            // The data is taken as one block with the buffers back to back, so the checksum covers
            // the sum of their sizes whatever the mask says: 16 and 64 make 80 bytes.
            size += m_ConstantSizes[ids[i]];
        }
        NoteCompute(text + " mask " + std::to_string(dirtyMask) + " data " +
                    std::to_string(data != nullptr ? ThreadTestChecksum(data, size) : 0));
    }
    void UpdateComputeResources(int32_t textureCount, const int32_t* textures, int32_t bufferCount,
                                const int32_t* buffers) override
    {
        RecordingGfxDevice::UpdateComputeResources(textureCount, textures, bufferCount, buffers);
        std::string text = "resources";
        // Textures are marked t and buffers b, so equal ids of the two kinds stay apart in the
        // log, as in "resources t5 b5".
        for (int32_t i = 0; i < textureCount; ++i)
            text += " t" + std::to_string(textures[i]);
        for (int32_t i = 0; i < bufferCount; ++i)
            text += " b" + std::to_string(buffers[i]);
        NoteCompute(text);
    }
    // The compute calls add their line here, so one log shows their order across all kinds of
    // call.
    void NoteCompute(std::string text)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_ComputeLog.push_back(std::move(text));
    }
    // Returns a copy made under the lock, so it may be called while a render thread is still
    // adding lines.
    std::vector<std::string> ComputeLog()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_ComputeLog;
    }
    uint32_t m_ProgramsMade = 0;
    std::map<int32_t, uint32_t> m_ConstantSizes;
    std::vector<std::string> m_ComputeLog;
    // A pose buffer of its own, so translated handles are told from null.
    GPUSkinPoseBuffer* CreateGpuSkinPoseBuffer() override
    {
        RecordingGfxDevice::CreateGpuSkinPoseBuffer();
        // The caller owns the buffer and gives it back through DeleteGpuSkinPoseBuffer, which
        // frees it.
        return new GPUSkinPoseBuffer();
    }
    void DeleteGpuSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override
    {
        RecordingGfxDevice::DeleteGpuSkinPoseBuffer(buffer);
        delete buffer;
    }
    // The outer index is the binding in the order of arrival, the inner one the stage.
    std::vector<std::vector<BoundStage>> m_BoundShaders;
    std::vector<SeenSheet> m_Sheets;

    bool IsValidState() override
    {
        // Called for its record only; the answer is the flag below.
        RecordingGfxDevice::IsValidState();
        return m_Valid.load(std::memory_order_acquire);
    }
    // Atomic because one thread may change it while another asks for the state.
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

// Returns a reference to the pointer, so the creator can set it and the scope can clear it. It
// does not own the device and must not be used after the client is destroyed.
inline ThreadTestDevice*& ThreadTestLastDevice()
{
    static ThreadTestDevice* s_Device = nullptr;
    return s_Device;
}
// While this is true the creator returns null, which lets a test play a device that cannot be
// created.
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
    // The device reports the renderer it was asked for, not one fixed here.
    device->SetRenderer(renderer);
    ThreadTestLastDevice() = device;
    return device;
}

// Registers the creator for renderer 11 for the life of the scope.
struct ScopedThreadTestCreator
{
    ScopedThreadTestCreator() { RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, &ThreadTestCreator); }
    // Puts back everything a test may have changed, the stream size and the threading mode
    // included, so that no setting leaks into the next test.
    ~ScopedThreadTestCreator()
    {
        RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, nullptr);
        ThreadTestCreatorFails() = false;
        ThreadTestLastDevice() = nullptr;
        SetGfxClientStreamSize(0);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
};

// Needs a live ScopedThreadTestCreator. Flags 0 run commands directly, 1 starts a render thread,
// and 17 serializes them for the caller to play. The cast is not checked at run time.
inline GfxDeviceClient* ThreadTestMakeClient(uint32_t flags)
{
    return static_cast<GfxDeviceClient*>(CreateClientDevice(kGfxRendererOpenGLES3x, flags));
}

// Tests release their display lists before this call.
inline void ThreadTestDestroy(GfxDevice* device)
{
    delete device;
}
