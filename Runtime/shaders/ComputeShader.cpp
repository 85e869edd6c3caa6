/*
 * Holds a compute shader's variants, one per renderer and API level, and the runtime state for the
 * one that fits the current device. BuildRuntimeState comes first: it sizes the constant memory,
 * creates the device buffers and makes one state per kernel. The setters then record values and
 * resource IDs, except that loose uniforms go straight to the device. A dispatch hands the
 * recorded state to the device, runs the kernel and clears the dirty bits of the constant buffers
 * that kernel binds.
 */
#include "Runtime/shaders/ComputeShader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/core/EngineLog.h"

VELTO_IMPLEMENT_OBJECT_CLASS(ComputeShader, "ComputeShader", "", 72, kClassFlagsNone)

namespace
{
// Marks a random-write slot as holding a texture; a kind of 0 means a buffer. PrepareDispatch
// sorts the slots by this bit.
constexpr uint32_t kComputeTextureKindBit = 1u << 31;

bool ComputeIsGLFamily(int32_t kind)
{
    return kind == kGfxRendererOpenGLES20 || kind == kGfxRendererOpenGLES3x || kind == kGfxRendererOpenGLCore;
}

bool ComputeIsESLevel(int32_t level)
{
    return level >= 1 && level <= 4;
}

// Bytes a value of the parameter holds: matrices 16 per column, vectors 16
// per array element, else 4 per component.
int32_t ComputeParamSize(const ComputeShaderParam& param)
{
    // A 4x4 matrix array of 3 takes 16 * 4 * 3 = 192 bytes, a vector array of 5 takes 80 whatever
    // its column count, and a single three-component vector takes 12. An array size of 0 or below
    // counts as one element.
    const int32_t elements = param.arraySize > 0 ? param.arraySize : 1;
    if (param.rows >= 2)
        return 16 * param.columns * elements;
    if (param.arraySize > 0)
        return 16 * param.arraySize;
    return 4 * param.columns;
}

// The format must consume exactly one int. Text beyond 127 characters is cut off.
void ComputeLogError(int32_t instanceID, const char* format, int32_t value)
{
    char message[128];
    std::snprintf(message, sizeof(message), format, static_cast<int>(value));
    EngineLog(message, 0, __FILE__, __LINE__, kLogModeError, instanceID);
}
} // namespace

ComputeShader::ComputeShader(MemoryLabel label, ObjectCreationMode)
    : NamedObject(label)
{
}

ComputeShader::~ComputeShader()
{
    if (!m_ConstantBufferIDs.empty())
    {
        // Without a current device the IDs are simply dropped with the object.
        if (GfxDevice* device = CurrentGfxDevice())
            device->DestroyComputeConstantBuffers(static_cast<int32_t>(m_ConstantBufferIDs.size()),
                                                  m_ConstantBufferIDs.data());
    }
}

// Does not return null: when no variant fits, an empty one is appended and returned, and the same
// request finds it next time. Because a call can grow m_Variants, do not keep the pointer across
// calls for other renderers or levels.
ComputeShaderVariant* ComputeShader::GetVariant(int32_t rendererKind, int32_t level)
{
    const bool currentDevice = rendererKind == kComputeCurrentDeviceRenderer;
    if (currentDevice)
    {
        // For the current device the caller's renderer is replaced, and in the GL family the level
        // too, which is why callers can pass 0. No device counts as the null renderer.
        const GfxDevice* device = CurrentGfxDevice();
        rendererKind = device != nullptr ? device->GetRenderer() : kGfxRendererNull;
        if (ComputeIsGLFamily(rendererKind))
            level = GetGraphicsCaps().gles.level;
    }
    if (ComputeIsGLFamily(rendererKind))
    {
        for (ComputeShaderVariant& variant : m_Variants)
        {
            if (variant.rendererKind == rendererKind && variant.apiLevel == level)
                return &variant;
        }
        // Only the current device falls back, and only within its family of
        // levels: an ES device never takes a desktop program.
        if (currentDevice)
        {
            // Picks the highest level below the device's own. At level 4 with variants 1 and 3 the
            // result is 3; at level 5 those same variants are both passed over, since 1 to 4 form
            // the other family.
            const bool es = ComputeIsESLevel(level);
            ComputeShaderVariant* best = nullptr;
            for (ComputeShaderVariant& variant : m_Variants)
            {
                if (variant.rendererKind != rendererKind || variant.apiLevel >= level ||
                    ComputeIsESLevel(variant.apiLevel) != es || variant.apiLevel < 1 || variant.apiLevel > 12)
                    continue;
                if (best == nullptr || variant.apiLevel > best->apiLevel)
                    best = &variant;
            }
            if (best != nullptr)
                return best;
        }
    }
    else
    {
        // Outside the GL family the level plays no part: the first variant of the renderer is
        // taken.
        for (ComputeShaderVariant& variant : m_Variants)
        {
            if (variant.rendererKind == rendererKind)
                return &variant;
        }
    }
    ComputeShaderVariant empty;
    empty.rendererKind = rendererKind;
    empty.apiLevel = level;
    m_Variants.push_back(empty);
    return &m_Variants.back();
}

