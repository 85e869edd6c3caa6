/*
 * Chooses the subshader that draws an object under a replacement shader, and passes world matrices
 * to the graphics device. The object's value for the replacement tag is looked up in the
 * material's overrides first, then in the object's own shader, and the replacement is searched for
 * a subshader with that value. A result of -1 tells BuildRenderObjectLists to skip the slot.
 */
#include "Runtime/camera/RenderLoopLighting.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/Shader.h"

namespace
{
// A missing shader or runtime gives 0, which the caller treats as no value.
int32_t ActiveSubShaderValue(const Shader* shader, int32_t tag)
{
    const ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    return runtime != nullptr ? runtime->FindTag(tag, true) : 0;
}
} // namespace

int32_t FindReplacementSubShader(Shader* objectShader, const ReplacementShaderSelection& replacement,
                                 const ShaderTagValueCache* cache)
{
    if (replacement.shader == nullptr)
        return objectShader != nullptr ? objectShader->GetActiveSubShaderIndex() : 0;
    int32_t value = 0;
    if (cache != nullptr)
    {
        // INT32_MIN sorts before any other value, so the search lands on the tag's first entry:
        // with overrides (3, 7) and (5, 9), tag 5 yields 9. This relies on the list being sorted.
        auto it = std::lower_bound(cache->begin(), cache->end(), std::make_pair(replacement.tag, INT32_MIN));
        if (it != cache->end() && it->first == replacement.tag)
            value = it->second;
    }
    return FindReplacementSubShaderForTag(objectShader, replacement.shader, replacement.tag, value);
}

int32_t FindReplacementSubShaderForTag(Shader* objectShader, Shader* replacementShader, int32_t tag, int32_t value)
{
    if (replacementShader == nullptr)
        return objectShader != nullptr ? objectShader->GetActiveSubShaderIndex() : 0;
    if (tag <= 0)
        return 0;
    if (value <= 0)
        value = ActiveSubShaderValue(objectShader, tag);
    if (value <= 0)
        return -1;
    return replacementShader->FindSubShaderWithTag(tag, value);
}

void SetWorldMatrixAndWinding(const Matrix4x4f& worldMatrix, int32_t transformType)
{
    if (GfxDevice* device = CurrentGfxDevice())
        SetWorldMatrixAndWinding(*device, worldMatrix, transformType);
}

void SetWorldMatrixAndWinding(GfxDevice& device, const Matrix4x4f& worldMatrix, int32_t transformType)
{
    device.SetWorldMatrixAndType(worldMatrix, static_cast<uint32_t>(transformType));
}
