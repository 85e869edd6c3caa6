#pragma once
// A value source over one property sheet: the values a device writes into a
// program's parameter stream when they are set after the program was bound.
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"

// Reads parameter values from one property sheet, for values set after the
// program was bound.
class ShaderPropertySheetSource : public GpuProgramValueSource
{
public:
    explicit ShaderPropertySheetSource(const ShaderPropertySheet& sheet)
        : m_Sheet(sheet)
    {
    }
    int32_t GetValues(FastPropertyName name, int32_t elementBytes, int32_t maxElements, void* out) override
    {
        const int32_t type = elementBytes <= 4    ? kShaderPropFloat
                             : elementBytes <= 16 ? kShaderPropVector
                                                  : kShaderPropMatrix;
        const int32_t index = m_Sheet.FindProperty(name, type);
        if (index < 0)
            return -1;
        const int32_t count = std::min(std::max(m_Sheet.ArraySizeAt(index), 1), std::max(maxElements, 1));
        const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(elementBytes);
        const size_t offset = m_Sheet.OffsetAt(index);
        if (offset + bytes > m_Sheet.DataSize())
            return -1;
        std::memcpy(out, m_Sheet.Data() + offset, bytes);
        return count;
    }
    // A texture is bound only when it is set and has the dimension the
    // program declares (or the program takes any): a texture assigned to a
    // property of another dimension was reported when it was assigned and is
    // not bound to a sampler of the wrong kind.
    bool GetTexture(FastPropertyName name, int32_t declaredDimension, int32_t& textureID) override
    {
        // The sheet's texture accessors belong to the textures module; the
        // record's bytes are read here directly.
        const int32_t offset = m_Sheet.FindTextureValueOffset(name);
        TexturePropertyValue value;
        if (offset < 0 || static_cast<size_t>(offset) + sizeof(value) > m_Sheet.DataSize())
            return false;
        std::memcpy(&value, m_Sheet.Data() + offset, sizeof(value));
        if (value.textureID == 0 || (declaredDimension != 1 && value.dimension != declaredDimension))
            return false;
        textureID = value.textureID;
        return true;
    }

private:
    const ShaderPropertySheet& m_Sheet;
};