void ComputeShader::BuildRuntimeState(const std::vector<void*>& kernelPrograms)
{
    GfxDevice* device = CurrentGfxDevice();
    // The old device buffers go before their IDs are overwritten, so a rebuild does not leak them.
    if (device != nullptr && !m_ConstantBufferIDs.empty())
        device->DestroyComputeConstantBuffers(static_cast<int32_t>(m_ConstantBufferIDs.size()),
                                              m_ConstantBufferIDs.data());
    m_ConstantBufferIDs.clear();
    const ComputeShaderVariant& variant = *GetVariant(kComputeCurrentDeviceRenderer, 0);
    m_ConstantOffsets.clear();
    int32_t total = 0;
    std::vector<uint32_t> sizes;
    for (const ComputeShaderConstantBuffer& buffer : variant.constantBuffers)
    {
        // Buffers lie back to back in one block: sizes 64, 32 and 16 give offsets 0, 64 and 96 and
        // a total of 112. A negative size counts as 0.
        m_ConstantOffsets.push_back(total);
        sizes.push_back(static_cast<uint32_t>(std::max(buffer.byteSize, 0)));
        total += std::max(buffer.byteSize, 0);
    }
    m_ConstantMemory.assign(static_cast<size_t>(total), 0);
    // The dirty mask has one bit per buffer.
    const size_t buffers = std::min<size_t>(variant.constantBuffers.size(), 32);
    // Each buffer starts dirty, so its zeroed memory is flagged for upload at the first dispatch
    // that binds it. Three buffers give the mask 7; 32 is handled apart because shifting a 32-bit
    // value by 32 is undefined.
    m_DirtyMask = buffers == 32 ? 0xFFFFFFFFu : (1u << buffers) - 1u;
    if (device != nullptr && !sizes.empty())
    {
        // Without a device the ID list stays empty, and PrepareDispatch then skips the constant
        // buffers.
        m_ConstantBufferIDs.assign(sizes.size(), 0);
        device->CreateComputeConstantBuffers(static_cast<int32_t>(sizes.size()), sizes.data(),
                                             m_ConstantBufferIDs.data());
    }
    // A kernel count past the variant's kernels would read records that do
    // not exist: the runtime state has one entry per kernel of both.
    const size_t kernels = std::min(kernelPrograms.size(), variant.kernels.size());
    // Assigning fresh states also drops the textures and buffers set before, so they have to be
    // set again after a rebuild.
    m_Kernels.assign(kernels, KernelState());
    for (size_t k = 0; k < kernels; ++k)
    {
        KernelState& state = m_Kernels[k];
        state.program = kernelPrograms[k];
        // Maps a variant buffer index to its place in the kernel's own list, or -1 when the kernel
        // does not use it. With variant buffers A, B, C and a kernel that lists C, A, the bindings
        // are 1, -1, 0.
        state.bufferBindings.assign(variant.constantBuffers.size(), -1);
        const std::vector<int32_t>& used = variant.kernels[k].constantBuffers;
        for (size_t b = 0; b < variant.constantBuffers.size(); ++b)
        {
            const auto found = std::find(used.begin(), used.end(), variant.constantBuffers[b].nameID);
            if (found != used.end())
                state.bufferBindings[b] = static_cast<int32_t>(found - used.begin());
        }
    }
}

