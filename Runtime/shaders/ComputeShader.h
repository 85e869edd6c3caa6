#pragma once
// ComputeShader: compiled compute kernels per graphics API and level, the
// constant buffers its kernels share, and per-kernel bindings of textures and
// buffers. Recorded command buffers set its values, textures and buffers and
// dispatch its kernels; the records below are what those operations read
// (the shader has no stored form of its own yet: its owner fills them).
//
// Main thread (the device calls are recorded for the render thread when it
// is in use). Failures are errors in the engine log against the shader's
// instance ID; the failed call does nothing else.
#include <cstdint>
#include <vector>

#include "Runtime/objects/NamedObject.h"

// The renderer kind that stands for the current device.
constexpr int32_t kComputeCurrentDeviceRenderer = 23;
// The kernel's per-name slots.
constexpr int32_t kComputeMaxKernelResources = 16;

struct ComputeShaderParam
{
    int32_t nameID = -1;
    int32_t offset = 0;
    int32_t arraySize = 0;
    int32_t rows = 1;
    int32_t columns = 1;
};

struct ComputeShaderConstantBuffer
{
    int32_t nameID = -1;
    int32_t byteSize = 0;
    std::vector<ComputeShaderParam> params;
};

struct ComputeShaderResource
{
    int32_t nameID = -1;
    int32_t binding = 0;
};

struct ComputeShaderKernel
{
    // Name IDs of the constant buffers the kernel binds.
    std::vector<int32_t> constantBuffers;
    // Values outside any constant buffer, set on the kernel's program.
    std::vector<ComputeShaderParam> params;
    std::vector<ComputeShaderResource> textures;
    std::vector<ComputeShaderResource> buffers;
    std::vector<ComputeShaderResource> randomWrites;
};

struct ComputeShaderVariant
{
    int32_t rendererKind = 0;
    // The OpenGL ES level scale for the OpenGL family (1 to 4 ES, 5 to 12
    // desktop), else 0.
    int32_t apiLevel = 0;
    std::vector<ComputeShaderKernel> kernels;
    std::vector<ComputeShaderConstantBuffer> constantBuffers;
};

// A compute buffer as the counter copy sees it: its device ID (0 without
// one) and its kind flags (bits 1 and 2: the kinds with a counter).
struct ComputeBufferHandle
{
    int32_t gpuID = 0;
    uint32_t flags = 0;
};

class ComputeShader : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(ComputeShader, NamedObject)

    ComputeShader(MemoryLabel label, ObjectCreationMode mode);
    ~ComputeShader() override;

    // Never null: a request nothing matches appends an empty variant.
    ComputeShaderVariant* GetVariant(int32_t rendererKind, int32_t level);
    bool SetValue(int32_t nameID, int32_t byteCount, const void* data);
    bool SetTexture(int32_t kernel, int32_t nameID, int32_t textureID, int32_t secondary);
    bool SetBuffer(int32_t kernel, int32_t nameID, int32_t bufferID);
    bool PrepareDispatch(int32_t kernel);
    bool Dispatch(int32_t kernel, uint32_t x, uint32_t y, uint32_t z);
    bool DispatchIndirect(int32_t kernel, int32_t argumentBuffer, uint32_t byteOffset);

    // The owner's set-up: the variants, then the kernels' runtime state for
    // the current device's variant (constant-buffer memory laid out, one
    // program handle per kernel, 0 for none).
    std::vector<ComputeShaderVariant>& GetVariants() { return m_Variants; }
    void BuildRuntimeState(const std::vector<void*>& kernelPrograms);

    int32_t GetKernelCount() const { return static_cast<int32_t>(m_Kernels.size()); }
    uint32_t GetDirtyMask() const { return m_DirtyMask; }
    const std::vector<uint8_t>& GetConstantMemory() const { return m_ConstantMemory; }
    int32_t GetConstantBufferOffset(int32_t index) const { return m_ConstantOffsets[static_cast<size_t>(index)]; }
    int32_t GetKernelTexture(int32_t kernel, int32_t slot) const;
    int32_t GetKernelBuffer(int32_t kernel, int32_t slot) const;
    // Bit 31 set: the random-write slot holds a texture.
    uint32_t GetKernelRandomWriteKind(int32_t kernel, int32_t slot) const;

private:
    struct KernelState
    {
        void* program = nullptr;
        std::vector<int32_t> bufferBindings; // per constant buffer: index in the kernel's list, -1
        int32_t textures[kComputeMaxKernelResources] = {};
        int32_t textureSecondaries[kComputeMaxKernelResources] = {};
        int32_t buffers[kComputeMaxKernelResources] = {};
        int32_t randomWrites[kComputeMaxKernelResources] = {};
        int32_t randomWriteSecondaries[kComputeMaxKernelResources] = {};
        uint32_t randomWriteKinds[kComputeMaxKernelResources] = {};
    };

    // The current device's variant's record of the kernel, or null when the
    // index lies outside the kernels or the variant.
    const ComputeShaderKernel* KernelRecord(int32_t kernel);
    uint32_t KernelBufferMask(int32_t kernel) const;

    std::vector<ComputeShaderVariant> m_Variants;
    std::vector<KernelState> m_Kernels;
    std::vector<uint8_t> m_ConstantMemory;
    std::vector<int32_t> m_ConstantOffsets;
    std::vector<int32_t> m_ConstantBufferIDs;
    uint32_t m_DirtyMask = 0;
};

// Copies the source's 32-bit counter into the destination at the offset on
// the device, when both buffers exist with device IDs and the source is of a
// kind with a counter; otherwise nothing.
void CopyComputeBufferCount(const ComputeBufferHandle* source, const ComputeBufferHandle* destination,
                            uint32_t byteOffset);