const ComputeShaderKernel* ComputeShader::KernelRecord(int32_t kernel)
{
    // The index is tested against the kernel count and then against the current variant's own
    // list. Callers rely on a non-null result before they index m_Kernels with the same number.
    if (kernel < 0 || kernel >= GetKernelCount())
        return nullptr;
    const ComputeShaderVariant& variant = *GetVariant(kComputeCurrentDeviceRenderer, 0);
    if (static_cast<size_t>(kernel) >= variant.kernels.size())
        return nullptr;
    return &variant.kernels[static_cast<size_t>(kernel)];
}

uint32_t ComputeShader::KernelBufferMask(int32_t kernel) const
{
    uint32_t mask = 0;
    // The index is not tested here; the dispatch methods call this only once PrepareDispatch has
    // accepted it. Bindings of 1, -1, 0 give the mask 5.
    const KernelState& state = m_Kernels[static_cast<size_t>(kernel)];
    for (size_t b = 0; b < state.bufferBindings.size() && b < 32; ++b)
    {
        if (state.bufferBindings[b] >= 0)
            mask |= 1u << b;
    }
    return mask;
}

bool ComputeShader::SetValue(int32_t nameID, int32_t byteCount, const void* data)
{
    // An empty value is no error, and it leaves the dirty mask alone.
    if (data == nullptr || byteCount <= 0)
        return true;
    const ComputeShaderVariant& variant = *GetVariant(kComputeCurrentDeviceRenderer, 0);
    for (size_t b = 0; b < variant.constantBuffers.size(); ++b)
    {
        for (const ComputeShaderParam& param : variant.constantBuffers[b].params)
        {
            // The first constant-buffer parameter of this name takes the value and ends the
            // search, so kernel uniforms are reached only when no buffer has the name.
            if (param.nameID != nameID)
                continue;
            // Never past the parameter, nor past its buffer's memory.
            int32_t size = std::min(ComputeParamSize(param), byteCount);
            // The runtime state may hold fewer buffers than the variant, for instance before it is
            // built; the value is then dropped and the call still succeeds.
            if (b >= m_ConstantOffsets.size() || param.offset < 0)
                return true;
            const int32_t bufferSize = std::max(variant.constantBuffers[b].byteSize, 0);
            // A 16-byte value at offset 56 of a 64-byte buffer is cut to 8 bytes. An offset past
            // the end makes the size negative, and nothing is copied.
            size = std::min(size, bufferSize - param.offset);
            if (size > 0)
                std::memcpy(m_ConstantMemory.data() + m_ConstantOffsets[b] + param.offset, data,
                            static_cast<size_t>(size));
            if (b < 32)
                m_DirtyMask |= 1u << b;
            return true;
        }
    }
    GfxDevice* device = CurrentGfxDevice();
    // Loose uniforms belong to a kernel's program, so each kernel that has the name gets the
    // value, at once and not at dispatch. A name found nowhere still returns true.
    for (int32_t k = 0; k < GetKernelCount(); ++k)
    {
        const ComputeShaderKernel* record = KernelRecord(k);
        if (record == nullptr)
            continue;
        for (const ComputeShaderParam& param : record->params)
        {
            if (param.nameID == nameID && device != nullptr)
                device->SetComputeProgramUniform(m_Kernels[static_cast<size_t>(k)].program, -1, param.offset, data,
                                                 static_cast<size_t>(byteCount));
        }
    }
    return true;
}

bool ComputeShader::SetTexture(int32_t kernel, int32_t nameID, int32_t textureID, int32_t secondary)
{
    // A bad kernel index fails without a log entry here, unlike in SetBuffer. A name the kernel
    // lacks is no failure.
    const ComputeShaderKernel* record = KernelRecord(kernel);
    if (record == nullptr)
        return false;
    KernelState& state = m_Kernels[static_cast<size_t>(kernel)];
    // No break here: if several texture entries share the name, each gets the ID. The random-write
    // search below stops at its first match.
    for (size_t i = 0; i < record->textures.size() && i < kComputeMaxKernelResources; ++i)
    {
        if (record->textures[i].nameID == nameID)
        {
            state.textures[i] = textureID;
            state.textureSecondaries[i] = secondary;
        }
    }
    for (size_t i = 0; i < record->randomWrites.size() && i < kComputeMaxKernelResources; ++i)
    {
        if (record->randomWrites[i].nameID == nameID)
        {
            state.randomWrites[i] = textureID;
            state.randomWriteSecondaries[i] = secondary;
            state.randomWriteKinds[i] = kComputeTextureKindBit;
            break;
        }
    }
    return true;
}

bool ComputeShader::SetBuffer(int32_t kernel, int32_t nameID, int32_t bufferID)
{
    const ComputeShaderKernel* record = KernelRecord(kernel);
    if (record == nullptr)
    {
        ComputeLogError(GetInstanceID(), "Kernel index (%i) out of range", kernel);
        return false;
    }
    KernelState& state = m_Kernels[static_cast<size_t>(kernel)];
    for (size_t i = 0; i < record->buffers.size() && i < kComputeMaxKernelResources; ++i)
    {
        if (record->buffers[i].nameID == nameID)
        {
            state.buffers[i] = bufferID;
            break;
        }
    }
    // A name may stand in both lists, so the random writes are searched even after a match above.
    for (size_t i = 0; i < record->randomWrites.size() && i < kComputeMaxKernelResources; ++i)
    {
        if (record->randomWrites[i].nameID == nameID)
        {
            state.randomWrites[i] = bufferID;
            // The slot may have held a texture before. Clearing its kind makes PrepareDispatch
            // pass the new ID as a buffer.
            state.randomWriteSecondaries[i] = 0;
            state.randomWriteKinds[i] = 0;
            break;
        }
    }
    return true;
}

bool ComputeShader::PrepareDispatch(int32_t kernel)
{
    // The checks run from platform to kernel to program, and the first to fail ends the call
    // before the device is touched. A missing device is the one failure that is not logged.
    if (!GetGraphicsCaps().computeShadersSupported)
    {
        EngineLog("Platform does not support compute shaders", 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    const ComputeShaderKernel* record = KernelRecord(kernel);
    if (record == nullptr)
    {
        ComputeLogError(GetInstanceID(), "Kernel index (%i) out of range", kernel);
        return false;
    }
    const KernelState& state = m_Kernels[static_cast<size_t>(kernel)];
    if (state.program == nullptr)
    {
        ComputeLogError(GetInstanceID(), "Kernel at index (%i) is invalid", kernel);
        return false;
    }
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return false;
    device->SetComputeProgram(state.program);
    // Only the buffers this kernel binds are handed over, in the kernel's
    // order: a buffer's place there is its binding in the kernel's program.
    // The others keep their changes for the next kernel that binds them.
    if (!m_ConstantBufferIDs.empty())
    {
        std::vector<int32_t> ids;
        std::vector<uint8_t> data;
        uint32_t dirty = 0;
        const ComputeShaderVariant& variant = *GetVariant(kComputeCurrentDeviceRenderer, 0);
        for (size_t place = 0; place < record->constantBuffers.size(); ++place)
        {
            for (size_t b = 0; b < state.bufferBindings.size() && b < m_ConstantBufferIDs.size(); ++b)
            {
                if (state.bufferBindings[b] != static_cast<int32_t>(place))
                    continue;
                // Dirty bits are renumbered from the variant's buffer index to the place in ids.
                // With bindings 1, -1, 0 the order sent is C, A, so a change to C alone, bit 2 in
                // m_DirtyMask, becomes bit 0 here.
                if (b < 32 && (m_DirtyMask & (1u << b)) != 0 && ids.size() < 32)
                    dirty |= 1u << ids.size();
                ids.push_back(m_ConstantBufferIDs[b]);
                const auto* first = m_ConstantMemory.data() + m_ConstantOffsets[b];
                // The bytes of clean buffers are appended too, so the data stays in step with the
                // ID list.
                data.insert(data.end(), first, first + std::max(variant.constantBuffers[b].byteSize, 0));
                break;
            }
        }
        if (!ids.empty())
            device->UpdateComputeConstantBuffers(static_cast<int32_t>(ids.size()), ids.data(), dirty, data.data());
    }
    // Twice the limit, because random writes can add a full set to either array on top of the
    // kernel's own textures or buffers.
    int32_t textures[2 * kComputeMaxKernelResources] = {};
    int32_t buffers[2 * kComputeMaxKernelResources] = {};
    int32_t textureCount = 0;
    int32_t bufferCount = 0;
    for (size_t i = 0; i < record->textures.size() && i < kComputeMaxKernelResources; ++i)
        textures[textureCount++] = state.textures[i];
    for (size_t i = 0; i < record->buffers.size() && i < kComputeMaxKernelResources; ++i)
        buffers[bufferCount++] = state.buffers[i];
    // Random writes follow the plain resources. Two textures and one buffer, plus one random write
    // of each kind, end as three textures and two buffers.
    for (size_t i = 0; i < record->randomWrites.size() && i < kComputeMaxKernelResources; ++i)
    {
        if ((state.randomWriteKinds[i] & kComputeTextureKindBit) != 0)
            textures[textureCount++] = state.randomWrites[i];
        else
            buffers[bufferCount++] = state.randomWrites[i];
    }
    device->UpdateComputeResources(textureCount, textures, bufferCount, buffers);
    return true;
}

bool ComputeShader::Dispatch(int32_t kernel, uint32_t x, uint32_t y, uint32_t z)
{
    if (!PrepareDispatch(kernel))
        return false;
    GfxDevice* device = CurrentGfxDevice();
    device->DispatchComputeProgram(m_Kernels[static_cast<size_t>(kernel)].program, x, y, z);
    // Cleared only after the dispatch, and only for this kernel's buffers: a failed preparation
    // keeps the changes pending, as do buffers that other kernels bind.
    m_DirtyMask &= ~KernelBufferMask(kernel);
    return true;
}

// Takes the same path as Dispatch, but passes a buffer and a byte offset in place of the three
// counts.
bool ComputeShader::DispatchIndirect(int32_t kernel, int32_t argumentBuffer, uint32_t byteOffset)
{
    if (!PrepareDispatch(kernel))
        return false;
    GfxDevice* device = CurrentGfxDevice();
    device->DispatchComputeProgramIndirect(m_Kernels[static_cast<size_t>(kernel)].program, argumentBuffer, byteOffset);
    m_DirtyMask &= ~KernelBufferMask(kernel);
    return true;
}

int32_t ComputeShader::GetKernelTexture(int32_t kernel, int32_t slot) const
{
    // Both indexes are used as given, here and in the two getters below: the kernel must have a
    // runtime state and the slot must be below kComputeMaxKernelResources.
    return m_Kernels[static_cast<size_t>(kernel)].textures[slot];
}

int32_t ComputeShader::GetKernelBuffer(int32_t kernel, int32_t slot) const
{
    return m_Kernels[static_cast<size_t>(kernel)].buffers[slot];
}

uint32_t ComputeShader::GetKernelRandomWriteKind(int32_t kernel, int32_t slot) const
{
    return m_Kernels[static_cast<size_t>(kernel)].randomWriteKinds[slot];
}

void CopyComputeBufferCount(const ComputeBufferHandle* source, const ComputeBufferHandle* destination,
                            uint32_t byteOffset)
{
    // An ID of 0 on either side counts as no buffer, and the copy is skipped silently.
    if (source == nullptr || destination == nullptr || source->gpuID == 0 || destination->gpuID == 0)
        return;
    // The source needs at least one of these two flag bits: flags of 1 stop here, flags of 5 pass.
    if ((source->flags & (2u | 4u)) == 0)
        return;
    if (GfxDevice* device = CurrentGfxDevice())
        device->CopyComputeBufferCount(source->gpuID, destination->gpuID, byteOffset);
}
